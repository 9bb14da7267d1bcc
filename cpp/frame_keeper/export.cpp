// Code accumulation and the live code export: the pandas code of all the work
// on the DataFrame is rebuilt after every change, sent to the front end (which
// rewrites the notebook cell) and each step's result is bound under its name in
// the user's namespace.  Also the namespace services the views use.
#include "frame_keeper/frame_keeper.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace frame_keeper {

namespace {

// A description as the text of a one-line comment: without tags, and with
// every line break turned into a blank so that nothing of it leaves the comment.
py::object comment_text(py::handle description) {
    // Descriptions are HTML with escaped data: once the tags are gone, the
    // entities go too, so a label `a<b` reads `a<b` in the comment.
    py::object text = names::html_unescape(remove_html_tags(py::reinterpret_borrow<py::object>(description)));
    return names::LINE_BREAK_PATTERN.attr("sub")(" ", text);
}

// The import lines the exported code needs to run in a fresh kernel: a step
// runs where `pd` and `np` are bound, but the notebook may never have bound
// them (or bound the names to something else).
std::string missing_imports(py::handle symbols, py::handle code) {
    std::string lines;
    struct Alias {
        const char *name;
        const pyglue::Global &module;
        const pyglue::Global &use;
        const char *line;
    };
    const Alias aliases[] = {
        {"pd", names::pd, names::PD_USE, "import pandas as pd\n"},
        {"np", names::np, names::NP_USE, "import numpy as np\n"},
    };
    for (const Alias &alias : aliases) {
        if (!truthy(alias.use.attr("search")(code))) continue;
        py::object bound = symbols.attr("get")(alias.name);
        if (!bound.is(alias.module.get())) lines += alias.line;
    }
    return lines;
}

}  // namespace

void maybe_update_user_symbols(Self self) {
    py::object symbols = self.attr("symbols");
    if (truthy(self.attr("show_live_code_export")) && truthy(self.attr("_user_added_transformations")())) {
        for (py::handle step : self.attr("transformations")) {
            py::object record = record_of(step);
            py::object result_df = record[step_record::RESULT_DF];
            // A released step has no DataFrame to offer; its name keeps whatever
            // the user or a later step bound to it.
            if (result_df.is_none()) continue;
            symbols[record[step_record::NEW_DF_NAME]] = result_df;
        }
    } else {
        symbols[self.attr("_original_df_name")] = self.attr("_original_df");
    }
}

py::object get_transformations_code(Self self) {
    py::object initial = self.attr("_maybe_add_initial_normalization_code")(py::str(""));
    std::string code =
        code_text(names::replace_code_placeholder(initial, "old_df_name"_a = self.attr("_original_df_name")));
    for (py::handle step : self.attr("transformations")) {
        py::object record = record_of(step);
        std::string piece = code_text(names::replace_code_placeholder(
            to_str(code_text(record[step_record::CODE]) + "\n"), "old_df_name"_a = record[step_record::OLD_DF_NAME],
            "new_df_name"_a = record[step_record::NEW_DF_NAME]));
        if (truthy(names::get_option("global.export_transformation_descriptions"))) {
            piece = "# Step: " + code_text(comment_text(record[step_record::DESCRIPTION])) + "\n" + piece + "\n";
        }
        code += piece;
    }
    return to_str(code);
}

void update_live_code_export(Self self) {
    self.attr("_update_jupyter_cell")();
    self.attr("_maybe_update_user_symbols")();
}

void update_jupyter_cell(Self self) {
    std::string code;
    if (truthy(self.attr("show_live_code_export"))) {
        code = code_text(self.attr("_setup_code")) + code_text(self.attr("get_transformations_code")());
        if (!code.empty()) {
            code += code_text(py::str(self.attr("get_current_df_name")()));
            code = missing_imports(self.attr("symbols"), to_str(code)) + code;
        }
    }
    py::object wrangler = self.attr("wrangler");
    if (wrangler.is_none()) return;
    py::dict message;
    message["type"] = "mvx_live_code_export";
    message["code_export"] = to_str(code);
    message["initial_user_code"] = self.attr("_initial_user_code");
    wrangler.attr("grid").attr("send")(message);
}

// ------------------------------------------------------------ namespace services

bool user_imported(Self self, py::object symbol) {
    for (py::handle value : self.attr("symbols").attr("values")()) {
        if (value.is(symbol)) return true;
    }
    return false;
}

py::object get_symbols_with_masked_df(Self self, py::object df_mask) {
    if (df_mask.is_none()) df_mask = self.attr("get_current_df")();
    py::object symbols = shallow_copy(self.attr("symbols"));
    symbols[self.attr("get_current_df_name")()] = df_mask;
    return symbols;
}

}  // namespace frame_keeper
