// PPScoreHeatmap: the predictive power score of every chosen column for every
// chosen column, computed in the background behind a progress bar and drawn
// as a heatmap whose cells open the comparison of their two columns.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

struct PPScoreHeatmap;
using PPScoreHeatmapSelf = pyglue::Self<PPScoreHeatmap>;

// The bar shows first; the scores fill it, and the coordinates and heatmap are built from them.
// The same compare_outlet VBox goes to the heatmap and into the final content, so the heatmap and
// the page share one outlet.
void PPScoreHeatmap_init_embeddable(PPScoreHeatmapSelf self, py::object df, py::object df_column_indices,
                                    py::kwargs kwargs) {
    py::object progress = self.attr("progress_bar")();
    self.attr("set_content")(progress, self.attr("loading"));
    py::object compare_outlet = names::widgets.attr("VBox")();
    // The scoring is the long step, and the progress widget is handed to it.
    py::object heatmap_scores =
        names::_scores_for_pp_scores_heatmap_(df, "df_column_indices"_a = df_column_indices, "progress"_a = progress);
    // The three parts of the returned tuple become, in order, the first three arguments of the
    // heatmap.
    py::tuple coordinates =
        names::_coordinates_for_pp_scores_heatmap_(df, heatmap_scores, "df_column_indices"_a = df_column_indices);
    // The extra keyword arguments of the call are passed on to the heatmap.
    py::object heatmap = names::bivariate_scores_heatmap(coordinates[0], coordinates[1], coordinates[2], "df"_a = df,
                                                         "compare_outlet"_a = compare_outlet, **kwargs);
    py::object header = names::widgets.attr("HTML")(
        "Each cell shows the <b>" + pyglue::str(names::link(names::PPSCORE_REPO_LINK, "Predictive Power Score")) +
        "</b> of the feature on the x axis for the target on the y axis.");
    py::list note;
    note.append(names::notification("Click on a heatmap cell to inspect the relationship"));
    // The outlet starts out holding only this hint.
    compare_outlet.attr("children") = note;
    // This final content replaces the progress bar and loading text.
    self.attr("set_content")(header, heatmap, compare_outlet);
}

void define_PPScoreHeatmap(pyglue::Module &mod) {
    pyglue::Class<PPScoreHeatmap>(
        mod, "PPScoreHeatmap", {names::AsyncEmbeddable},
        "\n    Given a selection of columns in a dataset df, show the pairwise ppscores of the columns in an"
        "\n    interactive heatmap.\n    ")
        .method("init_embeddable", &PPScoreHeatmap_init_embeddable,
                "Score every chosen column for every chosen column and draw the heatmap.",
                py::arg("df") = py::none(), py::arg("df_column_indices") = py::none())
        .finish();
}

}  // namespace trevik_modules
