// The code of a step as it runs and as its record keeps it, and the test of a
// new DataFrame name, shared by transformations and loaders.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;

namespace panel_kinds {

namespace {

const char *INVALID_NAME_LINES[] = {
    " is invalid because it is not a valid name for a Python variable.<br>",
    "<br>",
    "Please adjust the name and ensure the following:",
    "<ul>",
    "<li>The name contains no whitespace</li>",
    "<li>The name does not start with a number</li>",
    "<li>The name contains no special characters like !,#,@,%,$</li>",
    "</ul>",
    "<br>",
    "The following examples are valid names:",
    "<ul>",
    "<li>result</li>",
    "<li>dataframe_cleaned_2014</li>",
    "<li>df_IMPORTANT</li>",
    "</ul>",
    "",
};

// The names the generated code uses for pandas and numpy: a result bound to
// one of them would replace the module in the user's namespace, and the next
// step's code would fail.
const char *RESERVED_NAMES[] = {"pd", "np"};

// An empty name leaves out its bold part, and the space before it.
std::string invalid_name_message(const std::string &name) {
    std::string message = "The name of the new dataframe";
    if (!name.empty()) message += " <b>" + name + "</b>";
    const size_t count = sizeof(INVALID_NAME_LINES) / sizeof(INVALID_NAME_LINES[0]);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) message += "\n        ";
        message += INVALID_NAME_LINES[i];
    }
    return message;
}

bool is_reserved_name(const std::string &name) {
    for (const char *reserved : RESERVED_NAMES) {
        if (name == reserved) return true;
    }
    return false;
}

void replace_all(std::string &text, const std::string &from, const std::string &to) {
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

bool ends_with_line_break(const std::string &text) { return !text.empty() && text.back() == '\n'; }

}  // namespace

void raise_if_invalid_df_name(py::handle name) {
    // Reserved words pass isidentifier() but cannot be bound as variables.
    bool valid = truthy(name.attr("isidentifier")()) && !truthy(names::iskeyword(name)) &&
                 !is_reserved_name(pyglue::str(name));
    if (!valid) pyglue::raise(names::MorvantisError.get(), invalid_name_message(pyglue::html_escape(name)));
}

// The step's code as it runs and as the record keeps it for the export.
//
// It is dedented: the export writes the record's code into the notebook cell as
// it stands, so code written as an indented block would not run there.
//
// A renamed result must be bound under its new name.  Most generated code only
// changes DF_OLD in place and never names DF_NEW; under a new name it would
// then read an unrelated user variable or none at all.  Such code is turned
// into code that binds DF_NEW, for the run and for the record alike, so the two
// always agree:
//   - code that works on DF_OLD works on a copy bound to DF_NEW instead, so the
//     input DataFrame stays as it was also when the exported code runs;
//   - code without placeholders (written with the DataFrame's own name) is
//     followed by the binding DF_NEW = DF_OLD.
// Code that names DF_NEW, or a step that keeps the name, binds it already.
py::object step_code(py::handle code, py::handle old_df_name, py::handle new_df_name) {
    if (!PyUnicode_Check(code.ptr())) return py::reinterpret_borrow<py::object>(code);
    py::object dedented = names::dedent(code);
    if (!not_equal(old_df_name, new_df_name)) return dedented;
    const std::string df_old = pyglue::str(names::DF_OLD.get());
    const std::string df_new = pyglue::str(names::DF_NEW.get());
    std::string text = pyglue::str(dedented);
    if (text.find(df_new) != std::string::npos) return dedented;
    if (text.find(df_old) != std::string::npos) {
        replace_all(text, df_old, df_new);
        return py::str(df_new + " = " + df_old + ".copy()\n" + text);
    }
    if (!text.empty() && !ends_with_line_break(text)) text += "\n";
    return py::str(text + df_new + " = " + df_old);
}

}  // namespace panel_kinds
