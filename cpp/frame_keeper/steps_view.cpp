// The steps view: a snapshot widget that lists the automatic normalization of
// the initial DataFrame and the user's steps, with a button that opens the
// last step's form again for editing.
#include "frame_keeper/frame_keeper.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace frame_keeper {

namespace {

pyglue::Ref log_edit_click;  // the usage-log callback of the "Edit last step" button

}  // namespace

void make_steps_view_callbacks(pyglue::Module &mod) {
    py::cpp_function callback(
        [](py::object) { log_action.get()("general", "HistoryView", "click edit last transformation button"); },
        py::name("_log_edit_last_step_click"), py::arg("button"));
    log_edit_click.set(pyglue::wrap_function(callback, "_log_edit_last_step_click",
                                             "FrameKeeper._log_edit_last_step_click", mod.name(), nullptr));
}

void def_steps_view(pyglue::Class<> &cls) {
    cls.def(
        "render_steps",
        [](py::object self) -> py::object {
            if (!truthy(self.attr("_user_added_transformations")()) && !truthy(self.attr("_df_was_normalized")())) {
                return HTML.get()("Currently, there is nothing to show. Please add some transformations");
            }
            py::object descriptions = py::list();
            descriptions = self.attr("_maybe_add_normalization_descriptions")(descriptions);
            descriptions = self.attr("_maybe_add_user_transformation_descriptions")(descriptions);
            return VBox.get()(descriptions);
        },
        py::arg("self"));
    cls.def(
        "_maybe_add_user_transformation_descriptions",
        [](py::object self, py::object descriptions) {
            if (truthy(self.attr("_df_was_normalized")()) && truthy(self.attr("_user_added_transformations")())) {
                descriptions.attr("append")(HTML.get()("<b>Manual user transformations:</b>"));
            }
            // Descriptions are HTML written by the steps, which escape the labels
            // and values they mention.
            for (py::handle step : self.attr("transformations")) {
                descriptions.attr("append")(HTML.get()(record_of(step)[py::str("description")]));
            }
            if (truthy(self.attr("undo_is_possible")())) {
                py::object button = Button.get()("description"_a = "Edit last step", "icon"_a = "pencil",
                                                 "style"_a = "primary");
                button.attr("on_click")(log_edit_click.get());
                button.attr("on_click")(self.attr("_open_edit_last_transformation"));
                descriptions.attr("append")(button);
            }
            return descriptions;
        },
        py::arg("self"), py::arg("descriptions"));
    cls.def(
        "_open_edit_last_transformation",
        [](py::object self, py::args, py::kwargs) {
            // The view is a snapshot: by the time of the click the steps may
            // have changed.  Editing needs a last step and, as its input, the
            // DataFrame before it, which is exactly when undo is possible.
            if (!truthy(self.attr("undo_is_possible")())) return;
            py::object last = item(self.attr("transformations"), LAST_LIST_ITEM);
            last.attr("add_to")(self.attr("wrangler").attr("side_window_outlet"));
        },
        py::arg("self"));
    cls.def(
        "_maybe_add_normalization_descriptions",
        [](py::object self, py::object descriptions) {
            if (truthy(self.attr("_df_was_normalized")())) {
                descriptions.attr("append")(HTML.get()("<b>Automatic dataframe normalization:</b>"));
            }
            const char *rows[][2] = {
                {"_converted_to_frame", "Normalize series via converting to dataframe"},
                {"_flattened_columns", "Normalize columns via flattening multi-index columns"},
                {"_did_reset_index", "Normalize row index via reset"},
                {"_turned_column_names_into_strings", "Normalize column names via converting them into strings"},
                {"_renamed_duplicate_columns", "Normalize column names via renaming duplicate names"},
            };
            for (auto &row : rows) {
                if (truthy(self.attr(row[0]))) descriptions.attr("append")(HTML.get()(row[1]));
            }
            return descriptions;
        },
        py::arg("self"), py::arg("descriptions"));
}

}  // namespace frame_keeper
