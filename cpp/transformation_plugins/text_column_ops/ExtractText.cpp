// ExtractText: keeps, of every cell of one column, the characters from a start
// position up to a stop position, into that column or into a newly named one.
#include "transformation_plugins/text_column_ops/text_column_ops.hpp"

using namespace pybind11::literals;

namespace text_column_ops {

namespace {

using Self = pyglue::Self<ExtractText>;

void init_string_transformation(Self self) {
    // The dropdown offers only the string columns, and each change goes to _take_column.
    self.attr(attrs::column_input) = names::Singleselect(
        "options"_a = self.attr(attrs::string_columns), "placeholder"_a = "Choose column", "focus_after_init"_a = true,
        "on_change"_a = column_change_handler(self, "ExtractText.init_string_transformation", "_take_column"),
        "width"_a = "lg");
    // An empty input means the beginning, and for the stop input the end, as the placeholders say.
    self.attr("start_position") = names::Text("description"_a = "Start position", "placeholder"_a = "from the beginning",
                                              "execute"_a = self, "width"_a = "lg");
    self.attr("stop_position") = names::Text("description"_a = "Stop position", "placeholder"_a = "until the end",
                                             "execute"_a = self, "width"_a = "lg");
    // Applies the initial value once so the target column is set before the user changes anything.
    self.attr("_take_column")(self.attr(attrs::column_input).attr("value"));
}

// Passes the empty text when no column is chosen.
void take_column(Self self, py::object column) { self.attr(attrs::set_column)(column_or_empty(column)); }

void render_string_transformation(Self self) {
    self.attr("set_title")("Extract text based on position");
    self.attr("set_content")(self.attr(attrs::column_input), self.attr("start_position"), self.attr("stop_position"),
                             self.attr(attrs::rename_column_group));
}

// None for an empty input, else the typed whole number as int() reads it.
py::object get_position_value(Self, py::object position_text_field) {
    // Examples: '' gives None, '3' gives 3 and '-2' gives -2. Text that int() cannot read raises
    // ValueError.
    py::object value = position_text_field.attr("value");
    if (value.equal(py::str(""))) return py::none();
    return py::int_(value);
}

py::object get_start_position(Self self) { return self.attr("_get_position_value")(self.attr("start_position")); }
py::object get_stop_position(Self self) { return self.attr("_get_position_value")(self.attr("stop_position")); }

// Example: None with end gives end, and 5 gives 5.
std::string position_or(py::handle position, const char *word) {
    return position.is_none() ? std::string(word) : pyglue::str(position);
}

// Both positions are read afresh from the inputs on each call.
py::str get_description(Self self) {
    py::object start = self.attr("_get_start_position")();
    py::object stop = self.attr("_get_stop_position")();
    return py::str("<b>Extract text</b> from '" + escaped(self.attr(attrs::column_input).attr("value")) +
                   "' from the position '" + position_or(start, "beginning") + "' until the position '" +
                   position_or(stop, "end") + "'");
}

// Writes into the column named by the new-name input, which may be the source column itself.
// Example: start 2 with an empty stop gives <df_old>[<new>] =
// <df_old>[<column>].str.slice(start=2, stop=None).
py::str get_code(Self self) {
    const std::string df_old = pyglue::str(names::DF_OLD.get());
    return py::str(df_old + "[" + pyglue::str(names::string_to_code(self.attr(attrs::new_column_name_input).attr("value"))) +
                   "] = " + df_old + "[" + pyglue::str(names::string_to_code(self.attr(attrs::column_input).attr("value"))) +
                   "].str.slice(start=" + position_or(self.attr("_get_start_position")(), "None") +
                   ", stop=" + position_or(self.attr("_get_stop_position")(), "None") + ")");
}

// Returns true only once the shared check lets the step pass; that check refuses a missing column
// or an empty new name.
bool is_valid_transformation(Self self) {
    refuse_without_column_or_name(self);
    return true;
}

}  // namespace

void define_ExtractText(pyglue::Module &mod) {
    // StringTransformation comes before TransformationPlugin among the bases, so its methods take
    // precedence where both define one.
    pyglue::Class<ExtractText>(mod, "ExtractText",
                               {pyglue::to_object(pyglue::class_of<StringTransformation>()), names::TransformationPlugin},
                               "Extract text based on position")
        .attr("name", py::str("Extract text based on position"))
        .attr("description", plugin_description(": extract a text from a column based on position of text "))
        .method("init_string_transformation", &init_string_transformation,
                "Build the column and the two position inputs.")
        .method("_take_column", &take_column,
                "Take the chosen column (the empty text for none) as the column to write into.", py::arg("column"))
        .method("render_string_transformation", &render_string_transformation, "Show the form.")
        .method("_get_position_value", &get_position_value,
                "None for an empty position input, else its text read as a whole number.",
                py::arg("position_text_field"))
        .method("_get_start_position", &get_start_position, "The start position, None for the beginning.")
        .method("_get_stop_position", &get_stop_position, "The stop position, None for the end.")
        .method("get_description", &get_description, "The step's description.")
        .method("get_code", &get_code, "The one line that slices the column's texts.")
        .method("is_valid_transformation", &is_valid_transformation,
                "Refuse the step without a chosen column or with an empty new column name.")
        .finish();
}

}  // namespace text_column_ops
