// AdvancedSection: the handler of the separator row. It writes no code; its
// panel asks for another choice.
#include "handler_code.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

using AdvancedSectionSelf = pyglue::Self<AdvancedSection>;

// The column and source dtype go to DefaultHandler's __init__ together with any further arguments,
// so the base's required has_na must arrive through them; the base sets embeddable_kwargs to an
// empty dict, which is why the message is assigned only after that call.
void AdvancedSection_init(AdvancedSectionSelf self, py::object column, py::object source_dtype, py::args args,
                          py::kwargs kwargs) {
    self.super().attr("__init__")(column, source_dtype, *args, **kwargs);
    self.attr(attrs::embeddable_kwargs) = py::dict("html"_a = "<b>This is a separator. Please select another data type</b>");
}

// The HTML panel class itself, not an instance, like the panel classes DefaultHandler's version
// returns.
py::object AdvancedSection_get_options_embeddable(AdvancedSectionSelf) { return names::HTMLEmbeddable.get(); }

void define_AdvancedSection(pyglue::Module &mod) {
    pyglue::Class<AdvancedSection>(mod, "AdvancedSection", {mod.get("DefaultHandler")},
                                   "The separator row: no conversion; its panel asks for another choice.")
        .method("__init__", &AdvancedSection_init, "Keep the handler's state; the panel shows the separator message.",
                py::arg(kit.options.column_parameter), py::arg("source_dtype"))
        .method("get_options_embeddable", &AdvancedSection_get_options_embeddable, "The message panel.")
        .finish();
}

}  // namespace dtype_kit
