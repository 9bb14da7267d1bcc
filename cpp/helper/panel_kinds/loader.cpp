// Loader: a tab view whose code produces the first DataFrame; on Execute it
// starts a FrameKeeper and shows a new TabSection in its parent outlet.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds {

namespace {

// Loading code may bind anything under the new name; only a DataFrame (or a
// Series, which the FrameKeeper turns into one) can be worked on.
void raise_if_not_a_dataframe(py::handle loaded, py::handle df_name) {
    // A Series passes as well; any other type stops the run before a FrameKeeper is built.
    if (is_instance(loaded, pd_DataFrame.get()) || is_instance(loaded, pd_Series.get())) return;
    // Both the variable name and the type name are HTML-escaped, since the message is shown as
    // HTML with bold markup.
    pyglue::raise(MorvantisError.get(), "The code did not create a dataframe named <b>" + pyglue::html_escape(df_name) +
                                            "</b>: it is an object of the type <b>" +
                                            pyglue::html_escape(py::type::of(loaded).attr("__name__")) + "</b>");
}

}  // namespace

void def_loader(pyglue::Class<> &cls) {
    cls.attr("new_df_name_placeholder", py::str("data"));

    // The default parent_outlet VBox is created once, when the class is defined, and is shared by
    // every loader built without one.
    cls.def(
        "__init__",
        [](py::object self, py::args args, py::object symbols, py::object parent_outlet, py::kwargs kwargs) {
            // symbols and parent_outlet are consumed here, so Viewable.__init__ never sees them;
            // it must run first because the name group below uses its spacer.
            pyglue::super(LoaderClass.get(), self).attr("__init__")(*args, **kwargs);
            self.attr("symbols") = symbols;
            self.attr("_parent_outlet") = parent_outlet;
            // Overwrites any frame keeper Viewable.__init__ built from df or frame_keeper, so a
            // loader starts without one until Execute.
            self.attr("frame_keeper") = py::none();
            self.attr("new_df_name_input") =
                Text.get()("value"_a = self.attr("new_df_name_placeholder"), "description"_a = "Dataframe name",
                           "width"_a = "lg", "execute"_a = self);
            self.attr("new_df_name_group") = VBox.get()(list_of({self.attr("spacer"), self.attr("new_df_name_input")}));
            self.attr("execute_button") = Button.get()("description"_a = "Execute", "style"_a = "primary",
                                                       "on_click"_a = deferred_call(self, "execute"));
        },
        py::arg("self"), py::arg("symbols") = py::dict(), py::arg("parent_outlet") = VBox.get()());

    def_execute_paths(cls);

    // The extra arguments are ignored; execute hands the loader on again as the first positional
    // argument, which py::args absorbs.
    cls.def(
        "_execute_internal",
        [](py::object self, py::args, py::kwargs) {
            // The name is checked before any user code runs, so an invalid name executes nothing.
            self.attr("_if_new_df_name_is_invalid_raise_error")();
            py::object previous = self.attr("frame_keeper");
            // On a second Execute the previous keeper's initial user code is carried over; on the
            // first it is None.
            py::object initial_user_code =
                previous.is_none() ? py::object(py::none()) : previous.attr("get_initial_user_code")();
            py::object df_name = self.attr("_get_new_df_name")();
            py::object code = self.attr("get_final_code")();
            py::object symbols = self.attr("symbols");
            // The code runs in the user's symbols, which it may change, and the value it binds
            // under df_name is returned.
            py::object df = exec_code.get()(code, "symbols"_a = symbols, "result_name"_a = df_name,
                                            "manipulate_symbols"_a = true);
            raise_if_not_a_dataframe(df, df_name);

            py::object FrameKeeper = pyglue::attr_now("morvantis.frame_keeper", "FrameKeeper");
            py::object Wrangler = pyglue::attr_now("morvantis.wrangler", "Wrangler");
            py::object frame_keeper = FrameKeeper(df, symbols, "setup_code"_a = code, "df_name"_a = df_name,
                                                  "initial_user_code"_a = initial_user_code);
            self.attr("frame_keeper") = frame_keeper;
            // The loader becomes the section's first unclosable tab and the wrangler the second;
            // replacing the parent outlet's children with the section moves the loader into it.
            py::object section = TabSectionClass.get()(frame_keeper);
            section.attr("add_tab")(self, "closable"_a = false);
            py::object wrangler = Wrangler("frame_keeper"_a = frame_keeper, "parent_tabs"_a = section);
            section.attr("add_tab")(wrangler, "closable"_a = false);
            self.attr("_parent_outlet").attr("children") = list_of({section});
        },
        py::arg("self"));

    cls.def(
        "_get_new_df_name", [](py::object self) { return self.attr("new_df_name_input").attr("value").attr("strip")(); },
        py::arg("self"));

    cls.def(
        "_if_new_df_name_is_invalid_raise_error",
        [](py::object self) { raise_if_invalid_df_name(self.attr("_get_new_df_name")()); }, py::arg("self"));

    cls.def(
        "get_final_code",
        [](py::object self) {
            py::object code = dedent.get()(self.attr("get_code")());
            return replace_code_placeholder.get()(code, "new_df_name"_a = self.attr("_get_new_df_name")());
        },
        py::arg("self"));

    cls.def("get_code", [](py::object) -> py::object { raise_bare(PyExc_NotImplementedError); }, py::arg("self"));

    cls.def(
        "_ipython_display_",
        [](py::object self, py::args, py::kwargs) {
            // The user's symbols are read anew at each display, and the new window becomes the
            // parent outlet, so a later Execute replaces that window's children.
            py::object get_user_symbols = pyglue::attr_now("morvantis.setup.user_symbols", "get_user_symbols");
            self.attr("symbols") = get_user_symbols();
            py::object window = WindowWithLoaderAndErrorModal.get()();
            self.attr("_parent_outlet") = window;
            self.attr("render_in")(window);
            // display is looked up in this module at each call, so a rebound display takes effect.
            module_global("display")(window);
        },
        py::arg("self"));
}

}  // namespace panel_kinds
