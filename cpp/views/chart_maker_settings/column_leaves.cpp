// The single-column keyword options: the single member of the y-axis family,
// the x axis that may sort the DataFrame by its column, and the leaves that
// differ from SingleDataframeColumnKwarg only by settings.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

// This is a tag only, so SortSelf can give the sort methods their super() calls to XAxis.
struct XAxisWithMaybeSortColumn;
using SortSelf = pyglue::Self<XAxisWithMaybeSortColumn>;

// Only a column that the select offers is taken over: the first one of the
// other member's list that is still offered, if any.
void single_y_apply_family_state(py::object self, py::object config) {
    py::object select = self.attr(attrs::singleselect);
    py::object offered = select.attr("options");
    // A single-column member that has nothing chosen reports [None], and that None is skipped. If
    // no listed column is offered here, the current choice stays as it is.
    for (py::handle column : config.attr(attrs::get_columns)()) {
        if (!column.is_none() && pyglue::contains(offered, column)) {
            select.attr("value") = column;
            return;
        }
    }
}

// The check box starts ticked, so a new x axis sorts the DataFrame by its column until the user
// unticks it, and each toggle asks for a figure update.
void sort_init(SortSelf self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    py::object sort_column = names::widgets.attr("Checkbox")("value"_a = true, "description"_a = "Sort column");
    sort_column.attr("add_class")("morvantis-checkbox");
    sort_column.attr("observe")(request_update_callback(self, "XAxisWithMaybeSortColumn.__init__"),
                                "names"_a = "value");
    self.attr("sort_column") = sort_column;
}

void sort_render(SortSelf self) { self.attr("set_content")(self.attr(attrs::singleselect), self.attr("sort_column")); }

// The sort is written in display form: by=['Age'], by=["it's"], by=[2021].
py::object sort_get_code(SortSelf self) {
    // The base record already holds the x keyword. The sort is appended to its df_adjustments, so
    // it runs as a DataFrame step before plotting, with a single True for the single sort column.
    py::object code = self.super().attr("get_code")();
    if (pyglue::truthy(self.attr("sort_column").attr("value"))) {
        py::list by(py::make_tuple(self.attr(attrs::singleselect).attr("value")));
        code.attr("df_adjustments").attr("append")(
            py::str(".sort_values(by=" + pyglue::str(py::repr(by)) + ", ascending=[True])"));
    }
    return code;
}

// This shortens the settings of a leaf that sets no config_family.
py::dict column(const char *name, const char *description, const char *kwarg) {
    return py::dict("name"_a = name, "description"_a = description, "kwarg"_a = kwarg);
}

}  // namespace

// Through YAxisConfigFamily this class shares a family key with the multi-column yAxis, so the two
// can hand the chosen columns to each other through apply_family_state.
void define_YAxisWithSingleColumn(pyglue::Module &mod) {
    pyglue::Class<>(mod, "YAxisWithSingleColumn", {mod.get("YAxisConfigFamily"), mod.get("SingleDataframeColumnKwarg")},
                    "The yAxis with a single column.")
        .attr("name", py::str("yAxis"))
        .attr("description", py::str("Set *single* column to be displayed on yAxis"))
        .attr(attrs::kwarg, py::str("y"))
        .method("apply_family_state", &single_y_apply_family_state,
                "Choose the first column of the other yAxis configuration that this one offers, if there is one.",
                py::arg("config"))
        .finish();
}

// The base is looked up once and shared by every leaf below. XAxis gets a family call of its own
// because XAxisWithMaybeSortColumn is built on it right after.
void define_single_column_leaves(pyglue::Module &mod) {
    py::object base = mod.get("SingleDataframeColumnKwarg");
    // XAxis and Color set config_family by hand to the plain keys "xaxis" and "color" instead of
    // deriving from ConfigFamily, while the leaves built with column() set none.
    pyglue::family(mod, {base},
                   {{"XAxis", "The column on the xAxis.",
                     py::dict("name"_a = "xAxis", "description"_a = "Set column to be displayed on xAxis",
                              "kwarg"_a = "x", "config_family"_a = "xaxis")}});
    // As a subclass of XAxis it keeps that class's name, description, kwarg and config_family, and
    // adds only the check box and the sort.
    pyglue::Class<XAxisWithMaybeSortColumn>(mod, "XAxisWithMaybeSortColumn", {mod.get("XAxis")},
                                            "The column on the xAxis, by which the DataFrame is sorted while "
                                            "\"Sort column\" is ticked.")
        .method("__init__", &sort_init, "Build the column select and the ticked \"Sort column\" check box.")
        .method("render", &sort_render, "Show the column select above the check box.")
        .method("get_code", &sort_get_code, "The x keyword and, while the box is ticked, the ascending sort by x.")
        .finish();
    // The six error-bar leaves share these two descriptions and differ only in name and kwarg.
    const char *error_bar = "Create error bar based on column values";
    const char *negative_error_bar = "Create error bar in negative direction based on column values";
    // PiechartSectorValue and TreemapSectorSize both write the keyword "values" and differ only in
    // name and description.
    pyglue::family(
        mod, {base},
        {{"ZAxis", "The column on the zAxis.", column("zAxis", "Set column to be displayed on zAxis", "z")},
         {"LineGroup", "The column whose values group the lines.",
          column("Line group", "Group lines if they have the same column value", "line_group")},
         {"Color", "Colors of the marks by the values of a column.",
          py::dict("name"_a = "Color", "description"_a = "Add colors to plot based on column values", "kwarg"_a = "color",
                   "config_family"_a = "color")},
         {"MarkShape", "Marker symbols by the values of a column.",
          column("Mark: shape", "Set marker shape based on column values", "symbol")},
         {"MarkSize", "Marker sizes by the values of a column.",
          column("Mark: size", "Set size for markers based on column values", "size")},
         {"LineType", "Dash styles by the values of a column.",
          column("Line type", "Set dash style based on column values (line_dash)", "line_dash")},
         {"HoverTitle", "The column shown as the title of the hover box.",
          column("Hover: title", "Set title in hover box based on column values (hover_name)", "hover_name")},
         {"MarkTextLabel", "The column whose values label the markers.",
          column("Mark: text label", "Add values of a column as text label to markers", "text")},
         {"FacetRow", "Subplots in rows by the values of a column.",
          column("Facet row", "Create vertical subplots based on column values", "facet_row")},
         {"FacetColumn", "Subplots in columns by the values of a column.",
          column("Facet column", "Create horizontal subplots based on column values", "facet_col")},
         {"XAxisErrorBar", "Error bars along x.", column("xAxis: error bar", error_bar, "error_x")},
         {"XAxisNegativeErrorBar", "Error bars along negative x.",
          column("xAxis: negative error bar", negative_error_bar, "error_x_minus")},
         {"YAxisErrorBar", "Error bars along y.", column("yAxis: error bar", error_bar, "error_y")},
         {"YAxisNegativeErrorBar", "Error bars along negative y.",
          column("yAxis: negative error bar", negative_error_bar, "error_y_minus")},
         {"ZAxisErrorBar", "Error bars along z.", column("zAxis: error bar", error_bar, "error_z")},
         {"ZAxisNegativeErrorBar", "Error bars along negative z.",
          column("zAxis: negative error bar", negative_error_bar, "error_z_minus")},
         {"PiechartSectorValue", "The column of the pie chart's sector values.",
          column("Pie chart: sector value", "Set column that corresponds to the pie chart's sectors values", "values")},
         {"PiechartSectorLabel", "The column of the pie chart's sector labels.",
          column("Pie chart: sector label", "Set column with names for the sector labels", "names")},
         {"TreemapSectorSize", "The column summed for the treemap's sector sizes.",
          column("Treemap: sector size", "Set column that is SUMMED for calculating the size of the sectors (values)",
                 "values")}});
}

}  // namespace chart_maker_settings
