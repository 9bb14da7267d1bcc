// The multi-column keyword options: the multiple member of the y-axis family,
// the hover columns with their all-columns choice, dimensions and the
// treemap's path.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {


// The columns are read from the DataFrame that the frame keeper holds at the time of the call, so
// they follow later data changes.
py::list current_columns(py::object self) {
    return py::list(self.attr(attrs::plot_creator).attr(attrs::frame_keeper).attr(attrs::get_current_df)().attr("columns"));
}

py::object multiple_y_get_code(py::object self) {
    py::object columns = self.attr("columns").attr("value");
    // A single column is written as a plain value, for example y='sales'. Any other count gives
    // the list's repr: y=['a', 'b'], or y=[] when nothing is chosen.
    if (py::len(columns) == 1) return keyword_code(kwarg_of(self), pyglue::str(names::string_to_code(columns[py::int_(0)])));
    return keyword_code(kwarg_of(self), pyglue::str(py::repr(py::list(columns))));
}

// Only the columns that the chooser offers are taken over: a single member
// without a choice hands over [None].
void multiple_y_apply_family_state(py::object self, py::object config) {
    py::object chooser = self.attr("columns");
    py::object offered = chooser.attr("options");
    py::list kept;
    for (py::handle column : config.attr(attrs::get_columns)()) {
        // None and any column the chooser does not offer are dropped. For example, ['a', 'x'] with
        // only 'a' offered keeps ['a'].
        if (!column.is_none() && pyglue::contains(offered, column)) kept.append(column);
    }
    chooser.attr("value") = kept;
}

py::object hover_get_code(py::object self) {
    py::list chosen(self.attr("columns").attr("value"));
    // Without a choice, no hover keyword is written at all.
    if (py::len(chosen) == 0) return names::Code();
    // The all-columns marker replaces the whole choice with every current column, so columns also
    // picked one by one are not listed twice.
    if (pyglue::contains(chosen, *names::ALL_COLUMNS)) chosen = current_columns(self);
    return keyword_code(kwarg_of(self), pyglue::str(py::repr(chosen)));
}

py::list hover_options(py::object self) {
    py::list options;
    // The all-columns marker comes first. Each column then serves as both its label and its value.
    options.append(py::make_tuple("[All columns in dataframe]", *names::ALL_COLUMNS));
    for (py::handle label : current_columns(self)) options.append(py::make_tuple(label, label));
    return options;
}

}  // namespace

// The class takes its family role from YAxisConfigFamily and its column chooser from
// MultipleDataframeColumnsKwarg. It writes the keyword `y`.
void define_YAxisWithMultipleColumns(pyglue::Module &mod) {
    pyglue::Class<>(mod, "YAxisWithMultipleColumns",
                    {mod.get("YAxisConfigFamily"), mod.get("MultipleDataframeColumnsKwarg")},
                    "The yAxis with one or several columns.")
        .attr("name", py::str("yAxis"))
        .attr("description", py::str("Set column(s) to be displayed on yAxis"))
        .attr(attrs::kwarg, py::str("y"))
        .method("get_code", &multiple_y_get_code,
                "The keyword with one column as a plain value, or with the list of the chosen columns.")
        .method("apply_family_state", &multiple_y_apply_family_state,
                "Choose the columns of the other yAxis configuration that this one offers.", py::arg("config"))
        .finish();
}

void define_multi_column_leaves(pyglue::Module &mod) {
    pyglue::Class<>(mod, "HoverInfoColumns", {mod.get("MultipleDataframeColumnsKwarg")},
                    "The columns whose values the hover box shows, or all columns at once.")
        .attr("name", py::str("Hover: info columns"))
        .attr("description", py::str("Column values that will appear in hover info as data"))
        .attr(attrs::kwarg, py::str("hover_data"))
        .method("get_code", &hover_get_code,
                "The keyword with the chosen columns, or with every column of the current DataFrame when all are "
                "chosen; nothing without a choice.")
        .method("get_options", &hover_options, "The all-columns choice, then each column as a (label, value) pair.")
        .finish();
    // These two options add no methods. They differ from their base only in their texts and in the
    // keyword they write: `dimensions` or `path`.
    pyglue::family(mod, {mod.get("MultipleDataframeColumnsKwarg")},
                   {{"FigureSelectColumns", "The columns shown as the dimensions of the figure.",
                     py::dict("name"_a = "Figure: select columns",
                              "description"_a = "Select subset of columns that is displayed (dimensions)",
                              "kwarg"_a = "dimensions")},
                    {"TreemapHierarchy", "The columns that nest the treemap's sectors, outermost first.",
                     py::dict("name"_a = "Treemap: hierarchy",
                              "description"_a = "Set columns for the nesting order of the clustering (path)",
                              "kwarg"_a = "path")}});
}

}  // namespace chart_maker_settings
