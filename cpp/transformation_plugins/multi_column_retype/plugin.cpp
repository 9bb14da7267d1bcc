// MultiColumnRetype: the plug-in "Bulk change data types". The user chooses
// columns, one target datatype with its options and an optional suffix; the
// code is one loop that converts every chosen column in turn.
#include "retype.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace retype {

// With a suffix, the result goes to a new column named by the loop variable plus the suffix
// literal, for example column_name + <literal of _new>. Without a suffix, the chosen column itself
// is overwritten.
std::string loop_target(const std::string &loop_variable, bool has_suffix, const std::string &suffix_literal) {
    return has_suffix ? loop_variable + " + " + suffix_literal : loop_variable;
}

// The text is indented for dedent in get_code. Traced: dedent ignores the leading newline and the
// whitespace-only last line, removes the common 12 spaces, and strip() leaves two lines: for
// column_name in <columns code>: and then, indented by four, <df_old>[<target>] = <expression>.
std::string raw_loop_code(const std::string &loop_variable, const std::string &columns_code,
                          const std::string &df_old, const std::string &target, const std::string &expression) {
    return "\n            for " + loop_variable + " in " + columns_code + ":\n                " + df_old + "[" +
           target + "] = " + expression + "\n        ";
}

namespace {

pyglue::Ref MultiColumnRetype;

// Raised by is_valid_transformation when the column choice is empty.
const char *const NO_COLUMN_MESSAGE =
    "<b>No column chosen.</b> Please choose at least one column whose data type should be changed.";

}  // namespace

void define_plugin(pyglue::Module &mod) {
    // Its Ref is filled by finish() at the end and used by super() in __init__.
    pyglue::Class cls(mod, "MultiColumnRetype", {kit.global("TransformationPlugin")},
                      "The plugin for changing data types in bulk.");
    cls.attr("name", py::str("Bulk change data types"));
    cls.attr("description",
             py::str("Change data types of multiple columns e.g. to boolean, to integer, to float, to string, to "
                     "category, to datetime, to timedelta"));

    cls.def(
        "__init__",
        [](py::object self, py::args args, py::kwargs kwargs) {
            // The base constructor runs first; the widgets below are attributes added afterwards.
            pyglue::super(MultiColumnRetype.get(), self).attr("__init__")(*args, **kwargs);
            self.attr("dtype_selector_wrapper") = kit.VBox.get()();
            self.attr("new_column_name_suffix_input") =
                kit.global("Text")("description"_a = "Suffix of new column name - empty for overwriting column(s)",
                                   "value"_a = "", "placeholder"_a = "Suffix of new column name(s)",
                                   "execute"_a = self, "width"_a = "lg");
            // Starts with no column chosen, and every change rebuilds the selector through
            // on_change.
            self.attr("columns_input") =
                kit.global("ColumnsSelector")("transformation"_a = self, "focus_after_init"_a = true,
                                              "set_all_columns_as_default"_a = false,
                                              "on_change"_a = self.attr("_update_dtype_selector"));
            py::list header;
            header.append(kit.HTML.get()("Change data type of column(s)"));
            header.append(self.attr("columns_input"));
            header.append(kit.HTML.get()("to"));
            self.attr("column_header") = kit.VBox.get()(header);
            // Called last, because it reads columns_input.value. With no columns chosen, the
            // selector falls back to the frame's first column.
            self.attr("_update_dtype_selector")();
        },
        py::arg("self"));

    // A new selector for the current choice of columns; the previous target and
    // its options go with the old one.
    cls.def(
        "_update_dtype_selector",
        [](py::object self, py::args, py::kwargs) {
            // Each call builds a fresh selector from the current frame and column choice, so the
            // target and options chosen before are dropped.
            dtype_kit::show_selector(self, kit.global("DtypeSelector")(
                                               "transformation"_a = self, "df"_a = self.attr("get_df")(),
                                               "columns"_a = self.attr("columns_input").attr("value")));
        },
        py::arg("self"));

    cls.def(
        "render",
        [](py::object self) {
            self.attr("set_title")(dtype_kit::class_setting(self, "name"));
            self.attr("set_content")(self.attr("column_header"), self.attr("dtype_selector_wrapper"),
                                     self.attr("new_column_name_suffix_input"));
        },
        py::arg("self"));

    // Not valid while the separator row is chosen (its panel says so). A step
    // without any chosen column would change nothing, so it is refused with a
    // message instead of being recorded.
    cls.def(
        "is_valid_transformation",
        [](py::object self) {
            // The separator check comes first and returns false without a message, while an empty
            // column choice raises.
            if (dtype_kit::separator_chosen(kit, self)) return false;
            if (py::len(self.attr("columns_input").attr("value")) == 0) {
                pyglue::raise(kit.global("MorvantisError"), NO_COLUMN_MESSAGE);
            }
            return true;
        },
        py::arg("self"));

    dtype_kit::delegate_to_selector(cls, "get_description");

    cls.def(
        "get_code",
        [](py::object self) {
            py::object suffix_input = self.attr("new_column_name_suffix_input");
            std::string suffix_literal = kit.code_literal(suffix_input.attr("value"));
            // Only the empty text counts as no suffix; a suffix of spaces still makes new columns.
            bool has_suffix = !py::object(suffix_input.attr("value")).equal(py::str(""));
            std::string loop_variable = text(kit.global("COLUMN_NAME_PLACEHOLDER"));
            // The selector's expression is the same for every column, since the loop variable is
            // written bare inside it.
            std::string raw =
                raw_loop_code(loop_variable, text(self.attr("columns_input").attr("get_columns_code")()),
                              text(kit.global("DF_OLD")), loop_target(loop_variable, has_suffix, suffix_literal),
                              text(self.attr("dtype_selector").attr("get_code")()));
            return dedent.get()(py::str(raw)).attr("strip")();
        },
        py::arg("self"));

    dtype_kit::delegate_to_selector(cls, "get_metainfos");

    // Test hook that sets the column choice directly.
    cls.def(
        "test_set_column_names",
        [](py::object self, py::object column_names) { self.attr("columns_input").attr("value") = column_names; },
        py::arg("self"), py::arg("column_names"));
    dtype_kit::define_selector_test_hooks(cls);

    cls.finish(&MultiColumnRetype);
}

}  // namespace retype
