// CrosstabPanel: the pivot table view.  The user composes the pivot call from
// property rows picked in the "Add property:" dropdown; the view shows the
// rows, the code panel and the result, and changes no DataFrame.
#include "views/crosstab_panel/crosstab_panel.hpp"
#include "shared/held_lock.hpp"
#include "shared/making_for.hpp"

using namespace pybind11::literals;

namespace crosstab_panel {

namespace {

using Self = ViewSelf;

const char *const COLUMNS_CHANGED_NOTICE = "The columns of the dataframe did change. You might want to reset the UI:";

py::object widget(const char *name) { return names::widgets.attr(name); }

constexpr pyglue::AtUse replace_children{"morvantis.widgets._ownership", "replace_children"};
constexpr pyglue::AtUse close_tree{"morvantis.widgets._ownership", "close_tree"};
constexpr pyglue::AtUse tree_ids{"morvantis.widgets._ownership", "tree_ids"};
constexpr pyglue::AtUse tree_widgets{"morvantis.widgets._ownership", "tree_widgets"};
constexpr pyglue::AtUse closes_what_it_shows{"morvantis.trevik.base", "closes_what_it_shows"};
constexpr pyglue::AtUse RLock{"threading", "RLock"};

void init(Self self, py::args args, py::kwargs kwargs) {
    if (py::len(args) > 0) {
        pyglue::raise(PyExc_TypeError,
                      "CrosstabPanel only accepts keyword arguments, e.g. CrosstabPanel(df=df)");
    }
    self.super().attr("__init__")(**kwargs);
    making::For form(self);  // what it makes is a plug-in form's, for one derived from it
    // A reset and an evaluation that ends in the background take turns: the
    // evaluation shows its table in the parts of the view it was made for,
    // never halfway into those a reset makes anew.
    self.attr("_result_lock") = RLock();
    self.attr("symbols") = self.attr("frame_keeper").attr("symbols");
    self.attr("initialize_view")();
}

void initialize_view(Self self) {
    self.attr("df") = self.attr("frame_keeper").attr("get_current_df")();
    self.attr("old_df_columns") = py::list(self.attr("df").attr("columns"));
    py::list spacers;
    for (int i = 0; i < 15; ++i) spacers.append(self.attr("spacer"));
    self.attr("big_spacer") = widget("VBox")(spacers);
    self.attr("top_notification_outlet") = widget("VBox")();
    // A table evaluated in the background after the view closed is shown in
    // the closed outlet, which closes it at once.
    self.attr("pivot_outlet") = closes_what_it_shows(widget("HBox")());
    self.attr("pivot_outlet").attr("add_class")("morvantis-pivot-html");
    self.attr("code_outlet") = widget("VBox")();
    build_pivot_notes(self);
    build_code_panel(self);
    // The request counter survives a reset: a task scheduled before it must
    // never match a request made after it.
    if (!py::hasattr(self, "_current_render_id")) self.attr("_current_render_id") = py::int_(0);
    self.attr("rendered_config_classes") = py::list();
    self.attr("config_items") = py::list();
    self.attr("config_outlet_for_search") = widget("HBox")();
    self.attr("config_outlet_for_search").attr("add_class")("morvantis-overflow-visible");
    self.attr("config_outlet_for_items") = widget("VBox")();
    self.attr("config_outlet_for_items").attr("add_class")("morvantis-overflow-visible");
    self.attr("_render_config_search")("focus_after_init"_a = true);
    self.attr("update_output")();
}

void render(Self self) {
    self.attr("set_title")("Pivot Table");
    self.attr("set_content")(self.attr("top_notification_outlet"), self.attr("config_outlet_for_items"),
                             self.attr("config_outlet_for_search"), self.attr("code_outlet"),
                             self.attr("pivot_outlet"));
    self.attr("update_output")();
    self.attr("_update_top_notification_outlet")();
}

void reset_view(Self self) {
    // The view's state is made anew, its widgets too: those it held before
    // and holds no more (its notes and code panel whether shown or not, its
    // rows) close once the new ones are shown.
    held_lock::ViewsLock window(self.attr("outlet"));  // taken before the view's own, as a render takes them
    held_lock::HeldLock results(self.attr("_result_lock"));
    py::list before = tree_widgets(self);
    py::object earlier_result_area = self.attr("pivot_outlet");
    self.attr("initialize_view")();
    // The earlier result area closes what it shows once it is closed (the
    // render closes the content it stands in), keeping nothing, and its
    // spacer box shows the spacer that the new one shows too. So it lets go
    // of what it shows first: that closes below with the rest, the spacer kept.
    py::tuple shown = earlier_result_area.attr("children");
    earlier_result_area.attr("children") = py::tuple();
    for (py::handle widget : shown) before.append(widget);  // a table shown since `before` was taken
    self.attr("render")();
    py::object kept = tree_ids(self);
    for (py::handle widget : before) close_tree(widget, "keep"_a = kept);
}

void render_config_search(Self self, bool focus_after_init) {
    py::list options;
    py::object rendered = self.attr("rendered_config_classes");
    for (py::handle config_class : pyglue::Own("PIVOT_CONFIGS").get()) {
        if (!pyglue::contains(rendered, config_class)) options.append(py::make_tuple(config_class.attr("name"), config_class));
    }
    // The label and the dropdown shown before are closed once the outlet let go of them.
    if (py::len(options) == 0) {
        replace_children(self.attr("config_outlet_for_search"), py::list());
        return;
    }
    self.attr("label") = widget("HTML")("Add property:", "layout"_a = widget("Layout")("width"_a = names::LABEL_WIDTH.get()));
    self.attr("config_search") = names::Singleselect(
        "options"_a = options, "placeholder"_a = "Add property", "focus_after_init"_a = focus_after_init,
        "width"_a = "lg", "set_soft_value"_a = false, "on_change"_a = self.attr("_config_search_changed"));
    py::list shown;
    shown.append(self.attr("label"));
    shown.append(self.attr("config_search"));
    replace_children(self.attr("config_outlet_for_search"), shown);
}

// A dropdown that reports no choice adds nothing.
void config_search_changed(Self self, py::object) {
    py::object config_class = self.attr("config_search").attr("value");
    if (!config_class.is_none()) self.attr("_add_config")(config_class);
}

void add_config(Self self, py::object config_class, py::object was_added_automatically) {
    self.attr("rendered_config_classes").attr("append")(config_class);
    self.attr("config_items").attr("append")(config_class(self, "was_added_automatically"_a = was_added_automatically));
    self.attr("_render_config_outlet")();
    self.attr("_render_config_search")();
}

void remove_config(Self self, py::object item) {
    try {
        self.attr("config_items").attr("remove")(item);
        self.attr("rendered_config_classes").attr("remove")(py::type::of(item));
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_ValueError)) throw;
        return;  // removed already: a second close does nothing
    }
    self.attr("_render_config_outlet")();
    close_tree(item);  // shown no more
    self.attr("_render_config_search")();
    self.attr("update_output")();
}

void render_config_outlet(Self self, py::args, py::kwargs) {
    py::list items(self.attr("config_items"));
    for (py::handle item : items) item.attr("render")();
    self.attr("config_outlet_for_items").attr("children") = items;
}

bool df_columns_did_change(Self self) {
    py::list current(self.attr("frame_keeper").attr("get_current_df")().attr("columns"));
    return pyglue::not_equal(current, self.attr("old_df_columns"));
}

void call_reset_view(py::object view) { view.attr("reset_view")(); }

void update_top_notification_outlet(Self self) {
    py::list children;
    if (pyglue::truthy(self.attr("_df_columns_did_change")())) {
        children.append(names::notification(COLUMNS_CHANGED_NOTICE));
        children.append(names::Button("Reset UI", "on_click"_a = weak_click_handler(
                                                      self, "CrosstabPanel._update_top_notification_outlet",
                                                      "reset", "Reset the view.", &call_reset_view)));
        children.append(widget("HTML")("<br>"));
    }
    replace_children(self.attr("top_notification_outlet"), children);
}

py::dict get_metainfos(Self self) {
    py::dict infos;
    for (py::handle item : self.attr("config_items")) {
        infos[py::str("crosstab_panel_config_" + pyglue::str(py::type::of(item).attr("__name__")))] = py::bool_(true);
    }
    return infos;
}

void preset(Self self, const char *class_name, py::object column_names) {
    self.attr("config_search").attr("value") = pyglue::Own(class_name).get();
    py::list items(self.attr("config_items"));
    items[py::int_(py::len(items) - 1)].attr("columns_list").attr("value") = column_names;
}

void test_set_columns(Self self, py::object column_names) { preset(self, "Columns", column_names); }
void test_set_rows(Self self, py::object row_names) { preset(self, "Rows", row_names); }

}  // namespace

void define_CrosstabPanel(pyglue::Module &mod) {
    pyglue::Class<CrosstabPanel>(mod, "CrosstabPanel", {names::TabViewable}, "A view to create a CrosstabPanel")
        .method("__init__", &init, "Create the view (keyword arguments only) and build its state.")
        .method("initialize_view", &initialize_view, "Build the view's state anew: no rows, the current columns.")
        .method("render", &render, "Show the view and evaluate the pivot anew.")
        .method("reset_view", &reset_view, "Rebuild the view from scratch and show it.")
        .method("_render_config_search", &render_config_search, "Rebuild the \"Add property:\" dropdown.",
                py::arg("focus_after_init") = false)
        .method("_config_search_changed", &config_search_changed, "Add a row of the chosen class.",
                py::arg("_") = py::none())
        .method("_add_config", &add_config, "Add a row of `config_class`.", py::arg("config_class"),
                py::arg("was_added_automatically") = false)
        .method("remove_config", &remove_config, "Remove the row `item` and update the output.", py::arg("item"))
        .method("_render_config_outlet", &render_config_outlet, "Show the rows again.")
        .method("_df_columns_did_change", &df_columns_did_change, "Whether the current columns differ from the view's.")
        .method("_update_top_notification_outlet", &update_top_notification_outlet, "Show or clear the notice.")
        .method("get_metainfos", &get_metainfos, "Usage flags: one per added row class.")
        .method("test_set_columns", &test_set_columns, "Add a Columns row and choose `column_names` in it.",
                py::arg("column_names"))
        .method("test_set_rows", &test_set_rows, "Add a Rows row and choose `row_names` in it.", py::arg("row_names"))
        .method("get_code", &pivot_code, "The pivot code of the valid rows.")
        .method("_crosstab_panel_returns_a_series", &returns_a_series,
                "Whether the pivot call gives a Series on the first ten rows.", py::arg("df_name"),
                py::arg("kwargs_code"))
        .method("update_output", &refresh_output, "Evaluate the pivot in the background and show the latest result.")
        .method("_get_error_output", &error_output, "The widget shown for a failed evaluation.",
                py::arg("exception"))
        .method("_get_stacktrace", &stacktrace_panel, "The panel with advice, exception, code and traceback.",
                py::arg("exception"))
        .method("_render_code_outlet", &render_code_panel, "Rebuild the code panel.")
        .method("_get_widget_with_code", &code_block_widget, "An output that shows the code as a code block.",
                py::arg("code_string"))
        .finish();
}

}  // namespace crosstab_panel
