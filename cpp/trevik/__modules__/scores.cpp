// Predictive power scores: the ranked scores of every column for a target,
// the sentence of one score, the predictors list with one row per feature.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

// Runs ppscore's score of x for y with two class-target warnings silenced, and gives the result
// dict, or None when ppscore raises ValueError or AssertionError. Any other Python error still
// reaches the caller, but only after the warning filter has been left.
py::object pps_score_or_none(const py::object &df, const py::object &x, const py::object &y, const py::dict &keywords) {
    // The models of a class target warn of a class with fewer rows than folds
    // and of more classes than half the rows; the score is computed all the
    // same, and the warnings would only reach the user's cell as noise.
    py::object quiet = names::silenced_warnings(
        py::handle(PyExc_UserWarning),
        "The least populated class in y|The number of unique classes is greater than 50% of the number of samples");
    // The context manager is entered by hand, so each path below must call __exit__ exactly once:
    // the catch path with the error's type, value and trace, and the normal path with three Nones.
    quiet.attr("__enter__")();
    py::object result = py::none();
    try {
        result = names::pps.attr("score")(df, "x"_a = x, "y"_a = y, **keywords);
    } catch (py::error_already_set &error) {
        // ppscore checks the labels before it catches errors: a label that is
        // no column (ValueError) or names two columns (AssertionError) raises
        // even with catch_errors; such a pair counts as failed, like any other.
        quiet.attr("__exit__")(error.type(), error.value(), error.trace());
        // Errors other than the two label errors are rethrown after __exit__, so the filter is
        // restored before the caller sees them.
        if (!error.matches(PyExc_ValueError) && !error.matches(PyExc_AssertionError)) throw;
        return py::none();
    }
    quiet.attr("__exit__")(py::none(), py::none(), py::none());
    return result;
}

// Wraps pps_score_or_none as a Python callable named score_one, nested under score_pairs, taking
// df, x, y and keywords. The scoring helper calls it once per pair.
py::object pair_scorer() {
    return pyglue::local_function(
        "score_pairs", "score_one",
        [](py::object frame, py::object x, py::object y, py::dict pair_keywords) {
            return pps_score_or_none(frame, x, y, pair_keywords);
        },
        "ppscore's score of x for y, None for a pair whose labels ppscore refuses.", py::arg("df"), py::arg("x"),
        py::arg("y"), py::arg("keywords"));
}

py::list score_pairs(const py::object &df, const py::list &pairs, const py::dict &keywords,
                     const py::object &on_scored) {
    // The helper is given the frame, the (x, y) pairs, one shared keywords dict, the per-pair
    // scorer and the optional progress callback. pp_score_features reads the returned list by
    // position, one entry per pair.
    return pyglue::attr_now("morvantis.trevik.scoring", "score_pairs")(df, pairs, keywords, pair_scorer(), on_scored);
}

// invalid_score makes a failing model report the module's error score instead of raising. The seed
// comes from the global option, so the same data gives the same scores from run to run.
py::dict feature_score_keywords() {
    return py::dict("invalid_score"_a = names::PREDICTIVE_POWER_ERROR_SCORE.get(),
                    "random_seed"_a = names::get_option("global.random_seed"), "catch_errors"_a = true);
}

// Scores every column against the target, maps a refused pair (None) to the error score, and
// returns dicts of score and feature sorted best first. Extra keyword arguments are accepted and
// ignored.
py::list pp_score_features(py::object df, py::object target, py::object progress, py::kwargs) {
    py::object columns = df.attr("columns");
    size_t count = py::len(columns);
    py::object error_score = names::PREDICTIVE_POWER_ERROR_SCORE;
    py::dict keywords = feature_score_keywords();
    py::list pairs;
    // Every column, the target included, becomes a pair with the target as y.
    for (py::handle column : columns) pairs.append(py::make_tuple(column, target));
    py::object on_scored = py::none();
    // A progress callback exists only for a truthy progress. The count is captured by value when
    // the callback is built.
    if (pyglue::truthy(progress))
        on_scored = pyglue::local_function(
            "pp_score_features", "on_scored",
            [count](py::object progress, size_t index) {
                // With 10 columns, the callback for index 3 sets the progress to 3 / 10 = 0.3.
                progress.attr("value") = py::float_(static_cast<double>(index) / static_cast<double>(count));
            },
            "Show the share of the columns scored before this one.", pyglue::bound(progress), py::arg("index"));
    py::list results = score_pairs(df, pairs, keywords, on_scored);
    py::list sorted_scores;
    size_t index = 0;
    for (py::handle column : columns) {
        // Walks the results in the same order as the columns, relying on one result per pair.
        py::object result = results[index++];
        // A refused pair is kept in the ranking with the error score rather than dropped.
        py::object score = result.is_none() ? error_score : py::object(result["ppscore"]);
        sorted_scores.append(py::dict("score"_a = score, "feature"_a = column));
    }
    // Stable, descending: equal scores keep their column order.
    sorted_scores.attr("sort")("key"_a = names::itemgetter("score"), "reverse"_a = true);
    return sorted_scores;
}

namespace {
// Three decimals, e.g. 0.12345 gives "0.123". text escapes HTML, so a column name with < or &
// shows as text inside the widget's HTML.
std::string fixed3(const py::object &number) { return pyglue::str(names::format(number, ".3f")); }
std::string text(const py::object &value) { return pyglue::html_escape(value); }
}  // namespace

// Picks the sentence from ppscore's "case" field. The regression and classification cases show the
// score with the model's metric and baseline. Unknown cases fall through to a generic sentence
// that names the case.
py::str model_score_sentence(py::object score) {
    std::string score_case = pyglue::str(score["case"]);
    // x and y are read lazily, so only the cases that name a column read those keys.
    auto x = [&] { return text(score["x"]); };
    auto y = [&] { return text(score["y"]); };
    std::string pps_link = pyglue::str(names::link(names::PPSCORE_REPO_LINK, "PPS"));
    if (score_case == "regression" || score_case == "classification")
        return py::str(x() + " predicts " + y() + " with " + fixed3(score["ppscore"]) + " " + pps_link + " (" +
                       fixed3(score["model_score"]) + " " + text(score["metric"]) + " with " +
                       fixed3(score["baseline_score"]) + " baseline) ");
    // A column scored against itself adds no text.
    if (score_case == "predict_itself") return py::str("");
    if (score_case == "feature_is_id")
        return py::str(x() + " cannot predict " + y() + " because " + x() + " is an ID column");
    if (score_case == "target_is_id")
        return py::str(x() + " cannot predict " + y() + " because " + y() + " is an ID column");
    if (score_case == "target_is_constant")
        return py::str(y() + " can always be predicted perfectly because it only has a single value");
    // Any other case, such as a future one, still reports the score and names the case.
    return py::str(x() + " predicts " + y() + " with " + fixed3(score["ppscore"]) + " " + pps_link + " (" +
                   text(score["case"]) + ") ");
}

// Scores feature as x for target as y without invalid_score. A sentence is shown only when ppscore
// returned a result marked valid; otherwise a paragraph says no score was computed. Extra keyword
// arguments are ignored.
py::object model_score_html_statement(py::object df, py::object target, py::object feature, py::kwargs) {
    py::dict keywords("random_seed"_a = names::get_option("global.random_seed"), "catch_errors"_a = true);
    py::object result = pps_score_or_none(df, feature, target, keywords);
    if (!result.is_none() && pyglue::truthy(result["is_valid_score"]))
        return names::widgets.attr("HTML")(names::model_score_sentence(result));
    return names::widgets.attr("HTML")("<p>We could not compute a score for '" + text(feature) + "' predicting '" +
                                       text(target) + "'</p>");
}

py::object predictors(py::object df, py::object target, py::kwargs kwargs) {
    py::list dropped;
    dropped.append(target);
    // A missing target gives back the error widget from columns_missing_error instead of raising.
    if (pyglue::truthy(names::columns_do_not_exist(df, dropped)))
        return names::columns_missing_error(df, dropped, "Error when trying to show the Predictors:");
    // The reducer gets only the first 10 rows without the target. The full df reaches
    // PredictorsList through render_list.
    py::object features_df = df.attr("head")(10).attr("drop")("columns"_a = dropped);
    py::dict kw(kwargs);
    py::object render_list = pyglue::local_function(
        "predictors", "render_list",
        [](py::object df, py::object target, py::dict kw, py::object df_column_indices) {
            py::list target_and_feature_columns;
            target_and_feature_columns.append(target);
            for (py::handle column : df_column_indices) target_and_feature_columns.append(column);
            return names::PredictorsList(df, target, "df_column_indices"_a = target_and_feature_columns, **kw);
        },
        "The predictors list of the chosen columns.", pyglue::bound(df, target, kw), py::arg("df_column_indices"));
    // The same keywords go both to the reducer and, through kw, to every PredictorsList it
    // renders.
    return names::ColumnsReducer("df"_a = features_df, "max_columns"_a = 100, "on_render"_a = render_list, **kwargs);
}

void open_pair_details(const py::object &relate_columns, const py::object &feature, const py::object &target, const py::object &frame_keeper,
                       const py::object &parent_tabs) {
    // A click after the interface closed builds nothing.
    if (!parent_tabs.is_none() && pyglue::truthy(names::section_is_closed(parent_tabs))) return;
    py::object view = relate_columns(
        "x"_a = feature, "y"_a = target, "frame_keeper"_a = frame_keeper, "parent_tabs"_a = parent_tabs);
    view.attr("render_in")(parent_tabs);
}

// One row: a label such as "0.457 using 'age'" for score 0.4567, and a button. df is unused.
// RelateColumns is looked up when the row is built and bound into the click handler with the pair
// and the tabs.
py::object create_dt_score_focus_row(py::object /*df*/, py::object feature, py::object score, py::object target,
                                     py::object frame_keeper, py::object parent_tabs, py::kwargs) {
    py::object label = names::widgets.attr("HTML")(fixed3(score) + " using '" + text(feature) + "'",
                                                   "layout"_a = names::widgets.attr("Layout")("width"_a = "300px"));
    py::object relate_columns = pyglue::attr_now("morvantis.viz", "RelateColumns");
    py::object on_click = pyglue::local_function(
        "create_dt_score_focus_row", "<lambda>",
        [](py::object relate_columns, py::object feature, py::object target, py::object frame_keeper,
           py::object parent_tabs, py::object) {
            open_pair_details(relate_columns, feature, target, frame_keeper, parent_tabs);
        },
        "Open the comparison of the feature and the target in a new tab.",
        pyglue::bound(relate_columns, feature, target, frame_keeper, parent_tabs), py::arg("button"));
    py::object button =
        names::Button("description"_a = "show details", "icon"_a = "external-link", "on_click"_a = on_click);
    return names::widgets.attr("HBox")(py::make_tuple(label, button));
}

void define_scores(pyglue::Module &mod) {
    // progress defaults to None, so no progress callback is built.
    mod.def("pp_score_features", &pp_score_features,
            "The predictive power score of every column of df for target, best first.", py::arg("df"),
            py::arg("target"), py::arg("progress") = py::none());
    mod.def("model_score_sentence", &model_score_sentence, "The sentence that tells one ppscore result.",
            py::arg("score"));
    mod.def("_model_score_html_statement", &model_score_html_statement,
            "The sentence of the score with which feature predicts target.", py::arg("df"), py::arg("target"),
            py::arg("feature"))
        .decorate(names::embeddable_plain_async);
    define_PredictorsList(mod);
    // The decorators wrap predictors in the order listed. define_PredictorsList is registered just
    // before it.
    mod.def("predictors", &predictors, "The columns of df ranked by how well each alone predicts target.",
            py::arg("df"), py::arg("target"))
        .decorate(names::high_level_function, names::user_exposed_function, names::catch_empty_df,
                  names::embeddable_plain_blocking);
}

void define_score_focus_row(pyglue::Module &mod) {
    // Extra keyword arguments are accepted by the function and ignored.
    mod.def("create_dt_score_focus_row", &create_dt_score_focus_row,
            "One row of the predictors list: the feature's score and a button that opens the pair's details.",
            py::arg("df"), py::arg("feature"), py::arg("score"), py::arg("target"), py::arg("frame_keeper"),
            py::arg("parent_tabs"));
}

}  // namespace trevik_modules
