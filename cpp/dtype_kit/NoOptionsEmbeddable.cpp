// NoOptionsEmbeddable: the option panel of a conversion without options, an
// empty box. Option panels are built with the keywords `transformation` and
// `focus_after_init` plus their handler's `embeddable_kwargs`, and ignore the
// keywords they do not use.
#include "dtype_kit.hpp"

namespace py = pybind11;

namespace dtype_kit {

using NoOptionsSelf = pyglue::Self<NoOptionsEmbeddable>;

// Every keyword is ignored (none reaches the box base).
void NoOptionsEmbeddable_init(NoOptionsSelf self, py::kwargs) { self.super().attr("__init__")(); }

py::dict NoOptionsEmbeddable_get_kwargs(NoOptionsSelf) { return py::dict(); }

void define_NoOptionsEmbeddable(pyglue::Module &mod) {
    pyglue::Class<NoOptionsEmbeddable>(mod, "NoOptionsEmbeddable", {names::VBox},
                                       "The option panel of a conversion without options: an empty box.")
        .method("__init__", &NoOptionsEmbeddable_init, "Create the empty panel; every keyword is ignored.")
        .method("get_kwargs", &NoOptionsEmbeddable_get_kwargs, "The conversion's options: none, an empty dict.")
        .finish();
}

}  // namespace dtype_kit
