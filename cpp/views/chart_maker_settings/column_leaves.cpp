// The axis and colour column leaves: the two members of the y-axis family and
// the leaves that differ from SingleDataframeColumnKwarg only by settings.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

void single_y_apply_family_state(py::object self, py::object config) {
    py::object columns = config.attr("get_columns")();
    if (py::len(columns) == 0) return;
    self.attr("singleselect").attr("value") = columns[py::int_(0)];
}

py::object multiple_y_get_code(py::object self) {
    py::object columns = self.attr("columns").attr("value");
    if (py::len(columns) == 1) return kwarg_code(self, pyglue::str(names::string_to_code(columns[py::int_(0)])));
    return kwarg_code(self, pyglue::str(columns));
}

// Only the columns that the chooser offers are taken over: a single member
// without a choice hands over [None].
void multiple_y_apply_family_state(py::object self, py::object config) {
    py::object chooser = self.attr("columns");
    py::object offered = chooser.attr("options");
    py::list kept;
    for (py::handle column : config.attr("get_columns")()) {
        if (pyglue::contains(offered, column)) kept.append(column);
    }
    chooser.attr("value") = kept;
}

}  // namespace

void define_YAxisWithSingleColumn(pyglue::Module &mod) {
    pyglue::Class<>(mod, "YAxisWithSingleColumn", {mod.get("YAxisConfigFamily"), mod.get("SingleDataframeColumnKwarg")},
                    "The yAxis with a single column.")
        .attr("name", py::str("yAxis"))
        .attr("description", py::str("Set *single* column to be displayed on yAxis"))
        .attr("kwarg", py::str("y"))
        .method("apply_family_state", &single_y_apply_family_state,
                "Choose the first column of the other yAxis configuration, if it has one.", py::arg("config"))
        .finish();
}

void define_axis_and_color_leaves(pyglue::Module &mod) {
    py::object base = mod.get("SingleDataframeColumnKwarg");
    pyglue::family(mod, {base},
                   {{"XAxis", "The column on the xAxis.",
                     py::dict("name"_a = "xAxis", "description"_a = "Set column to be displayed on xAxis",
                              "kwarg"_a = "x", "config_family"_a = "xaxis")}});
    // XAxisWithMaybeSortColumn, ZAxis, LineGroup come here.
    pyglue::family(mod, {base},
                   {{"Color", "Colors of the marks by the values of a column.",
                     py::dict("name"_a = "Color", "description"_a = "Add colors to plot based on column values",
                              "kwarg"_a = "color", "config_family"_a = "color")}});
}

void define_YAxisWithMultipleColumns(pyglue::Module &mod) {
    pyglue::Class<>(mod, "YAxisWithMultipleColumns",
                    {mod.get("YAxisConfigFamily"), mod.get("MultipleDataframeColumnsKwarg")},
                    "The yAxis with one or several columns.")
        .attr("name", py::str("yAxis"))
        .attr("description", py::str("Set column(s) to be displayed on yAxis"))
        .attr("kwarg", py::str("y"))
        .method("get_code", &multiple_y_get_code,
                "The keyword with one column as a plain value, or with the list of the chosen columns.")
        .method("apply_family_state", &multiple_y_apply_family_state,
                "Choose the columns of the other yAxis configuration that this one offers.", py::arg("config"))
        .finish();
}

}  // namespace chart_maker_settings
