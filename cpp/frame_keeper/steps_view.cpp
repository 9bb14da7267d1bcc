// The steps view: a snapshot widget that lists the automatic normalization of
// the initial DataFrame and the user's steps, with a button that opens the
// last step's form again for editing.  (The normalization rows come from the
// table of normalizations, normalization.cpp.)
#include "frame_keeper/frame_keeper.hpp"
#include "shared/held_lock.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace frame_keeper {

namespace {

// The first callback of the "Edit last step" button: logs the click.
void log_edit_last_step_click(py::object /*button*/) {
    names::log_action("general", "HistoryView", "click edit last transformation button");
}

}  // namespace

py::object render_steps(Self self) {
    py::object widgets = names::widgets.get();
    if (!truthy(self.attr("_user_added_transformations")()) && !truthy(self.attr("_df_was_normalized")())) {
        return widgets.attr("HTML")("Currently, there is nothing to show. Please add some transformations");
    }
    py::object descriptions = py::list();
    descriptions = self.attr("_maybe_add_normalization_descriptions")(descriptions);
    descriptions = self.attr("_maybe_add_user_transformation_descriptions")(descriptions);
    return widgets.attr("VBox")(descriptions);
}

py::object maybe_add_user_transformation_descriptions(Self self, py::object descriptions) {
    py::object HTML = names::widgets.attr("HTML");
    if (truthy(self.attr("_df_was_normalized")()) && truthy(self.attr("_user_added_transformations")())) {
        descriptions.attr("append")(HTML("<b>Manual user transformations:</b>"));
    }
    // Descriptions are HTML written by the steps, which escape the labels and
    // values they mention.
    for (py::handle step : self.attr("transformations")) {
        descriptions.attr("append")(HTML(record_of(step)[step_record::DESCRIPTION]));
    }
    if (truthy(self.attr("undo_is_possible")())) {
        py::object button = names::Button("description"_a = "Edit last step", "icon"_a = "pencil", "style"_a = "primary");
        button.attr("on_click")(pyglue::local_function("FrameKeeper._maybe_add_user_transformation_descriptions",
                                                       "_log_edit_last_step_click", &log_edit_last_step_click, nullptr,
                                                       py::arg("button")));
        // Opened in turn with the other actions on this DataFrame: after a step
        // that still runs, the step that is last then is opened.
        button.attr("on_click")(names::in_order(self, self.attr("_open_edit_last_transformation")));
        descriptions.attr("append")(button);
    }
    return descriptions;
}

void open_edit_last_transformation(Self self, py::args, py::kwargs) {
    // The view is a snapshot: by the time of the click the steps may have
    // changed.  The step that is last now is opened while it has an input to
    // be computed again from (the DataFrame before it is kept), whether or not
    // an undo would still be allowed.
    if (!last_step_is_editable(self)) return;
    py::object last = item(self.attr("transformations"), LAST_LIST_ITEM);
    // The interface may close while this runs: a closed interface opens
    // nothing.  Its close lets go of the main tab before it closes a widget,
    // and closes the side window under the window's lock: the step opens
    // whole before that, or not at all.
    py::object wrangler = self.attr("wrangler");
    if (wrangler.is_none()) return;
    py::object side_window = wrangler.attr("side_window_outlet");
    held_lock::ViewsLock hold(side_window);
    if (truthy(names::interface_is_closed(wrangler))) return;
    // Where the form cannot be shown (its render fails, it shows a widget
    // that was closed), the side window says why, as when the form opened first.
    wrangler.attr("_run_safely")(
        py::cpp_function([wrangler, last]() { wrangler.attr("display_transformation")(last, "push"_a = true); }),
        "source"_a = last);
}

}  // namespace frame_keeper
