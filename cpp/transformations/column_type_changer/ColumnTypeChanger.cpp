// ColumnTypeChanger: the step that changes the datatype of one column. It shows
// the column header (a fixed one for a given column, a column chooser
// otherwise), the DtypeSelector and the rename group, and writes one pandas
// assignment of the selector's expression to the new column name.
#include "column_type_changer.hpp"
#include "shared/making_for.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace column_type_changer {

using Self = pyglue::Self<ColumnTypeChanger>;

namespace {

// The class docstring; the two attributes it names are set as class attributes in
// define_ColumnTypeChanger, and the preset subclasses override both.
const char *const CLASS_DOC =
    "Change the data type of a single column.\n"
    "\n"
    "Class attributes:\n"
    "    target_dtype: Allows presetting the data type to cast the column to.\n"
    "    modal_title: The title of the view.\n";

// HTML text (it holds <b> tags) that render shows as an info notification above the form.
const char *const BULK_CHANGE_HINT =
    "Want to change data types of multiple columns at once? Please use the <b>Bulk change data types</b> "
    "transformation.";

// Raised by is_valid_transformation as a MorvantisError, so it is HTML text with a line break.
const char *const EMPTY_NAME_MESSAGE = "The name for the new column is empty.<br>Please enter a 'New column name'";

// The chooser's change callback, an inner function of _setup_column_header. It
// holds the view weakly, so the chooser (which the view owns) does not keep it.
void update_column_of(py::object view_ref, py::object column_selector) {
    // A dead weak reference gives None: once the view has been collected, a late change event does
    // nothing.
    py::object view = view_ref();
    if (view.is_none()) return;
    // The order matters: set_column comes first because the next two calls read the column back
    // from the view, so they would otherwise show the old column's dtype and selector.
    view.attr("set_column")(column_selector.attr("value"));
    view.attr("_update_old_dtype_output")();
    view.attr(dtype_kit::attrs::_update_dtype_selector)();
}

// Builds the chooser's on_change callback as an inner function of _setup_column_header, bound to a
// weak reference of the view; the chooser passes itself as column_selector.
py::object update_column(py::handle view) {
    return pyglue::local_function("ColumnTypeChanger._setup_column_header", "update_column", &update_column_of,
                                  nullptr, pyglue::bound(py::weakref(view)), py::arg("column_selector"));
}

}  // namespace

// The order of steps matters. old_dtype_output and the selector wrapper must exist before
// _setup_column_header, which may place old_dtype_output in the header. The header must come
// before the dtype calls, because with no column it chooses the first one through set_column.
void ColumnTypeChanger_init(Self self, py::args args, py::object column, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    making::For form(self);  // what it makes is a plug-in form's, for one derived from it
    self.attr("column") = column;
    // The dtype dropdown takes focus only for a truthy column label; with the chooser, or a falsy
    // label such as 0, the focus stays elsewhere.
    self.attr("focus_dtype_after_init") = py::bool_(truthy(column));
    self.attr("old_dtype_output") = names::HTML();
    self.attr(dtype_kit::attrs::dtype_selector_wrapper) = names::VBox();
    self.attr("_setup_column_header")();
    self.attr("_update_old_dtype_output")();
    self.attr(dtype_kit::attrs::_update_dtype_selector)("focus_after_init"_a = self.attr("focus_dtype_after_init"));
}

// Each call builds a fresh DtypeSelector for the current column and hands it to show_selector. The
// class-level target_dtype (None here, fixed by the presets) becomes the dropdown's preset.
void ColumnTypeChanger_update_dtype_selector(Self self, py::object focus_after_init) {
    dtype_kit::show_selector(self, dtype_kit::names::DtypeSelector(
                                       self, self.attr("get_df")(), self.attr("column"),
                                       "target_dtype"_a = class_setting(self, "target_dtype"),
                                       "focus_after_init"_a = focus_after_init));
}

// Reads the current column's dtype from get_df on every call. For an int64 column it gives "Old
// data type: <b>int64</b>", with the dtype text HTML-escaped.
void ColumnTypeChanger_update_old_dtype_output(Self self) {
    py::object dtype = self.attr("get_df")()[self.attr("column")].attr("dtype");
    self.attr("old_dtype_output").attr("value") =
        py::str("Old data type: <b>" + dtype_kit::escape_html_text(dtype) + "</b>");
}

void ColumnTypeChanger_setup_column_header(Self self) {
    py::list rows;
    if (self.attr("column").is_none()) {
        py::object columns = self.attr("get_df")().attr("columns");
        // An empty DataFrame is refused here: without a column there is nothing to preselect, and
        // columns[0] below would fail.
        if (py::len(columns) == 0) {
            pyglue::raise(PyExc_ValueError,
                          "The DataFrame has no columns, so there is no column whose data type could change");
        }
        // Positional element 0 of the columns Index; the chooser then starts on it as a soft
        // value, so the form is valid before any choice.
        self.attr("set_column")(columns[py::int_(0)]);
        self.attr("column_selector") =
            names::Singleselect("options"_a = py::list(columns), "focus_after_init"_a = true,
                                "set_soft_value"_a = true, "placeholder"_a = "Choose column", "width"_a = "lg",
                                "on_change"_a = update_column(self));
        rows.append(names::HTML("value"_a = "Change data type of column"));
        rows.append(self.attr("column_selector"));
        rows.append(names::HTML("value"_a = "to"));
    } else {
        py::object column = self.attr("column");
        // With a fixed column, the new name is prefilled with the column itself, so by default the
        // step overwrites the column in place.
        self.attr("new_column_name_input").attr("value") = column;
        rows.append(self.attr("old_dtype_output"));
        rows.append(names::HTML("value"_a = "Change '" + dtype_kit::escape_html_text(column) + "' to"));
    }
    self.attr("column_header") = names::VBox(rows);
}

void ColumnTypeChanger_render(Self self) {
    self.attr("set_title")(class_setting(self, "modal_title"));
    self.attr("set_content")(names::notification(BULK_CHANGE_HINT, "type"_a = "info"), names::VSpace("md"),
                             self.attr("column_header"), self.attr(dtype_kit::attrs::dtype_selector_wrapper),
                             self.attr("rename_column_group"));
}

// A step that writes to a column named '' would add a column nobody asked for:
// an empty new column name is refused as the other steps refuse it.
bool ColumnTypeChanger_is_valid_transformation(Self self) {
    if (dtype_kit::separator_chosen(self)) return false;
    // Only the exact empty text is refused; a name of spaces passes.
    if (py::object(self.attr("new_column_name_input").attr("value")).equal(py::str(""))) {
        pyglue::raise(names::MorvantisError.get(), EMPTY_NAME_MESSAGE);
    }
    return true;
}

// For a new name N and a selector expression E, this yields DF_OLD's text, then [literal of N] =
// E: one line that writes the converted column under N.
std::string ColumnTypeChanger_get_code(Self self) {
    std::string target = dtype_kit::code_literal(self.attr("new_column_name_input").attr("value"));
    std::string expression = text(self.attr(dtype_kit::attrs::dtype_selector).attr("get_code")());
    return text(names::DF_OLD) + "[" + target + "] = " + expression;
}

void ColumnTypeChanger_test_set_column_name(Self self, py::object column_name) {
    // column_selector exists only when the view was opened without a column; that is the only case
    // in which _setup_column_header creates it.
    self.attr("column_selector").attr("value") = column_name;
}

void define_ColumnTypeChanger(pyglue::Module &mod) {
    using namespace dtype_kit;
    // The class attribute target_dtype is None here, so the user picks the target; the presets
    // file derives subclasses that set it.
    pyglue::Class<ColumnTypeChanger>(mod, "ColumnTypeChanger", {names::Transformation}, CLASS_DOC)
        .attr(dtype_kit::attrs::target_dtype, py::none())
        .attr("modal_title", py::str("Change data type"))
        .method("__init__", &ColumnTypeChanger_init,
                "Open the step for `column`, or with a column chooser when no column is given.",
                py::arg("column") = py::none())
        .method("_update_dtype_selector", &ColumnTypeChanger_update_dtype_selector,
                "Show a new selector for the current column.", py::arg("focus_after_init") = true)
        .method("_update_old_dtype_output", &ColumnTypeChanger_update_old_dtype_output,
                "Show the column's current datatype.")
        .method("_setup_column_header", &ColumnTypeChanger_setup_column_header,
                "Build the header: the column, or its chooser.")
        .method("render", &ColumnTypeChanger_render, "Show the title and the form.")
        .method("is_valid_transformation", &ColumnTypeChanger_is_valid_transformation,
                "Whether a target is chosen (the separator row is none); raises MorvantisError for an empty new\n"
                "column name.")
        .method("get_description", &step_get_description, "The step's description, as HTML.")
        .method("get_code", &ColumnTypeChanger_get_code,
                "The assignment of the converted column to the new column name.")
        .method("get_metainfos", &step_get_metainfos, "The usage-log details: source and target datatype.")
        .method("test_set_column_name", &ColumnTypeChanger_test_set_column_name,
                "Choose `column_name` in the column chooser (tests).", py::arg("column_name"))
        .method("test_set_target_dtype", &step_test_set_target_dtype, "Choose `target_dtype` (tests).",
                py::arg("target_dtype"))
        .method("test_set_string_format", &step_test_set_string_format, "Type `string_format` (tests).",
                py::arg("string_format"))
        .finish();
}

}  // namespace column_type_changer
