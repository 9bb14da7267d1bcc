// The load order both modules share, the key of the separator row and the
// datatype table: target key -> {"name": label, "handler": handler class}, in
// the order of the target dropdown, and its (label, key) choices.
#include "dtype_kit.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

std::string code_literal(py::handle value) { return text(kit.names.string_to_code(value)); }

std::string escape_html_text(py::handle value) { return pyglue::html_escape(value, /*quote=*/false); }

namespace {

void define_separator_key(pyglue::Module &mod) {
    mod.set("ADVANCED_SECTION_SEPARATOR", py::str("advanced section separator"));
}

struct TableRow {
    py::object key;
    const char *label;
    const char *handler;
};

void define_table(pyglue::Module &mod) {
    // Rows 1-7 are the common targets, then the separator row, then the
    // advanced ones (generic object and sized numeric types).
    const TableRow rows[] = {
        {py::str("string"), "String/Text", "ToString"},
        {py::str("int64"), "Integer", "ToInt64"},
        {py::str("float64"), "Float", "ToFloat64"},
        {py::str("bool"), "Boolean", "ToBool"},
        {py::str("category"), "Categorical/Factor", "ToCategory"},
        {py::str("datetime64[ns]"), "Datetime", "ToDatetime"},
        {py::str("timedelta64[ns]"), "Timedelta", "ToTimedelta"},
        {mod.get("ADVANCED_SECTION_SEPARATOR"), "---- advanced options ----", "AdvancedSection"},
        {py::str("object"), "Object", "ToObject"},
        {py::str("int32"), "Integer (32-bit)", "ToInt32"},
        {py::str("int16"), "Integer (16-bit)", "ToInt16"},
        {py::str("int8"), "Integer (8-bit)", "ToInt8"},
        {py::str("float32"), "Float (32-bit)", "ToFloat32"},
        {py::str("float16"), "Float (16-bit)", "ToFloat16"},
        {py::str("uint64"), "Unsigned integer (64-bit)", "ToUnsignedInt64"},
        {py::str("uint32"), "Unsigned integer (32-bit)", "ToUnsignedInt32"},
        {py::str("uint16"), "Unsigned integer (16-bit)", "ToUnsignedInt16"},
        {py::str("uint8"), "Unsigned integer (8-bit)", "ToUnsignedInt8"},
    };
    py::dict table;
    for (const TableRow &row : rows) {
        table[row.key] = py::dict("name"_a = row.label, "handler"_a = mod.get(row.handler));
    }
    mod.set("DTYPE_TRANSFORMATION", table);

    py::list choices;
    for (auto item : table) choices.append(py::make_tuple(item.second["name"], item.first));
    mod.set("DTYPE_CHOICES", choices);
}

}  // namespace

void define_datatype_change(pyglue::Module &mod) {
    define_NoOptionsEmbeddable(mod);
    define_HTMLEmbeddable(mod);
    define_DatetimeOptionsEmbeddable(mod);
    define_DatetimeToStringOptionsEmbeddable(mod);
    define_separator_key(mod);
    // The handlers' templates embed the text DF_OLD holds now.
    define_handlers(mod, text(kit.names.DF_OLD));
    define_table(mod);
}

}  // namespace dtype_kit
