// Loader: a tab view whose code produces the first DataFrame; on Execute it
// starts a FrameKeeper and shows a new TabSection in its parent outlet.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds::loader {

using Self = pyglue::Self<Loader>;

// Each subclass (a plug-in) is marked with the run of the statement that made
// it: the registry tells a cell run again from one class statement run in a loop.
void init_subclass(Self cls, py::kwargs kwargs) {
    cls.super().attr("__init_subclass__")(**kwargs);
    names::mark_definition(cls);
}

// Loading code may bind anything under the new name; only a DataFrame (or a
// Series, which the FrameKeeper turns into one) can be worked on.
void raise_if_not_a_dataframe(py::handle loaded, py::handle df_name) {
    if (is_instance(loaded, names::pd.attr("DataFrame")) || is_instance(loaded, names::pd.attr("Series"))) return;
    pyglue::raise(names::MorvantisError.get(),
                  "The code did not create a dataframe named <b>" + pyglue::html_escape(df_name) +
                      "</b>: it is an object of the type <b>" +
                      pyglue::html_escape(py::type::of(loaded).attr("__name__")) + "</b>");
}

void init(Self self, py::args args, py::object symbols, py::object parent_outlet, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    MakingFor form(self);
    self.attr("symbols") = symbols;
    // Where the new DataFrame's interface shows: the caller's (or the box all
    // loaders made without one share), not the loader's to close.
    self.attr("_parent_outlet") = parent_outlet;
    self.attr("frame_keeper") = py::none();
    self.attr("new_df_name_input") =
        names::Text("value"_a = self.attr("new_df_name_placeholder"), "description"_a = "Dataframe name",
                    "width"_a = "lg", "execute"_a = self);
    self.attr("new_df_name_group") = names::VBox(list_of({self.attr("spacer"), self.attr("new_df_name_input")}));
    self.attr("execute_button") = names::Button("description"_a = "Execute", "style"_a = "primary",
                                                "on_click"_a = deferred_call(self, "execute"));
}

// Once an interface the loader made is closed, the outlet that showed it lets
// go of it: the outlet stays in the notebook, and would keep the closed
// interface's manager and DataFrames alive.
void let_go_of_closed_section(py::weakref outlet_ref, py::dict change) {
    if (!change["new"].is_none()) return;
    py::object outlet = outlet_ref();
    if (outlet.is_none()) return;
    py::object section = change["owner"];
    py::list kept;
    py::object children = outlet.attr("children");
    for (py::handle child : children)
        if (!child.is(section)) kept.append(child);
    if (py::len(kept) != py::len(children)) outlet.attr("children") = py::tuple(kept);
}

void execute_internal(Self self, py::args, py::kwargs) {
    // A closed interface shows nothing new: an execution whose turn comes
    // after the loader's interface closed runs nothing.
    if (pyglue::truthy(names::interface_is_closed(self))) return;
    self.attr("_if_new_df_name_is_invalid_raise_error")();
    py::object previous = self.attr("frame_keeper");
    py::object initial_user_code =
        previous.is_none() ? py::object(py::none()) : previous.attr("get_initial_user_code")();
    py::object df_name = self.attr("_get_new_df_name")();
    py::object code;
    {
        MakingFor form(self);  // the form's code gives the loading code
        code = self.attr("get_final_code")();
    }
    py::object symbols = self.attr("symbols");
    py::object df =
        names::exec_code(code, "symbols"_a = symbols, "result_name"_a = df_name, "manipulate_symbols"_a = true);
    raise_if_not_a_dataframe(df, df_name);
    // Closed while its code ran: no interface is made for it.
    if (pyglue::truthy(names::interface_is_closed(self))) return;

    py::object previous_section = previous.is_none() ? py::object(py::none())
                                                     : py::getattr(previous, "tab_section", py::none());
    py::object frame_keeper = names::FrameKeeper(df, symbols, "setup_code"_a = code, "df_name"_a = df_name,
                                                 "initial_user_code"_a = initial_user_code);
    self.attr("frame_keeper") = frame_keeper;
    py::object section = class_object<TabSection>()(frame_keeper);
    section.attr("add_tab")(self, "closable"_a = false);
    py::object wrangler = names::Wrangler("frame_keeper"_a = frame_keeper, "parent_tabs"_a = section);
    section.attr("add_tab")(wrangler, "closable"_a = false);
    // Closing the interface closes all of it, as for one made from a cell.
    section.attr("observe")(names::close_interface_once_closed.get(), "names"_a = "comm");
    py::object parent_outlet = self.attr("_parent_outlet");
    section.attr("observe")(pyglue::local_function("Loader._execute_internal", "let_go_of_closed_section",
                                                   &let_go_of_closed_section,
                                                   "The outlet drops the interface once it is closed.",
                                                   pyglue::bound(py::weakref(parent_outlet)), py::arg("change")),
                            "names"_a = "comm");
    parent_outlet.attr("children") = list_of({section});
    // The interface of the earlier DataFrame is replaced: it closes, and its
    // manager and DataFrames go with it; the loader, shown in the new one now,
    // stays.
    if (!previous_section.is_none() && !previous_section.is(section)) {
        names::close_interface(previous_section, "keep"_a = names::tree_ids(self));
    }
    // The cell gets the loading code now, not only with the first step: a
    // notebook run again from the top loads the DataFrame again.
    frame_keeper.attr("update_live_code_export")();
}

py::object get_new_df_name(Self self) { return self.attr("new_df_name_input").attr("value").attr("strip")(); }

void if_new_df_name_is_invalid_raise_error(Self self) { raise_if_invalid_df_name(self.attr("_get_new_df_name")()); }

py::object get_final_code(Self self) {
    py::object code = names::dedent(self.attr("get_code")());
    return names::replace_code_placeholder(code, "new_df_name"_a = self.attr("_get_new_df_name")());
}

py::object get_code(Self) { raise_bare(PyExc_NotImplementedError); }

void ipython_display(Self self, py::args, py::kwargs) {
    self.attr("symbols") = names::get_user_symbols();
    // The window the loader makes to show itself is its own: it closes with
    // the loader.
    py::object window = names::own(self, names::WindowWithLoaderAndErrorModal());
    self.attr("_parent_outlet") = window;
    self.attr("render_in")(window);
    names::display(window);
}

}  // namespace panel_kinds::loader

namespace panel_kinds {

void define_Loader(pyglue::Module &mod) {
    using namespace loader;
    pyglue::Class<Loader>(mod, "Loader", {class_object<TabViewable>()},
                          "The base class of the views whose code produces the first DataFrame, and of loader\n"
                          "plug-ins.  A subclass implements render and get_code (binding DF_NEW); Execute runs\n"
                          "the code in the namespace symbols and opens the new DataFrame's interface.")
        .class_method("__init_subclass__", &init_subclass,
                      "Mark each subclass with the run of the statement that made it, for the plug-in registry.")
        .attr("new_df_name_placeholder", py::str("data"))
        .method("__init__", &init,
                "Create the loader's form.  symbols: the namespace the code runs in; parent_outlet: the widget\n"
                "that shows the new DataFrame's interface.  Other arguments as for TabViewable.",
                py::arg("symbols") = py::dict(), py::arg("parent_outlet") = names::VBox())
        .method("execute", &execute, EXECUTE_DOC)
        .method("_execute_asynchronously_and_with_error_catching", &execute_asynchronously_and_with_error_catching,
                EXECUTE_IN_BACKGROUND_DOC)
        .decorate(names::show_loader_and_maybe_error_modal)
        .method("_execute_internal", &execute_internal, "Run the code now and show the new DataFrame's interface.")
        .method("_get_new_df_name", &get_new_df_name, "The name typed for the new DataFrame.")
        .method("_if_new_df_name_is_invalid_raise_error", &if_new_df_name_is_invalid_raise_error,
                "Raise MorvantisError if the new name cannot be a Python variable.")
        .method("get_final_code", &get_final_code, "The loading code with the new DataFrame's name filled in.")
        .method("get_code", &get_code, "The loading code, binding the placeholder DF_NEW; a subclass implements it.")
        .method("_ipython_display_", &ipython_display, "Display the loader in a window; its code runs in the notebook.")
        .finish();
}

}  // namespace panel_kinds
