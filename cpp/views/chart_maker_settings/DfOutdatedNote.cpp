// DfOutdatedNote: tells the user that the DataFrame changed and offers to
// refresh the plot creator's interface; shows nothing otherwise.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using Self = pyglue::Self<DfOutdatedNote>;

const char *const OUTDATED_MESSAGE =
    "The DataFrame did change which influences the figure and configurations. Therefore, the user interface needs "
    "to be refreshed.";

// The note and its button: made at the first render that shows them, shown
// again by every later one.
void build_note(Self self) {
    py::weakref ref(self);
    py::object refresh = pyglue::local_function(
        "DfOutdatedNote.render", "refresh_ui",
        [](py::weakref ref, py::object) {
            py::object note = ref();
            if (!note.is_none()) note.attr(attrs::plot_creator).attr("refresh_ui")();
        },
        nullptr, pyglue::bound(ref), py::arg("_"));
    self.attr("outdated_notice") = names::notification(OUTDATED_MESSAGE, "type"_a = "warning");
    self.attr("refresh_button") = names::Button("Refresh UI", "on_click"_a = refresh, "style"_a = "primary");
}

void render(Self self) {
    py::object plot_creator = self.attr(attrs::plot_creator);
    if (!pyglue::truthy(plot_creator.attr("df_is_outdated"))) {
        self.attr("set_content")();
        return;
    }
    if (!py::hasattr(self, "refresh_button")) build_note(self);
    self.attr("set_content")(self.attr("outdated_notice"), self.attr("refresh_button"));
}

}  // namespace

void define_DfOutdatedNote(pyglue::Module &mod) {
    pyglue::Class<DfOutdatedNote>(mod, "DfOutdatedNote", {mod.get("PlotCreatorBlock")},
                                  "A note that the DataFrame did change, with a button that refreshes the plot "
                                  "creator's interface.")
        .method("render", &render, "Show the note while the plot creator reports the DataFrame as outdated.")
        .finish();
}

}  // namespace chart_maker_settings
