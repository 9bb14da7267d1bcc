// morvantis.views.chart_maker_settings: the configuration system of the plot
// creator.  The body runs once, top to bottom: the imports (names.hpp), the
// constants, then every class in a fixed order, each at its place; a class
// may rely on every name bound before it.
#include "views/chart_maker_settings/chart_maker_settings.hpp"
#include "views/chart_maker_settings/figure_options.hpp"

using namespace chart_maker_settings;

PYBIND11_MODULE(chart_maker_settings, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);  // the imports

    define_constants(mod);

    // The blocks of the plot creator.
    define_PlotCreatorBlock(mod);
    define_ResultRenderer(mod);
    define_DfOutdatedNote(mod);
    define_ConfigurationSelector(mod);

    // The code record.
    define_code_record_checks(mod);
    define_PlotlyFigureCode(mod);

    // Families and the configuration base.
    define_family_tests(mod);
    define_config_families(mod);
    define_DataframeConfig(mod);
    define_Configuration(mod);
    define_Sampling(mod);

    // The figure options.
    define_figure_export_options(mod);
    define_sequence_themes(mod);
    define_value_styles(mod);
    define_labels_and_orders(mod);
    define_x_axis_choices(mod);
    define_shapes(mod);
    define_axis_options(mod);
    define_layout_options(mod);
    define_CandlestickProperties(mod);
    define_html_hints(mod);

    define_AnyDimensionMinMaxRangeKwarg(mod);
    // The range leaves come here.

    define_TextfieldKwarg(mod);
    define_PositiveIntegerKwarg(mod);
    // The size, bins, wrap and depth leaves and the colour midpoint come here.
    define_FloatBetween0And1Kwarg(mod);
    // The opacity and spacing leaves come here.
    define_StringTextfieldKwarg(mod);
    // The title and trendline colour leaves come here.

    define_SingleselectKwarg(mod);
    // The colour scale and fixed-choice leaves come here.
    define_BooleanKwarg(mod);
    // The true/false leaves come here.
    define_SingleselectStringKwarg(mod);
    // The text-choice leaves come here.

    define_SingleDataframeColumnKwarg(mod);
    define_YAxisWithSingleColumn(mod);
    define_axis_and_color_leaves(mod);
    // The other single-column leaves come here.

    define_MultipleDataframeColumnsKwarg(mod);
    define_YAxisWithMultipleColumns(mod);
    // The other multi-column leaves come here.
}
