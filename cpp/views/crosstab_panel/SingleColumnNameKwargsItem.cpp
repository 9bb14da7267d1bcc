// SingleColumnNameKwargsItem: a single choice among the view's columns.
#include "views/crosstab_panel/crosstab_panel.hpp"

namespace crosstab_panel {

namespace {

// The options are read when the row is built. Since the base writes string values as literals, a
// chosen column label is written as text, for example after ", values=" in the Values row.
py::object get_options(py::object self) { return self.attr("parent").attr("df").attr("columns"); }

}  // namespace

void define_SingleColumnNameKwargsItem(pyglue::Module &mod) {
    // The base is looked up by name, so SingleStringChoiceKwargsItem must already be defined when
    // this runs.
    pyglue::Class<SingleColumnNameKwargsItem>(
        mod, "SingleColumnNameKwargsItem", {pyglue::Own("SingleStringChoiceKwargsItem").get()},
        "A base class for kwarg items that require a single column of the Dataframe as input")
        .attr("placeholder", py::str("Choose column"))
        .method("_get_options", &get_options, "The columns of the view's DataFrame.")
        .finish();
}

}  // namespace crosstab_panel
