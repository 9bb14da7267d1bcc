// BooleanKwargsItem: a single choice between "True" and "False".
#include "views/crosstab_panel/crosstab_panel.hpp"

namespace crosstab_panel {

namespace {

// Values are real booleans, not the texts "True" and "False", so the chosen value is written as a
// boolean; True is listed first.
py::list get_options(py::object) {
    py::list options;
    options.append(py::make_tuple("True", true));
    options.append(py::make_tuple("False", false));
    return options;
}

}  // namespace

// Only the placeholder and the option list differ from the single-choice base.
void define_BooleanKwargsItem(pyglue::Module &mod) {
    pyglue::Class<BooleanKwargsItem>(mod, "BooleanKwargsItem",
                                     {pyglue::to_object(pyglue::class_of<SingleChoiceKwargsItem>())},
                                     "A single choice between True and False.")
        .attr("placeholder", py::str("Choose state"))
        .method("_get_options", &get_options, "(\"True\", True) and (\"False\", False).")
        .finish();
}

}  // namespace crosstab_panel
