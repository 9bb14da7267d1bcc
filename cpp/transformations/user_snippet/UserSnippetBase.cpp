// UserSnippetBase: the step that runs the user's own code.  The text is tried
// as one expression first; text that is no expression runs as statements, and
// the value the DataFrame's name holds afterwards is the result.  The code
// always runs in a copy of the user's namespace, on a copy of the DataFrame.
#include "transformations/user_snippet/user_snippet.hpp"

#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace user_snippet {

namespace {

struct UserSnippetBase;
using Self = pyglue::Self<UserSnippetBase>;

const char *NOT_A_DATAFRAME_MESSAGE =
    "Your Python code did not return a pd.DataFrame or a pd.Series. Your code returned:";
const char *EMPTY_INPUT_MESSAGE = "The input is empty.<br>Please insert Python code";

// The namespace in which the user's code runs: a shallow copy of the user's
// namespace with pandas and numpy, and the step's input DataFrame (a copy)
// under the name the step reads it from.  When the last step is edited, that
// is the name before the last step, not the current one.
py::dict code_namespace(Self self, const py::object &df_copy) {
    py::dict ns = names::dict(self.attr("frame_keeper").attr("symbols"));
    ns["pd"] = names::pd.get();
    ns["np"] = names::np.get();
    ns[self.attr("_get_old_df_name")()] = df_copy;
    return ns;
}

bool is_blank(const py::object &text) { return !pyglue::truthy(text.attr("strip")()); }

}  // namespace

void execute_step_if_alive(const py::object &step_ref) {
    py::object step = step_ref();
    if (!step.is_none()) step.attr("execute")();
}

namespace {

void _setup(Self self, py::args, py::object column, py::object title, py::object value, py::object notification_text,
            py::object description_template, py::kwargs) {
    (void)column;  // accepted, as every preset passes it on
    self.attr("description_template") = description_template;
    self.attr("title") = title;
    self.attr("notification_text") = notification_text;
    py::object symbols = self.attr("frame_keeper").attr("get_symbols_with_masked_df")();
    py::list column_names(self.attr("get_df")().attr("columns"));
    py::object input = names::MvxAutocompleteTextV0("placeholder"_a = "Enter Python code",
                                                    "show_symbol_completions"_a = true, "symbols"_a = symbols,
                                                    "column_names"_a = column_names, "focus_after_init"_a = true);
    self.attr("input_") = input;
    input.attr("value") = value;
    // The input holds the step only weakly: no cycle hidden from the collector.
    py::object step_ref = names::weakref.attr("ref")(self);
    input.attr("on_submit")(pyglue::local_function(
        "UserSnippetBase._setup", "execute_on_submit",
        [](py::object step_ref, py::object) { execute_step_if_alive(step_ref); }, nullptr, pyglue::bound(step_ref),
        py::arg("input_widget")));
    self.attr("code_is_expression") = false;
}

void render(Self self) {
    self.attr("set_title")(self.attr("title"));
    self.attr("set_content")(self.attr("input_"), names::HTML("<br>"),
                             names::notification(self.attr("notification_text")));
}

bool _is_dataframe_like(Self, py::object result) {
    return pyglue::is_instance(result, py::make_tuple(names::pd.attr("DataFrame"), names::pd.attr("Series")));
}

void _display_result(Self self, py::object result) {
    py::object frame_keeper = self.attr("frame_keeper");
    py::object wrangler = py::getattr(frame_keeper, "wrangler", py::none());
    if (wrangler.is_none()) {
        // No interface to show the value in: say so instead of losing it.
        std::string shown = pyglue::html_escape(names::reprlib.attr("repr")(result));
        pyglue::raise(names::MorvantisError.get(),
                      std::string(NOT_A_DATAFRAME_MESSAGE) + "<br><code>" + shown + "</code>");
    }
    py::object outlet = wrangler.attr("full_parent_modal_outlet");
    py::object message = names::notification(NOT_A_DATAFRAME_MESSAGE);
    names::DisplayOutput(result, message, "frame_keeper"_a = frame_keeper).attr("render_in")(outlet);
}

bool is_valid_transformation(Self self) {
    py::object text = self.attr("input_").attr("value");
    if (is_blank(text)) pyglue::raise(names::MorvantisError.get(), EMPTY_INPUT_MESSAGE);
    py::object value;
    try {
        // Parsed before anything is copied: statements cost no copy here.
        py::object code = names::compile(text, "<string>", "eval");
        value = names::eval(code, code_namespace(self, self.attr("get_df")().attr("copy")()));
    } catch (py::error_already_set &error) {
        if (!error.matches(PyExc_SyntaxError)) throw;
        self.attr("code_is_expression") = false;  // statements: they run for the result
        return true;
    }
    if (pyglue::truthy(self.attr("_is_dataframe_like")(value))) {
        self.attr("_result_df") = value;
        self.attr("code_is_expression") = true;
        return true;
    }
    self.attr("_display_result")(value);
    return false;
}

py::object get_result_df(Self self) {
    if (pyglue::truthy(self.attr("code_is_expression"))) {
        // Handed over, not kept: the history decides how long a result lives.
        py::object result = self.attr("_result_df");
        self.attr("_result_df") = py::none();
        return result;
    }
    py::object name = self.attr("_get_old_df_name")();
    py::dict ns = code_namespace(self, self.attr("get_df")().attr("copy")());
    names::exec(self.attr("input_").attr("value"), ns);
    std::string shown_name = pyglue::html_escape(name);
    if (!ns.contains(name)) {
        pyglue::raise(names::MorvantisError.get(),
                      "After your Python code, <b>" + shown_name +
                          "</b> is no longer defined.<br>Please keep a pd.DataFrame or a pd.Series under this name.");
    }
    py::object result = ns[name];
    if (!pyglue::truthy(self.attr("_is_dataframe_like")(result))) {
        std::string type_name = pyglue::html_escape(py::type::of(result).attr("__name__"));
        pyglue::raise(names::MorvantisError.get(),
                      "After your Python code, <b>" + shown_name + "</b> is not a pd.DataFrame or a pd.Series but a <code>" +
                          type_name + "</code>.<br>Please keep a pd.DataFrame or a pd.Series under this name.");
    }
    return result;
}

py::object get_description(Self self) {
    py::str code(pyglue::html_escape(self.attr("input_").attr("value")));
    return self.attr("description_template").attr("__mod__")(py::make_tuple(code));
}

py::str get_code(Self self) {
    std::string code = pyglue::str(self.attr("input_").attr("value"));
    if (pyglue::truthy(self.attr("code_is_expression"))) return py::str(pyglue::str(names::DF_OLD) + " = " + code);
    return py::str(code);
}

}  // namespace

void define_UserSnippetBase(pyglue::Module &mod) {
    pyglue::Class<UserSnippetBase>(
        mod, "UserSnippetBase", {names::Transformation},
        "A step that runs any custom code of the user.\n\n"
        "Two limits apply: assignments to new variables do not carry over (only the value under the\n"
        "DataFrame's name is read back), and names that exist only inside morvantis, such as the\n"
        "intermediate results of earlier steps, are not visible: the code sees the notebook's namespace.")
        .method("_setup", &_setup, "Build the code input and keep the texts of the preset.",
                py::arg("column") = py::none(), py::arg("title") = "Custom Python Code", py::arg("value") = "",
                py::arg("notification_text") = "",
                py::arg("description_template") = "<b>Python code:</b> <code>%s</code>")
        .method("render", &render, "Show the code input and its help text.")
        .method("_is_dataframe_like", &_is_dataframe_like, "Whether result is a pandas DataFrame or Series.",
                py::arg("result"))
        .method("_display_result", &_display_result, "Show a value that is no DataFrame over the interface.",
                py::arg("result"))
        .method("is_valid_transformation", &is_valid_transformation,
                "Try the code as an expression; a DataFrame or Series passes, statements pass, any other value is shown.")
        .method("get_result_df", &get_result_df, "The expression's value, or the DataFrame after the statements ran.")
        .method("get_description", &get_description, "The step's HTML description, with the code escaped.")
        .method("get_code", &get_code, "The step's code: the expression bound to the DataFrame, or the statements.")
        .finish();
}

}  // namespace user_snippet
