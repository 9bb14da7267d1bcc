// HTMLEmbeddable: an option panel that shows a fixed HTML message (the
// separator row's request to choose again).
#include "dtype_kit.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

using HTMLSelf = pyglue::Self<HTMLEmbeddable>;

void HTMLEmbeddable_init(HTMLSelf self, py::object html, py::kwargs) {
    self.super().attr("__init__")();
    self.attr("html") = html;
    self.attr("children") = py::make_tuple(names::HTML(html));
}

py::dict HTMLEmbeddable_get_kwargs(HTMLSelf self) { return py::dict("html"_a = self.attr("html")); }

void define_HTMLEmbeddable(pyglue::Module &mod) {
    pyglue::Class<HTMLEmbeddable>(mod, "HTMLEmbeddable", {names::VBox},
                                  "An option panel that shows a fixed HTML message.")
        .method("__init__", &HTMLEmbeddable_init, "Show `html`; other keywords are ignored.", py::arg("html") = "")
        .method("get_kwargs", &HTMLEmbeddable_get_kwargs, "The message shown, as {'html': html}.")
        .finish();
}

}  // namespace dtype_kit
