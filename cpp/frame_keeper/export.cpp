// Code accumulation and the live code export: the pandas code of all the work
// on the DataFrame is rebuilt after every change, sent to the front end (which
// rewrites the notebook cell) and each step's result is bound under its name in
// the user's namespace.
#include "frame_keeper/frame_keeper.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace frame_keeper {

namespace {

// A description as the text of a one-line comment: without tags, and with
// every line break turned into a blank so that nothing of it leaves the comment.
py::object comment_text(py::handle description) {
    py::object text = remove_html_tags_function.get()(description);
    return line_break_pattern.get().attr("sub")(" ", text);
}

}  // namespace

void def_symbols_update(pyglue::Class<> &cls) {
    cls.def(
        "_maybe_update_user_symbols",
        [](py::object self) {
            py::object symbols = self.attr("symbols");
            if (truthy(self.attr("show_live_code_export")) && truthy(self.attr("_user_added_transformations")())) {
                for (py::handle step : self.attr("transformations")) {
                    py::object record = record_of(step);
                    py::object result_df = record[py::str("result_df")];
                    // A released step has no DataFrame to offer; its name keeps
                    // whatever the user or a later step bound to it.
                    if (result_df.is_none()) continue;
                    symbols[record[py::str("new_df_name")]] = result_df;
                }
            } else {
                symbols[self.attr("_original_df_name")] = self.attr("_original_df");
            }
        },
        py::arg("self"));
}

void def_code_export(pyglue::Class<> &cls) {
    cls.def(
        "get_transformations_code",
        [](py::object self) {
            py::object code = self.attr("_maybe_add_initial_normalization_code")(py::str(""));
            code = replace_code_placeholder.get()(code, "old_df_name"_a = self.attr("_original_df_name"));
            for (py::handle step : self.attr("transformations")) {
                py::object record = record_of(step);
                py::object piece = add(record[py::str("code")], py::str("\n"));
                piece = replace_code_placeholder.get()(piece, "old_df_name"_a = record[py::str("old_df_name")],
                                                       "new_df_name"_a = record[py::str("new_df_name")]);
                if (truthy(get_option.get()("global.export_transformation_descriptions"))) {
                    piece = concat({py::str("# Step: "), comment_text(record[py::str("description")]), py::str("\n"),
                                    piece, py::str("\n")});
                }
                code = add(code, piece);
            }
            return code;
        },
        py::arg("self"));
    cls.def(
        "_maybe_add_initial_normalization_code",
        [](py::object self, py::object code) {
            py::handle df = DF_OLD.get();
            py::str line_break("\n");
            if (truthy(self.attr("_converted_to_frame"))) {
                code = concat({code, df, py::str(" = "), df, py::str(".to_frame()"), line_break});
            }
            if (truthy(self.attr("_flattened_columns"))) {
                code = concat({code, df,
                               py::str(".columns = [\"_\".join([str(index) for index in multi_index]) for multi_index in "),
                               df, py::str(".columns.ravel()]"), line_break});
            }
            if (truthy(self.attr("_did_reset_index"))) {
                code = concat({code, reset_index_code(df, self.attr("_reset_index_names")), line_break});
            }
            if (truthy(self.attr("_turned_column_names_into_strings"))) {
                code = concat({code, df, py::str(".columns = [str(column) for column in "), df, py::str(".columns]"),
                               line_break});
            }
            if (truthy(self.attr("_renamed_duplicate_columns"))) {
                code = concat({code, df, py::str(".columns = "), string_to_code.get()(self.attr("_renamed_column_names")),
                               line_break});
            }
            return code;
        },
        py::arg("self"), py::arg("code"));
    cls.def(
        "update_live_code_export",
        [](py::object self) {
            self.attr("_update_jupyter_cell")();
            self.attr("_maybe_update_user_symbols")();
        },
        py::arg("self"));
    cls.def(
        "_update_jupyter_cell",
        [](py::object self) {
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
        },
        py::arg("self"));
}

void def_symbol_services(pyglue::Class<> &cls) {
    cls.def(
        "user_imported",
        [](py::object self, py::object symbol) {
            for (py::handle value : self.attr("symbols").attr("values")()) {
                if (value.is(symbol)) return true;
            }
            return false;
        },
        py::arg("self"), py::arg("symbol"));
    cls.def(
        "get_symbols_with_masked_df",
        [](py::object self, py::object df_mask) {
            if (df_mask.is_none()) df_mask = self.attr("get_current_df")();
            py::object symbols = shallow_copy(self.attr("symbols"));
            symbols[self.attr("get_current_df_name")()] = df_mask;
            return symbols;
        },
        py::arg("self"), py::arg("df_mask") = py::none());
}

}  // namespace frame_keeper
