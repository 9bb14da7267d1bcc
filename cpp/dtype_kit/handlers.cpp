// The conversion handlers in load order: the classes with methods (one outline
// each, in the file named after the class) and the families that differ from
// their base by settings only.
#include "handler_code.hpp"

#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

namespace {

// Sized integers: each sets its bit size on ToNullableInt. With numeric
// downcast ToInt64 has its own rule instead.
std::vector<pyglue::Row> sized_integer_rows() {
    std::vector<pyglue::Row> rows;
    if (!kit.options.numeric_downcast) {
        rows.push_back({"ToInt64", "Conversion to 64-bit integers.", py::dict("bit_size"_a = 64)});
    }
    rows.push_back({"ToInt32", "Conversion to 32-bit integers.", py::dict("bit_size"_a = 32)});
    rows.push_back({"ToInt16", "Conversion to 16-bit integers.", py::dict("bit_size"_a = 16)});
    rows.push_back({"ToInt8", "Conversion to 8-bit integers.", py::dict("bit_size"_a = 8)});
    return rows;
}

// A templated handler: two %s slots, the column and the options text.
pyglue::Row templated(const char *name, const char *doc, const std::string &template_) {
    return {name, doc, py::dict("default_code_template"_a = template_)};
}

std::vector<pyglue::Row> astype_rows(const std::string &d) {
    std::string to_float64 = kit.options.numeric_downcast
                                 ? "pd.to_numeric(" + d + "[%s], downcast='float', errors='coerce'%s)"
                                 : d + "[%s].astype('float64'%s)";
    return {
        templated("ToUnsignedInt64", "Conversion to unsigned 64-bit integers.", d + "[%s].astype('uint64'%s)"),
        templated("ToUnsignedInt32", "Conversion to unsigned 32-bit integers.", d + "[%s].astype('uint32'%s)"),
        templated("ToUnsignedInt16", "Conversion to unsigned 16-bit integers.", d + "[%s].astype('uint16'%s)"),
        templated("ToUnsignedInt8", "Conversion to unsigned 8-bit integers.", d + "[%s].astype('uint8'%s)"),
        templated("ToFloat64", "Conversion to floats.", to_float64),
        templated("ToFloat32", "Conversion to 32-bit floats.", d + "[%s].astype('float32'%s)"),
        templated("ToFloat16", "Conversion to 16-bit floats.", d + "[%s].astype('float16'%s)"),
        templated("ToBool", "Conversion to booleans.", d + "[%s].astype(bool%s)"),
        templated("ToCategory", "Conversion to a categorical.", d + "[%s].astype('category'%s)"),
        templated("ToObject", "Conversion to Python objects.", d + "[%s].astype('object'%s)"),
    };
}

}  // namespace

void define_handlers(pyglue::Module &mod, const std::string &df_old) {
    define_DefaultHandler(mod);
    define_ToString(mod);
    define_ToNullableInt(mod);
    if (kit.options.numeric_downcast) define_ToInt64(mod);
    pyglue::family(mod, {mod.get("ToNullableInt")}, sized_integer_rows());
    pyglue::family(mod, {mod.get("DefaultHandler")}, astype_rows(df_old));
    define_ToDatetime(mod, df_old);
    pyglue::family(mod, {mod.get("DefaultHandler")},
                   {templated("ToTimedelta", "Conversion to timedeltas.", "pd.to_timedelta(" + df_old + "[%s]%s)")});
    define_AdvancedSection(mod);
}

}  // namespace dtype_kit
