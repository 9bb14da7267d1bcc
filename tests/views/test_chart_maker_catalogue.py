"""The keyword catalogue of the plot creator: each leaf's settings, the
checks of typed numbers, the colour scale, families and the module's order."""

import inspect
from types import SimpleNamespace

import pandas as pd
import pytest

import morvantis.views.chart_maker_settings as cms
from morvantis.helper import string_to_code
from morvantis.views import plotly_color_themes
from tests.views.conftest import FakeFigureType, FakePlotCreator

MODULE = "morvantis.views.chart_maker_settings"

# --- the module: every class in its place --------------------------------------------

_C = "Configuration"
_CLASS_TABLE = [
    ("PlotCreatorBlock", "Block"),
    *[(n, "PlotCreatorBlock") for n in ("ResultRenderer", "DfOutdatedNote", "ConfigurationSelector")],
    ("PlotlyFigureCode", ""), ("ConfigFamilyInterface", ""), ("ConfigFamily", "ConfigFamilyInterface"),
    ("YAxisConfigFamily", "ConfigFamily"), ("DataframeConfig", ""), ("Configuration", "PlotCreatorBlock"),
    ("Sampling", _C), ("FigureExportAsStaticImage", _C), ("FigureExportAsJSON", _C),
    ("FigureExportAsPlotlyFile", "FigureExportAsJSON"), ("ColorDiscreteTheme", _C),
    *[(n, _C) for n in ("LineTypeTheme", "MarkTheme", "ColorStyleForDiscreteValue", "LineTypeStyleForValue",
                        "MarkStyleForValue", "FigureColumnLabels", "FigureCategoryOrders", "XAxisCategoryOrder",
                        "XAxisType", "ShapeDrawRectangle", "ShapeDrawLine", "AnyAxisRotateAxisLabels")],
    *[(n, "AnyAxisRotateAxisLabels") for n in ("XAxisRotateAxisLabels", "YAxisRotateAxisLabels",
                                               "ZAxisRotateAxisLabels")],
    ("AnyAxisLinearScale", _C), *[(a + "AxisLinearScale", "AnyAxisLinearScale") for a in "XYZ"],
    ("AnyAxisLogScale", _C), *[(a + "AxisLogScale", "AnyAxisLogScale") for a in "XYZ"],
    ("AnyAxisDistanceBetweenTicks", _C),
    *[(a + "AxisDistanceBetweenTicks", "AnyAxisDistanceBetweenTicks") for a in "XYZ"],
    ("AnyAxisTitle", _C), ("XAxisTitle", "AnyAxisTitle"), ("YAxisAxisTitle", "AnyAxisTitle"),
    ("ZAxisAxisTitle", "AnyAxisTitle"),
    *[(n, _C) for n in ("FigureAutoSize", "LegendTitle", "XAxisRangeSlider", "XAxisDefaultDateRangeSelectors")],
    ("CandlestickProperties", "DataframeConfig Configuration"), ("HTMLHint", _C),
    *[(n, "HTMLHint") for n in ("TreemapHint", "TreemapAggregationFunctionHint", "FakeDoorDemandTest")],
    ("Animation_DemandTest", "FakeDoorDemandTest"), ("AnyDimensionMinMaxRangeKwarg", _C),
    *[(n, "AnyDimensionMinMaxRangeKwarg") for n in ("XAxisMinMaxRange", "YAxisMinMaxRange", "ZAxisMinMaxRange",
                                                    "ColorContinuousThemeRange")],
    ("TextfieldKwarg", _C), ("PositiveIntegerKwarg", "TextfieldKwarg"),
    *[(n, "PositiveIntegerKwarg") for n in ("FigureWidth", "FigureHeight", "FigureNumberOfBins")],
    ("XAxisNumberOfBins", "FigureNumberOfBins"), ("YAxisNumberOfBins", "FigureNumberOfBins"),
    *[(n, "PositiveIntegerKwarg") for n in ("MarkMaxSize", "FacetColumnWrap", "TreemapMaxDepth")],
    ("ColorContinuousThemeMidpoint", "TextfieldKwarg"), ("FloatBetween0And1Kwarg", "TextfieldKwarg"),
    *[(n, "FloatBetween0And1Kwarg") for n in ("ColorOpacity", "FacetRowSpacing", "FacetColumnSpacing")],
    ("StringTextfieldKwarg", "TextfieldKwarg"), ("FigureTitle", "StringTextfieldKwarg"),
    ("TrendlineColor", "StringTextfieldKwarg"), ("SingleselectKwarg", _C),
    ("ColorScaleType", "SingleselectKwarg"), ("GenericColorTheme", "SingleselectKwarg"),
    ("ColorContinuousTheme", "GenericColorTheme"),
    *[(n, "SingleselectKwarg") for n in ("BoxNotchStyle", "FigureAddBoxPlotToViolinPlot", "FigureShowDataPoints",
                                         "BarNormalizeValues", "FigureNormalizeGroups", "Trendline",
                                         "HistogramNormalization", "TreemapSectorSizeDisplayMode", "BooleanKwarg")],
    ("CumulativeSumOfValues", "BooleanKwarg"), ("LineAddMarkers", "BooleanKwarg"),
    ("SingleselectStringKwarg", "SingleselectKwarg"),
    *[(n, "SingleselectStringKwarg") for n in ("FigureTheme", "LineShapeInterpolation", "FigureRenderMode",
                                               "BarOrientation", "BarDisplayMode", "AnyPlotColorGroupMode")],
    *[(n, "AnyPlotColorGroupMode") for n in ("StripPlotColorGroupMode", "BoxPlotColorGroupMode",
                                             "ViolinPlotColorGroupMode")],
    ("FigureMarginalDistribution", "SingleselectStringKwarg"),
    ("XAxisMarginalDistribution", "FigureMarginalDistribution"),
    ("YAxisMarginalDistribution", "FigureMarginalDistribution"),
    ("HistogramAggregationFunction", "SingleselectStringKwarg"),
    ("SingleDataframeColumnKwarg", "DataframeConfig SingleselectStringKwarg"),
    ("YAxisWithSingleColumn", "YAxisConfigFamily SingleDataframeColumnKwarg"),
    ("XAxis", "SingleDataframeColumnKwarg"), ("XAxisWithMaybeSortColumn", "XAxis"),
    *[(n, "SingleDataframeColumnKwarg") for n in (
        "ZAxis", "LineGroup", "Color", "MarkShape", "MarkSize", "LineType", "HoverTitle", "MarkTextLabel", "FacetRow",
        "FacetColumn", "XAxisErrorBar", "XAxisNegativeErrorBar", "YAxisErrorBar", "YAxisNegativeErrorBar",
        "ZAxisErrorBar", "ZAxisNegativeErrorBar", "PiechartSectorValue", "PiechartSectorLabel", "TreemapSectorSize")],
    ("MultipleDataframeColumnsKwarg", "DataframeConfig Configuration"),
    ("YAxisWithMultipleColumns", "YAxisConfigFamily MultipleDataframeColumnsKwarg"),
    *[(n, "MultipleDataframeColumnsKwarg") for n in ("HoverInfoColumns", "FigureSelectColumns", "TreemapHierarchy")],
]
CLASS_TABLE = [(name, bases.split() or ["object"]) for name, bases in _CLASS_TABLE]
# The figure options, built in their own files beside the catalogue.
FIGURE_OPTIONS = [name for name, _ in CLASS_TABLE[CLASS_TABLE.index(("FigureExportAsStaticImage", [_C])):56]]


def created_classes():
    """The module's own classes, in the order in which the body bound them."""
    return [(key, value) for key, value in vars(cms).items()
            if inspect.isclass(value) and value.__module__ == MODULE and value.__name__ == key]


def test_class_table_is_whole():
    assert len(CLASS_TABLE) == 136 and len({name for name, _ in CLASS_TABLE}) == 136
    assert len(FIGURE_OPTIONS) == 45 and FIGURE_OPTIONS[-1] == "Animation_DemandTest"


def test_created_classes_follow_the_table_with_their_bases():
    created = created_classes()
    table = [name for name, _ in CLASS_TABLE]
    positions = [table.index(name) for name, _ in created]  # a class outside the table fails here
    assert positions == sorted(positions)
    bases = dict(CLASS_TABLE)
    for name, cls in created:
        assert [base.__name__ for base in cls.__bases__] == bases[name], name
        assert cls.__doc__, name
    missing = [name for name in table if not hasattr(cms, name)]
    assert set(missing) <= set(FIGURE_OPTIONS)


@pytest.mark.skipif(not any(hasattr(cms, name) for name in FIGURE_OPTIONS),
                    reason="the figure options are not in this build")
def test_exactly_the_136_classes_in_order():
    assert [name for name, _ in created_classes()] == [name for name, _ in CLASS_TABLE]


def test_constants_and_hooks():
    assert (cms.DISCRETE_COLOR_SCALE, cms.CONTINUOUS_COLOR_SCALE) == ("discrete", "continuous")
    assert cms.Code is cms.PlotlyFigureCode
    names = list(vars(cms))
    assert names.index("SingleselectKwarg") < names.index("DISCRETE_COLOR_SCALE") < names.index("ColorScaleType")
    assert (cms.SingleselectKwarg.name, cms.SingleselectKwarg.description) == ("SingleselectKwarg", "")
    assert cms.PositiveIntegerKwarg.name == cms.StringTextfieldKwarg.name == "TextfieldKwarg"
    assert cms.GenericColorTheme.name == cms.BooleanKwarg.name == "SingleselectKwarg"
    assert cms.StripPlotColorGroupMode.name == "Color: group mode"
    assert cms.XAxisWithMaybeSortColumn.name == "xAxis"
    key = cms.YAxisConfigFamily.config_family
    assert cms.YAxisWithSingleColumn.config_family == cms.YAxisWithMultipleColumns.config_family == key
    assert cms.ConfigFamily.config_family is None


# --- typed options --------------------------------------------------------------------

TYPED_TABLE = [
    ("FigureWidth", "Figure: width", "Set plot width in pixel (size)", "width", "Width in pixel e.g. 400", ""),
    ("FigureHeight", "Figure: height", "Set plot height in pixel (size)", "height", "Height in pixel e.g. 600", "600"),
    ("FigureNumberOfBins", "Figure: number of bins", "Set the number of bins", "nbins", "Positive integer e.g. 10", ""),
    ("XAxisNumberOfBins", "xAxis: number of bins", "Set the number of bins", "nbinsx", "Positive integer e.g. 10", ""),
    ("YAxisNumberOfBins", "yAxis: number of bins", "Set the number of bins", "nbinsy", "Positive integer e.g. 10", ""),
    ("MarkMaxSize", "Mark: max size", "Set the maximum size of a marker", "size_max", "Positive integer e.g. 20",
     "20"),
    ("FacetColumnWrap", "Facet: column wrap", "Limit maximum number of columns in a row", "facet_col_wrap",
     "Number of columns e.g. 3", "3"),
    ("TreemapMaxDepth", "Treemap: max depth", "Set the number of hierarchies to display at once", "maxdepth",
     "Maximal depth e.g. 3", "3"),
    ("ColorContinuousThemeMidpoint", "Color: continuous theme midpoint",
     "Set the midpoint of the continuous color scale", "color_continuous_midpoint", "Number of midpoint e.g. 3.5", ""),
    ("ColorOpacity", "Color: opacity", "Set opacity of plot markers (points, bars, etc.)", "opacity",
     "Number between 0 and 1 e.g. 0.3", ""),
    ("FacetRowSpacing", "Facet: row spacing", "During faceting: set space between rows", "facet_row_spacing",
     "Number between 0 and 1 e.g. 0.02", "0.02"),
    ("FacetColumnSpacing", "Facet: column spacing", "During faceting: set space between columns", "facet_col_spacing",
     "Number between 0 and 1 e.g. 0.03", "0.03"),
    ("FigureTitle", "Figure: title", "Set figure title", "title", "Figure title", ""),
    ("TrendlineColor", "Trendline: color", "Set the trendline color", "trendline_color_override",
     "CSS color e.g. green or #DC143C", ""),
]


@pytest.mark.parametrize("cls_name, name, description, kwarg, placeholder, value", TYPED_TABLE)
def test_typed_option_settings(creator, cls_name, name, description, kwarg, placeholder, value):
    cls = getattr(cms, cls_name)
    assert (cls.name, cls.description, cls.kwarg, cls.placeholder, cls.value) == (
        name, description, kwarg, placeholder, value)
    block = cls(plot_creator=creator)
    assert (block.textfield.placeholder, block.textfield.value) == (placeholder, value)
    assert block.is_valid() is bool(value)
    if value:
        assert block.get_code().kwargs == [f"{kwarg}={value}"]


@pytest.mark.parametrize(
    "cls_name, name, description, kwarg",
    [
        ("XAxisMinMaxRange", "xAxis: min & max range", "Set the minimum and maximum values of the axis", "range_x"),
        ("YAxisMinMaxRange", "yAxis: min & max range", "Set the minimum and maximum values of the axis", "range_y"),
        ("ZAxisMinMaxRange", "zAxis: min & max range", "Set the minimum and maximum values of the axis", "range_z"),
        ("ColorContinuousThemeRange", "Color: continuous theme range",
         "Set the minimum and maximum values of color scale", "range_color"),
    ],
)
def test_range_settings(creator, cls_name, name, description, kwarg):
    cls = getattr(cms, cls_name)
    assert (cls.name, cls.description, cls.kwarg) == (name, description, kwarg)
    block = cls(plot_creator=creator)
    assert (block.min_number.value, block.max_number.value) == ("", "") and not block.is_valid()
    block.min_number.value, block.max_number.value = "5", "1"
    assert block.is_valid() and block.get_code().kwargs == [f"{kwarg}=(5, 1)"]


def test_bins_are_three_separate_options(creator):
    assert not cms.FigureNumberOfBins.is_similar_to(cms.XAxisNumberOfBins)
    assert not cms.XAxisNumberOfBins.is_similar_to(cms.YAxisNumberOfBins)


# Validity of every typed base: PositiveInteger, Fraction, Midpoint, Range (as min).
VALIDITY = [
    ("0", False, True, True, True),
    ("-3", False, False, True, True),
    ("+4", True, False, True, True),
    (" 12 ", True, False, True, True),
    ("2.0", False, False, True, True),
    ("1e3", False, False, True, True),
    ("1_000", True, False, True, True),
    ("007", False, False, False, False),
    ("\u0661\u0662", False, False, False, False),
    ("\u0660.\u0665", False, False, False, False),
    ("nan", False, False, False, False),
    ("inf", False, False, False, False),
    ("-Infinity", False, False, False, False),
    ("1.01", False, False, True, True),
    ("-0.1", False, False, True, True),
    ("abc", False, False, False, False),
    ("", False, False, False, False),
]


@pytest.mark.parametrize("text, integer, fraction, midpoint, bound", VALIDITY)
def test_typed_number_validity(creator, text, integer, fraction, midpoint, bound):
    results = []
    for cls in (cms.FigureWidth, cms.ColorOpacity, cms.ColorContinuousThemeMidpoint):
        block = cls(plot_creator=creator)
        block.textfield.value = text
        results.append(block.is_valid())
        if block.is_valid():
            (entry,) = block.get_code().kwargs
            assert entry == f"{cls.kwarg}={text}"  # written as typed
            compile(f"f({entry})", "<figure>", "eval")
    for low, high in ((text, "1"), ("1", text)):
        block = cms.XAxisMinMaxRange(plot_creator=creator)
        block.min_number.value, block.max_number.value = low, high
        results.append(block.is_valid())
        if block.is_valid():
            compile("f(" + block.get_code().kwargs[0] + ")", "<figure>", "eval")
    assert results == [integer, fraction, midpoint, bound, bound]


def test_string_options(creator):
    title = cms.FigureTitle(plot_creator=creator)
    assert not title.is_valid()
    title.textfield.value = " "
    assert title.is_valid()
    color = cms.TrendlineColor(plot_creator=creator)
    color.textfield.value = "green"
    assert color.get_code().kwargs == ["trendline_color_override=" + string_to_code("green")]


# --- colour scale ---------------------------------------------------------------------


def raw_frame(creator, df):
    """Hand the blocks `df` as it is (the frame keeper writes labels as text)."""
    creator.frame_keeper = SimpleNamespace(get_current_df=lambda: df)
    return creator


class ColorCreator(FakePlotCreator):
    def __init__(self, df):
        super().__init__(df)
        raw_frame(self, df)
        self.configs = []

    def has_similar_and_valid_config(self, config_class):
        self.calls.append(("has_similar_and_valid_config", config_class))
        return any(c.is_similar_to(config_class) and c.is_valid() for c in self.configs)

    def maybe_get_similar_config(self, config_class):
        return next((c for c in self.configs if c.is_similar_to(config_class)), None)


@pytest.fixture
def color_df():
    return pd.DataFrame({"age": [1, 2, 3], "it's": ["a", "b", "c"], 3: [0.5, 1.0, 2.0]})


def test_color_scale_type_needs_a_chosen_type_and_a_valid_color(color_df):
    creator = ColorCreator(color_df)
    scale = cms.ColorScaleType(plot_creator=creator)
    assert scale.singleselect.options == ("discrete", "continuous")
    assert scale.singleselect.placeholder == "Choose option"
    assert scale.get_color_scale_type() is None and not scale.is_valid()
    assert creator.calls == [("has_similar_and_valid_config", cms.Color)]  # asked also without a choice
    scale.singleselect.test_pick("discrete")
    assert not scale.is_valid()  # no color
    color = cms.Color(plot_creator=creator)
    creator.configs.append(color)
    assert not scale.is_valid()  # color without a column
    color.singleselect.test_pick("age")
    assert scale.is_valid() and scale.get_color_scale_type() == "discrete"


@pytest.mark.parametrize(
    "column, scale_type, text, dtype",
    [
        ("age", "discrete", ".astype({'age': 'string'})", "string"),
        ("age", "continuous", ".astype({'age': 'float'})", "float64"),
        ("it's", "discrete", ".astype({\"it's\": 'string'})", "string"),
        (3, "continuous", ".astype({3: 'float'})", "float64"),
    ],
)
def test_color_scale_type_casts_the_color_column(color_df, column, scale_type, text, dtype):
    creator = ColorCreator(color_df)
    color = cms.Color(plot_creator=creator)
    color.singleselect.test_pick(column)
    creator.configs.append(color)
    scale = cms.ColorScaleType(plot_creator=creator)
    scale.singleselect.test_pick(scale_type)
    code = scale.get_code()
    assert code.df_adjustments == [text] and code.kwargs == code.figure_adjustments == code.imports == []
    cast = eval("df" + text, {"df": color_df})
    assert str(cast[column].dtype) == dtype


def test_continuous_theme(creator):
    theme = cms.ColorContinuousTheme(plot_creator=creator)
    assert theme.get_options() is plotly_color_themes.CONTINUOUS_SCALES
    assert theme.reverse_scale.value is False and theme.reverse_scale.description == "Reverse scale"
    assert "morvantis-checkbox" in theme.reverse_scale._dom_classes
    theme.reverse_scale.value = True  # nothing chosen: a request, still invalid
    assert creator.calls == ["request_figure_update"] and not theme.is_valid()
    theme.singleselect.test_pick("RdBu")
    assert theme.get_code().kwargs == ["color_continuous_scale=" + string_to_code("RdBu_r")]
    theme.reverse_scale.value = False
    assert theme.get_code().kwargs == ["color_continuous_scale=" + string_to_code("RdBu")]
    assert creator.calls.count("request_figure_update") == 3
    with pytest.raises(NotImplementedError):
        cms.GenericColorTheme(plot_creator=creator)


@pytest.mark.parametrize("label, name", plotly_color_themes.CONTINUOUS_SCALES)
def test_every_continuous_scale_draws_both_ways(label, name):
    import plotly.express as px

    df = pd.DataFrame({"x": [1, 2, 3], "c": [0.1, 0.5, 0.9]})
    for scale in (name, name + "_r"):
        figure = px.scatter(df, x="x", y="x", color="c", color_continuous_scale=scale)
        assert len(figure.layout.coloraxis.colorscale) > 2
    forward = px.colors.get_colorscale(name)
    assert [color for _, color in px.colors.get_colorscale(name + "_r")] == [color for _, color in forward][::-1]


# --- fixed choices --------------------------------------------------------------------

NO_NORM = [("No normalization", None), ("Fraction", "'fraction'"), ("Percentage", "'percent'")]
GROUP_MODES = [("Separate groups", "group"), ("Overlay groups", "overlay")]
MARGINALS = [("Histogram", "histogram"), ("Box plot", "box"), ("Violin plot", "violin"), ("Rug plot", "rug")]
BOOL = [("True", True), ("False", False)]


def plain(*values):
    return list(values)


CHOICE_TABLE = [
    ("BoxNotchStyle", "Box: notch style", "Display box with notches or not", "notched", "Choose option",
     [("Show straight box", False), ("Show notches", True)]),
    ("FigureAddBoxPlotToViolinPlot", "Figure: add box plot", "Add box plot to violin", "box", "Choose option",
     [("Do not show box plot", False), ("Show box plot inside violins", True)]),
    ("FigureShowDataPoints", "Figure: show data points", "Show ouliers, no data points or all data points", "points",
     "Choose option", [("Only show outliers", "'outliers'"), ("Show all points", "'all'"), ("Show no points", False)]),
    ("BarNormalizeValues", "Bar: normalize values", "Display bar heights as fraction (0 to 1) or percent (0 to 100)",
     "barnorm", "Choose option", NO_NORM),
    ("FigureNormalizeGroups", "Figure: normalize groups", "Display groups as fraction (0 to 1) or percent (0 to 100)",
     "groupnorm", "Choose option", NO_NORM),
    ("Trendline", "Trendline", "Show a trendline (linear or non-linear)", "trendline", "Choose option",
     [("No trendline", None), ("OLS: ordinary least squares", "'ols'"),
      ("LoWeSS: locally weighted scatterplot smoothing line", "'lowess'")]),
    ("HistogramNormalization", "Histogram normalization", "Normalize bar heights", "histnorm", "Choose option",
     [("No normalization", None), ("Percentage", "'percent'"), ("Probability", "'probability'"),
      ("Density", "'density'"), ("Probability density", "'probability density'")]),
    ("TreemapSectorSizeDisplayMode", "Sector size: display mode",
     "Calculate size of clusters relative to current level or relative to the total sum (branchvalues)",
     "branchvalues", "Choose option",
     [("Relative to current level (fill)", "'total'"), ("Relative to total sum", "'remainder'")]),
    ("CumulativeSumOfValues", "Cumulative: sum values", "Show cumulative sum of values", "cumulative",
     "Choose state", BOOL),
    ("LineAddMarkers", "Line: add markers", "Add markers to data points", "TO BE OVERRIDEN", "Choose state", BOOL),
    ("FigureTheme", "Figure: theme", "Set plotly figure theme (template)", "template", "Choose template",
     plain("ggplot2", "seaborn", "plotly", "plotly_white", "plotly_dark", "presentation", "xgridoff", "none")),
    ("LineShapeInterpolation", "Line shape: interpolation", "Smoothen line plot", "line_shape", "Choose option",
     plain("linear", "spline")),
    ("FigureRenderMode", "Figure: render mode", "Set render mode", "render_mode", "Choose option",
     plain("auto", "svg", "webgl")),
    ("BarOrientation", "Bar: orientation", "Display bars vertically or horizontally", "orientation", "Choose option",
     [("horizontal", "h"), ("vertical", "v")]),
    ("BarDisplayMode", "Bar: display mode", "Set how bars are displayed e.g. stacked or side-by-side (barmode)",
     "barmode", "Choose option", plain("relative", "overlay", "group")),
    ("AnyPlotColorGroupMode", "Color: group mode", "", "TO BE OVERRIDEN", "Choose option", GROUP_MODES),
    ("StripPlotColorGroupMode", "Color: group mode", "", "stripmode", "Choose option", GROUP_MODES),
    ("BoxPlotColorGroupMode", "Color: group mode", "", "boxmode", "Choose option", GROUP_MODES),
    ("ViolinPlotColorGroupMode", "Color: group mode", "", "violinmode", "Choose option", GROUP_MODES),
    ("FigureMarginalDistribution", "Figure: marginal distribution", "Add a marginal distribution to the plot",
     "marginal", "Choose option", MARGINALS),
    ("XAxisMarginalDistribution", "xAxis: marginal distribution", "Add a marginal distribution of the x values",
     "marginal_x", "Choose option", MARGINALS),
    ("YAxisMarginalDistribution", "yAxis: marginal distribution", "Add a marginal distribution of the y values",
     "marginal_y", "Choose option", MARGINALS),
    ("HistogramAggregationFunction", "Histogram: aggregation function",
     "Apply aggregation function to bins (default: count)", "histfunc", "Choose option",
     plain("count", "sum", "avg", "min", "max")),
]


def expected_entry(cls, value):
    if cls.has_string_value:
        return f"{cls.kwarg}={string_to_code(value)}"
    return f"{cls.kwarg}={value}"


@pytest.mark.parametrize("cls_name, name, description, kwarg, placeholder, options", CHOICE_TABLE)
def test_choice_settings_and_code(creator, cls_name, name, description, kwarg, placeholder, options):
    cls = getattr(cms, cls_name)
    assert (cls.name, cls.description, cls.kwarg, cls.placeholder) == (name, description, kwarg, placeholder)
    block = cls(plot_creator=creator)
    first, second = block.get_options(), block.get_options()
    assert first == options and first is not second
    assert block.singleselect.placeholder == placeholder
    if cls is cms.LineAddMarkers:
        return
    assert block.singleselect.value is None and not block.is_valid()
    for option in options:
        value = option[1] if isinstance(option, tuple) else option
        block.singleselect.value = value
        assert block.is_valid() is (value is not None)
        if value is not None:
            code = block.get_code()
            assert code.kwargs == [expected_entry(cls, value)] and code.df_adjustments == code.figure_adjustments == []


def test_choice_entries_read_as_code():
    assert expected_entry(cms.HistogramNormalization, "'probability density'") == "histnorm='probability density'"
    assert expected_entry(cms.FigureShowDataPoints, False) == "points=False"


def test_line_markers_preset_and_statement(creator):
    markers = cms.LineAddMarkers(plot_creator=creator)
    assert markers.singleselect.value is True and markers.is_valid()
    code = markers.get_code()
    assert code.figure_adjustments == ["figure__morvantis_template_name.update_traces(mode='lines+markers')"]
    assert code.kwargs == code.df_adjustments == code.imports == []
    markers.singleselect.test_pick(False)
    assert not markers.is_valid()
    markers.singleselect.test_pick(True)
    assert markers.is_valid()


def test_bar_display_mode_family(creator):
    assert cms.BarDisplayMode.config_family == "barmode"
    assert cms.config_class_belongs_to_any_family(cms.BarDisplayMode)
    assert not cms.config_class_belongs_to_any_family(cms.BarOrientation)

    class OtherBarMode(cms.BarDisplayMode):
        pass

    assert cms.BarDisplayMode.is_similar_to(OtherBarMode)
    old = cms.BarDisplayMode(plot_creator=creator)
    old.singleselect.test_pick("overlay")
    creator.figure_type = FakeFigureType(supported=[OtherBarMode], replacement=OtherBarMode)
    old.figure_type_did_change()
    (_, replaced, new) = creator.calls[-1]
    assert replaced is old and type(new) is OtherBarMode and new.singleselect.value == "overlay"


# --- columns --------------------------------------------------------------------------

COLUMN_TABLE = [
    ("YAxisWithSingleColumn", "yAxis", "Set *single* column to be displayed on yAxis", "y"),
    ("XAxis", "xAxis", "Set column to be displayed on xAxis", "x"),
    ("XAxisWithMaybeSortColumn", "xAxis", "Set column to be displayed on xAxis", "x"),
    ("ZAxis", "zAxis", "Set column to be displayed on zAxis", "z"),
    ("LineGroup", "Line group", "Group lines if they have the same column value", "line_group"),
    ("Color", "Color", "Add colors to plot based on column values", "color"),
    ("MarkShape", "Mark: shape", "Set marker shape based on column values", "symbol"),
    ("MarkSize", "Mark: size", "Set size for markers based on column values", "size"),
    ("LineType", "Line type", "Set dash style based on column values (line_dash)", "line_dash"),
    ("HoverTitle", "Hover: title", "Set title in hover box based on column values (hover_name)", "hover_name"),
    ("MarkTextLabel", "Mark: text label", "Add values of a column as text label to markers", "text"),
    ("FacetRow", "Facet row", "Create vertical subplots based on column values", "facet_row"),
    ("FacetColumn", "Facet column", "Create horizontal subplots based on column values", "facet_col"),
    ("XAxisErrorBar", "xAxis: error bar", "Create error bar based on column values", "error_x"),
    ("XAxisNegativeErrorBar", "xAxis: negative error bar",
     "Create error bar in negative direction based on column values", "error_x_minus"),
    ("YAxisErrorBar", "yAxis: error bar", "Create error bar based on column values", "error_y"),
    ("YAxisNegativeErrorBar", "yAxis: negative error bar",
     "Create error bar in negative direction based on column values", "error_y_minus"),
    ("ZAxisErrorBar", "zAxis: error bar", "Create error bar based on column values", "error_z"),
    ("ZAxisNegativeErrorBar", "zAxis: negative error bar",
     "Create error bar in negative direction based on column values", "error_z_minus"),
    ("PiechartSectorValue", "Pie chart: sector value", "Set column that corresponds to the pie chart's sectors values",
     "values"),
    ("PiechartSectorLabel", "Pie chart: sector label", "Set column with names for the sector labels", "names"),
    ("TreemapSectorSize", "Treemap: sector size",
     "Set column that is SUMMED for calculating the size of the sectors (values)", "values"),
]
FAMILIES = {"XAxis": "xaxis", "XAxisWithMaybeSortColumn": "xaxis", "Color": "color",
            "YAxisWithSingleColumn": MODULE + ".YAxisConfigFamily"}


@pytest.mark.parametrize("cls_name, name, description, kwarg", COLUMN_TABLE)
def test_column_settings_and_code(creator, cls_name, name, description, kwarg):
    cls = getattr(cms, cls_name)
    assert (cls.name, cls.description, cls.kwarg, cls.placeholder) == (name, description, kwarg, "Choose column")
    assert getattr(cls, "config_family", None) == FAMILIES.get(cls_name)
    block = cls(plot_creator=creator)
    assert block.singleselect.options == ("sales", "region", "profit") and not block.is_valid()
    block.singleselect.test_pick("region")
    code = block.get_code()
    assert code.kwargs == [f"{kwarg}=" + string_to_code("region")] and code.figure_adjustments == code.imports == []
    assert block.get_columns() == ["region"]


@pytest.mark.parametrize(
    "label, text", [("Age", "['Age']"), ("it's", "[\"it's\"]"), (2021, "[2021]")]
)
def test_x_sort_in_display_form(label, text):
    df = pd.DataFrame({label: [3, 1, 2]})
    creator = raw_frame(FakePlotCreator(df), df)
    x = cms.XAxisWithMaybeSortColumn(plot_creator=creator)
    assert x.sort_column.value is True and x.sort_column.description == "Sort column"
    assert "morvantis-checkbox" in x.sort_column._dom_classes
    x.singleselect.test_pick(label)
    code = x.get_code()
    assert code.kwargs == ["x=" + string_to_code(label)]
    assert code.df_adjustments == [f".sort_values(by={text}, ascending=[True])"]
    assert list(eval("df" + code.df_adjustments[0], {"df": df})[label]) == [1, 2, 3]
    creator.calls.clear()
    x.sort_column.value = False
    assert x.get_code().df_adjustments == [] and creator.calls == ["request_figure_update"]


def test_x_family_both_ways(creator):
    x = cms.XAxis(plot_creator=creator)
    x.singleselect.test_pick("profit")
    creator.figure_type = FakeFigureType(supported=[cms.XAxisWithMaybeSortColumn],
                                         replacement=cms.XAxisWithMaybeSortColumn)
    x.figure_type_did_change()
    sorted_x = creator.calls[-1][2]
    assert type(sorted_x) is cms.XAxisWithMaybeSortColumn and sorted_x.singleselect.value == "profit"
    assert sorted_x.get_code().df_adjustments == [".sort_values(by=['profit'], ascending=[True])"]
    creator.figure_type = FakeFigureType(supported=[cms.XAxis], replacement=cms.XAxis)
    sorted_x.figure_type_did_change()
    plain_x = creator.calls[-1][2]
    assert type(plain_x) is cms.XAxis and plain_x.get_code().df_adjustments == []
    assert plain_x.singleselect.value == "profit"


class Columns:
    """Another member of the y family, as far as a hand-over reads it."""

    def __init__(self, *columns):
        self.columns = list(columns)

    def get_columns(self):
        return self.columns


@pytest.mark.parametrize(
    "handed, single, multiple",
    [
        (["profit", "sales"], "profit", ["profit", "sales"]),
        ([], None, []),
        ([None], None, []),  # a single member without a choice
        (["gone", "sales"], "sales", ["sales"]),  # a column the DataFrame no longer has
        (["gone"], None, []),
    ],
)
def test_y_family_takes_only_offered_columns(creator, handed, single, multiple):
    single_y = cms.YAxisWithSingleColumn(plot_creator=creator)
    single_y.apply_family_state(Columns(*handed))
    assert single_y.singleselect.value == single and single_y.is_valid() is (single is not None)
    multiple_y = cms.YAxisWithMultipleColumns(plot_creator=creator)
    multiple_y.apply_family_state(Columns(*handed))
    assert multiple_y.columns.value == multiple and multiple_y.is_valid() is bool(multiple)


def test_y_hand_over_between_members(creator):
    single = cms.YAxisWithSingleColumn(plot_creator=creator)
    single.singleselect.test_pick("region")
    multiple = cms.YAxisWithMultipleColumns(plot_creator=creator)
    multiple.apply_family_state(single)
    assert multiple.columns.value == ["region"] and multiple.get_code().kwargs == single.get_code().kwargs
    multiple.columns.value = ["profit", "sales"]
    other = cms.YAxisWithSingleColumn(plot_creator=creator)
    other.apply_family_state(multiple)
    assert other.singleselect.value == "profit"


@pytest.mark.parametrize(
    "cls_name, name, description, kwarg",
    [
        ("YAxisWithMultipleColumns", "yAxis", "Set column(s) to be displayed on yAxis", "y"),
        ("HoverInfoColumns", "Hover: info columns", "Column values that will appear in hover info as data",
         "hover_data"),
        ("FigureSelectColumns", "Figure: select columns", "Select subset of columns that is displayed (dimensions)",
         "dimensions"),
        ("TreemapHierarchy", "Treemap: hierarchy", "Set columns for the nesting order of the clustering (path)",
         "path"),
    ],
)
def test_multi_column_settings_and_code(creator, cls_name, name, description, kwarg):
    cls = getattr(cms, cls_name)
    assert (cls.name, cls.description, cls.kwarg, cls.default_value) == (name, description, kwarg, None)
    block = cls(plot_creator=creator)
    assert block.columns.placeholder == "Choose columns" and not block.is_valid()
    block.columns.value = ["region", "sales"]
    assert block.get_code().kwargs == [f"{kwarg}=['region', 'sales']"]


def test_hover_columns_through_the_multiselect(creator):
    hover = cms.HoverInfoColumns(plot_creator=creator)
    assert hover.get_options() == [("[All columns in dataframe]", cms.ALL_COLUMNS), ("sales", "sales"),
                                   ("region", "region"), ("profit", "profit")]
    assert hover.get_code() == cms.Code() and not hover.is_valid()
    hover.columns.test_pick("profit")
    hover.columns.test_pick("sales")
    assert hover.get_code().kwargs == ["hover_data=['profit', 'sales']"]
    hover.columns.value = ["region", cms.ALL_COLUMNS]
    assert hover.get_code().kwargs == ["hover_data=['sales', 'region', 'profit']"]
    creator.frame_keeper.df["year"] = 2024  # before any refresh
    assert hover.get_code().kwargs == ["hover_data=['sales', 'region', 'profit', 'year']"]
    hover.adjust_to_new_df()
    assert hover.get_options()[0] == ("[All columns in dataframe]", cms.ALL_COLUMNS)
