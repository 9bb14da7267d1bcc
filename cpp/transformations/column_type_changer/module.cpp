// morvantis.transformations.column_type_changer: changes the datatype of one
// column to a target chosen from the datatype table, with the options of that
// conversion, and writes one pandas assignment for it.
#include "column_type_changer.hpp"

namespace py = pybind11;

namespace dtype_kit {

const Kit kit{
    {
        /*column_parameter=*/"column",
        /*numeric_downcast=*/true,
        /*strftime_as_string=*/false,
        /*preset_target=*/true,
    },
    {
        column_type_changer::names::DF_OLD,
        column_type_changer::names::string_to_code,
        column_type_changer::names::log_error,
        column_type_changer::names::Singleselect,
        column_type_changer::names::Text,
        column_type_changer::names::is_datetime64_any_dtype,
        column_type_changer::names::DATETIME_FORMAT_HELP_TEXT,
        &column_type_changer::names::is_bool_dtype,
        /*COLUMN_NAME_PLACEHOLDER=*/nullptr,
    },
};

}  // namespace dtype_kit

namespace column_type_changer {

const char *const FORMAT_DOCUMENTATION_URL =
    "https://docs.python.org/3/library/datetime.html#strftime-and-strptime-format-codes";

py::object names::datetime_format_help_text() {
    std::string help = std::string("\n") +
                       "<u>Format string examples:</u> <a href='" + FORMAT_DOCUMENTATION_URL +
                       "' target='_blank' class='morvantis-link'>(see full documentation)</a><br>\n"
                       "<ul>\n"
                       "    <li>2020-12-30 23:59:59 &minus; %Y-%m-%d %H:%M:%S</li>\n"
                       "    <li>Sunday 27 December 2020, UTC &minus; %A %d %B %Y, %z</li>\n"
                       "    <li>Sun 27 Dec 20, 11 AM, -0400 &minus; %a %d %b %y, %I %p, %z</li>\n"
                       "</ul>\n";
    return py::str(help);
}

// A numpy boolean, as the mask's any() gives it; a DataFrame counts all its
// columns together.
py::object has_na(py::object series) { return names::pd.attr("isnull")(series).attr("values").attr("any")(); }

}  // namespace column_type_changer

using namespace column_type_changer;

PYBIND11_MODULE(column_type_changer, m, py::multiple_interpreters::not_supported()) {
    // The imports and the help text (names.hpp), then the option panels, the
    // key of the separator row, the handlers, the datatype table in dropdown
    // order and its choices.
    pyglue::Module mod(m);
    dtype_kit::define_datatype_change(mod);
    mod.def("has_na", &has_na, "Whether the Series or DataFrame holds any missing value.", py::arg("series"));
    define_DtypeSelector(mod);
    define_ColumnTypeChanger(mod);
    define_presets(mod);
    mod.check_own_names();
}
