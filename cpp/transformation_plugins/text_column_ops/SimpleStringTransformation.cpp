// SimpleStringTransformation: the form and code of the six operations that
// apply one string-accessor method to each chosen column; the operations
// themselves are rows that differ only by their settings.
#include "transformation_plugins/text_column_ops/text_column_ops.hpp"

#include <string>
#include <utility>
#include <vector>

using namespace pybind11::literals;

namespace text_column_ops {

namespace {

using Self = pyglue::Self<SimpleStringTransformation>;

// Passed as the docstring of the base class in define_SimpleStringTransformation. The eight
// settings it lists are the keys that each row's dict in define_simple_operations supplies and
// that setting() reads.
const char *const CLASS_DOC =
    "Base class of the simple text operations: the string method `string_function_name` applied to every chosen\n"
    "text column, written to the column's name followed by the suffix, or to the column itself when the suffix is\n"
    "empty.  A concrete operation sets the settings `string_function_name`, `default_suffix`, `form_title`,\n"
    "`form_notice`, `label_before_columns`, `label_after_columns`, `description_before` and `description_after`.";

// Reads the setting from the instance's class, not from the instance, so the values come from the
// row's class attributes set in define_simple_operations. A class that lacks the setting fails at
// this lookup.
py::object setting(const Self &self, const char *name) { return py::type::of(self).attr(name); }

// The StringTransformation constructor calls this at its end, and only when the DataFrame has text
// columns, so string_columns is already filled when the chooser takes its options from it.
void init_string_transformation(Self self) {
    // get_description and get_code later read the chosen list through columns_input.value, and the
    // test_set_ row methods write it directly.
    self.attr(attrs::columns_input) = names::Multiselect("options"_a = self.attr(attrs::string_columns),
                                                    "placeholder"_a = "Choose column(s)", "focus_after_init"_a = true,
                                                    "width"_a = "lg");
    // get_simple_string_transformation_code appends the suffix to each chosen column name. With
    // default_suffix "_lower", column "name" is written to "name_lower"; if the input is emptied,
    // "name" itself is overwritten.
    self.attr(attrs::new_column_name_suffix_input) =
        names::Text("description"_a = names::NEW_COLUMN_NAME_SUFFIX_INPUT_DESCRIPTION.get(),
                    "value"_a = setting(self, "default_suffix"),
                    "placeholder"_a = names::NEW_COLUMN_NAME_SUFFIX_INPUT_PLACEHOLDER.get(), "execute"_a = self,
                    "width"_a = "lg");
}

// Lays out the form from the class settings in this order: an optional notice, the leading label,
// the column chooser, an optional trailing label and the suffix input.
void render_string_transformation(Self self) {
    py::object HTML = names::widgets.attr("HTML");
    py::list content;
    py::object notice = setting(self, "form_notice");
    // form_notice is None in every row except LengthOfString, so only that operation shows a
    // notice above its inputs.
    if (!notice.is_none()) content.append(names::notification(notice));
    content.append(HTML(setting(self, "label_before_columns")));
    content.append(self.attr(attrs::columns_input));
    py::object label_after = setting(self, "label_after_columns");
    // Only ToLowercase and ToUppercase set label_after_columns, so their forms read, for example,
    // "Convert [columns] to lowercase". The other four rows show a label only before the chooser.
    if (!label_after.is_none()) content.append(HTML(label_after));
    content.append(self.attr(attrs::new_column_name_suffix_input));
    self.attr("set_title")(setting(self, "form_title"));
    // The collected widgets are unpacked as separate positional arguments. set_content therefore
    // receives three, four or five of them, depending on the two optional settings.
    self.attr("set_content")(*content);
}

// Joins description_before, the chosen columns as list_to_string renders them, and
// description_after. For ToLowercase with columns a and b, this gives "Convert " +
// list_to_string([a, b]) + " to <b>lowercase</b>".
py::str get_description(Self self) {
    return py::str(pyglue::str(setting(self, "description_before")) +
                   pyglue::str(names::list_to_string(self.attr(attrs::columns_input).attr("value"))) +
                   pyglue::str(setting(self, "description_after")));
}

// Hands the row's string_function_name to the module-level generator. For example, "strip" in
// RemoveLeadingAndTrailingWhitespaces makes each chosen column yield one line ending in
// .str.strip(), and "len" in LengthOfString yields .str.len().
py::object get_code(Self self) {
    return get_simple_string_transformation_code(self, setting(self, "string_function_name"));
}

// ---- the direct-setting operations of the rows

void set_columns(py::handle self, py::object column_names) {
    // Refuses anything but a list with a TypeError that names column_names, so a tuple or a single
    // string never reaches the chooser.
    require(column_names, list_type(), "column_names", "list");
    self.attr(attrs::columns_input).attr("value") = column_names;
}

// Only ToLowercase binds this. Its default suffix "_lower" matches that row's default_suffix.
void set_columns_and_suffix(py::handle self, py::object column_names, py::object suffix) {
    require(column_names, list_type(), "column_names", "list");
    // Both arguments are checked before either widget is written, so a bad suffix also leaves the
    // chosen columns unchanged.
    require(suffix, text_type(), "suffix", "str");
    self.attr(attrs::columns_input).attr("value") = column_names;
    self.attr(attrs::new_column_name_suffix_input).attr("value") = suffix;
}

// The shared docstring of the four rows that bind set_columns: ToUppercase, ToTitle, Capitalize
// and RemoveLeadingAndTrailingWhitespaces.
const char *const SET_COLUMNS_DOC = "Choose the columns as a user would (no render, no execution).";

// A method of a row's class, named as if defined in the class body.
template <typename F, typename... Extra>
py::object row_method(pyglue::Module &mod, const char *class_name, const char *name, F &&f, const char *doc,
                      const Extra &...extra) {
    // Builds the function under the module's name with class_name as its owner, so it can be
    // placed in a row's dict as that class's method. The py::arg specs in extra are passed on
    // unchanged.
    return pyglue::method_function(mod.name(), class_name, name, std::forward<F>(f), doc, extra...);
}

// Lets the row dicts hold a Python None for form_notice and label_after_columns, which render
// checks with is_none.
py::object none() { return py::none(); }

// Text left in the column chooser that is no column would be dropped without
// a word: the step is refused with a message naming it instead.
bool is_valid_transformation(Self self) {
    // check_typed_text raises when leftover text is not a column. Reaching the next line means the
    // check passed, so this method returns True or raises and never returns False.
    self.attr(attrs::columns_input).attr("check_typed_text")("column");
    return true;
}

}  // namespace

// The base class gets StringTransformation as its only base and no TransformationPlugin. Only the
// rows built in define_simple_operations carry TransformationPlugin.
void define_SimpleStringTransformation(pyglue::Module &mod) {
    pyglue::Class<SimpleStringTransformation>(mod, "SimpleStringTransformation",
                                              {pyglue::to_object(pyglue::class_of<StringTransformation>())}, CLASS_DOC)
        .method("init_string_transformation", &init_string_transformation, "Build the column choice and the suffix input.")
        .method("render_string_transformation", &render_string_transformation, "Show the form.")
        .method("get_description", &get_description, "The step's description.")
        .method("get_code", &get_code, "One line of code per chosen column.")
        .method("is_valid_transformation", &is_valid_transformation,
                "True; raises MorvantisError when text in the column chooser is no column.")
        .finish();
}

// Must run after define_SimpleStringTransformation, because class_of<SimpleStringTransformation>()
// is taken as each row's first base; module.cpp calls the two in that order.
void define_simple_operations(pyglue::Module &mod) {
    // SimpleStringTransformation comes before TransformationPlugin, which keeps
    // StringTransformation ahead of TransformationPlugin in every row's bases, as
    // StringTransformation's class doc requires.
    std::vector<py::object> bases = {pyglue::to_object(pyglue::class_of<SimpleStringTransformation>()), names::TransformationPlugin};
    // Each entry is a class name, an optional docstring (only Capitalize has one) and a dict of
    // class attributes. LengthOfString is the one row with no test_set_ method.
    pyglue::family(
        mod, bases,
        {
            {"ToLowercase", nullptr,
             py::dict("name"_a = "Convert to lowercase",
                      "description"_a = plugin_description(": convert text to lowercase "),
                      "string_function_name"_a = "lower", "default_suffix"_a = "_lower", "form_title"_a = "To lower case",
                      "form_notice"_a = none(), "label_before_columns"_a = "Convert",
                      "label_after_columns"_a = "to lowercase", "description_before"_a = "Convert ",
                      "description_after"_a = " to <b>lowercase</b>",
                      "test_set_to_lowercase_input"_a =
                          row_method(mod, "ToLowercase", "test_set_to_lowercase_input", &set_columns_and_suffix,
                                     "Choose the columns and type the suffix as a user would (no render, no execution).",
                                     py::arg("column_names"), py::arg("suffix") = "_lower"))},
            {"ToUppercase", nullptr,
             py::dict("name"_a = "Convert to uppercase",
                      "description"_a = plugin_description(": convert text to uppercase "),
                      "string_function_name"_a = "upper", "default_suffix"_a = "_upper", "form_title"_a = "To uppercase",
                      "form_notice"_a = none(), "label_before_columns"_a = "Convert",
                      "label_after_columns"_a = "to uppercase", "description_before"_a = "Convert ",
                      "description_after"_a = " to <b>uppercase</b>",
                      "test_set_to_uppercase_input"_a = row_method(mod, "ToUppercase", "test_set_to_uppercase_input",
                                                                   &set_columns, SET_COLUMNS_DOC,
                                                                   py::arg("column_names")))},
            {"ToTitle", nullptr,
             py::dict("name"_a = "Capitalize every word",
                      "description"_a = plugin_description(": put a capital letter at the beginning of each new word "),
                      "string_function_name"_a = "title", "default_suffix"_a = "_title",
                      "form_title"_a = "Capitalize every word", "form_notice"_a = none(),
                      "label_before_columns"_a = "Capitalize every word in", "label_after_columns"_a = none(),
                      "description_before"_a = "<b>Capitalize every word</b> in ", "description_after"_a = "",
                      "test_set_to_title_input"_a = row_method(mod, "ToTitle", "test_set_to_title_input", &set_columns,
                                                               SET_COLUMNS_DOC, py::arg("column_names")))},
            {"Capitalize", "Put a capital letter at the beginning of each string in a cell.",
             py::dict("name"_a = "Capitalize",
                      "description"_a = plugin_description(": put a capital letter at the beginning of each cell "),
                      "string_function_name"_a = "capitalize", "default_suffix"_a = "_capitalize",
                      "form_title"_a = "Capitalize text", "form_notice"_a = none(),
                      "label_before_columns"_a = "Capitalize text in", "label_after_columns"_a = none(),
                      "description_before"_a = "<b>Capitalize</b> text in ", "description_after"_a = "",
                      "test_set_capitalize_input"_a = row_method(mod, "Capitalize", "test_set_capitalize_input",
                                                                 &set_columns, SET_COLUMNS_DOC, py::arg("column_names")))},
            {"RemoveLeadingAndTrailingWhitespaces", nullptr,
             py::dict("name"_a = "Remove leading and trailing whitespaces",
                      "description"_a =
                          plugin_description(": remove leading and trailing whitespaces in text column "),
                      "string_function_name"_a = "strip", "default_suffix"_a = "_stripped",
                      "form_title"_a = "Remove leading and trailing whitespaces", "form_notice"_a = none(),
                      "label_before_columns"_a = "Remove leading and trailing whitespaces in",
                      "label_after_columns"_a = none(),
                      "description_before"_a = "<b>Remove leading and trailing whitespaces</b> in ",
                      "description_after"_a = "",
                      "test_set_remove_whitespaces_input"_a =
                          row_method(mod, "RemoveLeadingAndTrailingWhitespaces", "test_set_remove_whitespaces_input",
                                     &set_columns, SET_COLUMNS_DOC, py::arg("column_names")))},
            {"LengthOfString", nullptr,
             py::dict("name"_a = "Count the characters in text",
                      "description"_a =
                          plugin_description(": count the characters in text (including spaces and punctuation) "),
                      "string_function_name"_a = "len", "default_suffix"_a = "_length", "form_title"_a = "Count characters",
                      "form_notice"_a = "Spaces and punctuation will also be counted",
                      "label_before_columns"_a = "Count the characters in", "label_after_columns"_a = none(),
                      "description_before"_a = "<b>Count characters</b> in ", "description_after"_a = "")},
        });
}

}  // namespace text_column_ops
