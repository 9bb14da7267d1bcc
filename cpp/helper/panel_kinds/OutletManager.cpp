// OutletManager: the content area of a TabSection, a pool of boxes that grows by
// nesting a new batch into the empty box at its end, so that no shown box has
// its children rewritten.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;

namespace panel_kinds::outlet_manager {

using Self = pyglue::Self<OutletManager>;

constexpr int OUTLETS_PER_BATCH = 10;

// The first batch is both the pool and this box's own children; later batches are nested inside
// boxes of the pool, so the manager's own children are set only here.
void init(Self self) {
    self.super().attr("__init__")();
    self.attr("outlets") = self.attr("_new_outlets")();
    self.attr("children") = self.attr("outlets");
}

py::object get_new_outlet(Self self) {
    py::object new_index = self.attr("_get_index_of_empty_outlet")();
    py::list outlets = self.attr("outlets");
    // Growth happens only when the first empty box is the last one. With 10 boxes and boxes 0–8
    // filled, index 9 is the last. A new batch of ten goes inside box 9, the pool grows to 20, and
    // box 10 is returned. Box 9 then holds the batch and is no longer empty.
    if (!new_index.is_none() && new_index.cast<long>() == static_cast<long>(py::len(outlets)) - 1) {
        py::list new_outlets = self.attr("_new_outlets")();
        // The box filled here is still empty, so no box already showing a tab has its children
        // rewritten.
        outlets[new_index].attr("children") = new_outlets;
        py::list grown = names::builtin_list(outlets);
        for (py::handle outlet : new_outlets) grown.append(outlet);
        self.attr("outlets") = grown;
        outlets = grown;
        new_index = py::int_(new_index.cast<long>() + 1);
    }
    return outlets[new_index];
}

py::list new_outlets(Self) {
    py::list outlets;
    for (int i = 0; i < OUTLETS_PER_BATCH; ++i) outlets.append(names::VBox());
    return outlets;
}

// A linear scan that returns the first box with no children. A box that holds a nested batch
// counts as filled, so it is never handed out for a tab.
py::object get_index_of_empty_outlet(Self self) {
    long index = 0;
    for (py::handle outlet : self.attr("outlets")) {
        if (py::len(outlet.attr("children")) == 0) return py::int_(index);
        ++index;
    }
    return py::none();
}

}  // namespace panel_kinds::outlet_manager

namespace panel_kinds {

void define_OutletManager(pyglue::Module &mod) {
    using namespace outlet_manager;
    pyglue::Class<OutletManager>(mod, "OutletManager", {names::VBox},
                                 "The content area of a TabSection: a pool of boxes, one per tab, that grows\n"
                                 "without rewriting the children of a box that is already shown.")
        .method("__init__", &init, "Create the pool with its first batch of boxes.")
        .method("get_new_outlet", &get_new_outlet, "Return an empty box for a new tab; the pool grows when needed.")
        .method("_new_outlets", &new_outlets, "A new batch of empty boxes.")
        .method("_get_index_of_empty_outlet", &get_index_of_empty_outlet, "The index of the first empty box, or None.")
        .finish();
}

}  // namespace panel_kinds
