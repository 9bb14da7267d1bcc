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
    define_range_leaves(mod);

    define_TextfieldKwarg(mod);
    define_PositiveIntegerKwarg(mod);
    define_positive_integer_leaves(mod);
    define_ColorContinuousThemeMidpoint(mod);
    define_FloatBetween0And1Kwarg(mod);
    define_fraction_leaves(mod);
    define_StringTextfieldKwarg(mod);
    define_string_leaves(mod);

    define_SingleselectKwarg(mod);
    define_color_scale_options(mod);
    define_fixed_choice_leaves(mod);
    define_BooleanKwarg(mod);
    define_boolean_leaves(mod);
    define_SingleselectStringKwarg(mod);
    define_text_choice_leaves(mod);

    define_SingleDataframeColumnKwarg(mod);
    define_YAxisWithSingleColumn(mod);
    define_single_column_leaves(mod);

    define_MultipleDataframeColumnsKwarg(mod);
    define_YAxisWithMultipleColumns(mod);
    define_multi_column_leaves(mod);

    mod.check_own_names();
}
