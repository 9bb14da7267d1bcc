// ColumnTypeChanger: the step that changes the datatype of one column. It shows
// the column header (a fixed one for a given column, a column chooser
// otherwise), the DtypeSelector and the rename group, and writes one pandas
// assignment of the selector's expression to the new column name.
#include "column_type_changer.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace column_type_changer {

pyglue::Ref ColumnTypeChanger;

namespace {

// Class docstring; the two attributes it lists are set on the class just below, so a subclass can
// preset them by overriding them.
const char *const CLASS_DOC =
    "Change the data type of a single column.\n"
    "\n"
    "Class attributes:\n"
    "    target_dtype: Allows presetting the data type to cast the column to.\n"
    "    modal_title: The title of the view.\n";

// Shown in render as an info notification above the column header.
const char *const BULK_CHANGE_HINT =
    "Want to change data types of multiple columns at once? Please use the <b>Bulk change data types</b> "
    "transformation.";

// The chooser's change callback, an inner function of _setup_column_header. It
// holds the view weakly, so the chooser (which the view owns) keeps no hidden
// reference to it.
py::object make_update_column(py::handle self, const std::string &module_name) {
    py::weakref view_ref(self);
    py::cpp_function fn(
        [view_ref](py::object column_selector) {
            // The chooser can outlive the view; once the view is gone the weak reference yields
            // None and a change does nothing.
            py::object view = view_ref();
            if (view.is_none()) return;
            // set_column must come first: the old dtype text and the rebuilt selector both read
            // the column it sets.
            view.attr("set_column")(column_selector.attr("value"));
            view.attr("_update_old_dtype_output")();
            // Called without arguments, so focus_after_init takes its default of true and the new
            // selector takes focus after each column change.
            view.attr("_update_dtype_selector")();
        },
        py::name("update_column"), py::arg("column_selector"));
    // Registered under the qualified name of an inner function of _setup_column_header, in the
    // module given by the caller.
    return pyglue::wrap_function(fn, "update_column", "ColumnTypeChanger._setup_column_header.<locals>.update_column",
                                 module_name, nullptr);
}

}  // namespace

void define_transformation(pyglue::Module &mod) {
    pyglue::Class cls(mod, "ColumnTypeChanger", {kit.global("Transformation")}, CLASS_DOC);
    // None means no preset; class_setting reads it back each time a DtypeSelector is built.
    cls.attr("target_dtype", py::none());
    cls.attr("modal_title", py::str("Change data type"));

    cls.def(
        "__init__",
        [](py::object self, py::args args, py::object column, py::kwargs kwargs) {
            // The base __init__ runs first and gets every argument except column; the methods
            // called below use get_df and set_column.
            pyglue::super(ColumnTypeChanger.get(), self).attr("__init__")(*args, **kwargs);
            self.attr("column") = column;
            // With a column given, the dtype selector takes focus; without one, the column chooser
            // has focus_after_init set instead.
            self.attr("focus_dtype_after_init") = py::bool_(truthy(column));
            // Both widgets must exist before _setup_column_header, which places old_dtype_output
            // in the header, and before the selector is shown.
            self.attr("old_dtype_output") = kit.HTML.get()();
            self.attr("dtype_selector_wrapper") = kit.VBox.get()();
            // Runs before _update_old_dtype_output: when no column was given, it sets the first
            // column, so there is a column to read the dtype of.
            self.attr("_setup_column_header")();
            self.attr("_update_old_dtype_output")();
            self.attr("_update_dtype_selector")("focus_after_init"_a = self.attr("focus_dtype_after_init"));
        },
        py::arg("self"), py::arg("column") = py::none());

    cls.def(
        "_update_dtype_selector",
        [](py::object self, py::object focus_after_init) {
            // Builds a new DtypeSelector from the frame and the current column on every call, so a
            // column change never keeps the selector of the previous column.
            dtype_kit::show_selector(self, kit.global("DtypeSelector")(
                                               self, self.attr("get_df")(), self.attr("column"),
                                               "target_dtype"_a = class_setting(self, "target_dtype"),
                                               "focus_after_init"_a = focus_after_init));
        },
        py::arg("self"), py::arg("focus_after_init") = true);

    cls.def(
        "_update_old_dtype_output",
        [](py::object self) {
            py::object dtype = self.attr("get_df")()[self.attr("column")].attr("dtype");
            // The dtype is escaped, so any '<' or '&' in its text shows literally in the HTML
            // widget.
            self.attr("old_dtype_output").attr("value") =
                py::str("Old data type: <b>" + kit.escape_html_text(dtype) + "</b>");
        },
        py::arg("self"));

    cls.def(
        "_setup_column_header",
        [](py::object self) {
            py::list rows;
            // Without a preset column the header offers a chooser; with one it shows the fixed
            // column name.
            if (self.attr("column").is_none()) {
                py::object columns = self.attr("get_df")().attr("columns");
                // An empty frame is refused here, since a chooser with no options would leave no
                // column to cast.
                if (py::len(columns) == 0) {
                    pyglue::raise(PyExc_ValueError,
                                  "The DataFrame has no columns, so there is no column whose data type could change");
                }
                // Example: for columns ["a", "b"], "a" is set at once, so the dtype text and the
                // selector have a column before the user picks one.
                self.attr("set_column")(columns[py::int_(0)]);
                self.attr("column_selector") = kit.global("Singleselect")(
                    "options"_a = py::list(columns), "focus_after_init"_a = true, "set_soft_value"_a = true,
                    "placeholder"_a = "Choose column", "width"_a = "lg",
                    "on_change"_a = make_update_column(self, text(kit.global("__name__"))));
                rows.append(kit.HTML.get()("value"_a = "Change data type of column"));
                rows.append(self.attr("column_selector"));
                rows.append(kit.HTML.get()("value"_a = "to"));
            } else {
                py::object column = self.attr("column");
                // The rename input starts at the column's own name, so unless it is edited,
                // get_code assigns the cast back to the same column.
                self.attr("new_column_name_input").attr("value") = column;
                rows.append(self.attr("old_dtype_output"));
                // The column name is escaped because it is user data placed into HTML.
                rows.append(kit.HTML.get()("value"_a = "Change '" + kit.escape_html_text(column) + "' to"));
            }
            self.attr("column_header") = kit.VBox.get()(rows);
        },
        py::arg("self"));

    cls.def(
        "render",
        [](py::object self) {
            // Content order: hint, spacing, column header, dtype selector, rename group.
            self.attr("set_title")(class_setting(self, "modal_title"));
            self.attr("set_content")(kit.global("notification")(BULK_CHANGE_HINT, "type"_a = "info"),
                                     kit.global("VSpace")("md"), self.attr("column_header"),
                                     self.attr("dtype_selector_wrapper"), self.attr("rename_column_group"));
        },
        py::arg("self"));

    // The step is invalid only while dtype_kit::separator_chosen reports true for the selector.
    cls.def(
        "is_valid_transformation", [](py::object self) { return !dtype_kit::separator_chosen(kit, self); },
        py::arg("self"));

    dtype_kit::delegate_to_selector(cls, "get_description");

    cls.def(
        "get_code",
        [](py::object self) {
            // The new name becomes a code literal, so quotes in it stay text; the line reads
            // DF_OLD[<name literal>] = <selector expression>.
            std::string target = kit.code_literal(self.attr("new_column_name_input").attr("value"));
            std::string expression = text(self.attr("dtype_selector").attr("get_code")());
            return text(kit.global("DF_OLD")) + "[" + target + "] = " + expression;
        },
        py::arg("self"));

    dtype_kit::delegate_to_selector(cls, "get_metainfos");

    // column_selector is only created when the step was built without a column, so this hook needs
    // that case.
    cls.def(
        "test_set_column_name",
        [](py::object self, py::object column_name) { self.attr("column_selector").attr("value") = column_name; },
        py::arg("self"), py::arg("column_name"));
    dtype_kit::define_selector_test_hooks(cls);

    // Fills ColumnTypeChanger, which __init__ uses for its super call; no instance can be built
    // before this runs.
    cls.finish(&ColumnTypeChanger);
}

}  // namespace column_type_changer
