// The typed keyword options: ranges, sizes and counts, the colour midpoint,
// opacity and spacings, the title and the trendline colour.  All but the
// midpoint differ from their base only by settings.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

// Builds a leaf's class settings; a null `placeholder` or `value` leaves that key out, so the leaf
// keeps the value inherited from its base, e.g. TextfieldKwarg's empty `value`.
py::dict typed(const char *name, const char *description, const char *kwarg, const char *placeholder,
               const char *value = nullptr) {
    // Name, description and kwarg are always set, since every leaf below names its own keyword.
    py::dict settings("name"_a = name, "description"_a = description, "kwarg"_a = kwarg);
    if (placeholder) settings["placeholder"] = py::str(placeholder);
    if (value) settings["value"] = py::str(value);
    return settings;
}

// Any number literal counts, 0 and negative values included.
bool midpoint_is_valid(py::object self) {
    // Only whether a number can be read matters: "-2" and "0" pass, while an empty or non-numeric
    // text yields no value and fails.
    return number_literal(self.attr(attrs::textfield).attr("value"), false).has_value();
}

}  // namespace

// The four range leaves share one description and pass no placeholder, so they keep their base's.
void define_range_leaves(pyglue::Module &mod) {
    const char *axis_range = "Set the minimum and maximum values of the axis";
    // Each entry gives a class name, its doc and the settings from `typed`; every class in one
    // call derives from the listed base.
    pyglue::family(
        mod, {mod.get("AnyDimensionMinMaxRangeKwarg")},
        {{"XAxisMinMaxRange", "The shown range of the xAxis.",
          typed("xAxis: min & max range", axis_range, "range_x", nullptr)},
         {"YAxisMinMaxRange", "The shown range of the yAxis.",
          typed("yAxis: min & max range", axis_range, "range_y", nullptr)},
         {"ZAxisMinMaxRange", "The shown range of the zAxis.",
          typed("zAxis: min & max range", axis_range, "range_z", nullptr)},
         {"ColorContinuousThemeRange", "The range of values that the continuous color scale spans.",
          typed("Color: continuous theme range", "Set the minimum and maximum values of color scale", "range_color",
                nullptr)}});
}

// FigureWidth gets no default, so it starts empty and fails the positive-integer test until a
// width is typed; FigureHeight starts at "600".
void define_positive_integer_leaves(pyglue::Module &mod) {
    pyglue::family(mod, {mod.get("PositiveIntegerKwarg")},
                   {{"FigureWidth", "The width of the figure in pixels.",
                     typed("Figure: width", "Set plot width in pixel (size)", "width", "Width in pixel e.g. 400")},
                    {"FigureHeight", "The height of the figure in pixels.",
                     typed("Figure: height", "Set plot height in pixel (size)", "height", "Height in pixel e.g. 600",
                           "600")},
                    {"FigureNumberOfBins", "The number of bins.",
                     typed("Figure: number of bins", "Set the number of bins", "nbins", "Positive integer e.g. 10")}});
    // This call must follow the one above, since it looks up FigureNumberOfBins as the base; the x
    // and y leaves pass no placeholder and so keep "Positive integer e.g. 10" and the
    // positive-integer check.
    pyglue::family(mod, {mod.get("FigureNumberOfBins")},
                   {{"XAxisNumberOfBins", "The number of bins along the xAxis.",
                     typed("xAxis: number of bins", "Set the number of bins", "nbinsx", nullptr)},
                    {"YAxisNumberOfBins", "The number of bins along the yAxis.",
                     typed("yAxis: number of bins", "Set the number of bins", "nbinsy", nullptr)}});
    // The defaults "20", "3" and "3" are above 0, so these leaves are valid as soon as they are
    // added.
    pyglue::family(mod, {mod.get("PositiveIntegerKwarg")},
                   {{"MarkMaxSize", "The largest marker size.",
                     typed("Mark: max size", "Set the maximum size of a marker", "size_max", "Positive integer e.g. 20",
                           "20")},
                    {"FacetColumnWrap", "The number of facet columns in a row.",
                     typed("Facet: column wrap", "Limit maximum number of columns in a row", "facet_col_wrap",
                           "Number of columns e.g. 3", "3")},
                    {"TreemapMaxDepth", "The number of treemap levels shown at once.",
                     typed("Treemap: max depth", "Set the number of hierarchies to display at once", "maxdepth",
                           "Maximal depth e.g. 3", "3")}});
}

// Built as its own class rather than in a family because it replaces `is_valid`; with no `value`
// set it starts empty and invalid.
void define_ColorContinuousThemeMidpoint(pyglue::Module &mod) {
    pyglue::Class<>(mod, "ColorContinuousThemeMidpoint", {mod.get("TextfieldKwarg")},
                    "The value at the middle of a continuous, diverging color scale.")
        .attr("name", py::str("Color: continuous theme midpoint"))
        .attr("description", py::str("Set the midpoint of the continuous color scale"))
        .attr(attrs::kwarg, py::str("color_continuous_midpoint"))
        .attr("placeholder", py::str("Number of midpoint e.g. 3.5"))
        .method("is_valid", &midpoint_is_valid, "Whether the text is a number literal.")
        .finish();
}

// Opacity starts empty and invalid; the spacing defaults 0.02 and 0.03 lie inside 0 to 1 and pass
// at once.
void define_fraction_leaves(pyglue::Module &mod) {
    pyglue::family(mod, {mod.get("FloatBetween0And1Kwarg")},
                   {{"ColorOpacity", "The opacity of the marks.",
                     typed("Color: opacity", "Set opacity of plot markers (points, bars, etc.)", "opacity",
                           "Number between 0 and 1 e.g. 0.3")},
                    {"FacetRowSpacing", "The space between facet rows.",
                     typed("Facet: row spacing", "During faceting: set space between rows", "facet_row_spacing",
                           "Number between 0 and 1 e.g. 0.02", "0.02")},
                    {"FacetColumnSpacing", "The space between facet columns.",
                     typed("Facet: column spacing", "During faceting: set space between columns", "facet_col_spacing",
                           "Number between 0 and 1 e.g. 0.03", "0.03")}});
}

// Both texts are written as string literals; TrendlineColor sets `value` to the empty text, the
// same as the inherited default, so it starts invalid.
void define_string_leaves(pyglue::Module &mod) {
    pyglue::family(mod, {mod.get("StringTextfieldKwarg")},
                   {{"FigureTitle", "The title of the figure.",
                     typed("Figure: title", "Set figure title", "title", "Figure title")},
                    {"TrendlineColor", "The color of the trendlines.",
                     typed("Trendline: color", "Set the trendline color", "trendline_color_override",
                           "CSS color e.g. green or #DC143C", "")}});
}

}  // namespace chart_maker_settings
