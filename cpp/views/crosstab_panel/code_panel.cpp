// The code panel beside the result: a copy button, a show or hide button and,
// while the module's SHOW_CODE is true, the code as a code block. The panel's
// widgets are made once per view and updated, however often it evaluates.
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

void build_code_panel(ViewSelf self) {
    const std::string outer = "CrosstabPanel.initialize_view";
    py::object copy_button = names::CopyButton(
        "copy_string"_a = "", "style"_a = "primary",
        "on_click"_a = weak_click_handler(self, outer, "log_copy", "Record the copy in the usage log.", &log_copy));
    py::object hide_or_show_button = names::Button(
        "description"_a = "Show code",
        "on_click"_a = weak_click_handler(self, outer, "toggle_hide_or_show", "Show or hide the code in every pivot view.",
                                          &toggle_hide_or_show));
    self.attr("copy_button") = copy_button;
    self.attr("code_toggle") = hide_or_show_button;
    self.attr("code_buttons") = names::widgets.attr("HBox")(py::make_tuple(copy_button, hide_or_show_button));
    py::object code_view = names::widgets.attr("Output")();
    code_view.attr("add_class")("morvantis-output-wrap-text");
    self.attr("code_view") = code_view;
}

void render_code_panel(ViewSelf self) {
    py::object code_string = self.attr("get_code")();
    bool show_code = pyglue::truthy(names::SHOW_CODE.get());
    self.attr("copy_button").attr("copy_string") = code_string;
    self.attr("code_toggle").attr("description") = show_code ? "Hide code" : "Show code";
    py::list output;
    output.append(self.attr("code_buttons"));
    if (show_code) output.append(self.attr("_get_widget_with_code")(code_string));
    self.attr("code_outlet").attr("children") = output;
}

// The view's one code output, showing `code_string` now.
py::object code_block_widget(ViewSelf self, std::string code_string) {
    py::object markdown = names::Markdown(py::str("\n```python\n" + code_string + "\n```\n"));
    py::object output = self.attr("code_view");
    output.attr("outputs") = py::tuple();
    names::append_display_data(output, markdown);
    return output;
}

}  // namespace crosstab_panel
