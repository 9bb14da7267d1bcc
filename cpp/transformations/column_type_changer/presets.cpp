// The column datatype change with its target fixed in advance: each preset
// sets only the target key and the view's title.
#include "column_type_changer.hpp"

namespace py = pybind11;

namespace column_type_changer {

void define_presets(pyglue::Module &mod) {
    struct Preset {
        const char *name;
        const char *target_dtype;
        const char *modal_title;
    };
    const Preset presets[] = {
        {"ToIntegerTransformer", "int64", "To Integer"},
        {"ToInteger32Transformer", "int32", "To Integer (32-bit)"},
        {"ToInteger16Transformer", "int16", "To Integer (16-bit)"},
        {"ToInteger8Transformer", "int8", "To Integer (8-bit)"},
        {"ToUnsignedIntegerTransformer", "uint64", "To Unsigned Integer"},
        {"ToUnsignedInteger32Transformer", "uint32", "To Unsigned Integer (32-bit)"},
        {"ToUnsignedInteger16Transformer", "uint16", "To Unsigned Integer (16-bit)"},
        {"ToUnsignedInteger8Transformer", "uint8", "To Unsigned Integer (8-bit)"},
        {"ToFloatTransformer", "float64", "To Float"},
        {"ToFloat32Transformer", "float32", "To Float (32-bit)"},
        {"ToFloat16Transformer", "float16", "To Float (16-bit)"},
        {"ToBoolTransformer", "bool", "To Boolean"},
        {"ToCategoryTransformer", "category", "To Category"},
        {"ToStringTransformer", "string", "To Text/String"},
        {"ToObjectTransformer", "object", "To Object"},
        {"ToDatetimeTransformer", "datetime64[ns]", "To Datetime"},
        {"ToTimedeltaTransformer", "timedelta64[ns]", "To Timedelta"},
    };
    for (const Preset &preset : presets) {
        pyglue::Class cls(mod, preset.name, {ColumnTypeChanger.obj()}, nullptr);
        cls.attr("target_dtype", py::str(preset.target_dtype));
        cls.attr("modal_title", py::str(preset.modal_title));
        cls.finish();
    }
}

}  // namespace column_type_changer
