// The score heatmaps: the pairwise predictive power scores (`patterns`), the
// Pearson correlations of the numeric columns (`correlations`) and the
// heatmap widget both draw with, whose cells open the comparison of their
// two columns below it.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

namespace {
const char *const click_note = "Click on a heatmap cell to inspect the relationship";
}  // namespace

// --- the pairwise score heatmap ----------------------------------------------------

namespace {
// The scores of all targets share one set of worker processes, shut down
// when the heatmap's scores are done or fail.  The pairs that
// pp_score_features will score, target after target, are handed to the
// workers at once, so that no target waits for the slowest pair of the one
// before.
class SharedScoreWorkers {
  public:
    SharedScoreWorkers(const py::object &df, const py::object &targets)
        : scope_(pyglue::attr_now("morvantis.trevik.scoring", "shared_workers")(
              df, coming_pairs(df, targets), feature_score_keywords(), pair_scorer())) {
        scope_.attr("__enter__")();
    }
    ~SharedScoreWorkers() {
        py::error_scope keep;  // an error on its way out stays as it is
        try {
            scope_.attr("__exit__")(py::none(), py::none(), py::none());
        } catch (py::error_already_set &error) {
            error.discard_as_unraisable("closing the score workers");
        }
    }
    SharedScoreWorkers(const SharedScoreWorkers &) = delete;
    SharedScoreWorkers &operator=(const SharedScoreWorkers &) = delete;

  private:
    static py::list coming_pairs(const py::object &df, const py::object &targets) {
        py::list pairs;
        for (py::handle target : targets)
            for (py::handle column : df.attr("columns")) pairs.append(py::make_tuple(column, target));
        return pairs;
    }
    py::object scope_;
};
}  // namespace

py::list scores_for_pp_scores_heatmap(py::object df, py::object df_column_indices, py::object progress,
                                      py::kwargs kwargs) {
    SharedScoreWorkers workers(df, df_column_indices);
    py::list heatmap_scores;
    size_t count = py::len(df_column_indices);
    size_t index = 0;
    for (py::handle target : df_column_indices) {
        pyglue::stopping_point();
        py::list scores = names::pp_score_features(df, target, **kwargs);
        py::list summary_scores;
        for (py::handle column : df_column_indices) {
            py::list col_score;
            for (py::handle record : scores)
                if (py::object(record["feature"]).equal(py::reinterpret_borrow<py::object>(column)))
                    col_score.append(record);
            summary_scores.append(col_score[py::int_(0)]);  // none: IndexError, as a list gives it
        }
        heatmap_scores.append(py::dict("target"_a = target, "scores"_a = summary_scores));
        if (!progress.is_none())
            progress.attr("value") = py::float_(static_cast<double>(index) / static_cast<double>(count));
        ++index;
    }
    return heatmap_scores;
}

py::tuple coordinates_for_pp_scores_heatmap(py::object /*df*/, py::object heatmap_scores, py::object df_column_indices,
                                            py::kwargs) {
    py::list heatmap_z;
    for (py::handle record : heatmap_scores) {
        py::list row;
        for (py::handle score : record["scores"]) row.append(score["score"]);
        heatmap_z.append(row);
    }
    heatmap_z.attr("reverse")();
    py::list x, y;  // new lists: the selection stays as it is
    for (py::handle label : df_column_indices) {
        x.append(label);
        y.append(label);
    }
    y.attr("reverse")();
    return py::make_tuple(x, y, heatmap_z);
}

py::tuple patterns(py::object df, py::args, py::kwargs kwargs) {
    py::object function_hint = names::get_function_hint("mvx.patterns(" + pyglue::str(names::DF_OLD) + ")", **kwargs);
    py::dict kw(kwargs);
    py::object on_render = pyglue::local_function(
        "patterns", "<lambda>",
        [](py::object df, py::dict kw, py::object df_column_indices) {
            return names::PPScoreHeatmap(df, "df_column_indices"_a = df_column_indices, **kw);
        },
        "The score heatmap of the chosen columns.", pyglue::bound(df, kw), py::arg("df_column_indices"));
    py::object reducer = names::ColumnsReducer("df"_a = df, "max_columns"_a = 100, "on_render"_a = on_render,
                                               "render_content_after_init"_a = false, **kwargs);
    return py::make_tuple(function_hint, reducer);
}

// --- the heatmap widget ------------------------------------------------------------

namespace {

// The labels (x, y) of the clicked cell: the given labels at the cell's
// [row, column], so that a label keeps its type (3 stays 3, "3" stays "3").
// The label whose text the browser reported: a category axis reports its
// values as text, so the label 3 comes back as "3", and a text label as the
// escaped text the figure shows ("<b>" as "&lt;b&gt;").
py::object label_shown_as(const py::object &labels, const py::object &shown) {
    const std::string text = pyglue::str(shown);
    for (py::handle label : labels) {
        if (pyglue::str(label) == text) return py::reinterpret_borrow<py::object>(label);
    }
    for (py::handle label : labels) {
        if (py::isinstance<py::str>(label) && pyglue::str(figure_text(py::reinterpret_borrow<py::object>(label))) == text)
            return py::reinterpret_borrow<py::object>(label);
    }
    return shown;
}

std::pair<py::object, py::object> clicked_labels(const py::object &points, const py::object &x, const py::object &y) {
    py::list point_inds = points.attr("point_inds");
    if (py::len(point_inds) > 0) {
        py::object cell = point_inds[0];
        if (py::isinstance<py::sequence>(cell) && !py::isinstance<py::str>(cell) && py::len(cell) == 2)
            return {x[cell[py::int_(1)]], y[cell[py::int_(0)]]};
    }
    return {label_shown_as(x, py::list(points.attr("xs"))[0]), label_shown_as(y, py::list(points.attr("ys"))[0])};
}

// Each click shows its comparison in place of what the outlet showed (the
// note, an earlier comparison, the loading text), which closes then.
void handle_click(const py::object &points, const py::object &x, const py::object &y, const py::object &df,
                  const py::object &compare_outlet, const py::dict &kwargs) {
    py::list loading;
    loading.append(names::get_loading_widget());
    names::replace_children(compare_outlet, loading);
    auto [feat, target] = clicked_labels(points, x, y);
    py::list shown;
    try {
        shown.append(names::plot(df, feat, target, **kwargs));
    } catch (py::error_already_set &error) {
        // The loading indicator gives way to the error; the error still
        // reaches the widget machinery, which reports it.
        std::string message = pyglue::str(error.type().attr("__name__")) + ": " + pyglue::str(error.value());
        shown.append(names::notification("<pre>" + pyglue::html_escape(message) + "</pre>", "type"_a = "error"));
        names::replace_children(compare_outlet, shown);
        throw;
    }
    names::replace_children(compare_outlet, shown);
}

}  // namespace

py::object bivariate_scores_heatmap(py::object x, py::object y, py::object heatmap_z, py::object colorscale,
                                    py::object zmin, py::object zmax, py::object df, py::object compare_outlet,
                                    py::object outlet, py::object /*loading*/, py::object x_axis_title,
                                    py::object y_axis_autorange, py::kwargs kwargs) {
    py::object go = names::go;
    // Column names are data: the figure shows them escaped, the click hands
    // on the labels themselves.
    py::object trace = go.attr("Heatmap")("x"_a = shown_values(x), "y"_a = shown_values(y), "z"_a = heatmap_z,
                                          "colorscale"_a = colorscale,
                                          "zmin"_a = zmin, "zmax"_a = zmax, "reversescale"_a = false);
    py::dict background = names::PLOTLY_BACKGROUND.get();
    py::object layout = go.attr("Layout")(
        "xaxis"_a = py::dict("title"_a = x_axis_title, "type"_a = "category"),
        "yaxis"_a = py::dict("autorange"_a = y_axis_autorange, "type"_a = "category"), "autosize"_a = true,
        "height"_a = 300, "margin"_a = go.attr("layout").attr("Margin")("t"_a = 30), **background);
    py::list data;
    data.append(trace);
    py::object figure = names::figure_widget("data"_a = data, "layout"_a = layout);
    py::dict kw(kwargs);
    py::object on_click = pyglue::local_function(
        "bivariate_scores_heatmap", "handle_click",
        [](py::object x, py::object y, py::object df, py::object compare_outlet, py::dict kw, py::object /*trace*/,
           py::object points, py::object /*state*/) { handle_click(points, x, y, df, compare_outlet, kw); },
        "Show the comparison of the clicked cell's two columns in the compare outlet.",
        pyglue::bound(x, y, df, compare_outlet, kw), py::arg("trace"), py::arg("points"), py::arg("state"));
    figure.attr("data")[py::int_(0)].attr("on_click")(on_click);
    py::list children;
    children.append(figure);
    outlet.attr("children") = children;
    return outlet;
}

// --- the correlation heatmap -------------------------------------------------------

py::object maybe_sample_for_scores(py::object df, py::kwargs) {
    py::object sample_size = names::SAMPLE_FOR_SCORES;
    if (py::object(df.attr("shape")[py::int_(0)]) > sample_size)
        return df.attr("sample")(sample_size, "random_state"_a = names::get_option("global.random_seed"));
    return df;
}

py::object correlation_heatmap(py::object df, py::object df_column_indices, py::object compare_outlet,
                               py::object outlet, py::object /*loading*/, py::kwargs kwargs) {
    py::object sampler = pyglue::local_function("correlation_heatmap", "maybe_sample_for_scores",
                                                &maybe_sample_for_scores,
                                                "The frame, or a seeded sample of SAMPLE_FOR_SCORES of its rows.",
                                                py::arg("df"));
    py::object sample = sampler(df);
    py::object df_corr = sample[df_column_indices]
                             .attr("corr")()
                             .attr("dropna")("axis"_a = 0, "how"_a = "all")
                             .attr("dropna")("axis"_a = 1, "how"_a = "all");
    py::object labels = df_corr.attr("columns");
    py::object heatmap = names::bivariate_scores_heatmap(
        labels, labels, df_corr, "zmin"_a = -1, "zmax"_a = 1, "colorscale"_a = names::CORRELATION_HEATMAP_COLORSCALE,
        "df"_a = df, "compare_outlet"_a = compare_outlet, "x_axis_title"_a = "", "y_axis_autorange"_a = "reversed",
        **kwargs);
    outlet.attr("children") = py::make_tuple(names::widgets.attr("HTML")("Pearson correlation"), heatmap);
    return outlet;
}

py::tuple correlations(py::object df, py::args, py::kwargs kwargs) {
    py::object function_hint =
        names::get_function_hint("mvx.correlations(" + pyglue::str(names::DF_OLD) + ")", **kwargs);
    py::object compare_outlet = names::widgets.attr("VBox")(py::list());
    // pandas counts durations and complex numbers as "number": the correlation
    // drops the first (with a warning) and casts the second to real numbers.
    py::list excluded;
    excluded.append("timedelta");
    excluded.append("complex");
    py::object numeric = df.attr("select_dtypes")("number", "exclude"_a = excluded);
    py::dict kw(kwargs);
    py::object on_render = pyglue::local_function(
        "correlations", "<lambda>",
        [](py::object numeric, py::object compare_outlet, py::dict kw, py::object df_column_indices) {
            return names::correlation_heatmap(numeric, df_column_indices, compare_outlet, **kw);
        },
        "The correlation heatmap of the chosen columns.", pyglue::bound(numeric, compare_outlet, kw),
        py::arg("df_column_indices"));
    py::object heatmap = names::ColumnsReducer("df"_a = numeric, "max_columns"_a = 100,
                                               "columns_name"_a = "numeric columns", "on_render"_a = on_render,
                                               **kwargs);
    py::list note;
    note.append(names::notification(click_note));
    compare_outlet.attr("children") = note;
    return py::make_tuple(function_hint, heatmap, compare_outlet);
}

void define_heatmaps(pyglue::Module &mod) {
    define_PPScoreHeatmap(mod);
    mod.def("_scores_for_pp_scores_heatmap_", &scores_for_pp_scores_heatmap,
            "For each chosen column as target, the scores of the chosen columns as features, in their order.",
            py::arg("df"), py::arg("df_column_indices") = py::none(), py::arg("progress") = py::none());
    mod.def("_coordinates_for_pp_scores_heatmap_", &coordinates_for_pp_scores_heatmap,
            "The heatmap's x labels, y labels (reversed) and rows of scores (reversed).", py::arg("df"),
            py::arg("heatmap_scores"), py::arg("df_column_indices") = py::none());
    mod.def("patterns", &patterns, "The predictive power score of every chosen column for every chosen column.",
            py::arg("df"))
        .decorate(names::high_level_function, names::user_exposed_function, names::catch_empty_df,
                  names::embeddable_plain_async);
    // The colour scale default is the one the module holds when it loads.
    mod.def("bivariate_scores_heatmap", &bivariate_scores_heatmap,
            "A heatmap of scores between columns; a click on a cell compares its two columns in compare_outlet.",
            py::arg("x"), py::arg("y"), py::arg("heatmap_z"),
            py::arg("colorscale") = names::PATTERNS_HEATMAP_COLORSCALE.get(), py::arg("zmin") = py::none(),
            py::arg("zmax") = py::none(), py::arg("df") = py::none(), py::arg("compare_outlet") = py::none(),
            py::arg("outlet") = py::none(), py::arg("loading") = py::none(), py::arg("x_axis_title") = "features",
            py::arg("y_axis_autorange") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
    mod.def("correlation_heatmap", &correlation_heatmap,
            "The Pearson correlations of the chosen columns, on at most SAMPLE_FOR_SCORES rows, as a heatmap.",
            py::arg("df"), py::arg("df_column_indices") = py::none(), py::arg("compare_outlet") = py::none(),
            py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
    mod.def("correlations", &correlations, "The Pearson correlations of the numeric columns of df as a heatmap.",
            py::arg("df"))
        .decorate(names::high_level_function, names::user_exposed_function, names::catch_empty_df,
                  names::embeddable_plain_async);
}

}  // namespace trevik_modules
