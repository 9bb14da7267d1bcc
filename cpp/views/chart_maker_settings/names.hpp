// The names morvantis.views.chart_maker_settings imports, each once, in the
// order in which its body binds them.
#pragma once
#include "pyglue/pyglue.hpp"

namespace chart_maker_settings::names {
using pyglue::Global;
using pyglue::whole_module;

inline Global inspect{whole_module, "inspect"};
inline Global textwrap{whole_module, "textwrap"};
inline Global traceback{whole_module, "traceback"};
inline Global uuid{whole_module, "uuid"};
inline Global Markdown{"IPython.display", "Markdown"};
inline Global attr{whole_module, "attr"};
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
inline Global ListInput{"morvantis.widget_combinations", "ListInput"};
inline Global DictInput{"morvantis.widget_combinations", "DictInput"};
inline Global IndentationDictItem{"morvantis.widget_combinations", "IndentationDictItem"};
inline Global SideBySideDictItem{"morvantis.widget_combinations", "SideBySideDictItem"};
inline Global plotly_color_themes{"morvantis.views", "plotly_color_themes"};
inline Global plotly_marker_options{"morvantis.views", "plotly_marker_options"};

// The names the module's body defines, read from its namespace when used; the
// module checks when it has loaded that each is bound.
using pyglue::OwnName;
inline OwnName PLOTLY_LINESTYLE_OPTIONS{"PLOTLY_LINESTYLE_OPTIONS"};
inline OwnName LABEL_WIDTH{"LABEL_WIDTH"};
inline OwnName ALL_COLUMNS{"ALL_COLUMNS"};
inline OwnName FIGURE{"FIGURE"};  // the placeholder of the figure's variable in generated code
inline OwnName Code{"Code"};
inline OwnName config_class_belongs_to_any_family{"config_class_belongs_to_any_family"};
inline OwnName config_classes_belong_to_same_family{"config_classes_belong_to_same_family"};
inline OwnName DataframeConfig{"DataframeConfig"};
inline OwnName COLOR_SEQUENCE_DEFAULT_THEME{"COLOR_SEQUENCE_DEFAULT_THEME"};
inline OwnName COLOR_SEQUENCE_CUSTOM_LIST{"COLOR_SEQUENCE_CUSTOM_LIST"};
inline OwnName COLOR_MAP_BY_CUSTOM_DICT{"COLOR_MAP_BY_CUSTOM_DICT"};
inline OwnName COLOR_MAP_BY_VARIABLE{"COLOR_MAP_BY_VARIABLE"};
inline OwnName DISCRETE_COLOR_SCALE{"DISCRETE_COLOR_SCALE"};
inline OwnName CONTINUOUS_COLOR_SCALE{"CONTINUOUS_COLOR_SCALE"};
inline OwnName Color{"Color"};
}  // namespace chart_maker_settings::names
