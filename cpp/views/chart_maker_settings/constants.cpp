// The module constants of the plot-creator framework.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {

// define_constants comes first in the load sequence, so each later definition can read these
// module attributes.
void define_constants(pyglue::Module &mod) {
    mod.set("PLOTLY_LINESTYLE_OPTIONS", py::list(py::make_tuple("solid", "dot", "dash", "longdash", "dashdot",
                                                                "longdashdot")));
    mod.set("SHOW_CODE", py::bool_(false));
    mod.set("LABEL_WIDTH", py::str("180px"));
    mod.set("ALL_COLUMNS", py::str("morvantis_all_columns_placeholder"));
    mod.set("FIGURE", py::str("figure__morvantis_template_name"));
}

}  // namespace chart_maker_settings
