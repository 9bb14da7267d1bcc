// UserSnippet: the custom code step for free pandas code; the input starts
// with the DataFrame's name.
#include "transformations/user_snippet/user_snippet.hpp"

#include <string>
#include "shared/making_for.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace user_snippet {

namespace {

struct UserSnippet;
using Self = pyglue::Self<UserSnippet>;

// The help text under the code input; the blanks between the pieces only
// indent the HTML source.
std::string pandas_help_text() {
    const std::string by24 = "\n" + std::string(24, ' ');
    const std::string by28 = "\n" + std::string(28, ' ');
    return std::string("All pandas operations are possible. For example:<br>") + by24 + "<ul>" + by28 +
           "<li><code>df[df[\"Age\"] < 18]</code></li>" + by28 +
           "<li><code>df.loc[df[\"Age\"] < 18, \"is_adult\"] = False</code></li>" + by24 + "</ul>" + by24 +
           "In addition, there is auto-completion for column names.<br>" + by24 +
           "And, you can use variables from the notebook.";
}

void __init__(Self self, py::args args, py::object column, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    making::For form(self);  // what it makes is a plug-in form's, for one derived from it
    py::object df_name = self.attr("frame_keeper").attr("get_current_df_name")();
    self.attr("_setup")("column"_a = column, "value"_a = df_name, "notification_text"_a = pandas_help_text());
}

}  // namespace

void define_UserSnippet(pyglue::Module &mod) {
    pyglue::Class<UserSnippet>(mod, "UserSnippet", {mod.get("UserSnippetBase")},
                               "Custom pandas code on the DataFrame; the input starts with its name.")
        .method("__init__", &__init__, "Build the step with the DataFrame's name in the code input.",
                py::arg("column") = py::none())
        .finish();
}

}  // namespace user_snippet
