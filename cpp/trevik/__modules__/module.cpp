// morvantis.trevik.__modules__: every analysis view.  The body runs once, on
// the first import: the imports, the three constants, then the definitions,
// section by section.  The views find one another, the constants and the
// names of the analysis base by their module names when they run.
#include "trevik/__modules__/modules.hpp"

using namespace trevik_modules;

namespace {

// `from <module> import *`: the module's __all__, else its public names.
void star_import(py::module_ &m, const char *module_name) {
    py::module_ source = py::module_::import(module_name);
    py::object exported = py::getattr(source, "__all__", py::none());
    if (exported.is_none()) {
        py::list public_names;
        for (py::handle key : source.attr("__dict__").attr("keys")())
            if (pyglue::str(key).rfind('_', 0) != 0) public_names.append(key);
        exported = public_names;
    }
    for (py::handle name : exported) m.attr(name) = source.attr(name);
}

}  // namespace

PYBIND11_MODULE(__modules__, m, py::multiple_interpreters::not_supported()) {
    // Imports.  The star-imported modules export none of the packages and
    // names bound before them in the import order, so running them first
    // leaves each name where the order puts it; the table of names binds last.
    star_import(m, "morvantis.trevik.base");
    star_import(m, "morvantis.trevik.constants");
    star_import(m, "morvantis.trevik.plots");
    pyglue::Module mod(m);

    // Constants, read by the views when they run.
    mod.set("SAMPLE_FOR_SCORES", py::int_(5000));
    mod.set("PREDICTIVE_POWER_ERROR_SCORE", py::int_(0));
    mod.set("EXCLUDE_ID_TYPE", py::bool_(false));

    // 1. The lazy containers.
    define_lazy_containers(mod);
    // 2. The dataset views, from overview to missing_values_rows.
    define_dataset_views(mod);
    // 3. The column views, from column_numeric_distribution to over_time.
    define_column_views(mod);
    // 4. The relation views and their plots, from relation_id_to_id to
    //    _relation_cat10_to_cat300: define_relation_views (relations*.cpp).
    define_relation_views(mod);
    define_column_order(mod);  // change_df_column_order, the relation views' helper
    // The share, stacked, box and violin plots and the split histograms, then
    // the two drilldowns (each group in the module order of its views).
    define_relation_histograms(mod);
    define_relation_drilldowns(mod);
    // 5. The column classes, comparison, predictor and heatmap views, from
    //    is_cat2_for_plot to correlations: define_column_classes
    //    (column_classes.cpp), define_comparison (comparison.cpp),
    //    define_scores (scores.cpp) and define_heatmaps (heatmaps.cpp);
    //    create_toggle_output stands among them, after the score helpers and
    //    before create_dt_score_focus_row.
    define_column_classes(mod);
    define_comparison(mod);
    define_scores(mod);
    define_toggle_output(mod);
    define_score_focus_row(mod);
    define_bivariate_plot(mod);
    define_heatmaps(mod);

    // A name of names.hpp's OwnName block that the body left unbound fails the import.
    mod.check_own_names();
}
