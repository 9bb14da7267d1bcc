// morvantis.helper.panel_kinds: the base classes of every view (Viewable,
// TabViewable, Transformation, Loader) and the tab container TabSection with
// its outlet pool OutletManager.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds {

// ------------------------------------------------------------ Python helpers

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

// A tab section around `frame_keeper` whose first tab is the main DataFrame
// tab (unclosable), for a view displayed on its own; the tab goes to `wrangler`.
py::object section_with_main_tab(py::object frame_keeper, py::object &wrangler) {
    py::object section = class_object<TabSection>()(frame_keeper);
    wrangler = names::Wrangler("frame_keeper"_a = frame_keeper, "parent_tabs"_a = section);
    section.attr("add_tab")(wrangler, "closable"_a = false);
    return section;
}

// ------------------------------------------------------------ settings taken at the click

namespace {

// In the view's __dict__ while a run with pinned settings executes: the pair
// (identity of the run's thread, the settings).
constexpr const char *PINNED_RUN = "_mvx_pinned_run";
// The keyword that carries the settings from the click to the queued run.
constexpr const char *PINNED_KEYWORD = "_mvx_pinned_settings";

py::int_ this_thread() { return py::int_(PyThread_get_thread_ident()); }

// The settings of the form as they are now, or None when the form cannot give
// them yet (an incomplete form may raise).  The run then reads the form at its
// turn, as a run without settings does, and shows the error there.
py::object settings_at_the_click(py::handle self) {
    try {
        return self.attr("_pin_settings")();
    } catch (py::error_already_set &error) {
        if (!error.matches(PyExc_Exception)) throw;
        return py::none();
    }
}

void restore_pinned_run(py::dict attributes, py::handle previous) {
    if (previous.is_none()) {
        attributes.attr("pop")(PINNED_RUN, py::none());
    } else {
        attributes[PINNED_RUN] = previous;
    }
}

// Calls `run` with `settings` pinned for this thread, and restores what stood
// before (nothing, or the settings of a run that this one runs within).
template <typename Run>
py::object with_pinned_settings(py::handle self, py::handle settings, Run run) {
    if (settings.is_none()) return run();
    py::dict attributes = self.attr("__dict__");
    py::object previous = attributes.attr("get")(PINNED_RUN);
    attributes[PINNED_RUN] = py::make_tuple(this_thread(), settings);
    py::object result;
    try {
        result = run();
    } catch (...) {
        restore_pinned_run(attributes, previous);
        throw;
    }
    restore_pinned_run(attributes, previous);
    return result;
}

}  // namespace

py::object pinned_settings(py::object self) {
    py::object attributes = py::getattr(self, "__dict__", py::none());
    if (attributes.is_none()) return py::none();
    py::object run = attributes.attr("get")(PINNED_RUN);
    if (run.is_none()) return py::none();
    py::tuple thread_and_settings(run);
    if (!py::object(thread_and_settings[0]).equal(this_thread())) return py::none();
    return thread_and_settings[1];
}

py::object pinned_setting(py::handle self, const char *key) {
    py::object settings = pinned_settings(py::reinterpret_borrow<py::object>(self));
    if (settings.is_none() || !settings.contains(key)) return py::object();
    return settings[py::str(key)];
}

py::object pinned_or_current(py::handle self, const char *key, const char *method) {
    py::object pinned = pinned_setting(self, key);
    if (pinned) return pinned;
    return self.attr(method)();
}

// ------------------------------------------------------------ execute paths

// `execute` reads DEACTIVATE_ASYNC_CALLS at every call and hands the object
// itself on again as the first positional argument.  It takes the form's
// settings now, at the click; the run works from them whenever it comes.
void execute(py::object self, py::args args, py::kwargs kwargs) {
    py::object settings = settings_at_the_click(self);
    if (names::DEACTIVATE_ASYNC_CALLS.on()) {
        with_pinned_settings(self, settings, [&] { return self.attr("_execute_internal")(self, *args, **kwargs); });
    } else {
        py::dict forwarded = names::builtin_dict(kwargs);
        forwarded[PINNED_KEYWORD] = settings;
        self.attr("_execute_asynchronously_and_with_error_catching")(self, *args, **forwarded);
    }
}

// Decorated in each class with show_loader_and_maybe_error_modal: runs on the
// queue's worker, with the settings taken at its click (none when it was
// called otherwise than through `execute`: it reads the form then).
py::object execute_asynchronously_and_with_error_catching(py::object self, py::args args, py::kwargs kwargs) {
    py::object settings = kwargs.attr("pop")(PINNED_KEYWORD, py::none());
    return with_pinned_settings(self, settings, [&] { return self.attr("_execute_internal")(*args, **kwargs); });
}

}  // namespace panel_kinds

using namespace panel_kinds;

PYBIND11_MODULE(panel_kinds, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    define_DeferredCall(mod);
    define_Viewable(mod);
    define_TabViewable(mod);
    define_Transformation(mod);
    define_Loader(mod);
    define_TabSection(mod);
    define_OutletManager(mod);
}
