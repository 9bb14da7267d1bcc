// Viewable: the base class of every view: construction, the outlet that shows
// the view, and the render lifecycle.
#include "helper/panel_kinds/panel_kinds.hpp"
#include "shared/held_lock.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds::viewable {

using Self = pyglue::Self<Viewable>;

py::object render(Self) { raise_bare(PyExc_NotImplementedError); }

py::object get_exception_message(Self, py::object) { return py::none(); }

void init(Self self, py::args any_positional_arguments, py::object frame_keeper, py::object df, py::object symbols,
          py::kwargs kwargs) {
    names::view_made(self);
    // What the package's constructors make for a plug-in's form is the form's.
    MakingFor form(self);
    // Every parameter after the py::args is keyword-only, so any positional argument lands in
    // any_positional_arguments, and the error names the most derived class, for example "Loader
    // only accepts keyword arguments, e.g. Loader(df=df)".
    if (py::len(any_positional_arguments) > 0) {
        std::string name = class_name_of(self);
        pyglue::raise(PyExc_ValueError, name + " only accepts keyword arguments, e.g. " + name + "(df=df)");
    }
    // A df given here wins: a new FrameKeeper built from it replaces any frame_keeper argument,
    // and symbols is only used in this case.
    if (!df.is_none()) {
        if (!is_instance(df, names::pd.attr("DataFrame"))) {
            pyglue::raise(PyExc_ValueError,
                          "The df keyword-argument needs to be a pandas.DataFrame or None but it is a " +
                              pyglue::str(py::type::of(df)));
        }
        frame_keeper = names::FrameKeeper(df, "symbols"_a = symbols);
    }
    // Stored even when None, which is the state get_df checks before it reads the current
    // DataFrame.
    self.attr("frame_keeper") = frame_keeper;
    // Made for this DataFrame: it closes with the DataFrame's interface,
    // shown or not.
    if (!frame_keeper.is_none()) names::own_weakly(frame_keeper, self);
    // Only the keyword arguments not matched to frame_keeper, df or symbols end up here.
    self.attr("kwargs") = kwargs;
    // Subclasses place this spacer in their own layouts, as the loader does above its name field,
    // so it must exist before their own setup runs.
    self.attr("spacer") = names::VSpace("lg");
    // Each view gets its own dispatcher: on_did_render registers into it and
    // _start_render_lifecycle calls it with the view after each render.
    self.attr("_did_render_callbacks") = names::CallbackDispatcher();
}

// The MakingFor scope closes before logging and the callbacks, so widgets the did-render callbacks
// create are not made for the form; if render raises, nothing is logged and no callback runs.
void start_render_lifecycle(Self self, py::args args, py::kwargs kwargs) {
    {
        // What a plug-in's render makes is the form's, wherever its render is
        // defined; a view of the package shown in an outlet renders for nobody.
        MakingFor form(self, true);
        self.attr("render")(*args, **kwargs);
    }
    names::log_view("views", self, "render view");
    self.attr("_did_render_callbacks")(self);
}

// The lock is held for the whole function, from handing the view over until the outlet's show
// returns, render included.
void setup_outlet(Self self, py::object outlet, py::args args, py::object push, py::kwargs kwargs) {
    // Shown and rendered as one piece: a queued action that closes the
    // window's views on another thread waits until the view stands whole.
    held_lock::ViewsLock hold(outlet);
    // The outlet closes the view now, whoever's code made it.
    names::handed_to_outlet(self);
    // Stored before rendering, because set_title, set_content, hide and is_displayed all go
    // through self.outlet, which until now resolves to the class-level default outlet.
    self.attr("outlet") = outlet;
    // add_to passes push=True to stack the view on top; render_in leaves the default False, so
    // show_view replaces what the outlet shows.
    if (truthy(push)) {
        outlet.attr("push_view")(self);
    } else {
        outlet.attr("show_view")(self);
    }
    // Rendering comes after the view is in the outlet, so content set during render reaches it;
    // show runs last, once the content stands.
    self.attr("_start_render_lifecycle")(*args, **kwargs);
    self.attr("outlet").attr("show")();
}

void on_did_render(Self self, py::object callback, py::object remove) {
    self.attr("_did_render_callbacks").attr("register_callback")(callback, "remove"_a = remove);
}

void render_in(Self self, py::object outlet, py::args args, py::kwargs kwargs) {
    self.attr("_setup_outlet")(outlet, *args, **kwargs);
}

void add_to(Self self, py::object outlet, py::args args, py::kwargs kwargs) {
    // add_to sets push itself, so a caller's push would reach _setup_outlet twice; the TypeError
    // mirrors the one Python raises for a duplicate keyword.
    if (kwargs.contains("push")) {
        pyglue::raise(PyExc_TypeError, "Viewable._setup_outlet() got multiple values for keyword argument 'push'");
    }
    self.attr("_setup_outlet")(outlet, *args, "push"_a = true, **kwargs);
}

void update(Self self) {
    // Only a displayed view re-renders; it reuses the outlet already set, passes no render
    // arguments and takes no views lock.
    if (truthy(self.attr("is_displayed")())) self.attr("_start_render_lifecycle")();
}

// Extra keyword arguments are dropped; the widgets are stacked in one VBox, which is registered
// with the view before the outlet receives it.
void set_content(Self self, py::args embeddables, py::kwargs) {
    py::object box = names::VBox(names::builtin_list(embeddables));
    names::shown_by_its_outlet(self, box);
    self.attr("outlet").attr("set_content")(box);
}

void set_title(Self self, py::object title) { self.attr("outlet").attr("set_title")(title); }

void hide(Self self) { self.attr("outlet").attr("hide")(); }

py::object is_displayed(Self self) { return self.attr("outlet").attr("does_display")(self); }

py::object is_visible(Self self) {
    py::object displayed = self.attr("is_displayed")();
    // Returns the falsy result itself rather than False, and only then asks the outlet about
    // visibility.
    if (!truthy(displayed)) return displayed;
    return self.attr("outlet").attr("is_visible")();
}

py::object get_df(Self self) {
    py::object frame_keeper = self.attr("frame_keeper");
    // A loader has no frame keeper until its Execute runs, so get_df raises there.
    if (frame_keeper.is_none()) {
        pyglue::raise(names::MorvantisError.get(),
                      "get_df() is not available because this viewable does not have a DataframeManager");
    }
    return frame_keeper.attr("get_current_df")();
}

}  // namespace panel_kinds::viewable

namespace panel_kinds {

void define_Viewable(pyglue::Module &mod) {
    using namespace viewable;
    pyglue::Class<Viewable>(mod, "Viewable", {},
                            "The base class of every view: it renders its content into an outlet (a window or a\n"
                            "tab).  A subclass implements render, which calls set_title and set_content.")
        // The shared outlet of every view that has not been put into an outlet yet.
        .attr("outlet", names::WindowToBeOverriden())
        .method("render", &render, "Build the view's content; a subclass implements it with set_title and set_content.")
        .method("get_exception_message", &get_exception_message,
                "The message to show for an exception the view raised, or None for the default message.",
                py::arg("exception"))
        .method("__init__", &init,
                "Create the view (keyword arguments only) on frame_keeper, or on a new FrameKeeper of the\n"
                "pandas.DataFrame df with the namespace symbols.  Other keyword arguments are kept in kwargs.",
                py::arg("frame_keeper") = py::none(), py::arg("df") = py::none(), py::arg("symbols") = py::dict())
        .method("_start_render_lifecycle", &start_render_lifecycle, "Render, log and call the did-render callbacks.")
        .method("_setup_outlet", &setup_outlet, "Put the view into outlet (on top of it with push) and render it.",
                py::arg("outlet"), py::arg("push") = false)
        .method("on_did_render", &on_did_render,
                "Call callback(view) after every render of the view; with remove=True, stop calling it.",
                py::arg("callback"), py::arg("remove") = false)
        .method("render_in", &render_in, "Show the view in outlet, in place of what it shows, and render it.",
                py::arg("outlet"))
        .method("add_to", &add_to, "Show the view in outlet on top of the view it shows, and render it.",
                py::arg("outlet"))
        .method("update", &update, "Render the view again if it is displayed.")
        .method("set_content", &set_content, "Show the widgets given as arguments, one below another, as content.")
        .method("set_title", &set_title, "Set the title of the view's outlet.", py::arg("title"))
        .method("hide", &hide, "Hide the view's outlet.")
        .method("is_displayed", &is_displayed, "Whether the view's outlet shows this view.")
        .method("is_visible", &is_visible, "Whether the view is displayed and its outlet is visible.")
        .method("get_df", &get_df, "Return the current DataFrame of the view's FrameKeeper.")
        .finish();
}

}  // namespace panel_kinds
