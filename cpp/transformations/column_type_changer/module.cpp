// morvantis.transformations.column_type_changer: changes the datatype of one
// column to a target chosen from the datatype table, with the options of that
// conversion, and writes one pandas assignment for it.
#include "column_type_changer.hpp"

namespace py = pybind11;

namespace column_type_changer {

dtype_kit::Kit kit({
    /*column_parameter=*/"column",
    /*loop_variable=*/false,
    /*numeric_downcast=*/true,
    /*strftime_as_string=*/false,
    /*preset_target=*/true,
});

namespace {

const char *const FORMAT_DOCUMENTATION_URL =
    "https://docs.python.org/3/library/datetime.html#strftime-and-strptime-format-codes";

// The format help of the datetime panels (the bulk change shows it too).
void define_help_text(pyglue::Module &mod) {
    std::string help = std::string("\n") +
                       "<u>Format string examples:</u> <a href='" + FORMAT_DOCUMENTATION_URL +
                       "' target='_blank' class='morvantis-link'>(see full documentation)</a><br>\n"
                       "<ul>\n"
                       "    <li>2020-12-30 23:59:59 &minus; %Y-%m-%d %H:%M:%S</li>\n"
                       "    <li>Sunday 27 December 2020, UTC &minus; %A %d %B %Y, %z</li>\n"
                       "    <li>Sun 27 Dec 20, 11 AM, -0400 &minus; %a %d %b %y, %I %p, %z</li>\n"
                       "</ul>\n";
    mod.set("DATETIME_FORMAT_HELP_TEXT", py::str(help));
}

}  // namespace

}  // namespace column_type_changer

using namespace column_type_changer;
using dtype_kit::import_global;

PYBIND11_MODULE(column_type_changer, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);

    // 1. Names from other modules, in this order; each is a global of the module,
    //    as an import statement would bind it.
    mod.set("pd", py::module_::import("pandas"));
    mod.set("np", py::module_::import("numpy"));
    py::object widgets = py::module_::import("ipywidgets");
    mod.set("widgets", widgets);
    kit.load(mod, widgets);
    import_global(mod, "pandas.api.types", "is_datetime64_any_dtype");
    import_global(mod, "pandas.api.types", "is_bool_dtype");
    import_global(mod, "morvantis.helper", "Transformation");
    py::object DF_OLD = import_global(mod, "morvantis.helper", "DF_OLD");
    import_global(mod, "morvantis.helper", "log_error");
    import_global(mod, "morvantis.helper", "notification");
    import_global(mod, "morvantis.helper", "VSpace");
    import_global(mod, "morvantis.helper", "string_to_code");
    import_global(mod, "morvantis.widgets", "Singleselect");
    import_global(mod, "morvantis.widgets", "Text");

    // 2. The format help of the datetime panels.
    define_help_text(mod);
    // 3. to 7. Option panels, the key of the separator row, the handlers (their
    //    templates embed the text DF_OLD holds now), the datatype table in
    //    dropdown order and the dropdown choices.
    dtype_kit::define_datatype_change(mod, kit, text(DF_OLD));
    // 8. The NA test.
    define_has_na(mod);
    // 9. The selector, the transformation and its presets.
    define_selector(mod);
    define_transformation(mod);
    define_presets(mod);
}
