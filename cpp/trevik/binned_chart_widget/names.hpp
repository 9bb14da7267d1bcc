// The names morvantis.trevik.binned_chart_widget imports, each once.
#pragma once
#include "pyglue/pyglue.hpp"

namespace binned_chart_widget::names {
using pyglue::AtUse;
using pyglue::Global;
using pyglue::whole_module;

// Python's math.log, which raises for a zero or negative argument where std::log would give
// infinity or NaN.
inline Global log{"math", "log"};
// Python's round, so a whole target rounded to a negative digit count comes back as an int, not a
// float.
inline Global round{"builtins", "round"};
inline Global widgets{whole_module, "ipywidgets", "widgets"};
inline Global go{whole_module, "plotly.graph_objs", "go"};
inline Global figure_widget{"morvantis.trevik.utils", "figure_widget"};
inline Global sns{whole_module, "seaborn", "sns"};
inline Global plt{whole_module, "matplotlib.pyplot", "plt"};
inline Global Figure{"matplotlib.figure", "Figure"};
inline Global np{whole_module, "numpy", "np"};

inline Global AsyncEmbeddable{"morvantis.trevik.base", "AsyncEmbeddable"};
inline Global css_spinner{"morvantis.trevik.base", "css_spinner"};
inline Global silenced_warnings{"morvantis.trevik.base", "silenced_warnings"};
inline Global closes_what_it_shows{"morvantis.trevik.base", "closes_what_it_shows"};
// Used on loader outlet children that are replaced, except the spinner and the widget just shown.
inline Global close_tree{"morvantis.widgets._ownership", "close_tree"};
inline Global CopyButton{"morvantis.widgets", "CopyButton"};
inline Global KernelThreadRelay{"morvantis.widgets", "KernelThreadRelay"};
inline Global Button{"morvantis.widgets", "Button"};
inline Global string_to_code{"morvantis.helper", "string_to_code"};
// Shows the kept seaborn figure inside the output widget.
inline Global display{"IPython.display", "display"};

// Imported when the operation that needs them runs.
inline AtUse execute_asynchronously{"morvantis.helper", "execute_asynchronously"};
// Loaded only when a seaborn picture is written as SVG.
inline AtUse BytesIO{"io", "BytesIO"};
}  // namespace binned_chart_widget::names
