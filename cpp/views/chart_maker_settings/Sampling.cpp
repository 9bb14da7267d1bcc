// Sampling: keeps figures of large DataFrames fast by plotting a random
// sample of "plotly.row_limit" rows, unless the user removes it.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using Self = pyglue::Self<Sampling>;

bool recommend_sampling(Self self) {
    py::object df = self.attr(attrs::plot_creator).attr(attrs::frame_keeper).attr(attrs::get_current_df)();
    py::object rows = df.attr("shape")[py::int_(0)];
    return rows > names::get_option("plotly.row_limit");
}

bool is_active(Self self) {
    return pyglue::truthy(self.attr("user_accepts_sampling")) && pyglue::truthy(self.attr("recommend_sampling"));
}

void remove_sampling(Self self) {
    self.attr("user_accepts_sampling") = py::bool_(false);
    self.attr("render")();
    self.attr(attrs::plot_creator).attr("force_figure_update")();
}

py::str warning_text(py::object row_limit) {
    const std::string limit = pyglue::format(row_limit, ",");
    return py::str("Your dataframe has more than " + limit +
                   " rows which can lead to long loading times for the plots. Therefore, we randomly sampled " + limit +
                   " rows. If you want you can remove the sampling. Alternatively, you might want to filter or "
                   "aggregate the data manually before plotting it.");
}

// The box that shows the warning and the button while sampling is active:
// made with the block (a first render on the kernel's thread and one for a
// changed DataFrame on a step's thread would each make one), its parts shown
// or hidden by every render.
void build_note(Self self) {
    py::weakref ref(self);
    py::object remove = pyglue::local_function(
        "Sampling.init_configuration", "remove_sampling",
        [](py::weakref ref, py::object) {
            py::object sampling = ref();
            if (!sampling.is_none()) sampling.attr("_remove_sampling")();
        },
        nullptr, pyglue::bound(ref), py::arg("_"));
    self.attr("sampling_warning") = names::notification("", "type"_a = "warning");
    self.attr("remove_button") = names::Button("description"_a = "Remove sampling", "on_click"_a = remove);
    self.attr("sampling_break") = names::widgets.attr("HTML")("<br>");
    self.attr("sampling_box") = names::widgets.attr("VBox")();
}

void init_configuration(Self self) {
    self.attr("recommend_sampling") = self.attr("_recommend_sampling")();
    self.attr("user_accepts_sampling") = py::bool_(true);
    build_note(self);
}

void render(Self self) {
    self.attr("recommend_sampling") = self.attr("_recommend_sampling")();
    py::object box = self.attr("sampling_box");
    if (is_active(self)) {
        self.attr("sampling_warning").attr("value") = warning_text(names::get_option("plotly.row_limit"));
        box.attr("children") =
            py::make_tuple(self.attr("sampling_warning"), self.attr("remove_button"), self.attr("sampling_break"));
    } else {
        box.attr("children") = py::tuple();
    }
    self.attr("set_content")(box, "show_name_label"_a = false, "show_delete_button"_a = false,
                             "show_not_supported_label"_a = false);
}

// The DataFrame is looked at again: a sample larger than the current rows
// (after an undo, or a raised limit) would fail when the code runs.
py::object get_code(Self self) {
    self.attr("recommend_sampling") = self.attr("_recommend_sampling")();
    if (!is_active(self)) return names::Code("df_adjustments"_a = py::list());
    const std::string n = pyglue::str(names::get_option("plotly.row_limit"));
    const std::string seed = pyglue::str(names::get_option("global.random_seed"));
    return names::Code("df_adjustments"_a =
                    py::list(py::make_tuple(".sample(n=" + n + ", replace=False, random_state=" + seed + ").sort_index()")));
}

bool is_valid(Self) { return true; }

}  // namespace

void define_Sampling(pyglue::Module &mod) {
    pyglue::Class<Sampling>(mod, "Sampling", {mod.get("Configuration")},
                            "Plots a random sample of the DataFrame's rows when it has more rows than the option "
                            "\"plotly.row_limit\"; the user may remove the sampling.")
        .attr(attrs::show_in_config_selector, py::bool_(false))
        .method("init_configuration", &init_configuration, "Recommend sampling for a large DataFrame.")
        .method("_recommend_sampling", &recommend_sampling,
                "Whether the current DataFrame has more rows than the row limit.")
        .method("_remove_sampling", &remove_sampling, "Decline the sampling for good and rebuild the figure.")
        .method("render", &render, "Show the warning and the \"Remove sampling\" button while sampling is active.")
        .method("get_code", &get_code, "The sampling chain while sampling is active.")
        .method("is_valid", &is_valid, "Always true.")
        .finish();
}

}  // namespace chart_maker_settings
