// The hints: configurations that show a piece of HTML and add no code, among
// them the notices of features not offered yet, with a link for asking for them.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings {
namespace {

using namespace figure_options;
// A tag type that only names the Python class for pyglue::Class and Self. It has no members of its
// own.
struct FakeDoorDemandTest;
using FakeDoorSelf = pyglue::Self<FakeDoorDemandTest>;

// The hint's one HTML widget, made at the first render.
void render(py::object self) {
    // The widget is built once and kept on the instance, so later renders reuse it. It reads
    // `html` only at that first render.
    if (!py::hasattr(self, "hint")) self.attr("hint") = names::widgets.attr("HTML")(self.attr("html"));
    self.attr("set_content")(self.attr("hint"));
}

// A hint adds nothing to the generated figure code.
py::object get_code(py::object) { return names::Code(); }

bool always_valid(py::object) { return true; }

// The feature name appears three times: in bold in the notice, in the mail subject and in the mail
// body.
std::string feature_request_html(const std::string &feature) {
    // The package's one contact address.
    const std::string address = pyglue::str(pyglue::AtUse("morvantis._contact", "CONTACT_ADDRESS").get());
    return "Currently, '<b>" + feature + "</b>' is not yet supported.<br>\n        If you need this feature, please "
           "contact us via<br>\n        <a href=\"mailto:" + address + "?subject=Feature request '" + feature +
           "'&body=Hi, I would like to request the plotting feature '" + feature +
           "'. It is important to me because ...\" target=\"_blank\">" + address + "</a>";
}

// The base initialisation runs first. The notice is then stored per instance, where it shadows the
// class-level `html` placeholder. For example, Animation_DemandTest's name "Figure: add animation"
// becomes the feature in its notice.
void fake_door_init(FakeDoorSelf self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    self.attr("html") = py::str(feature_request_html(pyglue::str(self.attr("name"))));
}

}  // namespace

// HTMLHint must be bound before the families and FakeDoorDemandTest, which all derive from it.
// Animation_DemandTest is bound last, after its own base.
void define_html_hints(pyglue::Module &mod) {
    pyglue::Class<>(mod, "HTMLHint", {mod.get("Configuration")},
                    "A configuration that shows a piece of HTML and adds no code. A subclass provides `name`, `html` "
                    "and optionally `description`.")
        .attr("html", py::str(TO_BE_OVERRIDEN))
        .method("render", &render, "Show the hint's HTML.")
        .method("get_code", &get_code, "An empty code record.")
        .method("is_valid", &always_valid, "Always true.")
        .finish();
    py::object hint = mod.get("HTMLHint");
    // Each entry gives a class name, its docstring and the attributes that fill in HTMLHint's
    // name, html and, for one of them, description.
    pyglue::family(
        mod, {hint},
        {{"TreemapHint", "How a treemap sizes its sectors and how to zoom.",
          py::dict("name"_a = "Treemap: hint",
                   "html"_a = "\n        <p>Per default the sector size is the row count for each cluster.</p>\n"
                              "        <p>You can click on clusters to zoom in and click on the top to zoom out.</p>\n"
                              "    ")},
         {"TreemapAggregationFunctionHint", "Why a treemap offers no aggregation function, and what to use instead.",
          py::dict("name"_a = "Treemap: aggregation function",
                   "description"_a = "Use min, mean, max, median as groupby function",
                   "html"_a = "\n        <p>A treemap does not support aggregation functions like min, mean, max or "
                              "median.</p>\n        <p>The sector size is calculated either via the row count or "
                              "the sum of the <b>sector size</b> column.</p>\n        <p>Maybe you can achieve your "
                              "goal with a box plot or a bar chart?</p>\n    ")}});
    // This class sets no `html` attribute, because the text depends on each subclass's `name` and
    // is built in `__init__`.
    pyglue::Class<FakeDoorDemandTest>(mod, "FakeDoorDemandTest", {hint},
                                      "A hint that a feature is not offered yet, with a mail link for asking for it. "
                                      "A subclass provides `name` (the feature) and `description`.")
        .method("__init__", &fake_door_init, "Set up the configuration, then the notice for the feature `name`.")
        .finish();
    pyglue::family(mod, {mod.get("FakeDoorDemandTest")},
                   {{"Animation_DemandTest", "The notice that animations are not offered yet.",
                     py::dict("name"_a = "Figure: add animation", "description"_a = "Add one or more animations")}});
}

}  // namespace chart_maker_settings
