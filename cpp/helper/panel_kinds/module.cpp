// morvantis.helper.panel_kinds: the base classes of every view (Viewable,
// TabViewable, Transformation, Loader) and the tab container TabSection with
// its outlet pool OutletManager.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds {

pyglue::Ref this_module;

pyglue::Ref pd_module;
pyglue::Ref np_module;
pyglue::Ref pd_DataFrame;
pyglue::Ref pd_Series;
pyglue::Ref VBox;
pyglue::Ref HBox;
pyglue::Ref HTML;
pyglue::Ref CallbackDispatcher;
pyglue::Ref dedent;
pyglue::Ref iskeyword;
pyglue::Ref builtin_exec;
pyglue::Ref builtin_eval;
pyglue::Ref builtin_dict;
pyglue::Ref builtin_list;

pyglue::Ref DF_OLD;
pyglue::Ref DF_NEW;
pyglue::Ref VSpace;
pyglue::Ref log_view;
pyglue::Ref log_action;
pyglue::Ref replace_code_placeholder;
pyglue::Ref exec_code;
pyglue::Ref MorvantisError;
pyglue::Ref Window;
pyglue::Ref TabWindow;
pyglue::Ref WindowToBeOverriden;
pyglue::Ref WindowWithLoaderAndErrorModal;
pyglue::Ref show_loader_and_maybe_error_modal;
pyglue::Ref Text;
pyglue::Ref Button;
pyglue::Ref BrowserCheck;

pyglue::Ref ViewableClass;
pyglue::Ref TabViewableClass;
pyglue::Ref TransformationClass;
pyglue::Ref LoaderClass;
pyglue::Ref TabSectionClass;
pyglue::Ref OutletManagerClass;
pyglue::Ref DeferredCallClass;

// ------------------------------------------------------------ Python helpers





py::object module_global(const char *name) { return this_module.get().attr(name); }

[[noreturn]] void raise_bare(PyObject *type) {
    PyErr_SetNone(type);
    throw py::error_already_set();
}

py::list list_of(std::initializer_list<py::handle> items) {
    py::list out;
    for (py::handle item : items) out.append(item);
    return out;
}

std::string class_name_of(py::handle obj) { return pyglue::str(py::type::of(obj).attr("__name__")); }

py::object deferred_call(py::handle target, const char *name, py::tuple arguments) {
    return DeferredCallClass.get()(target, py::str(name), arguments);
}

void def_deferred_call(pyglue::Class<> &cls) {
    cls.def(
        "__init__",
        [](py::object self, py::object target, py::str name, py::tuple arguments) {
            self.attr("target") = target;
            self.attr("name") = name;
            self.attr("arguments") = arguments;
        },
        py::arg("self"), py::arg("target"), py::arg("name"), py::arg("arguments"));
    cls.def(
        "__call__",
        [](py::object self, py::args, py::kwargs) {
            py::object operation = py::getattr(self.attr("target"), self.attr("name"));
            return operation(*self.attr("arguments"));
        },
        py::arg("self"));
}

// A tab section around `frame_keeper` whose first tab is the main DataFrame
// tab (unclosable), for a view displayed on its own; the tab goes to `wrangler`.
py::object section_with_main_tab(py::object frame_keeper, py::object &wrangler) {
    py::object Wrangler = pyglue::attr_now("morvantis.wrangler", "Wrangler");
    py::object section = TabSectionClass.get()(frame_keeper);
    wrangler = Wrangler("frame_keeper"_a = frame_keeper, "parent_tabs"_a = section);
    section.attr("add_tab")(wrangler, "closable"_a = false);
    return section;
}

// `execute` and its background path, shared by transformations and loaders:
// `execute` reads DEACTIVATE_ASYNC_CALLS at every call and hands the object
// itself on again as the first positional argument.
void def_execute_paths(pyglue::Class<> &cls) {
    cls.def(
        "execute",
        [](py::object self, py::args args, py::kwargs kwargs) {
            if (pyglue::flag_now("morvantis._environment", "DEACTIVATE_ASYNC_CALLS")) {
                self.attr("_execute_internal")(self, *args, **kwargs);
            } else {
                self.attr("_execute_asynchronously_and_with_error_catching")(self, *args, **kwargs);
            }
        },
        py::arg("self"));

    cls.def(
        "_execute_asynchronously_and_with_error_catching",
        [](py::object self, py::args args, py::kwargs kwargs) {
            return self.attr("_execute_internal")(*args, **kwargs);
        },
        py::arg("self"));
}

}  // namespace panel_kinds

using namespace panel_kinds;

PYBIND11_MODULE(panel_kinds, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    this_module.set(m);

    py::module_ builtins = py::module_::import("builtins");
    builtin_exec.set(builtins.attr("exec"));
    builtin_eval.set(builtins.attr("eval"));
    builtin_dict.set(builtins.attr("dict"));
    builtin_list.set(builtins.attr("list"));
    dedent.set(mod.from_import("textwrap", "dedent"));
    iskeyword.set(mod.from_import("keyword", "iskeyword"));

    py::module_ pd = py::module_::import("pandas");
    py::module_ np = py::module_::import("numpy");
    pd_module.set(pd);
    np_module.set(np);
    pd_DataFrame.set(pd.attr("DataFrame"));
    pd_Series.set(pd.attr("Series"));
    VBox.set(mod.from_import("ipywidgets", "VBox"));
    HBox.set(mod.from_import("ipywidgets", "HBox"));
    HTML.set(mod.from_import("ipywidgets", "HTML"));
    CallbackDispatcher.set(mod.from_import("ipywidgets", "CallbackDispatcher"));
    mod.set("display", mod.from_import("IPython.display", "display"));

    DF_OLD.set(mod.from_import("morvantis.helper.utils", "DF_OLD"));
    DF_NEW.set(mod.from_import("morvantis.helper.utils", "DF_NEW"));
    VSpace.set(mod.from_import("morvantis.helper.utils", "VSpace"));
    log_view.set(mod.from_import("morvantis.helper.utils", "log_view"));
    log_action.set(mod.from_import("morvantis.helper.utils", "log_action"));
    replace_code_placeholder.set(mod.from_import("morvantis.helper.utils", "replace_code_placeholder"));
    exec_code.set(mod.from_import("morvantis.helper.utils", "exec_code"));
    // The module's own binding of the flag, read at every run of a step's code.
    mod.set("DEBUG_CODE", mod.from_import("morvantis.helper.utils", "DEBUG_CODE"));
    MorvantisError.set(mod.from_import("morvantis.helper.error", "MorvantisError"));
    Window.set(mod.from_import("morvantis.helper.gui_outlets", "Window"));
    TabWindow.set(mod.from_import("morvantis.helper.gui_outlets", "TabWindow"));
    WindowToBeOverriden.set(mod.from_import("morvantis.helper.gui_outlets", "WindowToBeOverriden"));
    WindowWithLoaderAndErrorModal.set(mod.from_import("morvantis.helper.gui_outlets", "WindowWithLoaderAndErrorModal"));
    show_loader_and_maybe_error_modal.set(
        mod.from_import("morvantis.helper.gui_outlets", "show_loader_and_maybe_error_modal"));
    // The switch DEACTIVATE_ASYNC_CALLS is read from this module at every call.
    py::module_::import("morvantis._environment");
    Text.set(mod.from_import("morvantis.widgets", "Text"));
    Button.set(mod.from_import("morvantis.widgets", "Button"));
    BrowserCheck.set(mod.from_import("morvantis.widgets", "BrowserCheck"));

    pyglue::Class deferred(mod, "_DeferredCall", {},
                           "Calls an operation of its target, looked up at call time, ignoring the call's own\n"
                           "arguments; handed to widgets as a click or close handler.");
    def_deferred_call(deferred);
    deferred.finish(&DeferredCallClass);

    make_transformation_callbacks(mod);

    pyglue::Class viewable(mod, "Viewable", {}, "The base class of every view.");
    def_viewable(viewable);
    viewable.finish(&ViewableClass);

    pyglue::Class tab_viewable(mod, "TabViewable", {ViewableClass.obj()}, "A view that lives as one tab of a TabSection.");
    def_tab_viewable(tab_viewable);
    tab_viewable.finish(&TabViewableClass);

    pyglue::Class transformation(mod, "Transformation", {ViewableClass.obj()},
                                 "The base class of every DataFrame transformation step.");
    def_transformation(transformation);
    transformation.decorate_member("_execute_asynchronously_and_with_error_catching", show_loader_and_maybe_error_modal.get());
    transformation.finish(&TransformationClass);

    pyglue::Class loader(mod, "Loader", {TabViewableClass.obj()},
                         "The base class of the views whose code produces the first DataFrame.");
    def_loader(loader);
    loader.decorate_member("_execute_asynchronously_and_with_error_catching", show_loader_and_maybe_error_modal.get());
    loader.finish(&LoaderClass);

    pyglue::Class tab_section(mod, "TabSection", {VBox.obj()}, "The tab container of one DataFrame's interface.");
    def_tab_section(tab_section);
    tab_section.finish(&TabSectionClass);

    pyglue::Class outlet_manager(mod, "OutletManager", {VBox.obj()},
                                 "The content area of a TabSection: a pool of boxes, one per tab, that grows\n"
                                 "without rewriting the children of a box that is already shown.");
    def_outlet_manager(outlet_manager);
    outlet_manager.finish(&OutletManagerClass);
}
