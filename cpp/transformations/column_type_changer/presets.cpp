// The column datatype change with its target fixed in advance: each preset
// sets only the target key and the view's title.
#include "column_type_changer.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace column_type_changer {

namespace {

// One preset row: a subclass name and the class attributes it overrides. class_setting reads them
// through the instance's class, so target_dtype becomes the DtypeSelector's preset and modal_title
// the title set in render.
pyglue::Row preset(const char *name, const char *target_dtype, const char *modal_title) {
    return {name, nullptr, py::dict("target_dtype"_a = target_dtype, "modal_title"_a = modal_title)};
}

}  // namespace

// mod.get needs ColumnTypeChanger to be defined already, so this runs after
// define_ColumnTypeChanger. Each row yields a subclass whose dropdown opens on its target key. For
// example, ToFloat32Transformer opens on float32 with the title "To Float (32-bit)".
void define_presets(pyglue::Module &mod) {
    pyglue::family(mod, {mod.get("ColumnTypeChanger")},
                   {
                       preset("ToIntegerTransformer", "int64", "To Integer"),
                       preset("ToInteger32Transformer", "int32", "To Integer (32-bit)"),
                       preset("ToInteger16Transformer", "int16", "To Integer (16-bit)"),
                       preset("ToInteger8Transformer", "int8", "To Integer (8-bit)"),
                       preset("ToUnsignedIntegerTransformer", "uint64", "To Unsigned Integer"),
                       preset("ToUnsignedInteger32Transformer", "uint32", "To Unsigned Integer (32-bit)"),
                       preset("ToUnsignedInteger16Transformer", "uint16", "To Unsigned Integer (16-bit)"),
                       preset("ToUnsignedInteger8Transformer", "uint8", "To Unsigned Integer (8-bit)"),
                       preset("ToFloatTransformer", "float64", "To Float"),
                       preset("ToFloat32Transformer", "float32", "To Float (32-bit)"),
                       preset("ToFloat16Transformer", "float16", "To Float (16-bit)"),
                       preset("ToBoolTransformer", "bool", "To Boolean"),
                       preset("ToCategoryTransformer", "category", "To Category"),
                       preset("ToStringTransformer", "string", "To Text/String"),
                       preset("ToObjectTransformer", "object", "To Object"),
                       preset("ToDatetimeTransformer", "datetime64[ns]", "To Datetime"),
                       preset("ToTimedeltaTransformer", "timedelta64[ns]", "To Timedelta"),
                   });
}

}  // namespace column_type_changer
