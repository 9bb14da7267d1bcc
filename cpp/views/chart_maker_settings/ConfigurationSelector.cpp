// ConfigurationSelector: the search box through which the user adds a
// configuration that the current figure type supports.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using Self = pyglue::Self<ConfigurationSelector>;

// The multiselect serves to pick one class at a time, and its change handler is the bound
// _selected_config.
void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    self.attr("config_type") = names::Multiselect("placeholder"_a = "Search properties", "width"_a = "xl",
                                                  "on_change"_a = self.attr("_selected_config"));
}

// Takes the first picked class and empties the box before handing the class to the plot creator.
// If emptying the box calls this handler again, the empty-value check returns at once.
void selected_config(Self self, py::object) {
    py::object config_type = self.attr("config_type");
    py::object value = config_type.attr("value");
    if (py::len(value) == 0) return;
    py::object config_class = value[py::int_(0)];
    config_type.attr("value") = py::list();
    self.attr(attrs::plot_creator).attr("config_got_selected")(config_class);
}

// The list is rebuilt from the current figure type on each call, and classes the plot creator does
// not let the user select are skipped. Each option is a dict whose value is the class itself,
// labelled by its name, with its description alongside.
void set_options(Self self) {
    py::object plot_creator = self.attr(attrs::plot_creator);
    py::object classes = plot_creator.attr(attrs::get_figure_type)().attr("get_all_supported_configs")();
    py::list options;
    for (py::handle config_class : classes) {
        if (!pyglue::truthy(plot_creator.attr("config_can_be_selected_by_user")(config_class))) continue;
        py::dict option;
        option["label"] = config_class.attr("name");
        option["value"] = config_class;
        option["description"] = config_class.attr("description");
        options.append(option);
    }
    self.attr("config_type").attr("options") = options;
}

// The options are refreshed before the box is shown, so a render after a change of figure type
// offers only that type's classes.
void render(Self self) {
    self.attr("_set_options")();
    self.attr("set_content")(self.attr("config_type"), "show_name_label"_a = true);
}

}  // namespace

// The name "Add property" is what the name label shows, since render asks for that label.
void define_ConfigurationSelector(pyglue::Module &mod) {
    pyglue::Class<ConfigurationSelector>(mod, "ConfigurationSelector", {mod.get("PlotCreatorBlock")},
                                         "Offers the configurations that the current figure type supports and hands "
                                         "the user's pick to the plot creator.")
        .attr("name", py::str("Add property"))
        .method("__init__", &init, "Create the search box; its options come with every render.")
        .method("_selected_config", &selected_config, "Hand the picked class to the plot creator and empty the box.",
                py::arg("_"))
        .method("_set_options", &set_options, "Offer the supported classes that the plot creator lets the user pick.")
        .method("render", &render, "Show the search box with its name label.")
        .finish();
}

}  // namespace chart_maker_settings
