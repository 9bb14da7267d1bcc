// The axis options: the angle of the tick labels, a linear or log scale, the
// distance between ticks and the title of one axis.  Each base holds the
// behaviour; its x, y and z leaves only name the axis, and the base's class
// hook labels each leaf after its axis.  The axes of a 3-D figure live in its
// scene, so the z leaves write their setting there.
#include "views/chart_maker_settings/figure_options.hpp"

#include <array>
#include <type_traits>

namespace chart_maker_settings {
namespace {

using namespace figure_options;
using Arguments = std::vector<std::pair<std::string, std::string>>;

// Each tag struct gives the text appended to a leaf's axis name and the qualname passed to its
// input widget.
struct AnyAxisRotateAxisLabels {
    static constexpr const char *suffix = ": rotate axis labels";
    static constexpr const char *qualname = "AnyAxisRotateAxisLabels.init_configuration";
};
struct AnyAxisLinearScale {
    static constexpr const char *suffix = ": linear scale";
    static constexpr const char *qualname = "AnyAxisLinearScale.init_configuration";
};
struct AnyAxisLogScale {
    static constexpr const char *suffix = ": log scale";
    static constexpr const char *qualname = "AnyAxisLogScale.init_configuration";
};
struct AnyAxisDistanceBetweenTicks {
    static constexpr const char *suffix = ": distance between ticks";
    static constexpr const char *qualname = "AnyAxisDistanceBetweenTicks.init_configuration";
};
struct AnyAxisTitle {
    static constexpr const char *suffix = ": title";
    static constexpr const char *qualname = "AnyAxisTitle.init_configuration";
};

// Runs once for each leaf class and reads the `axis_name` that the leaf carries. For example,
// "yAxis" + ": log scale" gives the name "yAxis: log scale". For a title leaf it also sets the
// starting text, e.g. "yAxis title".
template <typename Base>
void init_subclass(pyglue::Self<Base> cls, py::kwargs kwargs) {
    cls.super().attr("__init_subclass__")(**kwargs);
    py::str axis_name(cls.attr("axis_name"));
    cls.attr("name") = axis_name + py::str(Base::suffix);
    if constexpr (std::is_same_v<Base, AnyAxisTitle>) cls.attr(attrs::default_value) = axis_name + py::str(" title");
}

// FIGURE.update_<axis_code>(key=value, ...); on the z-axis, the scene's
// update_scenes(zaxis_key=value, ...).
py::object axis_statement(py::object self, const Arguments &arguments) {
    // `axis_code` is "xaxes", "yaxes" or "zaxes", taken from the leaf's row. Only "zaxes" is
    // routed to the scene.
    const std::string axis_code = pyglue::str(self.attr("axis_code"));
    const bool scene = axis_code == "zaxes";
    std::vector<std::string> parts;
    // The key and value are joined as raw text. For example, tickangle "90" gives
    // ".update_xaxes(tickangle=90)" on x and ".update_scenes(zaxis_tickangle=90)" on z.
    for (const auto &[key, value] : arguments) parts.push_back((scene ? "zaxis_" : "") + key + "=" + value);
    const std::string method = scene ? "scenes" : axis_code;
    return statement_code(on_figure(".update_" + method + "(" + pyglue::join(parts, ", ") + ")"));
}

// A text input for one option. The caller supplies the starting value, the placeholder and the
// qualname it is bound under.
py::object axis_text(py::object self, const char *qualname, py::object value, const char *placeholder) {
    return update_text(self, qualname, py::dict("value"_a = value, "placeholder"_a = placeholder,
                                                "focus_after_init"_a = true, "width"_a = "xl"));
}

// The raw text of the input. Callers paste it into the code unquoted, so only the is_valid checks
// stand between the text and the generated statement.
std::string typed(py::object self) { return pyglue::str(self.attr("input").attr("value")); }

void render_input(py::object self) { self.attr("set_content")(self.attr("input")); }
void render_input_and_usage(py::object self) { self.attr("set_content")(self.attr("input"), self.attr(attrs::usage_info)); }
// Valid only while the check box is ticked; an unticked box makes the option invalid.
bool input_is_ticked(py::object self) { return pyglue::truthy(self.attr("input").attr("value")); }

void rotate_init_configuration(py::object self) {
    self.attr("input") = axis_text(self, AnyAxisRotateAxisLabels::qualname, py::str(""), "Rotation angle e.g. 90 or -90");
    // Kept in `usage_info`, which render_input_and_usage shows under the input.
    self.attr(attrs::usage_info) = names::widgets.attr("HTML")("Angle can range from -360 to 360. Press ENTER when done");
}
py::object rotate_get_code(py::object self) { return axis_statement(self, {{"tickangle", typed(self)}}); }
// Invalid when typed_number yields no value. Otherwise the bounds are inclusive: -360 and 360
// pass, 361 fails.
bool rotate_is_valid(py::object self) {
    std::optional<double> angle = typed_number(self.attr("input"), true);
    return angle && *angle >= -360 && *angle <= 360;
}

void linear_init_configuration(py::object self) {
    self.attr("input") = update_checkbox(self, true, "Use linear scale", AnyAxisLinearScale::qualname);
}
// The value is quoted because it lands in Python code as the string 'linear'.
py::object linear_get_code(py::object self) { return axis_statement(self, {{"type", "'linear'"}}); }

void log_init_configuration(py::object self) {
    self.attr("input") = update_checkbox(self, true, "Use log scale", AnyAxisLogScale::qualname);
}
// Sets both keys in one call, e.g. ".update_yaxes(type='log', tickformat='.1e')".
py::object log_get_code(py::object self) { return axis_statement(self, {{"type", "'log'"}, {"tickformat", "'.1e'"}}); }

void distance_init_configuration(py::object self) {
    self.attr("input") =
        axis_text(self, AnyAxisDistanceBetweenTicks::qualname, py::str(""), "Distance value e.g. 100 or 0.1");
}
py::object distance_get_code(py::object self) { return axis_statement(self, {{"dtick", typed(self)}}); }
// Any number typed_number accepts is valid; no range is checked here.
bool distance_is_valid(py::object self) { return typed_number(self.attr("input"), false).has_value(); }

void title_init_configuration(py::object self) {
    // Starts from the `default_value` that init_subclass set, e.g. "xAxis title".
    self.attr("input") = axis_text(self, AnyAxisTitle::qualname, self.attr(attrs::default_value), "Title");
    self.attr(attrs::usage_info) = names::widgets.attr("HTML")("Press ENTER when done.");
}
py::object title_get_code(py::object self) {
    // Unlike the angle and the distance, the title text goes through string_to_code before it is
    // inserted.
    return axis_statement(self, {{"title_text", pyglue::str(names::string_to_code(self.attr("input").attr("value")))}});
}
// Used for the title, so an empty title still counts as valid.
bool always_valid(py::object) { return true; }

const char *const LEAF_DOC = "\n\nChildren provide `axis_name: str` and `axis_code: str`.";

// Defines the base class with the behaviour, then its three leaves. `leaves` must list the X, Y
// and Z names in the same order as `axes`.
template <typename Base, typename Init, typename Render, typename GetCode, typename IsValid>
void define_axis_option(pyglue::Module &mod, const char *name, const char *purpose, const char *description,
                        Init init, Render render, GetCode get_code, IsValid is_valid, const char *validity_doc,
                        const std::array<const char *, 3> &leaves, const char *leaf_doc) {
    const std::string doc = std::string(purpose) + LEAF_DOC;
    pyglue::Class<Base>(mod, name, {mod.get("Configuration")}, doc.c_str())
        .attr("description", py::str(description))
        .class_method("__init_subclass__", &init_subclass<Base>,
                      "Run the configuration hook, then label the leaf after its axis.")
        .method("init_configuration", init, "Build the input and bind its request for a figure update.")
        .method("render", render, "Show the input.")
        .method("get_code", get_code, "The statement that sets the option on the leaf's axis.")
        .method("is_valid", is_valid, validity_doc)
        .finish();
    // Pairs of display name and axis code. The display name feeds the leaf's label and doc; the
    // code chooses the update call.
    const char *const axes[][2] = {{"xAxis", "xaxes"}, {"yAxis", "yaxes"}, {"zAxis", "zaxes"}};
    std::vector<std::string> docs;
    // For example, "The title" becomes "The title of the xAxis.".
    for (const auto &axis : axes) docs.push_back(std::string(leaf_doc) + " of the " + axis[0] + ".");
    // `docs` is filled completely before `rows` takes c_str pointers into it; growing `docs`
    // afterwards could move its strings and leave those pointers dangling.
    std::vector<pyglue::Row> rows;
    for (size_t i = 0; i < 3; ++i) {
        rows.push_back({leaves[i], docs[i].c_str(), py::dict("axis_name"_a = axes[i][0], "axis_code"_a = axes[i][1])});
    }
    // Each row's dict supplies `axis_name` and `axis_code` to a leaf, which the base's
    // __init_subclass__ then reads.
    pyglue::family(mod, {mod.get(name)}, rows);
}

}  // namespace

// Five options with three axes each give fifteen leaf classes.
void define_axis_options(pyglue::Module &mod) {
    define_axis_option<AnyAxisRotateAxisLabels>(
        mod, "AnyAxisRotateAxisLabels", "Config base class for rotating axis labels",
        "Rotate text of axis marks (tickangle)", &rotate_init_configuration, &render_input_and_usage, &rotate_get_code,
        &rotate_is_valid, "Whether the text is a whole number from -360 to 360, written as code.",
        {"XAxisRotateAxisLabels", "YAxisRotateAxisLabels", "ZAxisRotateAxisLabels"}, "The angle of the tick labels");
    define_axis_option<AnyAxisLinearScale>(
        mod, "AnyAxisLinearScale", "Config base class for setting the scale of an axis to linear",
        "Set axis to be in linear scale (type)", &linear_init_configuration, &render_input, &linear_get_code,
        &input_is_ticked, "Whether the check box is ticked.", {"XAxisLinearScale", "YAxisLinearScale", "ZAxisLinearScale"}, "The linear scale");
    define_axis_option<AnyAxisLogScale>(
        mod, "AnyAxisLogScale", "Config base class for setting the scale of an axis to log",
        "Set axis to be in logarithmic scale (type)", &log_init_configuration, &render_input, &log_get_code,
        &input_is_ticked, "Whether the check box is ticked.", {"XAxisLogScale", "YAxisLogScale", "ZAxisLogScale"}, "The logarithmic scale");
    define_axis_option<AnyAxisDistanceBetweenTicks>(
        mod, "AnyAxisDistanceBetweenTicks", "Config base class for setting the interval between ticks of an axis",
        "Set interval between axis ticks (dtick)", &distance_init_configuration, &render_input, &distance_get_code,
        &distance_is_valid, "Whether the text is a finite number, written as code.", {"XAxisDistanceBetweenTicks", "YAxisDistanceBetweenTicks", "ZAxisDistanceBetweenTicks"},
        "The distance between the ticks");
    define_axis_option<AnyAxisTitle>(
        mod, "AnyAxisTitle", "Config base class for setting the title of an axis", "Set title of axis (title_text)",
        &title_init_configuration, &render_input_and_usage, &title_get_code, &always_valid,
        "Always true, also for an empty title.", {"XAxisTitle", "YAxisAxisTitle", "ZAxisAxisTitle"}, "The title");
}

}  // namespace chart_maker_settings
