// Shared declarations of morvantis.trevik.__modules__: one definition function
// per section of the module body, and the helpers the sections share.
#pragma once
#include <thread>

#include "trevik/__modules__/names.hpp"

namespace trevik_modules {
namespace py = pybind11;
using namespace pybind11::literals;
using pyglue::Own;

// Sections of the module body, in their order.
void define_lazy_containers(pyglue::Module &mod);  // lazy.cpp
void define_dataset_views(pyglue::Module &mod);    // dataset_views.cpp
void define_column_views(pyglue::Module &mod);     // column_views.cpp
void define_relation_views(pyglue::Module &mod);   // relations.cpp, relation_tabs.cpp, relation_heatmaps.cpp
void define_column_order(pyglue::Module &mod);     // column_order.cpp (the relation views' helper)
void define_relation_histograms(pyglue::Module &mod);  // relation_histograms.cpp (section 4)
void define_relation_drilldowns(pyglue::Module &mod);  // relation_drilldowns.cpp (section 4)
void define_column_classes(pyglue::Module &mod);   // column_classes.cpp
void define_comparison(pyglue::Module &mod);       // comparison.cpp: plot to _datetime_bivariate_plot
void define_scores(pyglue::Module &mod);           // scores.cpp: pp_score_features to predictors
void define_score_focus_row(pyglue::Module &mod);  // scores.cpp: create_dt_score_focus_row
void define_bivariate_plot(pyglue::Module &mod);   // comparison.cpp
void define_heatmaps(pyglue::Module &mod);         // heatmaps.cpp: PPScoreHeatmap to correlations
void define_PredictorsList(pyglue::Module &mod);
void define_PPScoreHeatmap(pyglue::Module &mod);

// ppscore's score of the feature x for the target y, with the keywords
// given; None for a pair whose labels ppscore refuses before it scores.
py::object pps_score_or_none(const py::object &df, const py::object &x, const py::object &y, const py::dict &keywords);
// The results of ppscore for the (feature, target) pairs, in order, scored
// over the machine's cores where that pays (morvantis.trevik.scoring);
// `on_scored` (or None) is called with each pair's index once its result is
// final, in order.  (scores.cpp)
py::list score_pairs(const py::object &df, const py::list &pairs, const py::dict &keywords,
                     const py::object &on_scored);
// The scorer of one pair that score_pairs hands on, and the keywords with
// which pp_score_features scores.  (scores.cpp)
py::object pair_scorer();
py::dict feature_score_keywords();
void define_toggle_output(pyglue::Module &mod);    // toggle.cpp (within the last section)

// An inner function with its captured objects bound as its first argument, as
// a method is bound to its instance: the captures stay visible to the garbage
// collector and to a walk over the widgets' callbacks, which a C++ closure's
// captures are not.  `function` takes the tuple of captures first.
inline py::object with_captures(const py::object &function, py::tuple captures) {
    return function.attr("__get__")(captures);
}

// Classes, each in the file named after it.
void define_GlimpseTable(pyglue::Module &mod);
void define_ColumnsList(pyglue::Module &mod);

void define_column_summary_with_tabs(pyglue::Module &mod);

// The counts of the values of `series` that occur, most frequent first (a
// category column's counts also list its unused categories, with 0; these
// are left out).  While a ColumnCountsScope is open on this thread, the
// counts of one Series object are taken once: the small summary, the
// semantic class and the value tables of one column summary share them.
py::object occurring_value_counts(const py::object &series);  // column_views.cpp
// The number of those values, counted only up to `limit` (a column with more
// gives `limit`): one pass over the column's buffer that stops at the
// limit, for the questions "empty?", "constant?", "two values?".
long distinct_count_up_to(const py::object &series, long limit);  // column_views.cpp
class ColumnCountsScope {
  public:
    ColumnCountsScope();
    ~ColumnCountsScope();
    ColumnCountsScope(const ColumnCountsScope &) = delete;
    ColumnCountsScope &operator=(const ColumnCountsScope &) = delete;

  private:
    ColumnCountsScope *outer_;
    std::thread::id owner_;
    py::list counted_;  // (series, counts) pairs
    friend py::object occurring_value_counts(const py::object &series);
    friend long distinct_count_up_to(const py::object &series, long limit);
};

// Parts of the column views' section, in their files.
void define_columns(pyglue::Module &mod);                         // column_views.cpp
void define_column_distributions(pyglue::Module &mod);            // column_distributions.cpp
void define_datetime_column_distribution(pyglue::Module &mod);    // column_distributions.cpp
void define_missing_values(pyglue::Module &mod);                  // missing_values.cpp

// Plotly reads the texts of a figure (trace names, axis titles, category
// labels) as HTML: a text from the data goes in escaped, so that it shows as
// written.  `shown_values` escapes the text values among `values` and keeps
// the others (numbers, timestamps) as they are.  (relation_histograms.cpp)
py::str figure_text(const py::object &value);
py::list shown_values(const py::object &values);

// Parts of the relation views' section, in their order (relations.cpp).
void define_relation_entry_points(pyglue::Module &mod);  // relations.cpp
void define_relation_messages(pyglue::Module &mod);      // relations.cpp
void define_relation_tab_sets(pyglue::Module &mod);      // relation_tabs.cpp
void define_relation_heatmaps(pyglue::Module &mod);      // relation_heatmaps.cpp
void define_scatter(pyglue::Module &mod);                // relation_heatmaps.cpp
void define_downsampling(pyglue::Module &mod);           // relations.cpp

}  // namespace trevik_modules
