// ColumnFormula: the custom code step for a new column; the input starts with
// the assignment to the column "new_column".
#include "transformations/user_snippet/user_snippet.hpp"

#include <string>
#include "shared/making_for.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace user_snippet {

namespace {

struct ColumnFormula;
using Self = pyglue::Self<ColumnFormula>;

// The help text under the code input; the blanks between the pieces only
// indent the HTML source.
std::string formula_help_text() {
    const std::string by36 = "\n" + std::string(36, ' ');
    return std::string("Write any valid formula (including lambdas).<br>") + by36 +
           "There is autocompletion for column names.<br>" + by36 + "You can also use variables from the notebook.";
}

void __init__(Self self, py::args args, py::object column, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    making::For form(self);  // what it makes is a plug-in form's, for one derived from it
    std::string df_name = pyglue::str(self.attr("frame_keeper").attr("get_current_df_name")());
    self.attr("_setup")("column"_a = column, "title"_a = "Create new column from formula",
                        "value"_a = df_name + "[\"new_column\"] = ", "notification_text"_a = formula_help_text(),
                        "description_template"_a = "<b>Create column</b> via formula <code>%s</code>");
}

}  // namespace

void define_ColumnFormula(pyglue::Module &mod) {
    pyglue::Class<ColumnFormula>(mod, "ColumnFormula", {mod.get("UserSnippetBase")},
                                 "A new column from a formula, written as code on the DataFrame.")
        .method("__init__", &__init__, "Build the step with the assignment to a new column in the code input.",
                py::arg("column") = py::none())
        .finish();
}

}  // namespace user_snippet
