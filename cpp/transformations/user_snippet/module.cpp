// morvantis.transformations.user_snippet: the custom code step and its presets.
#include "transformations/user_snippet/user_snippet.hpp"

namespace py = pybind11;

PYBIND11_MODULE(user_snippet, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    user_snippet::define_UserSnippetBase(mod);
    user_snippet::define_UserSnippet(mod);
    user_snippet::define_ColumnFormula(mod);
}
