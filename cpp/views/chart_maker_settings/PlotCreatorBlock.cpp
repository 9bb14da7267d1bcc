// PlotCreatorBlock: the base of every block that the plot creator stacks in
// its interface.  It keeps its owner and lays a content out as one row: name
// label, content, delete button, refresh badge and not-supported text.
#include "views/chart_maker_settings/chart_maker_settings.hpp"
#include "shared/held_lock.hpp"

namespace chart_maker_settings {
namespace {

using Self = pyglue::Self<PlotCreatorBlock>;
constexpr pyglue::AtUse close_tree{"morvantis.widgets._ownership", "close_tree"};
constexpr pyglue::AtUse own{"morvantis.widgets._ownership", "own"};
constexpr pyglue::AtUse RLock{"threading", "RLock"};

// The delete button's callback: hands the block to its owner's remove_config.
py::object delete_callback(py::handle block) {
    py::weakref ref(block);
    return pyglue::local_function(
        "PlotCreatorBlock.__init__", "remove_block",
        [](py::weakref ref, py::object) {
            py::object self = ref();
            if (!self.is_none()) self.attr(attrs::plot_creator).attr("remove_config")(self);
        },
        nullptr, pyglue::bound(ref), py::arg("button"));
}

void init(Self self, py::args args, py::object plot_creator, py::object focus_after_init, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    // A block renders on the kernel's thread (the user's choices) and on the
    // thread of a step that changed the DataFrame: one content at a time.
    self.attr("_content_lock") = RLock();
    self.attr(attrs::plot_creator) = plot_creator;
    self.attr(attrs::focus_after_init) = focus_after_init;
    self.attr("add_class")("morvantis-overflow-visible");
    self.attr("add_tag")(py::type::of(self).attr("__name__"));
    self.attr("name_label") = names::widgets.attr("HTML")(
        py::str(self.attr("name")), "layout"_a = names::widgets.attr("Layout")("width"_a = names::LABEL_WIDTH.get()));
    self.attr("delete_button") = names::CloseButton("on_click"_a = delete_callback(self));
    self.attr("needs_to_be_refreshed_label") = names::notification("!", "type"_a = "warning");
    // Closing the block closes them, shown or not.
    own(self, self.attr("name_label"), self.attr("delete_button"), self.attr("needs_to_be_refreshed_label"));
}

// Closes a box that set_content made, and its layout, but not what it shows:
// those are the block's own widgets, shown again by the next content.
void close_frame(py::handle box) {
    py::object layout = box.attr("layout");
    box.attr("close")();
    layout.attr("close")();
}

void close_new_frame(py::handle column, py::handle not_supported) {
    close_frame(column);
    if (!not_supported.is_none()) close_tree(not_supported);
}

void set_content(Self self, py::args embeddables, py::object show_name_label, py::object show_delete_button,
                 py::object show_not_supported_label, py::object width) {
    // Another thread's render of the block waits, so that the frame kept is
    // the one shown and every frame before it is closed.
    held_lock::HeldLock holding(self.attr("_content_lock"));
    py::object column = width.is_none()
                            ? names::widgets.attr("VBox")(py::list(embeddables))
                            : names::widgets.attr("VBox")(py::list(embeddables),
                                                          "layout"_a = names::widgets.attr("Layout")("width"_a = width));
    column.attr("add_class")("morvantis-overflow-visible");
    py::list items;
    if (pyglue::truthy(show_name_label)) items.append(self.attr("name_label"));
    items.append(column);
    if (pyglue::truthy(show_delete_button)) items.append(self.attr("delete_button"));
    if (pyglue::truthy(self.attr(attrs::show_needs_to_be_refreshed_label)))
        items.append(self.attr("needs_to_be_refreshed_label"));
    py::object not_supported = py::none();
    if (pyglue::truthy(show_not_supported_label)) {
        py::object type_name = self.attr(attrs::plot_creator).attr("get_figure_type_name")();
        not_supported = names::widgets.attr("HTML")(py::str("not supported by ") + py::str(type_name));
        items.append(not_supported);
    }
    py::object row;
    try {
        row = names::widgets.attr("HBox")(items);
    } catch (py::error_already_set &) {
        // The row cannot show a part that was closed meanwhile (the block
        // closed with its interface on another thread): nothing shows the
        // new frame, which closes; a closed block has nothing to show.
        close_new_frame(column, not_supported);
        if (self.attr("comm").is_none()) return;
        throw;
    }
    row.attr("add_class")("morvantis-overflow-visible");
    // The frame of the content before: closed once the block let go of it.
    py::object before = py::getattr(self, "_content_frame", py::none());
    self.super().attr("set_content")(row);
    self.attr("_content_frame") = py::make_tuple(row, column, not_supported);
    if (!before.is_none()) {
        py::tuple frame = before;
        close_frame(frame[0]);
        close_frame(frame[1]);
        if (!frame[2].is_none()) close_tree(frame[2]);
    }
    if (self.attr("comm").is_none()) {
        // Closed meanwhile: what the close found of it was closed, not this frame.
        close_frame(row);
        close_new_frame(column, not_supported);
    }
}

}  // namespace

void define_PlotCreatorBlock(pyglue::Module &mod) {
    pyglue::Class<PlotCreatorBlock>(mod, "PlotCreatorBlock", {names::Block},
                                    "Base block for the plot creator that allows to `set_content` with a name label, "
                                    "a delete button, a label for a block that needs to be refreshed and a sign for "
                                    "a block that the current figure does not support.")
        .attr("name", py::str(TO_BE_OVERRIDEN))
        .attr(attrs::show_needs_to_be_refreshed_label, py::bool_(false))
        .method("__init__", &init, "Remember the owning plot creator and build the standard parts of the row.",
                py::arg("plot_creator") = py::none(), py::arg("focus_after_init") = false)
        .method("set_content", &set_content,
                "Show the `embeddables` in one row with the parts that the flags ask for.", 
                py::arg("show_name_label") = false, py::arg("show_delete_button") = false,
                py::arg("show_not_supported_label") = false, py::arg("width") = py::none())
        .finish();
}

}  // namespace chart_maker_settings
