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
    // An interface is its own, whoever's code asks for it.
    MakingFor nobody{py::none()};
    py::object section = class_object<TabSection>()(frame_keeper);
    wrangler = names::Wrangler("frame_keeper"_a = frame_keeper, "parent_tabs"_a = section);
    section.attr("add_tab")(wrangler, "closable"_a = false);
    return section;
}

// ------------------------------------------------------------ execute paths

// `execute` reads DEACTIVATE_ASYNC_CALLS at every call and hands the object
// itself on again as the first positional argument.
void execute(py::object self, py::args args, py::kwargs kwargs) {
    // A form that was closed (its window dropped it) runs nothing, whoever
    // clicks its Execute: its widgets are gone, and a step made from it could
    // never be shown or edited.
    if (truthy(names::is_closed(self))) return;
    // A click on the form's Execute runs the package's work for the whole
    // interface (the step, the grid, the steps): nothing it makes is the form's.
    MakingFor nobody{py::none()};
    if (names::DEACTIVATE_ASYNC_CALLS.on()) {
        self.attr("_execute_internal")(self, *args, **kwargs);
    } else {
        self.attr("_execute_asynchronously_and_with_error_catching")(self, *args, **kwargs);
    }
}

// Decorated in each class with show_loader_and_maybe_error_modal: the form is
// out of the user's hands from the click until this has run, so the run reads
// the form as it was at the click.
py::object execute_asynchronously_and_with_error_catching(py::object self, py::args args, py::kwargs kwargs) {
    return self.attr("_execute_internal")(*args, **kwargs);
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
