// morvantis.transformation_plugins.text_column_ops: transformation plug-ins on
// the text columns of a DataFrame: six one-method operations (lower case, upper
// case, title case, capitalize, strip, length), split, find and replace, and
// extraction by position.  The plug-in registry finds them as subclasses of
// TransformationPlugin; nothing imports this module.
#include "transformation_plugins/text_column_ops/text_column_ops.hpp"

#include <vector>

namespace text_column_ops {

py::str plugin_description(const char *middle) {
    return py::str(pyglue::str(names::STRING_TRANSFORMATION_DESCRIPTION_PREFIX.get()) + middle +
                   pyglue::str(names::STRING_TRANSFORMATION_DESCRIPTION_SUFFIX.get()));
}

// One line per chosen column: the column's string-accessor method, written to
// the column's name followed by the suffix (the column itself for an empty one).
py::object get_simple_string_transformation_code(py::object string_transformation_object,
                                                 py::object string_function_name) {
    py::object column_suffix = string_transformation_object.attr(attrs::new_column_name_suffix_input).attr("value");
    const std::string df_old = pyglue::str(names::DF_OLD.get());
    const std::string function_name = pyglue::str(string_function_name);
    std::vector<std::string> code;
    for (py::handle column_name : string_transformation_object.attr(attrs::columns_input).attr("value")) {
        py::object target = py::str(column_name) + py::str(column_suffix);
        code.push_back(df_old + "[" + pyglue::str(names::string_to_code(target)) + "] = " + df_old + "[" +
                       pyglue::str(names::string_to_code(column_name)) + "].str." + function_name + "()");
    }
    return py::str(pyglue::join(code, "\n"));
}

}  // namespace text_column_ops

using namespace text_column_ops;

PYBIND11_MODULE(text_column_ops, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);  // the imports, ipywidgets as widgets, the four constants
    mod.def("get_simple_string_transformation_code", &get_simple_string_transformation_code,
            "The code of a simple text operation: one line per chosen column of the plug-in, each applying the "
            "string method `string_function_name` and writing to the column's name plus the plug-in's suffix.",
            py::arg("string_transformation_object"), py::arg("string_function_name"));
    define_StringTransformation(mod);
    define_SplitString(mod);
    define_SimpleStringTransformation(mod);
    define_simple_operations(mod);
    define_FindAndReplaceText(mod);
    define_ExtractText(mod);
}
