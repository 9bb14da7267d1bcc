// FindAndReplaceText: replaces a text, literally or as a regular expression, in
// every cell of one column, into that column or into a newly named one.
#include "transformation_plugins/text_column_ops/text_column_ops.hpp"

using namespace pybind11::literals;

namespace text_column_ops {

namespace {

using Self = pyglue::Self<FindAndReplaceText>;

// The presets are read before the base constructor runs, so they are already in place for
// init_string_transformation, which reads them. Missing keys give no preselected column, an empty
// find text and focus on the column input.
void init(Self self, py::args args, py::object default_manipulation_options, py::kwargs kwargs) {
    py::object options = default_manipulation_options;
    self.attr(attrs::selected_column_name) = options.attr("get")("selected_column_name", py::none());
    self.attr("find") = options.attr("get")("find", "");
    self.attr(attrs::focus_after_init) = options.attr("get")("focus_column_input_after_init", true);
    // All other positional and keyword arguments go to the base constructor unchanged.
    self.super().attr("__init__")(*args, **kwargs);
}

void init_string_transformation(Self self) {
    // The preselected column and the focus setting come from the presets kept in __init__.
    self.attr(attrs::column_input) = names::Singleselect(
        "options"_a = self.attr(attrs::string_columns), "placeholder"_a = "Choose column",
        "value"_a = self.attr(attrs::selected_column_name), "focus_after_init"_a = self.attr(attrs::focus_after_init),
        "on_change"_a = column_change_handler(self, "FindAndReplaceText.init_string_transformation",
                                              "user_changed_column_input"),
        "width"_a = "lg");
    // The find text starts from its preset, while the replacement always starts empty.
    self.attr("find_input") = names::Text("description"_a = "Find", "value"_a = self.attr("find"),
                                          "placeholder"_a = "", "execute"_a = self);
    self.attr("replace_input") =
        names::Text("description"_a = "and replace with", "value"_a = "", "placeholder"_a = "", "execute"_a = self);
    // Unticked by default, so the find text is treated literally unless the user ticks it.
    py::object checkbox =
        names::widgets.attr("Checkbox")("description"_a = "Use regular expression in find", "value"_a = false);
    checkbox.attr("add_class")("morvantis-checkbox");
    self.attr(attrs::use_regular_expression) = checkbox;
    // Applies the preselected column once so the target column starts out matching it.
    self.attr("user_changed_column_input")(self.attr(attrs::column_input).attr("value"));
}

// Passes the empty text when no column is chosen.
void user_changed_column_input(Self self, py::object column) { self.attr(attrs::set_column)(column_or_empty(column)); }

void render_string_transformation(Self self) {
    self.attr("set_title")("Find and replace text");
    self.attr("set_content")(self.attr(attrs::column_input), self.attr("find_input"), self.attr("replace_input"),
                             self.attr(attrs::use_regular_expression), self.attr(attrs::rename_column_group));
}

// Each shown value is escaped before it goes into the HTML description.
py::str get_description(Self self) {
    return py::str("<b>Manipulate strings</b> of '" + escaped(self.attr(attrs::column_input).attr("value")) +
                   "' via Find '" + escaped(self.attr("find_input").attr("value")) + "' and Replace with '" +
                   escaped(self.attr("replace_input").attr("value")) + "'");
}

// Any typed text, the empty one included, becomes a code literal through string_to_code.
std::string literal(py::handle value) { return pyglue::str(names::string_to_code(value)); }

// The regex flag is str() of the checkbox value, True or False. Example: find a, replace b with
// the box unticked gives <df_old>[<new>] = <df_old>[<column>].str.replace(<literal a>, <literal
// b>, regex=False).
py::str get_code(Self self) {
    const std::string df_old = pyglue::str(names::DF_OLD.get());
    return py::str(df_old + "[" + literal(self.attr(attrs::new_column_name_input).attr("value")) + "] = " + df_old + "[" +
                   literal(self.attr(attrs::column_input).attr("value")) + "].str.replace(" +
                   literal(self.attr("find_input").attr("value")) + ", " +
                   literal(self.attr("replace_input").attr("value")) +
                   ", regex=" + pyglue::str(self.attr(attrs::use_regular_expression).attr("value")) + ")");
}

// Returns true only once the shared check lets the step pass.
bool is_valid_transformation(Self self) {
    refuse_without_column_or_name(self);
    return true;
}

void test_set_find_replace_input(Self self, py::object column_name, py::object find_string,
                                 py::object replace_string, py::object use_regular_expression) {
    // All type checks come before any assignment, so a wrong type changes no input. Only the
    // column may be None, and use_regular_expression is not type-checked.
    require(column_name, text_type(), "column_name", "str", /*none_allowed=*/true);
    require(find_string, text_type(), "find_string", "str");
    require(replace_string, text_type(), "replace_string", "str");
    self.attr(attrs::column_input).attr("value") = column_name;
    self.attr("find_input").attr("value") = find_string;
    self.attr("replace_input").attr("value") = replace_string;
    self.attr(attrs::use_regular_expression).attr("value") = use_regular_expression;
}

}  // namespace

// default_manipulation_options defaults to an empty dict, so every preset falls back to its
// default.
void define_FindAndReplaceText(pyglue::Module &mod) {
    pyglue::Class<FindAndReplaceText>(mod, "FindAndReplaceText",
                                      {pyglue::to_object(pyglue::class_of<StringTransformation>()), names::TransformationPlugin},
                                      "Find and replace a substring in a column")
        .attr("name", py::str("Find and replace text in column"))
        .attr("description", plugin_description(": substitute (partial) text in a single column "))
        .method("__init__", &init,
                "Keep the presets of `default_manipulation_options` (\"selected_column_name\", \"find\", "
                "\"focus_column_input_after_init\"), then construct the view.",
                py::arg("default_manipulation_options") = py::dict())
        .method("init_string_transformation", &init_string_transformation,
                "Build the column, find, replacement and regular expression inputs.")
        .method("user_changed_column_input", &user_changed_column_input,
                "Take the chosen column (the empty text for none) as the column to write into.", py::arg("column"))
        .method("render_string_transformation", &render_string_transformation, "Show the form.")
        .method("get_description", &get_description, "The step's description.")
        .method("get_code", &get_code, "The one line that replaces the text.")
        .method("is_valid_transformation", &is_valid_transformation,
                "Refuse the step without a chosen column or with an empty new column name.")
        .method("test_set_find_replace_input", &test_set_find_replace_input,
                "Set the inputs as a user would choose them (no render, no execution).", py::arg("column_name"),
                py::arg("find_string"), py::arg("replace_string"), py::arg("use_regular_expression"))
        .finish();
}

}  // namespace text_column_ops
