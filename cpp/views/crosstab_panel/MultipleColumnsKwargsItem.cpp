// MultipleColumnsKwargsItem: a row that chooses any number of the view's
// columns, written as a keyword argument whose value is their list.
#include "views/crosstab_panel/crosstab_panel.hpp"

using namespace pybind11::literals;

namespace crosstab_panel {

namespace {

using Self = pyglue::Self<MultipleColumnsKwargsItem>;

// The base initializer runs first, with the same arguments; everything after it reads attributes
// of the row such as `parent` and `name`.
void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    build_label(self);
    // The options are the parent's DataFrame columns as they are when the row is built, so columns
    // added later show up only in a row built afterwards. Every change of the choice re-evaluates
    // the whole view through the parent's `update_output`. Unlike a single-choice row, this one
    // always takes focus, whether or not it was added automatically.
    self.attr("columns_list") = names::Multiselect(
        "options"_a = self.attr("_get_options")(), "placeholder"_a = setting(self, "placeholder"),
        "focus_after_init"_a = true, "width"_a = "lg", "on_change"_a = self.attr("parent").attr("update_output"));
    // Must come before the parts list is built, since that list reads `delete_button`.
    build_close_button(self, "MultipleColumnsKwargsItem.__init__");
    py::list parts;
    parts.append(self.attr("name"));
    parts.append(self.attr("columns_list"));
    parts.append(self.attr("delete_button"));
    py::object inner = names::widgets.attr("HBox")(parts);
    inner.attr("add_class")("morvantis-overflow-visible");
    self.attr("set_content")(inner);
    self.attr("add_class")("morvantis-overflow-visible");
}

// Read anew on each call, so a row built after a reset sees the columns of the new DataFrame.
py::object get_options(Self self) { return self.attr("parent").attr("df").attr("columns"); }

// The chosen labels as a list literal: texts quoted, numbers as they are.
py::str get_code(Self self) {
    // With nothing chosen the row gives "", so it adds no argument to the pivot call.
    py::list chosen(self.attr("columns_list").attr("value"));
    if (py::len(chosen) == 0) return py::str("");
    return keyword_fragment(self, pyglue::str(names::string_to_code(chosen)));
}

// Marks the fragment as a keyword argument; TextfieldMethodItem gives CONFIG_TYPE_METHOD instead.
py::object get_type(Self) { return names::CONFIG_TYPE_KWARGS.get(); }

}  // namespace

void define_MultipleColumnsKwargsItem(pyglue::Module &mod) {
    // `name` and `kwarg` are set for the kind only; each concrete row, such as Columns or Rows in
    // the catalogue, supplies its own.
    pyglue::Class<MultipleColumnsKwargsItem>(
        mod, "MultipleColumnsKwargsItem", {pyglue::to_object(pyglue::class_of<ConfigItem>())},
        "A base class for kwarg items that require multiple columns of the Dataframe as input")
        .attr("name", py::str(TO_BE_OVERRIDEN))
        .attr("kwarg", py::str(TO_BE_OVERRIDEN))
        .attr("placeholder", py::str("Choose columns"))
        .method("__init__", &init, "Build the label, the column choice and the close button.")
        .method("_get_options", &get_options, "The columns of the view's DataFrame.")
        .method("get_code", &get_code, "\", kwarg=\" and the list of the chosen columns.")
        .method("get_type", &get_type, "CONFIG_TYPE_KWARGS.")
        .finish();
}

}  // namespace crosstab_panel
