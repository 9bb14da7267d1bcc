// MultiColumnRetype: the plug-in "Bulk change data types". The user chooses
// columns, one target datatype with its options and an optional suffix; the
// code is one loop that converts every chosen column in turn.
#include "retype.hpp"
#include "shared/making_for.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace retype {

using Self = pyglue::Self<MultiColumnRetype>;

namespace {

const char *const NO_COLUMN_MESSAGE =
    "<b>No column chosen.</b> Please choose at least one column whose data type should be changed.";

// The raw text of the generated loop, before its common indentation and its
// surrounding white space are removed.
std::string raw_loop_code(const std::string &loop_variable, const std::string &columns_code,
                          const std::string &df_old, const std::string &target, const std::string &expression) {
    return "\n            for " + loop_variable + " in " + columns_code + ":\n                " + df_old + "[" +
           target + "] = " + expression + "\n        ";
}

}  // namespace

void MultiColumnRetype_init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    making::For form(self);  // what it makes is a plug-in form's, for one derived from it
    self.attr(dtype_kit::attrs::dtype_selector_wrapper) = names::VBox();
    self.attr("new_column_name_suffix_input") =
        names::Text("description"_a = "Suffix of new column name - empty for overwriting column(s)", "value"_a = "",
                    "placeholder"_a = "Suffix of new column name(s)", "execute"_a = self, "width"_a = "lg");
    self.attr("columns_input") =
        names::ColumnsSelector("transformation"_a = self, "focus_after_init"_a = true,
                               "set_all_columns_as_default"_a = false,
                               "on_change"_a = self.attr(dtype_kit::attrs::_update_dtype_selector));
    py::list header;
    header.append(names::HTML("Change data type of column(s)"));
    header.append(self.attr("columns_input"));
    header.append(names::HTML("to"));
    self.attr("column_header") = names::VBox(header);
    self.attr(dtype_kit::attrs::_update_dtype_selector)();
}

// A new selector for the current choice of columns (their shared datatype and
// missing values decide the conversion), which keeps the target and options
// chosen so far.
void MultiColumnRetype_update_dtype_selector(Self self, py::args, py::kwargs) {
    py::object previous = py::hasattr(self, dtype_kit::attrs::dtype_selector) ? py::object(self.attr(dtype_kit::attrs::dtype_selector)) : py::none();
    dtype_kit::show_selector(self, dtype_kit::names::DtypeSelector(
                                       "transformation"_a = self, "df"_a = self.attr("get_df")(),
                                       "columns"_a = self.attr("columns_input").attr("value"),
                                       "previous"_a = previous));
}

void MultiColumnRetype_render(Self self) {
    self.attr("set_title")(dtype_kit::class_setting(self, "name"));
    self.attr("set_content")(self.attr("column_header"), self.attr(dtype_kit::attrs::dtype_selector_wrapper),
                             self.attr("new_column_name_suffix_input"));
}

// Not valid while the separator row is chosen (its panel says so). A step
// without any chosen column would change nothing, so it is refused with a
// message instead of being recorded; so is text left in the column chooser
// that is no column, which would otherwise be dropped without a word.
bool MultiColumnRetype_is_valid_transformation(Self self) {
    if (dtype_kit::separator_chosen(self)) return false;
    self.attr("columns_input").attr("check_typed_text")("column");
    if (py::len(self.attr("columns_input").attr("value")) == 0) pyglue::raise(names::MorvantisError, NO_COLUMN_MESSAGE);
    return true;
}

py::object MultiColumnRetype_get_code(Self self) {
    py::object suffix = self.attr("new_column_name_suffix_input").attr("value");
    std::string loop_variable = text(names::COLUMN_NAME_PLACEHOLDER);
    std::string target =
        suffix.equal(py::str("")) ? loop_variable : loop_variable + " + " + dtype_kit::code_literal(suffix);
    std::string raw = raw_loop_code(loop_variable, text(self.attr("columns_input").attr("get_columns_code")()),
                                    text(names::DF_OLD), target, text(self.attr(dtype_kit::attrs::dtype_selector).attr("get_code")()));
    return names::dedent(py::str(raw)).attr("strip")();
}

void MultiColumnRetype_test_set_column_names(Self self, py::object column_names) {
    self.attr("columns_input").attr("value") = column_names;
}

void define_MultiColumnRetype(pyglue::Module &mod) {
    using namespace dtype_kit;
    pyglue::Class<MultiColumnRetype>(mod, "MultiColumnRetype", {names::TransformationPlugin},
                                     "The plugin for changing data types in bulk.")
        .attr("name", py::str("Bulk change data types"))
        .attr("description", py::str("Change data types of multiple columns e.g. to boolean, to integer, to float, "
                                     "to string, to category, to datetime, to timedelta"))
        .method("__init__", &MultiColumnRetype_init, "Open the form: columns, target datatype, suffix.")
        .method("_update_dtype_selector", &MultiColumnRetype_update_dtype_selector,
                "Show a new selector for the chosen columns.")
        .method("render", &MultiColumnRetype_render, "Show the title and the form.")
        .method("is_valid_transformation", &MultiColumnRetype_is_valid_transformation,
                "Whether a target is chosen; raises MorvantisError when no column is, or when text in the "
                "column chooser is no column.")
        .method("get_description", &step_get_description, "The step's description, as HTML.")
        .method("get_code", &MultiColumnRetype_get_code, "The loop that converts every chosen column.")
        .method("get_metainfos", &step_get_metainfos, "The usage-log details: source and target datatype.")
        .method("test_set_column_names", &MultiColumnRetype_test_set_column_names, "Choose `column_names` (tests).",
                py::arg("column_names"))
        .method("test_set_target_dtype", &step_test_set_target_dtype, "Choose `target_dtype` (tests).",
                py::arg("target_dtype"))
        .method("test_set_string_format", &step_test_set_string_format, "Type `string_format` (tests).",
                py::arg("string_format"))
        .finish();
}

}  // namespace retype
