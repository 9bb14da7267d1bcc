// morvantis.transformation_plugins.multi_column_retype: changes the data type of
// several columns at once with one generated loop over the chosen columns.
//
// The module keeps its own option panels, conversion handlers, datatype table and
// selector (same names as in column_type_changer, distinct classes); the one
// thing it takes from column_type_changer is the datetime format help text.
#include "retype.hpp"

namespace py = pybind11;

namespace dtype_kit {

const Kit kit{
    {
        /*column_parameter=*/"columns",
        /*numeric_downcast=*/false,
        /*strftime_as_string=*/true,
        /*preset_target=*/false,
    },
    {
        retype::names::DF_OLD,
        retype::names::string_to_code,
        retype::names::log_error,
        retype::names::Singleselect,
        retype::names::Text,
        retype::names::is_datetime64_any_dtype,
        retype::names::DATETIME_FORMAT_HELP_TEXT,
        /*is_bool_dtype=*/nullptr,
        &retype::names::COLUMN_NAME_PLACEHOLDER,
    },
};

}  // namespace dtype_kit

namespace retype {

bool has_na(py::object df) { return truthy(df.attr("isnull")().attr("values").attr("any")()); }

}  // namespace retype

using namespace retype;

PYBIND11_MODULE(multi_column_retype, m, py::multiple_interpreters::not_supported()) {
    // The imports and the loop variable (names.hpp), then the option panels, the
    // key of the separator row, the handlers, the datatype table in dropdown
    // order and its choices.
    pyglue::Module mod(m);
    dtype_kit::define_datatype_change(mod);
    mod.def("has_na", &has_na, "Whether any value of the DataFrame is missing.", py::arg("df"));
    define_DtypeSelector(mod);
    define_MultiColumnRetype(mod);
    mod.check_own_names();
}
