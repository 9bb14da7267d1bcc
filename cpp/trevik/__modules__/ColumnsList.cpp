// ColumnsList: one button per column, built in the background behind a
// progress bar and shown in steps of ten.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

struct ColumnsList;
using ColumnsListSelf = pyglue::Self<ColumnsList>;

// Only the labels in df_column_indices build buttons; the df argument is accepted and unused. The
// bar and the loading text are shown first and are replaced by growing partial lists.
void ColumnsList_init_embeddable(ColumnsListSelf self, py::object /*df*/, py::object df_column_indices,
                                 py::object frame_keeper, py::object parent_tabs, py::kwargs) {
    py::object progress = self.attr("progress_bar")();
    self.attr("set_content")(progress, self.attr("loading"));
    py::list column_buttons;
    py::object vbox = names::widgets.attr("VBox");
    // This is the denominator of the progress value; with an empty choice the loop never runs, so
    // nothing divides by it.
    size_t count = py::len(df_column_indices);
    size_t index = 0;
    for (py::handle column : df_column_indices) {
        std::string label = pyglue::str(names::format(column, ""));
        column_buttons.append(names::Button(
            "description"_a = "show '" + label + "'", "icon"_a = "external-link",
            "layout"_a = names::widgets.attr("Layout")("width"_a = "200px"),
            "on_click"_a = names::open_univariate_summary_callback(column, frame_keeper, parent_tabs)));
        // The value is the share done before this button: with 25 columns, the button at index 9
        // sets 9/25 = 0.36.
        progress.attr("value") = static_cast<double>(index) / static_cast<double>(count);
        // Indices 9, 19, 29 and so on redraw the bar above the buttons so far, so the list grows
        // in steps of ten.
        if (index % 10 == 9) self.attr("set_content")(progress, vbox(column_buttons));
        ++index;
    }
    // This last call drops the bar and shows every button, including those after the last multiple
    // of ten.
    self.attr("set_content")(vbox(column_buttons));
}

void define_ColumnsList(pyglue::Module &mod) {
    pyglue::Class<ColumnsList>(mod, "ColumnsList", {names::AsyncEmbeddable},
                               "\n    Create a list of buttons, one button for each column. With a click on a button, "
                               "a summary\n    for that column opens up.\n    ")
        .method("init_embeddable", &ColumnsList_init_embeddable, "Build one button per column.",
                py::arg("df") = py::none(), py::arg("df_column_indices") = py::none(),
                py::arg("frame_keeper") = py::none(), py::arg("parent_tabs") = py::none())
        .finish();
}

}  // namespace trevik_modules
