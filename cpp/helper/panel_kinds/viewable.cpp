// Viewable: construction, outlets and the render lifecycle; TabViewable: a view
// that lives as one tab and follows changes of the DataFrame lazily.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds {

void def_viewable(pyglue::Class<> &cls) {
    // The shared outlet of every view that has not been put into an outlet yet.
    cls.attr("outlet", WindowToBeOverriden.get()());

    // Subclasses must override render; _start_render_lifecycle calls it with the arguments passed
    // on by render_in or add_to.
    cls.def("render", [](py::object) -> py::object { raise_bare(PyExc_NotImplementedError); }, py::arg("self"));
    cls.def(
        "get_exception_message", [](py::object, py::object) { return py::none(); }, py::arg("self"),
        py::arg("exception"));

    cls.def(
        "__init__",
        [](py::object self, py::args any_positional_arguments, py::object frame_keeper, py::object df,
           py::object symbols, py::kwargs kwargs) {
            // Positional arguments are rejected; e.g. a class Foo gets "Foo only accepts keyword
            // arguments, e.g. Foo(df=df)".
            if (py::len(any_positional_arguments) > 0) {
                std::string name = class_name_of(self);
                pyglue::raise(PyExc_ValueError, name + " only accepts keyword arguments, e.g. " + name + "(df=df)");
            }
            // When df is given, a new FrameKeeper is built from it with the symbols and replaces
            // any frame_keeper passed in.
            if (!df.is_none()) {
                if (!is_instance(df, pd_DataFrame.get())) {
                    pyglue::raise(PyExc_ValueError,
                                  "The df keyword-argument needs to be a pandas.DataFrame or None but it is a " +
                                      pyglue::str(py::type::of(df)));
                }
                py::object FrameKeeper = pyglue::attr_now("morvantis.frame_keeper", "FrameKeeper");
                frame_keeper = FrameKeeper(df, "symbols"_a = symbols);
            }
            self.attr("frame_keeper") = frame_keeper;
            self.attr("kwargs") = kwargs;
            self.attr("spacer") = VSpace.get()("lg");
            // Holds the callbacks that _start_render_lifecycle calls with the view after each
            // render.
            self.attr("_did_render_callbacks") = CallbackDispatcher.get()();
        },
        py::arg("self"), py::arg("frame_keeper") = py::none(), py::arg("df") = py::none(),
        py::arg("symbols") = py::dict());

    cls.def(
        "_start_render_lifecycle",
        [](py::object self, py::args args, py::kwargs kwargs) {
            // Callbacks run only after render and logging, so they see the freshly rendered
            // content; if render raises, neither logging nor callbacks happen.
            self.attr("render")(*args, **kwargs);
            log_view.get()("views", self, "render view");
            self.attr("_did_render_callbacks")(self);
        },
        py::arg("self"));

    cls.def(
        "_setup_outlet",
        [](py::object self, py::object outlet, py::args args, py::object push, py::kwargs kwargs) {
            // The outlet is set first, so set_content and set_title during render reach this
            // outlet and not the shared class-level one.
            self.attr("outlet") = outlet;
            // Pushing adds the view on top of the outlet's current view; otherwise the outlet
            // shows this view in place.
            if (truthy(push)) {
                outlet.attr("push_view")(self);
            } else {
                outlet.attr("show_view")(self);
            }
            self.attr("_start_render_lifecycle")(*args, **kwargs);
            // The outlet is made visible only once rendering is done.
            self.attr("outlet").attr("show")();
        },
        py::arg("self"), py::arg("outlet"), py::arg("push") = false);

    cls.def(
        "on_did_render",
        [](py::object self, py::object callback, py::object remove) {
            // The remove flag is passed to the dispatcher with the callback.
            self.attr("_did_render_callbacks").attr("register_callback")(callback, "remove"_a = remove);
        },
        py::arg("self"), py::arg("callback"), py::arg("remove") = false);

    cls.def(
        "render_in",
        [](py::object self, py::object outlet, py::args args, py::kwargs kwargs) {
            // Without push, the outlet shows this view in place.
            self.attr("_setup_outlet")(outlet, *args, **kwargs);
        },
        py::arg("self"), py::arg("outlet"));

    cls.def(
        "add_to",
        [](py::object self, py::object outlet, py::args args, py::kwargs kwargs) {
            // add_to always pushes, so a push keyword of its own would clash; it is rejected with
            // the same message Python gives for a duplicate keyword.
            if (kwargs.contains("push")) {
                pyglue::raise(PyExc_TypeError,
                              "Viewable._setup_outlet() got multiple values for keyword argument 'push'");
            }
            self.attr("_setup_outlet")(outlet, *args, "push"_a = true, **kwargs);
        },
        py::arg("self"), py::arg("outlet"));

    cls.def(
        "update",
        [](py::object self) {
            // A view its outlet does not display is not rendered again; nothing happens.
            if (truthy(self.attr("is_displayed")())) self.attr("_start_render_lifecycle")();
        },
        py::arg("self"));

    cls.def(
        "set_content",
        [](py::object self, py::args embeddables, py::kwargs) {
            py::object box = VBox.get()(builtin_list.get()(embeddables));
            self.attr("outlet").attr("set_content")(box);
        },
        py::arg("self"));

    cls.def(
        "set_title", [](py::object self, py::object title) { self.attr("outlet").attr("set_title")(title); },
        py::arg("self"), py::arg("title"));

    cls.def("hide", [](py::object self) { self.attr("outlet").attr("hide")(); }, py::arg("self"));

    cls.def(
        "is_displayed", [](py::object self) { return self.attr("outlet").attr("does_display")(self); },
        py::arg("self"));

    cls.def(
        "is_visible",
        [](py::object self) -> py::object {
            py::object displayed = self.attr("is_displayed")();
            // A view that is not displayed reports that result unchanged; only a displayed one
            // asks its outlet whether it is visible.
            if (!truthy(displayed)) return displayed;
            return self.attr("outlet").attr("is_visible")();
        },
        py::arg("self"));

    cls.def(
        "get_df",
        [](py::object self) {
            py::object frame_keeper = self.attr("frame_keeper");
            // A view built without df and without a frame_keeper has no DataFrame to give.
            if (frame_keeper.is_none()) {
                pyglue::raise(MorvantisError.get(),
                              "get_df() is not available because this viewable does not have a DataframeManager");
            }
            return frame_keeper.attr("get_current_df")();
        },
        py::arg("self"));
}

void def_tab_viewable(pyglue::Class<> &cls) {
    cls.def(
        "__init__",
        [](py::object self, py::args args, py::object parent_tabs, py::kwargs kwargs) {
            // parent_tabs is taken out here; the remaining arguments, such as frame_keeper and df,
            // go to the Viewable initialiser.
            pyglue::super(TabViewableClass.get(), self).attr("__init__")(*args, **kwargs);
            self.attr("parent_tabs") = parent_tabs;
            self.attr("_df_is_outdated") = false;
        },
        py::arg("self"), py::arg("parent_tabs") = py::none());

    // A change only marks the view as outdated; it renders again at its next selection, not now.
    cls.def("df_did_change", [](py::object self) { self.attr("_df_is_outdated") = true; }, py::arg("self"));

    cls.def(
        "tab_got_selected",
        [](py::object self) {
            // An up-to-date view is not rendered again; clearing the flag before render leaves it
            // cleared after a successful render.
            if (!truthy(self.attr("_df_is_outdated"))) return;
            self.attr("_df_is_outdated") = false;
            try {
                self.attr("render")();
            } catch (py::error_already_set &) {
                // The view did not catch up with the change: the next selection
                // tries again.
                self.attr("_df_is_outdated") = true;
                throw;
            }
        },
        py::arg("self"));

    cls.def(
        "render_in",
        [](py::object self, py::object outlet) {
            // A Window goes through the normal outlet setup; anything else is taken as a tab
            // section, whose add_tab creates a tab window and calls render_in again with it.
            if (is_instance(outlet, Window.get())) {
                pyglue::super(TabViewableClass.get(), self).attr("render_in")(outlet);
            } else {
                outlet.attr("add_tab")(self);
            }
        },
        py::arg("self"), py::arg("outlet"));

    cls.def(
        "set_content",
        [](py::object self, py::args embeddables, py::kwargs) {
            py::object box = VBox.get()(builtin_list.get()(embeddables));
            // Unlike Viewable.set_content, the content box gets the class that gives tab views
            // their minimum height.
            box.attr("add_class")("morvantis-min-height-for-tab-viewables");
            self.attr("outlet").attr("set_content")(box);
        },
        py::arg("self"));

    cls.def(
        "_ipython_display_",
        [](py::object self, py::args, py::kwargs) {
            py::object wrangler;
            py::object section = section_with_main_tab(self.attr("frame_keeper"), wrangler);
            // The view becomes a tab of the section that cannot be closed, and the section is
            // displayed.
            section.attr("add_tab")(self, "closable"_a = false);
            module_global("display")(section);
        },
        py::arg("self"));
}

}  // namespace panel_kinds
