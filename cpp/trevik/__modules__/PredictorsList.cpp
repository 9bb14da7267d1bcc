// PredictorsList: the chosen features ranked by how well each alone predicts
// the target, scored in the background behind a progress bar; one row per
// feature, then the columns whose score failed.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

struct PredictorsList;
using PredictorsListSelf = pyglue::Self<PredictorsList>;

// Scores each chosen feature against the target, shows the function hint and header, adds one row
// per valid score with the best first, and at the end names the features that got no score.
void PredictorsList_init_embeddable(PredictorsListSelf self, py::object df, py::object target,
                                    py::object df_column_indices, py::kwargs kwargs) {
    py::object progress = self.attr("progress_bar")();
    self.attr("set_content")(progress, self.attr("loading"));
    // The denominator counts every chosen column, the target included, to match the positions
    // stored in places.
    size_t max_calculation_steps = py::len(df_column_indices);
    // The features other than the target, each with its place in the choice.
    py::list pairs;
    py::list places;
    size_t index = 0;
    for (py::handle column : df_column_indices) {
        py::object feature = py::reinterpret_borrow<py::object>(column);
        // The target itself is skipped by Python equality; a feature chosen twice gives two pairs.
        if (!feature.equal(target)) {
            pairs.append(py::make_tuple(feature, target));
            // places keeps the position in the choice, not in pairs. Example: choice [a, target,
            // b] gives pairs (a, target) and (b, target) with places [0, 2], so the report for
            // pair 1 sets 2/3.
            places.append(index);
        }
        ++index;
    }
    // The callback gets the index of the scored pair; progress and places are bound to it, and the
    // step count is captured.
    py::object on_scored = pyglue::local_function(
        "PredictorsList.init_embeddable", "on_scored",
        [max_calculation_steps](py::object progress, py::list places, size_t pair) {
            progress.attr("value") = py::float_(static_cast<double>(places[pair].cast<size_t>()) /
                                                static_cast<double>(max_calculation_steps));
        },
        "Show the share of the chosen columns before this feature.", pyglue::bound(progress, places),
        py::arg("index"));
    py::dict keywords("random_seed"_a = names::get_option("global.random_seed"), "catch_errors"_a = true);
    // results is read by the same index as pairs, so each result belongs to the pair at its
    // position.
    py::list results = score_pairs(df, pairs, keywords, on_scored);
    py::list sorted_scores, excluded_features;
    for (size_t pair = 0; pair < py::len(pairs); ++pair) {
        py::object result = results[pair];
        // A None result or one whose is_valid_score is false counts as a failed feature, named by
        // the first item of its pair.
        if (!result.is_none() && pyglue::truthy(result["is_valid_score"]))
            sorted_scores.append(result);
        else
            excluded_features.append(pairs[pair][py::int_(0)]);
    }
    // Stable, descending: equal scores keep the order of the choice.
    sorted_scores.attr("sort")("key"_a = names::itemgetter("ppscore"), "reverse"_a = true);

    // The call text shown in the function hint, built from DF_OLD's text and the target written as
    // code.
    std::string call = "mvx.predictors(" + pyglue::str(names::DF_OLD) +
                       ", target=" + pyglue::str(names::string_to_code(target)) + ")";
    py::object function_hint = names::get_function_hint(call, **kwargs);
    std::string header = "It was not possible to calculate predictors.";
    // "1 feature" holds for every row, since each score uses a single feature.
    if (py::len(sorted_scores) > 0)
        header = "<h3>'" + pyglue::html_escape(target) + "' is predicted with 1 feature</h3><p>Score metric: <b>" +
                 pyglue::str(names::link(names::PPSCORE_REPO_LINK, "Predictive Power Score")) + "</b></p>";
    py::list result_children;
    result_children.append(function_hint);
    result_children.append(names::widgets.attr("HTML")(header));
    self.attr("set_content")(*result_children);
    // The content is set after each row, so rows appear one at a time in score order.
    for (py::handle score : sorted_scores) {
        pyglue::stopping_point();
        result_children.append(
            names::create_dt_score_focus_row(df, score["x"], score["ppscore"], target, **kwargs));
        self.attr("set_content")(*result_children);
    }
    if (py::len(excluded_features) > 0) {
        std::vector<std::string> labels;
        // Each name is HTML-escaped before it is joined into the markup.
        for (py::handle feature : excluded_features) labels.push_back(pyglue::html_escape(feature));
        result_children.append(names::widgets.attr("HTML")(
            "It was not possible to calculate a score for the following columns: <b>" +
            pyglue::join(labels, "</b>, <b>") + "</b>"));
    }
    // Sets the content again so the failed features line is shown; without failures it sets the
    // same children once more.
    self.attr("set_content")(*result_children);
}

void define_PredictorsList(pyglue::Module &mod) {
    pyglue::Class<PredictorsList>(
        mod, "PredictorsList", {names::AsyncEmbeddable},
        "\n    Compute ppscores of all features identified by df_column_indices against the target and display"
        "\n    the results in an interactive list of the predictors and their ppscores."
        "\n    If the user clicks on a predictor, display details (such univariate and bivariate plots)\n    ")
        .method("init_embeddable", &PredictorsList_init_embeddable,
                "Score every chosen feature for the target and list them, best first.", py::arg("df") = py::none(),
                py::arg("target") = py::none(), py::arg("df_column_indices") = py::none())
        .finish();
}

}  // namespace trevik_modules
