// The code that draws the histogram as it is shown: seaborn code for the static
// picture, plotly code for the interactive figure.
#include "trevik/binned_chart_widget/binned_chart_widget.hpp"

namespace binned_chart_widget {

std::string seaborn_code(const CodeInputs &in) {
    std::string import_ = in.with_import ? "import seaborn as sns\n" : "";
    std::string filter;
    if (in.with_filter) {
        filter = ".loc[(" + in.df_name + "[" + in.column + "] >= " + in.start + ") & (" + in.df_name + "[" +
                 in.column + "] <= " + in.end + ")]";
    }
    return import_ + "sns.distplot(" + in.df_name + filter + "[" + in.column + "],\n" +
           "             bins=[" + in.start + " + i*" + in.width + " for i in range(" +
           std::to_string(in.number_of_bins + 1) + ")], kde=False)";
}

std::string plotly_code(const CodeInputs &in) {
    std::string import_ = in.with_import ? "import plotly.graph_objs as go\n" : "";
    return import_ + "go.Figure(\n" + "    data=[go.Histogram(x=" + in.df_name + "[" + in.column +
           "], xbins={\"start\": " + in.start + ", \"end\": " + in.end + ", \"size\": " + in.width + "})],\n" +
           "    layout=go.Layout(title=" + in.title + ", yaxis={\"title\": \"Count\"}, bargap=0.05),\n" + "    )";
}

namespace {

std::string literal(py::handle value) { return pyglue::str(names::string_to_code(value)); }

// Whether the shown range differs from the data's extremes (the code then
// filters the rows).
bool limits_cut_the_data(py::handle series, py::handle start, py::handle end) {
    if (pyglue::not_equal(series.attr("min")(), start)) return true;
    return pyglue::not_equal(series.attr("max")(), end);
}

}  // namespace

void update_code_export(Self self) {
    py::object frame_keeper = py::getattr(self, "frame_keeper", py::none());
    py::dict state = self.attr("_state");
    CodeInputs in;
    in.df_name = frame_keeper.is_none() ? "df" : pyglue::str(frame_keeper.attr("get_current_df_name")());
    const bool seaborn = py::object(state["plotting_backend"]).equal(py::str("seaborn"));
    py::object start = state["limit_min"];
    py::object end = state["limit_max"];
    in.start = pyglue::str(start);
    // The plotly code bins as the figure does; the seaborn code's last bin
    // holds its right edge, so it ends at the upper limit.
    in.end = pyglue::str(seaborn ? end : figure_bins(state).end);
    in.width = pyglue::str(state["bin_width_value"]);
    py::object column = self.attr("column");
    in.column = literal(column);
    py::object module = seaborn ? names::sns.get() : names::go.get();
    in.with_import = frame_keeper.is_none() || !pyglue::truthy(frame_keeper.attr("user_imported")(module));
    if (seaborn) {
        in.with_filter = limits_cut_the_data(state["series"], start, end);
        in.number_of_bins = py::cast<long long>(py::int_(state["number_of_bins"]));
        state["code_export"] = py::str(seaborn_code(in));
    } else {
        in.title = literal(py::str("Histogram of ") + py::str(column));
        state["code_export"] = py::str(plotly_code(in));
    }
}

}  // namespace binned_chart_widget
