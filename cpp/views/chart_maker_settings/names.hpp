// The names morvantis.views.chart_maker_settings imports, each once, in the
// order in which its body binds them.
#pragma once
#include "pyglue/pyglue.hpp"

namespace chart_maker_settings::names {
using pyglue::Global;
using pyglue::whole_module;

// Entries marked whole_module stand for a module; the others name one member of the module given
// first, such as get_option of morvantis.config.
inline Global inspect{whole_module, "inspect"};
inline Global textwrap{whole_module, "textwrap"};
inline Global traceback{whole_module, "traceback"};
inline Global uuid{whole_module, "uuid"};
inline Global Markdown{"IPython.display", "Markdown"};
inline Global attr{whole_module, "attr"};
// The other files reach ipywidgets through names::widgets, for example widgets.VBox for the colour
// mode outlet and widgets.HTML and widgets.HBox for labels and rows.
inline Global widgets{whole_module, "ipywidgets", "widgets"};
inline Global go{whole_module, "plotly.graph_objs", "go"};
inline Global env{whole_module, "morvantis._environment", "env"};
inline Global get_option{"morvantis.config", "get_option"};
inline Global DF_OLD{"morvantis.helper", "DF_OLD"};
inline Global execute_asynchronously{"morvantis.helper", "execute_asynchronously"};
inline Global exec_code{"morvantis.helper", "exec_code"};
inline Global notification{"morvantis.helper", "notification"};
inline Global string_to_code{"morvantis.helper", "string_to_code"};
inline Global Block{"morvantis.widgets.block_manager", "Block"};
inline Global Singleselect{"morvantis.widgets", "Singleselect"};
inline Global Multiselect{"morvantis.widgets", "Multiselect"};
inline Global CopyButton{"morvantis.widgets", "CopyButton"};
inline Global Button{"morvantis.widgets", "Button"};
inline Global CloseButton{"morvantis.widgets", "CloseButton"};
inline Global Text{"morvantis.widgets", "Text"};
// Loaded at the first use: its module loads the panel kinds, which make widgets.
inline pyglue::AtUse append_display_data{"morvantis.views.display_output", "append_display_data"};
// ListInput builds the colour list and the style lists of the sequence themes. Its item_class,
// item_is_valid and item_kwargs set how each item is made and checked.
inline Global ListInput{"morvantis.widget_combinations", "ListInput"};
inline Global DictInput{"morvantis.widget_combinations", "DictInput"};
inline Global IndentationDictItem{"morvantis.widget_combinations", "IndentationDictItem"};
inline Global SideBySideDictItem{"morvantis.widget_combinations", "SideBySideDictItem"};
// Read through attributes when used: QUALITATIVE_SEQUENCES feeds the discrete theme select, and
// MARKERS gives the marker theme's item options.
inline Global plotly_color_themes{"morvantis.views", "plotly_color_themes"};
inline Global plotly_marker_options{"morvantis.views", "plotly_marker_options"};

// The names the module's body defines, read from its namespace when used; the
// module checks when it has loaded that each is bound.
using pyglue::OwnName;
// An OwnName is read with get() or with *, and the value found at that moment is used. A name must
// therefore be bound before any code that reads it runs.
inline OwnName PLOTLY_LINESTYLE_OPTIONS{"PLOTLY_LINESTYLE_OPTIONS"};
inline OwnName LABEL_WIDTH{"LABEL_WIDTH"};
inline OwnName ALL_COLUMNS{"ALL_COLUMNS"};
inline OwnName FIGURE{"FIGURE"};  // the placeholder of the figure's variable in generated code
inline OwnName Code{"Code"};
inline OwnName config_class_belongs_to_any_family{"config_class_belongs_to_any_family"};
inline OwnName config_classes_belong_to_same_family{"config_classes_belong_to_same_family"};
inline OwnName DataframeConfig{"DataframeConfig"};
// Bound by define_sequence_themes. They are both the labels and the values of the colour mode
// select, and default_theme_is_selected compares the select's value with the first.
inline OwnName COLOR_SEQUENCE_DEFAULT_THEME{"COLOR_SEQUENCE_DEFAULT_THEME"};
inline OwnName COLOR_SEQUENCE_CUSTOM_LIST{"COLOR_SEQUENCE_CUSTOM_LIST"};
inline OwnName COLOR_MAP_BY_CUSTOM_DICT{"COLOR_MAP_BY_CUSTOM_DICT"};
inline OwnName COLOR_MAP_BY_VARIABLE{"COLOR_MAP_BY_VARIABLE"};
inline OwnName DISCRETE_COLOR_SCALE{"DISCRETE_COLOR_SCALE"};
inline OwnName CONTINUOUS_COLOR_SCALE{"CONTINUOUS_COLOR_SCALE"};
inline OwnName Color{"Color"};
}  // namespace chart_maker_settings::names

// Attribute names that several files of the module read or set, each written once.
namespace chart_maker_settings::attrs {
// Each block reads plot_creator to reach request_figure_update and has_similar_and_valid_config.
inline constexpr const char *plot_creator = "plot_creator";
inline constexpr const char *kwarg = "kwarg";
inline constexpr const char *focus_after_init = "focus_after_init";
inline constexpr const char *frame_keeper = "frame_keeper";
inline constexpr const char *singleselect = "singleselect";
inline constexpr const char *get_current_df = "get_current_df";
inline constexpr const char *usage_info = "usage_info";
// A default_value of None leaves a single select empty; any other value is put into the select
// when it is built.
inline constexpr const char *default_value = "default_value";
inline constexpr const char *get_columns = "get_columns";
inline constexpr const char *get_options = "get_options";
inline constexpr const char *request_figure_update = "request_figure_update";
// Set true on both shape classes.
inline constexpr const char *can_be_added_multiple_times = "can_be_added_multiple_times";
inline constexpr const char *textfield = "textfield";
inline constexpr const char *show_needs_to_be_refreshed_label = "show_needs_to_be_refreshed_label";
inline constexpr const char *has_similar_and_valid_config = "has_similar_and_valid_config";
inline constexpr const char *reverse_scale = "reverse_scale";
// BarDisplayMode sets config_family to barmode.
inline constexpr const char *config_family = "config_family";
// When true, SingleselectKwarg's get_code passes the chosen value through string_to_code before
// writing it.
inline constexpr const char *has_string_value = "has_string_value";
// Looked up by name on the block from the mode select's callback, so that callback reaches the
// method registered on the class.
inline constexpr const char *_user_changed_the_mode = "_user_changed_the_mode";
inline constexpr const char *mode = "mode";
inline constexpr const char *mode_outlet = "mode_outlet";
inline constexpr const char *_update_mode_outlet = "_update_mode_outlet";
inline constexpr const char *show_in_config_selector = "show_in_config_selector";
inline constexpr const char *get_figure_type = "get_figure_type";
inline constexpr const char *apply_family_state = "apply_family_state";
}  // namespace chart_maker_settings::attrs
