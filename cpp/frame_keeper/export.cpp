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
    py::object text = remove_html_tags(py::reinterpret_borrow<py::object>(description));
    return names::LINE_BREAK_PATTERN.attr("sub")(" ", text);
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
    py::object code = self.attr("_maybe_add_initial_normalization_code")(py::str(""));
    code = names::replace_code_placeholder(code, "old_df_name"_a = self.attr("_original_df_name"));
    for (py::handle step : self.attr("transformations")) {
        py::object record = record_of(step);
        py::object piece = add(record[step_record::CODE], py::str("\n"));
        piece = names::replace_code_placeholder(piece, "old_df_name"_a = record[step_record::OLD_DF_NAME],
                                                "new_df_name"_a = record[step_record::NEW_DF_NAME]);
        if (truthy(names::get_option("global.export_transformation_descriptions"))) {
            piece = concat({py::str("# Step: "), comment_text(record[step_record::DESCRIPTION]), py::str("\n"), piece,
                            py::str("\n")});
        }
        code = add(code, piece);
    }
    return code;
}

void update_live_code_export(Self self) {
    self.attr("_update_jupyter_cell")();
    self.attr("_maybe_update_user_symbols")();
}

void update_jupyter_cell(Self self) {
    py::object code = py::str("");
    if (truthy(self.attr("show_live_code_export"))) {
        code = add(self.attr("_setup_code"), self.attr("get_transformations_code")());
        if (truthy(code)) code = add(code, py::str(self.attr("get_current_df_name")()));
    }
    py::object wrangler = self.attr("wrangler");
    if (wrangler.is_none()) return;
    py::dict message;
    message["type"] = "mvx_live_code_export";
    message["code_export"] = code;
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
