// Views of the module that later parts of it will define: until then a view
// that opens one shows a notice in its place.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

py::object not_available_yet(py::args, py::kwargs) {
    return names::notification("This view is not available in this version yet.");
}

py::object view_or_notice(const char *name) {
    try {
        return Own(name).get();
    } catch (py::error_already_set &error) {
        if (!error.matches(PyExc_NameError)) throw;
        return pyglue::local_function("view_or_notice", "not_available_yet", &not_available_yet,
                                      "Show that the view is not available yet.");
    }
}

}  // namespace trevik_modules
