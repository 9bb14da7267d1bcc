// morvantis.transformation_plugins.multi_column_retype: changes the data type of
// several columns at once with one generated loop over the chosen columns.
//
// The module keeps its own option panels, conversion handlers, datatype table and
// selector (same names as in column_type_changer, distinct classes); the one
// thing it takes from column_type_changer is the datetime format help text.
#include "retype.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace retype {

pyglue::Ref VBox;
pyglue::Ref HTML;
pyglue::Ref is_datetime64_any_dtype;
pyglue::Ref TransformationPlugin;
pyglue::Ref Singleselect;
pyglue::Ref Text;
pyglue::Ref log_error;
pyglue::Ref string_to_code;
pyglue::Ref MorvantisError;
pyglue::Ref ColumnsSelector;
pyglue::Ref dedent;
pyglue::Ref html_escape;

namespace {
pyglue::Ref ThisModule;
}

py::object global(const char *name) { return ThisModule.obj().attr(name); }

std::string escape_html_text(py::handle value) {
    return pyglue::str(html_escape.get()(py::str(value), "quote"_a = false));
}

}  // namespace retype

using namespace retype;

PYBIND11_MODULE(multi_column_retype, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    ThisModule.set(m);

    // 1. Names from other modules, in this order; each is also a global of the
    //    module, as an import statement would bind it.
    py::object widgets = py::module_::import("ipywidgets");
    mod.set("widgets", widgets);
    VBox.set(widgets.attr("VBox"));
    HTML.set(widgets.attr("HTML"));

    auto take = [&](const char *module, const char *name, pyglue::Ref *ref) {
        py::object value = mod.from_import(module, name);
        mod.set(name, value);
        if (ref) ref->set(value);
        return value;
    };
    take("pandas.api.types", "is_datetime64_any_dtype", &is_datetime64_any_dtype);
    take("morvantis.plugins", "TransformationPlugin", &TransformationPlugin);
    py::object DF_OLD = take("morvantis.plugins", "DF_OLD", nullptr);
    take("morvantis.plugins", "Singleselect", &Singleselect);
    take("morvantis.plugins", "Text", &Text);
    take("morvantis.helper", "log_error", &log_error);
    take("morvantis.helper", "string_to_code", &string_to_code);
    take("morvantis.helper", "MorvantisError", &MorvantisError);
    take("morvantis.transformations.columns_selector", "ColumnsSelector", &ColumnsSelector);
    // The very text object of column_type_changer; loading it runs that module.
    take("morvantis.transformations.column_type_changer", "DATETIME_FORMAT_HELP_TEXT", nullptr);
    // Python's own text helpers, kept private to the module.
    dedent.set(mod.from_import("textwrap", "dedent"));
    html_escape.set(mod.from_import("html", "escape"));

    // 2. The loop variable of the generated code.
    mod.set("COLUMN_NAME_PLACEHOLDER", py::str("column_name"));

    // 3. Option panels.
    define_panels(mod);

    // 4. Key of the separator row.
    mod.set("ADVANCED_SECTION_SEPARATOR", py::str("advanced section separator"));

    // 5. Handlers; their templates embed the text DF_OLD holds now.
    define_handlers(mod, pyglue::str(DF_OLD));

    // 6. The datatype table, in dropdown order.
    struct Row {
        py::object key;
        const char *label;
        const char *handler;
    };
    const Row rows[] = {
        {py::str("string"), "String/Text", "ToString"},
        {py::str("int64"), "Integer", "ToInt64"},
        {py::str("float64"), "Float", "ToFloat64"},
        {py::str("bool"), "Boolean", "ToBool"},
        {py::str("category"), "Categorical/Factor", "ToCategory"},
        {py::str("datetime64[ns]"), "Datetime", "ToDatetime"},
        {py::str("timedelta64[ns]"), "Timedelta", "ToTimedelta"},
        {m.attr("ADVANCED_SECTION_SEPARATOR"), "---- advanced options ----", "AdvancedSection"},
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
    for (const Row &row : rows) {
        py::dict entry;
        entry["name"] = py::str(row.label);
        entry["handler"] = m.attr(row.handler);
        table[row.key] = entry;
    }
    mod.set("DTYPE_TRANSFORMATION", table);

    // 7. Dropdown choices: (label, key) per row, in table order.
    py::list choices;
    for (auto item : table) {
        choices.append(py::make_tuple(item.second["name"], item.first));
    }
    mod.set("DTYPE_CHOICES", choices);

    // 8. The NA test, the selector and the plug-in.
    define_has_na(mod);
    define_selector(mod);
    define_plugin(mod);
}
