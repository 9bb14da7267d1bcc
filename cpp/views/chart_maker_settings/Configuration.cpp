// Configuration: the base of every property that the user adds to a figure,
// and DataframeConfig, the mixin of those whose options follow the DataFrame.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using Self = pyglue::Self<Configuration>;
// The ownership module's close_tree, used to close a replacement configuration that is dropped.
constexpr pyglue::AtUse close_tree{"morvantis.widgets._ownership", "close_tree"};

// Serves as the base version of every method a subclass must provide; calling it raises through
// raise_not_implemented.
void abstract(py::object) { raise_not_implemented(); }
// Default hook that does nothing, so a configuration without setup of its own does not need to
// define it.
void init_configuration(Self) {}

// Runs once for each subclass definition. A class whose inherited name is still None gets its own
// __name__: for example, class Foo shows "Foo". A None description becomes "". The check reads
// inherited values, so a subclass of a class that already has a name keeps that name.
void init_subclass(Self cls, py::kwargs kwargs) {
    cls.super().attr("__init_subclass__")(**kwargs);
    if (cls.attr("name").is_none()) cls.attr("name") = cls.attr("__name__");
    if (cls.attr("description").is_none()) cls.attr("description") = py::str("");
}

// The order matters: the base initializer stores plot_creator and builds the standard row parts
// before init_configuration builds widgets that may read them, as CandlestickProperties does
// through get_options.
void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    self.attr("add_tag")("Configuration");
    self.attr("init_configuration")();
}

// Each flag left as None is decided here. The name label is on; the not-supported label appears
// when the figure type's supports_config is falsy; the delete button is hidden when
// requires_config is truthy. Flags passed explicitly go through unchanged.
void set_content(Self self, py::args embeddables, py::object show_name_label, py::object show_delete_button,
                 py::object show_not_supported_label, py::kwargs kwargs) {
    if (show_name_label.is_none()) show_name_label = py::bool_(true);
    if (show_not_supported_label.is_none()) {
        py::object figure_type = self.attr(attrs::plot_creator).attr(attrs::get_figure_type)();
        show_not_supported_label = py::bool_(!pyglue::truthy(figure_type.attr("supports_config")(self)));
    }
    if (show_delete_button.is_none()) {
        py::object figure_type = self.attr(attrs::plot_creator).attr(attrs::get_figure_type)();
        show_delete_button = py::bool_(!pyglue::truthy(figure_type.attr("requires_config")(self)));
    }
    self.super().attr("set_content")(*embeddables, "show_name_label"_a = show_name_label,
                                     "show_delete_button"_a = show_delete_button,
                                     "show_not_supported_label"_a = show_not_supported_label, **kwargs);
}

// The handover happens only when the class belongs to a family, the current figure type does not
// support it, and the family offers a supported class. The new instance copies this one's state,
// renders, and then the plot creator swaps it in. In every other case this configuration renders
// again and set_content decides the not-supported label.
void figure_type_did_change(Self self) {
    py::object plot_creator = self.attr(attrs::plot_creator);
    py::object figure_type = plot_creator.attr(attrs::get_figure_type)();
    const bool supported = pyglue::truthy(figure_type.attr("supports_config")(self));
    py::object replacement_class = figure_type.attr("maybe_get_supported_config_class_from_same_family")(self);
    if (pyglue::truthy(self.attr("_belongs_to_a_config_family")()) && !supported && !replacement_class.is_none()) {
        py::object replacement = replacement_class("plot_creator"_a = plot_creator);
        // If copying state or rendering fails, the replacement is closed and the error propagates.
        // replace_config is reached only after both succeed, so this configuration stays in place.
        try {
            replacement.attr(attrs::apply_family_state)(self);
            replacement.attr("render")();
        } catch (py::error_already_set &) {
            close_tree(replacement);  // never shown: this configuration stays
            throw;
        }
        plot_creator.attr("replace_config")(self, replacement);
        return;
    }
    self.attr("render")();
}

// Configurations that do not depend on the DataFrame ignore the change. The others only raise the
// refresh badge and render again; their state is kept until adjust_to_new_df.
void df_did_change(Self self) {
    if (!pyglue::truthy(self.attr("_depends_on_df_state")())) return;
    self.attr(attrs::show_needs_to_be_refreshed_label) = py::bool_(true);
    self.attr("render")();
}

// The state is updated and the badge cleared before rendering, so the new row shows the adjusted
// widgets without the badge.
void adjust_to_new_df(Self self) {
    if (!pyglue::truthy(self.attr("_depends_on_df_state")())) return;
    self.attr("update_state_based_on_new_df")();
    self.attr(attrs::show_needs_to_be_refreshed_label) = py::bool_(false);
    self.attr("render")();
}

// Checks the instance's type, so DataframeConfig anywhere among its bases counts.
bool depends_on_df_state(Self self) {
    return pyglue::is_subclass(py::type::of(self), names::DataframeConfig);
}

py::object belongs_to_a_config_family(Self self) { return names::config_class_belongs_to_any_family(py::type::of(self)); }

// Accepts a class or an instance and reduces an instance to its type. Returns true when it is the
// same class, or when the family lookup places both in one family.
bool is_similar_to(Self cls, py::object config) {
    py::object other = pyglue::truthy(names::inspect.attr("isclass")(config)) ? config : py::type::of(config);
    const bool same_family = pyglue::truthy(names::config_classes_belong_to_same_family(cls, other));
    return other.is(cls) || same_family;
}

}  // namespace

void define_DataframeConfig(pyglue::Module &mod) {
    pyglue::Class<>(mod, "DataframeConfig", {},
                    "Base class for configurations that depend on the DataFrame and should update when it changes.")
        .method("update_state_based_on_new_df", &abstract,
                "Make the state consistent with the new DataFrame, e.g. offer only the columns that it has.")
        .method("get_columns", &abstract, "The DataFrame columns that the configuration uses or specifies.")
        .finish();
}

// name and description start as None so that __init_subclass__ fills them in. By default a
// configuration appears in the selector and can be added only once.
void define_Configuration(pyglue::Module &mod) {
    pyglue::Class<Configuration>(
        mod, "Configuration", {mod.get("PlotCreatorBlock")},
        "Provides methods to work with configurations and their lifecycle. All configurations are plot-creator "
        "blocks.\n\nAn implementation must provide `get_code` and `is_valid`, most likely also `render`, and "
        "optionally `init_configuration`.")
        .attr("name", py::none())
        .attr("description", py::none())
        .attr(attrs::show_in_config_selector, py::bool_(true))
        .attr(attrs::can_be_added_multiple_times, py::bool_(false))
        .method("get_code", &abstract, "HAS TO BE OVERRIDEN\n\nReturns the code object for the config e.g. "
                                       "PlotlyFigureCode.")
        .method("is_valid", &abstract, "HAS TO BE OVERRIDEN\n\nWhether the state of the configuration is valid.")
        .method("init_configuration", &init_configuration,
                "CAN BE OVERRIDEN\n\nCalled after the class and its parents were set up; sets up any initial state.")
        .class_method("__init_subclass__", &init_subclass,
                      "Label a class without a name of its own with its class name; default the description to \"\".")
        .method("__init__", &init, "Set up the block, tag it and build the configuration's widgets.")
        .method("set_content", &set_content,
                "Show the name by default; the delete button unless the current figure requires the configuration, "
                "the not-supported label when the current figure does not support it.",
                py::arg("show_name_label") = py::none(), py::arg("show_delete_button") = py::none(),
                py::arg("show_not_supported_label") = py::none())
        .method("figure_type_did_change", &figure_type_did_change,
                "To be called when the figure type did change: render again, or hand over to the supported class "
                "of the same family.")
        .method("df_did_change", &df_did_change, "To be called when the DataFrame did change.")
        .method("adjust_to_new_df", &adjust_to_new_df,
                "To be called when the configuration should adjust its state and layout to the new DataFrame.")
        .method("_depends_on_df_state", &depends_on_df_state, "Whether the class derives from DataframeConfig.")
        .method("_belongs_to_a_config_family", &belongs_to_a_config_family, "Whether the class belongs to a family.")
        .class_method("is_similar_to", &is_similar_to, "Whether the class is similar to the other configuration.",
                      py::arg("config"))
        .finish();
}

}  // namespace chart_maker_settings
