// SplitString: cuts the text of one column at a separator into numbered new
// columns (the column's name followed by "_0", "_1", ...), placed beside the
// DataFrame's columns row by row.
#include "transformation_plugins/text_column_ops/text_column_ops.hpp"

using namespace pybind11::literals;

namespace text_column_ops {

namespace {

using Self = pyglue::Self<SplitString>;

// The characters that a separator read as a regular expression would give a
// meaning of their own: the printable ones, the blank and five control characters.
const char ESCAPED_CHARACTERS[] = "()[]{}?*+-|^$\\.&~# \t\n\r\v\f";

// Stores the three presets before calling the base __init__. That constructor calls
// init_string_transformation, which builds the inputs from these attributes. Without presets, the
// column stays None, the pattern is empty and the chooser takes focus.
void init(Self self, py::args args, py::object default_manipulation_options, py::kwargs kwargs) {
    // default_manipulation_options defaults to an empty dict, and only its get method is used
    // here.
    py::object options = default_manipulation_options;
    self.attr(attrs::selected_column_name) = options.attr("get")("selected_column_name", py::none());
    self.attr("selected_pattern") = options.attr("get")("selected_pattern", "");
    // The option key is focus_column_input_after_init, but it is stored under the attribute
    // focus_after_init, which the column chooser reads.
    self.attr(attrs::focus_after_init) = options.attr("get")("focus_column_input_after_init", true);
    self.super().attr("__init__")(*args, **kwargs);
}

void init_string_transformation(Self self) {
    self.attr(attrs::column_input) = names::Singleselect(
        "options"_a = self.attr(attrs::string_columns), "value"_a = self.attr(attrs::selected_column_name),
        "placeholder"_a = "Choose column", "focus_after_init"_a = self.attr(attrs::focus_after_init), "width"_a = "lg");
    // get_code escapes this separator text unless the regular-expression checkbox is ticked.
    self.attr("pattern_input") = names::Text("description"_a = "Separator", "value"_a = self.attr("selected_pattern"),
                                             "placeholder"_a = "", "execute"_a = self, "width"_a = "lg");
    // The checkbox starts unticked, so a new form treats the separator as literal text.
    py::object checkbox =
        names::widgets.attr("Checkbox")("description"_a = "Use regular expression in Separator", "value"_a = false);
    checkbox.attr("add_class")("morvantis-checkbox");
    self.attr(attrs::use_regular_expression) = checkbox;
    // The limit is held as typed text and is converted only in get_code, through limit_piece.
    self.attr("max_number_of_splits") =
        names::Text("description"_a = "Max number of splits, empty for no limit",
                    "placeholder"_a = "Max number of splits, optional", "execute"_a = self, "width"_a = "lg");
}

void render_string_transformation(Self self) {
    self.attr("set_title")("Split string");
    self.attr("set_content")(self.attr(attrs::column_input), self.attr("pattern_input"),
                             self.attr(attrs::use_regular_expression), self.attr("max_number_of_splits"));
}

// Both the column name and the separator are HTML-escaped, so a separator such as "<br>" is shown
// as written rather than as markup.
py::str get_description(Self self) {
    return py::str("<b>Manipulate strings</b> of '" + escaped(self.attr(attrs::column_input).attr("value")) +
                   "' and perform a split on '" + escaped(self.attr("pattern_input").attr("value")) + "'");
}

// ", n=<limit>" for a whole number above 0, else nothing.
std::string limit_piece(py::handle typed_limit) {
    // safe_cast receives Python's int type itself, with 0 as its third argument. When it converts
    // "3", the piece is ", n=3".
    py::object int_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject *>(&PyLong_Type));
    py::object limit = names::safe_cast(typed_limit, int_type, 0);
    // The comparison uses Python's >. A limit of 0 or below gives no n= argument, and pandas then
    // splits at every separator.
    if (!(limit > py::int_(0))) return "";
    return ", n=" + pyglue::str(limit);
}

// For separator "." with the checkbox clear, _escape turns it into a backslash and a dot, so
// pandas splits at literal dots rather than at any character.
py::str get_code(Self self) {
    py::object separator = self.attr("pattern_input").attr("value");
    // Any false-like checkbox value means the separator is escaped as literal text.
    if (!pyglue::truthy(self.attr(attrs::use_regular_expression).attr("value"))) {
        separator = self.attr("_escape")(separator);
    }
    const std::string df_old = pyglue::str(names::DF_OLD.get());
    const std::string column = pyglue::str(names::string_to_code(self.attr(attrs::column_input).attr("value")));
    // The pieces are named after the column. Splitting column "a" into three pieces gives a_0, a_1
    // and a_2, and concat with axis=1 joins them to the right of the DataFrame, aligned on its
    // index.
    return py::str("split_df = " + df_old + "[" + column + "].str.split(" + pyglue::str(names::string_to_code(separator)) +
                   limit_piece(self.attr("max_number_of_splits").attr("value")) + ", expand=True)\n" +
                   "split_df.columns = [" + column + " + f\"_{id_}\" for id_ in range(len(split_df.columns))]\n" +
                   df_old + " = pd.concat([" + df_old + ", split_df], axis=1)");
}

// Builds a translate table that maps each code point of ESCAPED_CHARACTERS to a backslash followed
// by that character. For example, "a.b|c" becomes "a\.b\|c". Every character outside the table
// passes through unchanged.
py::object escape(Self, py::object string) {
    require(string, text_type(), "string", "str");
    py::dict special_chars_map;
    for (const char *c = ESCAPED_CHARACTERS; *c; ++c) {
        // The cast to unsigned char keeps each key a non-negative code point. The table is rebuilt
        // on every call.
        special_chars_map[py::int_(static_cast<unsigned char>(*c))] = py::str(std::string("\\") + *c);
    }
    return string.attr("translate")(special_chars_map);
}

void test_set_split_string_input(Self self, py::object column_name, py::object separator,
                                 py::object use_regular_expression, py::object max_number_of_splits) {
    // Only column_name may be None, meaning no column is chosen. use_regular_expression is not
    // type-checked and is stored as given.
    require(column_name, text_type(), "column_name", "str", /*none_allowed=*/true);
    require(separator, text_type(), "separator", "str");
    // The limit must be a str, as the form's text input holds. The default "0" is not above 0, so
    // it produces no n= argument.
    require(max_number_of_splits, text_type(), "max_number_of_splits", "str");
    self.attr(attrs::column_input).attr("value") = column_name;
    self.attr("pattern_input").attr("value") = separator;
    self.attr(attrs::use_regular_expression).attr("value") = use_regular_expression;
    self.attr("max_number_of_splits").attr("value") = max_number_of_splits;
}

}  // namespace

// Lists StringTransformation before TransformationPlugin, as StringTransformation's class doc
// requires, and sets name and description as class attributes.
void define_SplitString(pyglue::Module &mod) {
    pyglue::Class<SplitString>(mod, "SplitString",
                               {pyglue::to_object(pyglue::class_of<StringTransformation>()), names::TransformationPlugin}, nullptr)
        .attr("name", py::str("Split text column"))
        .attr("description", plugin_description(": split a column based on a delimiter "))
        .method("__init__", &init,
                "Keep the presets of `default_manipulation_options` (\"selected_column_name\", \"selected_pattern\", "
                "\"focus_column_input_after_init\"), then construct the view.",
                py::arg("default_manipulation_options") = py::dict())
        .method("init_string_transformation", &init_string_transformation,
                "Build the column, separator, regular expression and limit inputs.")
        .method("render_string_transformation", &render_string_transformation, "Show the form.")
        .method("get_description", &get_description, "The step's description.")
        .method("get_code", &get_code, "The three lines that split the column and add the pieces.")
        .method("_escape", &escape, "`string` with every character that a regular expression reads specially "
                                    "preceded by a backslash.",
                py::arg("string"))
        .method("test_set_split_string_input", &test_set_split_string_input,
                "Set the inputs as a user would choose them (no render, no execution).", py::arg("column_name"),
                py::arg("separator"), py::arg("use_regular_expression") = false,
                py::arg("max_number_of_splits") = "0")
        .finish();
}

}  // namespace text_column_ops
