// morvantis.trevik.binned_chart_widget: the interactive histogram of one
// numeric column that the numeric column summary shows.
#include "trevik/binned_chart_widget/binned_chart_widget.hpp"

using namespace binned_chart_widget;

PYBIND11_MODULE(binned_chart_widget, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    mod.def("triggers_rendering", &triggers_rendering,
            "Decorate a handler so that each call is one numbered render request: ignored while the widget "
            "writes its own controls, otherwise followed by the code export and the refresh.",
            py::arg("original_function"));
    define_BinnedChartWidget(mod);
}
