// ToDatetime: the conversion to datetime, with the format panel.
#include "handler_code.hpp"

namespace py = pybind11;

namespace dtype_kit {

// Returns the panel class, not an instance, for DtypeSelector to build; its get_kwargs gives
// format when text is typed, else infer_datetime_format=True.
py::object ToDatetime_get_options_embeddable(py::object) { return names::DatetimeOptionsEmbeddable.get(); }

void define_ToDatetime(pyglue::Module &mod, const std::string &df_old) {
    // The two %s slots take the column and the options text; df_old is fixed into the template at
    // load.
    pyglue::Class<>(mod, "ToDatetime", {mod.get("DefaultHandler")}, "Conversion to datetime, with an optional format.")
        .attr(attrs::default_code_template, py::str("pd.to_datetime(" + df_old + "[%s], %s)"))
        .method("get_options_embeddable", &ToDatetime_get_options_embeddable, "The format panel.")
        .finish();
}

}  // namespace dtype_kit
