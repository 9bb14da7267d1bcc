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

const char *const CLASS_DOC =
    "Change the data type of a single column.\n"
    "\n"
    "Class attributes:\n"
    "    target_dtype: Allows presetting the data type to cast the column to.\n"
    "    modal_title: The title of the view.\n";

const char *const BULK_CHANGE_HINT =
    "Want to change data types of multiple columns at once? Please use the <b>Bulk change data types</b> "
    "transformation.";

// A settings class attribute, read through the instance's class.
py::object class_setting(py::handle self, const char *name) { return py::type::of(self).attr(name); }

// The chooser's change callback, an inner function of _setup_column_header. It
// holds the view weakly, so the chooser (which the view owns) keeps no hidden
// reference to it.
py::object make_update_column(py::handle self, const std::string &module_name) {
    py::weakref view_ref(self);
    py::cpp_function fn(
        [view_ref](py::object column_selector) {
            py::object view = view_ref();
            if (view.is_none()) return;
            view.attr("set_column")(column_selector.attr("value"));
            view.attr("_update_old_dtype_output")();
            view.attr("_update_dtype_selector")();
        },
        py::name("update_column"), py::arg("column_selector"));
    return pyglue::wrap_function(fn, "update_column", "ColumnTypeChanger._setup_column_header.<locals>.update_column",
                                 module_name, nullptr);
}

}  // namespace

void define_transformation(pyglue::Module &mod) {
    pyglue::Class cls(mod, "ColumnTypeChanger", {global("Transformation")}, CLASS_DOC);
    cls.attr("target_dtype", py::none());
    cls.attr("modal_title", py::str("Change data type"));

    cls.def(
        "__init__",
        [](py::object self, py::args args, py::object column, py::kwargs kwargs) {
            pyglue::super(ColumnTypeChanger.get(), self).attr("__init__")(*args, **kwargs);
            self.attr("column") = column;
            self.attr("focus_dtype_after_init") = py::bool_(truthy(column));
            self.attr("old_dtype_output") = HTML.get()();
            self.attr("dtype_selector_wrapper") = VBox.get()();
            self.attr("_setup_column_header")();
            self.attr("_update_old_dtype_output")();
            self.attr("_update_dtype_selector")("focus_after_init"_a = self.attr("focus_dtype_after_init"));
        },
        py::arg("self"), py::arg("column") = py::none());

    cls.def(
        "_update_dtype_selector",
        [](py::object self, py::object focus_after_init) {
            self.attr("dtype_selector") =
                global("DtypeSelector")(self, self.attr("get_df")(), self.attr("column"),
                                        "target_dtype"_a = class_setting(self, "target_dtype"),
                                        "focus_after_init"_a = focus_after_init);
            py::list children;
            children.append(self.attr("dtype_selector"));
            self.attr("dtype_selector_wrapper").attr("children") = children;
        },
        py::arg("self"), py::arg("focus_after_init") = true);

    cls.def(
        "_update_old_dtype_output",
        [](py::object self) {
            py::object dtype = self.attr("get_df")()[self.attr("column")].attr("dtype");
            self.attr("old_dtype_output").attr("value") =
                py::str("Old data type: <b>" + escape_html_text(dtype) + "</b>");
        },
        py::arg("self"));

    cls.def(
        "_setup_column_header",
        [](py::object self) {
            py::list rows;
            if (self.attr("column").is_none()) {
                py::object columns = self.attr("get_df")().attr("columns");
                if (py::len(columns) == 0) {
                    pyglue::raise(PyExc_ValueError,
                                  "The DataFrame has no columns, so there is no column whose data type could change");
                }
                self.attr("set_column")(columns[py::int_(0)]);
                self.attr("column_selector") = global("Singleselect")(
                    "options"_a = py::list(columns), "focus_after_init"_a = true, "set_soft_value"_a = true,
                    "placeholder"_a = "Choose column", "width"_a = "lg",
                    "on_change"_a = make_update_column(self, text(global("__name__"))));
                rows.append(HTML.get()("value"_a = "Change data type of column"));
                rows.append(self.attr("column_selector"));
                rows.append(HTML.get()("value"_a = "to"));
            } else {
                py::object column = self.attr("column");
                self.attr("new_column_name_input").attr("value") = column;
                rows.append(self.attr("old_dtype_output"));
                rows.append(HTML.get()("value"_a = "Change '" + escape_html_text(column) + "' to"));
            }
            self.attr("column_header") = VBox.get()(rows);
        },
        py::arg("self"));

    cls.def(
        "render",
        [](py::object self) {
            self.attr("set_title")(class_setting(self, "modal_title"));
            self.attr("set_content")(global("notification")(BULK_CHANGE_HINT, "type"_a = "info"),
                                     global("VSpace")("md"), self.attr("column_header"),
                                     self.attr("dtype_selector_wrapper"), self.attr("rename_column_group"));
        },
        py::arg("self"));

    cls.def(
        "is_valid_transformation",
        [](py::object self) {
            py::object value = self.attr("dtype_selector").attr("dropdown").attr("value");
            return value.not_equal(global("ADVANCED_SECTION_SEPARATOR"));
        },
        py::arg("self"));

    cls.def(
        "get_description", [](py::object self) { return self.attr("dtype_selector").attr("get_description")(); },
        py::arg("self"));

    cls.def(
        "get_code",
        [](py::object self) {
            std::string target = code_literal(self.attr("new_column_name_input").attr("value"));
            std::string expression = text(self.attr("dtype_selector").attr("get_code")());
            return text(global("DF_OLD")) + "[" + target + "] = " + expression;
        },
        py::arg("self"));

    cls.def(
        "get_metainfos", [](py::object self) { return self.attr("dtype_selector").attr("get_metainfos")(); },
        py::arg("self"));

    cls.def(
        "test_set_column_name",
        [](py::object self, py::object column_name) { self.attr("column_selector").attr("value") = column_name; },
        py::arg("self"), py::arg("column_name"));
    cls.def(
        "test_set_target_dtype",
        [](py::object self, py::object target_dtype) {
            self.attr("dtype_selector").attr("dropdown").attr("value") = target_dtype;
        },
        py::arg("self"), py::arg("target_dtype"));
    cls.def(
        "test_set_string_format",
        [](py::object self, py::object string_format) {
            self.attr("dtype_selector").attr("option_section").attr("string_format_text").attr("value") =
                string_format;
        },
        py::arg("self"), py::arg("string_format"));

    cls.finish(&ColumnTypeChanger);
}

}  // namespace column_type_changer
