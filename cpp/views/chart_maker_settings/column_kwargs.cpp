// The DataFrame-column keyword bases: one column in a select, or several in a
// multi-select, offered from the current DataFrame.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using MultipleSelf = pyglue::Self<MultipleDataframeColumnsKwarg>;

// The DataFrame is fetched from the plot creator's frame keeper on each call, so the offered
// columns follow the current data, and they are turned into a plain list.
py::list current_columns(py::object self) {
    py::object df = self.attr(attrs::plot_creator).attr(attrs::frame_keeper).attr(attrs::get_current_df)();
    return py::list(df.attr("columns"));
}

// get_options is looked up on self, so the class's own get_options decides what the select offers
// after a DataFrame change.
void refresh_select_options(py::object self) {
    self.attr(attrs::singleselect).attr("options") = self.attr(attrs::get_options)();
}

// While no column is chosen the result is [None], not an empty list, and a reader such as
// YAxisWithSingleColumn.apply_family_state has to skip that None.
py::list single_columns(py::object self) {
    return py::list(py::make_tuple(self.attr(attrs::singleselect).attr("value")));
}

// The base __init__ runs before the chooser is built, because the build reads get_options,
// focus_after_init and default_value through self. Each change of the chooser asks for a figure
// update.
void multiple_init(MultipleSelf self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    self.attr("columns") = names::Multiselect(
        "options"_a = self.attr(attrs::get_options)(), "placeholder"_a = "Choose columns", "width"_a = "xl",
        "focus_after_init"_a = self.attr(attrs::focus_after_init),
        "on_change"_a = request_update_callback(self, "MultipleDataframeColumnsKwarg.__init__"));
    py::object default_value = self.attr(attrs::default_value);
    // With the class default None the chooser starts empty, which keeps is_valid false until a
    // column is picked.
    if (!default_value.is_none()) self.attr("columns").attr("value") = default_value;
}

void multiple_render(MultipleSelf self) { self.attr("set_content")(self.attr("columns")); }

py::object multiple_get_code(MultipleSelf self) {
    // The chosen list is written as its display text. Example: ['a', 'b'] with kwarg "y" gives the
    // keyword text y=['a', 'b'].
    return keyword_code(kwarg_of(self), pyglue::str(self.attr("columns").attr("value")));
}

// An empty selection is invalid, and there is no upper limit on the count.
bool multiple_is_valid(MultipleSelf self) { return py::len(self.attr("columns").attr("value")) > 0; }

// This works like refresh_select_options, but for the multi-select chooser.
void refresh_multiselect_options(py::object self) {
    self.attr("columns").attr("options") = self.attr(attrs::get_options)();
}

py::object multiple_columns(py::object self) { return self.attr("columns").attr("value"); }

}  // namespace

void define_SingleDataframeColumnKwarg(pyglue::Module &mod) {
    pyglue::Class<>(mod, "SingleDataframeColumnKwarg", {mod.get("DataframeConfig"), mod.get("SingleselectStringKwarg")},
                    "Sets one keyword argument to a column of the DataFrame. A leaf provides `name`, `description` "
                    "and `kwarg`; optionally `placeholder` and `default_value` (a column name).")
        .attr("placeholder", py::str("Choose column"))
        .method("get_options", &current_columns, "The columns of the current DataFrame.")
        .method("update_state_based_on_new_df", &refresh_select_options, "Offer the columns of the new DataFrame.")
        .method("get_columns", &single_columns, "A one-item list of the chosen column (None while none is chosen).")
        .finish();
}

void define_MultipleDataframeColumnsKwarg(pyglue::Module &mod) {
    // The kwarg placeholder and default_value None are class defaults that a leaf replaces with
    // its own settings.
    pyglue::Class<MultipleDataframeColumnsKwarg>(
        mod, "MultipleDataframeColumnsKwarg", {mod.get("DataframeConfig"), mod.get("Configuration")},
        "Sets one keyword argument to a list of columns of the DataFrame. A leaf provides `name`, `description` and "
        "`kwarg`; optionally `default_value` (a list of column names).")
        .attr(attrs::kwarg, py::str(TO_BE_OVERRIDEN))
        .attr(attrs::default_value, py::none())
        .method("__init__", &multiple_init, "Build the column chooser and apply `default_value`.")
        .method("render", &multiple_render, "Show the column chooser.")
        .method("get_code", &multiple_get_code, "The keyword with the list of the chosen columns.")
        .method("is_valid", &multiple_is_valid, "Whether at least one column is chosen.")
        .method("get_options", &current_columns, "The columns of the current DataFrame.")
        .method("update_state_based_on_new_df", &refresh_multiselect_options, "Offer the columns of the new DataFrame.")
        .method("get_columns", &multiple_columns, "The chosen columns: the chooser's own list.")
        .finish();
}

}  // namespace chart_maker_settings
