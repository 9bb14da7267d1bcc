// morvantis.transformations.column_type_changer: changes the datatype of one
// column to a target chosen from the datatype table, with the options of that
// conversion, and writes one pandas assignment for it.
#include "column_type_changer.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace column_type_changer {

pyglue::Ref VBox;
pyglue::Ref HTML;
pyglue::Ref html_escape;

namespace {
pyglue::Ref ThisModule;
}

py::object global(const char *name) { return ThisModule.obj().attr(name); }

std::string escape_html_text(py::handle value) {
    return text(html_escape.get()(py::str(value), "quote"_a = false));
}

std::string code_literal(py::handle value) { return text(global("string_to_code")(value)); }

}  // namespace column_type_changer

using namespace column_type_changer;

PYBIND11_MODULE(column_type_changer, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    ThisModule.set(m);

    // 1. Names from other modules, in this order; each is a global of the module,
    //    as an import statement would bind it.
    mod.set("pd", py::module_::import("pandas"));
    mod.set("np", py::module_::import("numpy"));
    py::object widgets = py::module_::import("ipywidgets");
    mod.set("widgets", widgets);
    VBox.set(widgets.attr("VBox"));
    HTML.set(widgets.attr("HTML"));
    auto take = [&](const char *module, const char *name) {
        py::object value = mod.from_import(module, name);
        mod.set(name, value);
        return value;
    };
    take("pandas.api.types", "is_datetime64_any_dtype");
    take("pandas.api.types", "is_bool_dtype");
    take("morvantis.helper", "Transformation");
    py::object DF_OLD = take("morvantis.helper", "DF_OLD");
    take("morvantis.helper", "log_error");
    take("morvantis.helper", "notification");
    take("morvantis.helper", "VSpace");
    take("morvantis.helper", "string_to_code");
    take("morvantis.widgets", "Singleselect");
    take("morvantis.widgets", "Text");
    // Python's own escaping, kept private to the module.
    html_escape.set(mod.from_import("html", "escape"));

    // 2. The format help of the datetime panels (the bulk change shows it too).
    define_help_text(mod);
    // 3. Option panels.
    define_panels(mod);
    // 4. Key of the separator row.
    define_separator_key(mod);
    // 5. Handlers; their templates embed the text DF_OLD holds now.
    define_handlers(mod, text(DF_OLD));
    // 6. and 7. The datatype table in dropdown order, and the dropdown choices.
    define_table(mod);
    // 8. The NA test.
    define_has_na(mod);
    // 9. The selector, the transformation and its presets.
    define_selector(mod);
    define_transformation(mod);
    define_presets(mod);
}
