// The code panel beside the result: a copy button, a show or hide button and,
// while the module's SHOW_CODE is true, the code as a code block.
#include "views/crosstab_panel/crosstab_panel.hpp"

using namespace pybind11::literals;

namespace crosstab_panel {

namespace {

void log_copy(py::object view) { names::log_action("export", view, "click copy code"); }

// Flips the flag that every pivot view of the process reads.
void toggle_hide_or_show(py::object view) {
    py::module_ module = py::module_::import(pyglue::current_module_name().c_str());
    module.attr("SHOW_CODE") = py::bool_(!pyglue::truthy(names::SHOW_CODE.get()));
    view.attr("_render_code_outlet")();
}

}  // namespace

void render_code_panel(ViewSelf self) {
    py::object code_string = self.attr("get_code")();
    const std::string outer = "CrosstabPanel._render_code_outlet";
    py::object copy_button = names::CopyButton(
        "copy_string"_a = code_string, "style"_a = "primary",
        "on_click"_a = weak_click_handler(self, outer, "log_copy", "Record the copy in the usage log.", &log_copy));
    bool show_code = pyglue::truthy(names::SHOW_CODE.get());
    py::object hide_or_show_button = names::Button(
        "description"_a = show_code ? "Hide code" : "Show code",
        "on_click"_a = weak_click_handler(self, outer, "toggle_hide_or_show", "Show or hide the code in every pivot view.",
                                          &toggle_hide_or_show));
    py::list buttons;
    buttons.append(copy_button);
    buttons.append(hide_or_show_button);
    py::list output;
    output.append(names::widgets.attr("HBox")(buttons));
    if (pyglue::truthy(names::SHOW_CODE.get())) output.append(self.attr("_get_widget_with_code")(code_string));
    self.attr("code_outlet").attr("children") = output;
}

py::object code_block_widget(ViewSelf, std::string code_string) {
    py::object markdown = names::Markdown(py::str("\n```python\n" + code_string + "\n```\n"));
    py::object output = names::widgets.attr("Output")();
    output.attr("append_display_data")(markdown);
    output.attr("add_class")("morvantis-output-wrap-text");
    return output;
}

}  // namespace crosstab_panel
