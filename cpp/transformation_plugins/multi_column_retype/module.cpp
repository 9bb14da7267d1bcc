// morvantis.transformation_plugins.multi_column_retype: changes the data type of
// several columns at once with one generated loop over the chosen columns.
//
// The module keeps its own option panels, conversion handlers, datatype table and
// selector (same names as in column_type_changer, distinct classes); the one
// thing it takes from column_type_changer is the datetime format help text.
#include "retype.hpp"

namespace py = pybind11;

namespace retype {

dtype_kit::Kit kit({
    /*column_parameter=*/"columns",
    /*loop_variable=*/true,
    /*numeric_downcast=*/false,
    /*strftime_as_string=*/true,
    /*preset_target=*/false,
});

pyglue::Ref dedent;

}  // namespace retype

using namespace retype;
using dtype_kit::import_global;

PYBIND11_MODULE(multi_column_retype, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);

    // 1. Names from other modules, in this order; each is also a global of the
    //    module, as an import statement would bind it.
    py::object widgets = py::module_::import("ipywidgets");
    mod.set("widgets", widgets);
    kit.load(mod, widgets);
    import_global(mod, "pandas.api.types", "is_datetime64_any_dtype");
    import_global(mod, "morvantis.plugins", "TransformationPlugin");
    py::object DF_OLD = import_global(mod, "morvantis.plugins", "DF_OLD");
    import_global(mod, "morvantis.plugins", "Singleselect");
    import_global(mod, "morvantis.plugins", "Text");
    import_global(mod, "morvantis.helper", "log_error");
    import_global(mod, "morvantis.helper", "string_to_code");
    import_global(mod, "morvantis.helper", "MorvantisError");
    import_global(mod, "morvantis.transformations.columns_selector", "ColumnsSelector");
    // The very text object of column_type_changer; loading it runs that module.
    import_global(mod, "morvantis.transformations.column_type_changer", "DATETIME_FORMAT_HELP_TEXT");
    dedent.set(mod.from_import("textwrap", "dedent"));

    // 2. The loop variable of the generated code.
    mod.set("COLUMN_NAME_PLACEHOLDER", py::str("column_name"));
    // 3. to 7. Option panels, the key of the separator row, the handlers (their
    //    templates embed the text DF_OLD holds now), the datatype table in
    //    dropdown order and the dropdown choices.
    dtype_kit::define_datatype_change(mod, kit, text(DF_OLD));
    // 8. The NA test, the selector and the plug-in.
    define_has_na(mod);
    define_selector(mod);
    define_plugin(mod);
}
