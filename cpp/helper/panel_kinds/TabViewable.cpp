// TabViewable: a view that lives as one tab of a TabSection and follows changes
// of the DataFrame lazily, when its tab gets selected.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds::tab_viewable {

using Self = pyglue::Self<TabViewable>;

void init(Self self, py::args args, py::object parent_tabs, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    self.attr("parent_tabs") = parent_tabs;
    // The flag starts false: a view renders on its own when it is first shown, not again on its
    // first selection.
    self.attr("_df_is_outdated") = false;
}

// Only the flag is set here. A tab that is not shown does no work on each change; the render waits
// for tab_got_selected.
void df_did_change(Self self) { self.attr("_df_is_outdated") = true; }

void tab_got_selected(Self self) {
    if (!truthy(self.attr("_df_is_outdated"))) return;
    // The flag is cleared before the render, so a change reported during the render marks the view
    // outdated again.
    self.attr("_df_is_outdated") = false;
    try {
        MakingFor form(self, true);
        self.attr("render")();
    } catch (py::error_already_set &) {
        // The view did not catch up with the change: the next selection tries again.
        self.attr("_df_is_outdated") = true;
        throw;
    }
}

// A window shows the view directly. Anything else is taken as a TabSection, whose add_tab makes a
// tab window and calls render_in again with it.
void render_in(Self self, py::object outlet) {
    if (is_instance(outlet, names::Window.get())) {
        self.super().attr("render_in")(outlet);
    } else {
        outlet.attr("add_tab")(self);
    }
}

void set_content(Self self, py::args embeddables, py::kwargs) {
    // All given widgets become one box with a minimum height, which the tab's outlet shows as its
    // single content.
    py::object box = names::VBox(names::builtin_list(embeddables));
    box.attr("add_class")("morvantis-min-height-for-tab-viewables");
    names::shown_by_its_outlet(self, box);
    self.attr("outlet").attr("set_content")(box);
}

void ipython_display(Self self, py::args, py::kwargs) {
    py::object wrangler;
    // section_with_main_tab fills wrangler and returns the section. The view is then added next to
    // it as a tab without a close button.
    py::object section = section_with_main_tab(self.attr("frame_keeper"), wrangler);
    section.attr("add_tab")(self, "closable"_a = false);
    names::display(section);
}

}  // namespace panel_kinds::tab_viewable

namespace panel_kinds {

void define_TabViewable(pyglue::Module &mod) {
    using namespace tab_viewable;
    pyglue::Class<TabViewable>(mod, "TabViewable", {class_object<Viewable>()},
                               "A view that lives as one tab of a TabSection; it renders again after a change of\n"
                               "the DataFrame when its tab gets selected.")
        .method("__init__", &init,
                "Create the view in the TabSection parent_tabs; other arguments as for Viewable.",
                py::arg("parent_tabs") = py::none())
        .method("df_did_change", &df_did_change, "Note that the DataFrame changed: the next tab selection renders.")
        .method("tab_got_selected", &tab_got_selected, "Render the view again if the DataFrame changed since.")
        .method("render_in", &render_in,
                "Show the view in outlet: a window shows it directly, a TabSection adds it as a new tab.",
                py::arg("outlet"))
        .method("set_content", &set_content, "Show the widgets given as arguments as the tab's content.")
        .method("_ipython_display_", &ipython_display, "Display the view in a new TabSection next to the main tab.")
        .finish();
}

}  // namespace panel_kinds
