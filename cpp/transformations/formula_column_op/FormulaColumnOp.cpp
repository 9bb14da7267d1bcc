// FormulaColumnOp: a column set from a formula over bare column names; the
// formula is rewritten into column accesses right before every run.
#include "transformations/formula_column_op/formula_column_op.hpp"

#include <string>
#include "shared/making_for.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace formula_column_op {

namespace {

// Declared only so pyglue::Self can name this class's instances.
struct FormulaColumnOp;
using Self = pyglue::Self<FormulaColumnOp>;

// Shown at the bottom of render as a notification.
const char *HELP_TEXT =
    "\n"
    "    <p>Write any valid python code (including lambdas). You can call columns directly by their name.</p><br>\n"
    "    <p><b>Example</b></p>\n"
    "    <ul>\n"
    "        <li><code>(num_col_1 + num_col_2) / (num_col_3 ** 2)</code></li>\n"
    "        <li><code>bool_col_1 & ~bool_col_2 | bool_col_3</code></li>\n"
    "        <li><code>str_col.apply(lambda x: x[:2])</code></li>\n"
    "        <li><code>str_col_1 + \"_\" + str_col_2</code></li>\n"
    "    </ul>\n";

// Calling the weak reference yields None once the step is collected; a late submit then does
// nothing.
void execute_step_if_alive(const py::object &step_ref) {
    py::object step = step_ref();
    if (!step.is_none()) step.attr("execute")();
}

void __init__(Self self, py::args args, py::kwargs kwargs) {
    // The base __init__ runs first; get_df below depends on the step being set up.
    self.super().attr("__init__")(*args, **kwargs);
    making::For form(self);  // what it makes is a plug-in form's, for one derived from it
    py::list css_classes;
    // This CSS class is attached to the new column name input.
    css_classes.append("morvantis-new-column-name");
    self.attr("new_column_input") = names::Text("focus_after_init"_a = true, "description"_a = "New column name",
                                                "width"_a = "lg", "execute"_a = self, "css_classes"_a = css_classes);
    // Read once here; each parse sorts this same list in place, longest name first, so its order
    // changes after the first run.
    py::list column_names(self.attr("get_df")().attr("columns"));
    self.attr("column_names") = column_names;
    // Empty until the first parse, which is_valid_transformation refuses.
    self.attr("parsed_formula") = py::str("");
    py::object formula_input = names::MvxAutocompleteTextV1("column_names"_a = column_names);
    self.attr("formula_input") = formula_input;
    // The input holds the step only weakly: no cycle hidden from the collector.
    py::object step_ref = names::weakref.attr("ref")(self);
    // Pressing submit in the formula input runs the whole step, through the weak reference.
    formula_input.attr("on_submit")(pyglue::local_function(
        "FormulaColumnOp.__init__", "execute_on_submit",
        [](py::object step_ref, py::object) { execute_step_if_alive(step_ref); }, nullptr, pyglue::bound(step_ref),
        py::arg("input_widget")));
}

void execute(Self self) {
    // The parse must come first, so the base execute sees parsed_formula for the current input,
    // not the previous one.
    self.attr("_parse_formula")();
    self.super().attr("execute")();
}

void render(Self self) {
    self.attr("set_title")("Create new column from formula");
    self.attr("set_content")(self.attr("new_column_input"), names::VSpace("sm"),
                             names::widgets.attr("HTML")("Column formula"), self.attr("formula_input"),
                             names::VSpace("lg"), names::notification(HELP_TEXT));
}

void _parse_formula(Self self, py::args) {
    // Example: with columns ["a", "ab"], the formula "ab + a" has each name replaced by its
    // DF_OLD[...] access; "ab" goes first, being longer, and a name after a dot, such as x.a,
    // stays as written.
    self.attr("parsed_formula") =
        replace_column_names(self.attr("formula_input").attr("value"), self.attr("column_names"));
}

py::str _transformation_code(Self self) {
    // The name is written as a literal: quotes and backslashes in it stay text.
    py::object name = self.attr("new_column_input").attr("value");
    // Yields DF_OLD[<name literal>] = <parsed formula>, a single assignment line.
    return py::str(pyglue::str(names::DF_OLD) + "[" + pyglue::str(names::string_to_code(name)) +
                   "] = " + pyglue::str(self.attr("parsed_formula")));
}

py::str get_description(Self self) {
    // Both typed texts are escaped, so HTML in a name or formula shows as plain text.
    return py::str("<b>Create new column</b> " + pyglue::html_escape(self.attr("new_column_input").attr("value")) +
                   " from formula '" + pyglue::html_escape(self.attr("formula_input").attr("value")) + "'");
}

bool is_valid_transformation(Self self) {
    // Raises instead of returning false, so the user sees the message; the name is checked before
    // the formula.
    if (pyglue::str(self.attr("new_column_input").attr("value")).empty()) {
        pyglue::raise(names::MorvantisError.get(),
                      "The name for the new column is empty.<br>Please enter a 'New column name'");
    }
    // The rewrite copies every other character, so this is empty only when the typed formula is
    // empty; a formula of blanks passes.
    if (pyglue::str(self.attr("parsed_formula")).empty()) {
        pyglue::raise(names::MorvantisError.get(), "The formula is empty.<br>Please enter a 'Column formula'");
    }
    return true;
}

// Same text as _transformation_code, looked up through the instance, so a subclass override of
// that method applies here too.
py::object get_code(Self self) { return self.attr("_transformation_code")(); }

}  // namespace

void define_FormulaColumnOp(pyglue::Module &mod) {
    pyglue::Class<FormulaColumnOp>(mod, "FormulaColumnOp", {names::Transformation},
                                   "Create a new column from a formula e.g. math expression.")
        .method("__init__", &__init__, "Build the inputs for the column's name and its formula.")
        .method("execute", &execute, "Parse the formula, then run the step.")
        .method("render", &render, "Show the name input, the formula input and the help text.")
        .method("_parse_formula", &_parse_formula, "Rewrite the typed formula into column accesses.")
        .method("_transformation_code", &_transformation_code, "The code line that sets the column.")
        .method("get_description", &get_description, "The step's HTML description, with the typed texts escaped.")
        .method("is_valid_transformation", &is_valid_transformation, "Refuse an empty name or an empty formula.")
        .method("get_code", &get_code, "The step's code.")
        .finish();
}

}  // namespace formula_column_op
