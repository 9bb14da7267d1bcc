// The fixed-choice keyword options.  A choice's value is code already (True,
// 'outliers'), or a text written as a string literal by the text-choice
// leaves; None writes nothing.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

#include <initializer_list>
#include <utility>

namespace chart_maker_settings {
namespace {

using Option = std::pair<const char *, py::object>;

// A new list of (label, value) pairs.
py::list pairs(std::initializer_list<Option> options) {
    // Each option becomes a (label, value) tuple, in the order given.
    py::list out;
    for (const Option &option : options) out.append(py::make_tuple(option.first, option.second));
    return out;
}

// A new list of texts that are their own labels.
py::list texts(std::initializer_list<const char *> options) {
    py::list out;
    for (const char *option : options) out.append(py::str(option));
    return out;
}

// Wraps the value as a Python str. Under SingleselectKwarg it is written as code, so it carries
// its own quotes wherever a string is meant.
py::object text(const char *value) { return py::str(value); }

py::list notch_options(py::object) {
    // The values are booleans, written as False or True for notched.
    return pairs({{"Show straight box", py::bool_(false)}, {"Show notches", py::bool_(true)}});
}

py::list violin_box_options(py::object) {
    return pairs({{"Do not show box plot", py::bool_(false)}, {"Show box plot inside violins", py::bool_(true)}});
}

py::list data_points_options(py::object) {
    // Two values are quoted literals and one is the boolean False, all written as code: Show all
    // points writes the text 'all', quotes included, as the points value.
    return pairs({{"Only show outliers", text("'outliers'")},
                  {"Show all points", text("'all'")},
                  {"Show no points", py::bool_(false)}});
}

py::list normalization_options(py::object) {
    // None means no normalization, and is_valid is false for it, so the block writes no keyword.
    // Shared by barnorm and groupnorm.
    return pairs({{"No normalization", py::none()}, {"Fraction", text("'fraction'")}, {"Percentage", text("'percent'")}});
}

py::list trendline_options(py::object) {
    // The values are the model names ols and lowess as quoted code; No trendline, being None,
    // leaves the block invalid.
    return pairs({{"No trendline", py::none()},
                  {"OLS: ordinary least squares", text("'ols'")},
                  {"LoWeSS: locally weighted scatterplot smoothing line", text("'lowess'")}});
}

py::list histogram_normalization_options(py::object) {
    // The first choice is None, as for the bar norms; the other four are quoted code for histnorm.
    return pairs({{"No normalization", py::none()},
                  {"Percentage", text("'percent'")},
                  {"Probability", text("'probability'")},
                  {"Density", text("'density'")},
                  {"Probability density", text("'probability density'")}});
}

py::list branch_values_options(py::object) {
    // Neither choice is None, so either one makes the block valid.
    return pairs({{"Relative to current level (fill)", text("'total'")}, {"Relative to total sum", text("'remainder'")}});
}

// Markers on every trace of the created figure.
py::object add_markers_code(py::object) {
    // The chosen value is not read. The block writes only this statement on the figure
    // placeholder, passed as figure_adjustments.
    return names::Code("figure_adjustments"_a =
                           py::str(pyglue::str(*names::FIGURE) + ".update_traces(mode='lines+markers')"));
}

// Choosing False makes the block invalid, so markers are added only while True is chosen.
bool add_markers_is_valid(py::object self) { return pyglue::truthy(self.attr(attrs::singleselect).attr("value")); }

py::list theme_options(py::object) {
    // Plain template names, which the string base turns into literals, such as plotly_dark.
    return texts({"ggplot2", "seaborn", "plotly", "plotly_white", "plotly_dark", "presentation", "xgridoff", "none"});
}

// Two interpolation names, written as literals by the string base.
py::list line_shape_options(py::object) { return texts({"linear", "spline"}); }

py::list render_mode_options(py::object) { return texts({"auto", "svg", "webgl"}); }

// The values h and v carry no quotes, unlike those of the code leaves above, because their string
// base quotes them.
py::list orientation_options(py::object) { return pairs({{"horizontal", text("h")}, {"vertical", text("v")}}); }

// barmode values, quoted like those of the other text leaves.
py::list bar_mode_options(py::object) { return texts({"relative", "overlay", "group"}); }

py::list group_mode_options(py::object) {
    // The values group and overlay, shared by the strip, box and violin leaves.
    return pairs({{"Separate groups", text("group")}, {"Overlay groups", text("overlay")}});
}

py::list marginal_options(py::object) {
    // The lower-case plot names are the values; the labels are for display.
    return pairs({{"Histogram", text("histogram")},
                  {"Box plot", text("box")},
                  {"Violin plot", text("violin")},
                  {"Rug plot", text("rug")}});
}

py::list aggregation_options(py::object) { return texts({"count", "sum", "avg", "min", "max"}); }

// A leaf that sets `name`, `description` and `kwarg` and defines its options.
template <typename F>
void choice(pyglue::Module &mod, const char *cls, const char *base, const char *doc, const char *name,
            const char *description, const char *kwarg, F &&options) {
    pyglue::Class<>(mod, cls, {mod.get(base)}, doc)
        .attr("name", py::str(name))
        .attr("description", py::str(description))
        .attr(attrs::kwarg, py::str(kwarg))
        .method("get_options", std::forward<F>(options), "The options of the select.")
        .finish();
}

}  // namespace

void define_fixed_choice_leaves(pyglue::Module &mod) {
    // These leaves write their values as code, so the quoting lives in the option values
    // themselves.
    const char *base = "SingleselectKwarg";
    choice(mod, "BoxNotchStyle", base, "Boxes with or without notches.", "Box: notch style",
           "Display box with notches or not", "notched", &notch_options);
    choice(mod, "FigureAddBoxPlotToViolinPlot", base, "A box plot inside the violins.", "Figure: add box plot",
           "Add box plot to violin", "box", &violin_box_options);
    choice(mod, "FigureShowDataPoints", base, "Which data points are drawn beside boxes and violins.",
           "Figure: show data points", "Show ouliers, no data points or all data points", "points",
           &data_points_options);
    // Same options with different keywords: barnorm for bars and groupnorm for groups.
    choice(mod, "BarNormalizeValues", base, "Bar heights as fractions or percentages.", "Bar: normalize values",
           "Display bar heights as fraction (0 to 1) or percent (0 to 100)", "barnorm", &normalization_options);
    choice(mod, "FigureNormalizeGroups", base, "Groups as fractions or percentages.", "Figure: normalize groups",
           "Display groups as fraction (0 to 1) or percent (0 to 100)", "groupnorm", &normalization_options);
    choice(mod, "Trendline", base, "A linear or a smoothed trendline.", "Trendline",
           "Show a trendline (linear or non-linear)", "trendline", &trendline_options);
    choice(mod, "HistogramNormalization", base, "The normalization of the histogram's bar heights.",
           "Histogram normalization", "Normalize bar heights", "histnorm", &histogram_normalization_options);
    // The kwarg is branchvalues, and its option values are already quoted.
    choice(mod, "TreemapSectorSizeDisplayMode", base, "Whether a sector's size counts against its level or the total.",
           "Sector size: display mode",
           "Calculate size of clusters relative to current level or relative to the total sum (branchvalues)",
           "branchvalues", &branch_values_options);
}

void define_boolean_leaves(pyglue::Module &mod) {
    // Each family entry gives a class name, a doc and the attributes it sets;
    // CumulativeSumOfValues sets cumulative and keeps the True and False options.
    pyglue::family(mod, {mod.get("BooleanKwarg")},
                   {{"CumulativeSumOfValues", "The cumulative sum of the values.",
                     py::dict("name"_a = "Cumulative: sum values", "description"_a = "Show cumulative sum of values",
                              "kwarg"_a = "cumulative")}});
    // No kwarg is set, because get_code and is_valid are replaced and the keyword is not needed;
    // default_value True starts the select on True.
    pyglue::Class<>(mod, "LineAddMarkers", {mod.get("BooleanKwarg")}, "Markers at the data points of the lines.")
        .attr("name", py::str("Line: add markers"))
        .attr("description", py::str("Add markers to data points"))
        .attr(attrs::default_value, py::bool_(true))
        .method("get_code", &add_markers_code, "The statement that shows the lines with markers.")
        .method("is_valid", &add_markers_is_valid, "Whether \"True\" is chosen.")
        .finish();
}

void define_text_choice_leaves(pyglue::Module &mod) {
    const char *base = "SingleselectStringKwarg";
    // Written out rather than through choice because it also sets placeholder.
    pyglue::Class<>(mod, "FigureTheme", {mod.get(base)}, "The plotly template of the figure.")
        .attr("name", py::str("Figure: theme"))
        .attr("description", py::str("Set plotly figure theme (template)"))
        .attr(attrs::kwarg, py::str("template"))
        .attr("placeholder", py::str("Choose template"))
        .method("get_options", &theme_options, "The options of the select.")
        .finish();
    choice(mod, "LineShapeInterpolation", base, "Straight or smoothed lines.", "Line shape: interpolation",
           "Smoothen line plot", "line_shape", &line_shape_options);
    choice(mod, "FigureRenderMode", base, "How the marks are drawn.", "Figure: render mode", "Set render mode",
           "render_mode", &render_mode_options);
    choice(mod, "BarOrientation", base, "Vertical or horizontal bars.", "Bar: orientation",
           "Display bars vertically or horizontally", "orientation", &orientation_options);
    // The only leaf in this file that sets config_family.
    pyglue::Class<>(mod, "BarDisplayMode", {mod.get(base)}, "How the bars of several groups are placed.")
        .attr("name", py::str("Bar: display mode"))
        .attr("description", py::str("Set how bars are displayed e.g. stacked or side-by-side (barmode)"))
        .attr(attrs::kwarg, py::str("barmode"))
        .attr(attrs::config_family, py::str("barmode"))
        .method("get_options", &bar_mode_options, "The options of the select.")
        .finish();
    // Holds the name and options of the group modes; each family leaf below adds its own kwarg.
    pyglue::Class<>(mod, "AnyPlotColorGroupMode", {mod.get(base)},
                    "Base of the group modes: separate or overlaid color groups. A leaf provides `kwarg`.")
        .attr("name", py::str("Color: group mode"))
        .method("get_options", &group_mode_options, "The options of the select.")
        .finish();
    // Each leaf supplies only its kwarg: stripmode, boxmode or violinmode.
    pyglue::family(mod, {mod.get("AnyPlotColorGroupMode")},
                   {{"StripPlotColorGroupMode", "The group mode of a strip plot.", py::dict("kwarg"_a = "stripmode")},
                    {"BoxPlotColorGroupMode", "The group mode of a box plot.", py::dict("kwarg"_a = "boxmode")},
                    {"ViolinPlotColorGroupMode", "The group mode of a violin plot.",
                     py::dict("kwarg"_a = "violinmode")}});
    choice(mod, "FigureMarginalDistribution", base, "A marginal plot of the distribution.",
           "Figure: marginal distribution", "Add a marginal distribution to the plot", "marginal", &marginal_options);
    // The x and y leaves inherit marginal_options and replace the name, the description and the
    // kwarg.
    pyglue::family(mod, {mod.get("FigureMarginalDistribution")},
                   {{"XAxisMarginalDistribution", "A marginal plot of the distribution of the x values.",
                     py::dict("name"_a = "xAxis: marginal distribution",
                              "description"_a = "Add a marginal distribution of the x values", "kwarg"_a = "marginal_x")},
                    {"YAxisMarginalDistribution", "A marginal plot of the distribution of the y values.",
                     py::dict("name"_a = "yAxis: marginal distribution",
                              "description"_a = "Add a marginal distribution of the y values",
                              "kwarg"_a = "marginal_y")}});
    // The values are the aggregation names, written as string literals, for example avg.
    choice(mod, "HistogramAggregationFunction", base, "The function that aggregates the values of a bin.",
           "Histogram: aggregation function", "Apply aggregation function to bins (default: count)", "histfunc",
           &aggregation_options);
}

}  // namespace chart_maker_settings
