"""The figure options of the plot creator: the classes as loaded, the code of
each for given inputs, what that code draws through the host, validity,
updates, exported files and the candlestick trace."""

import json

import pandas as pd
import plotly.graph_objects as go
import plotly.io as pio
import pytest

import morvantis.views.chart_maker_settings as cms
import morvantis.views.plot_creator as host
from morvantis import config
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper import DF_OLD, string_to_code
from morvantis.helper.gui_outlets import Window
from morvantis.views.plotly_color_themes import QUALITATIVE_SEQUENCES
from tests.views.conftest import FakePlotCreator

F = "figure__morvantis_template_name"
AWKWARD = "it's \\ \"q\""

AXIS_LEAVES = [
    (base, axis + stem)
    for base, stem in [
        ("AnyAxisRotateAxisLabels", "AxisRotateAxisLabels"),
        ("AnyAxisLinearScale", "AxisLinearScale"),
        ("AnyAxisLogScale", "AxisLogScale"),
        ("AnyAxisDistanceBetweenTicks", "AxisDistanceBetweenTicks"),
        ("AnyAxisTitle", "AxisAxisTitle"),
    ]
    for axis in "XYZ"
]
AXIS_LEAVES[12] = ("AnyAxisTitle", "XAxisTitle")

# In load order: class, bases, name, description, can be added several times.
CLASSES = [
    ("FigureExportAsStaticImage", ["Configuration"], "Figure: export as static image",
     "Save image as png, jpeg, jpg, svg, pdf, web, eps", True),
    ("FigureExportAsJSON", ["Configuration"], "Figure: export as JSON file", "Save .json file", False),
    ("FigureExportAsPlotlyFile", ["FigureExportAsJSON"], "Figure: export as .plotly file",
     "Save figure for plotly chart editor", False),
    ("ColorDiscreteTheme", ["Configuration"], "Color: *discrete* theme", "Choose or create theme (palette, sequence)",
     False),
    ("LineTypeTheme", ["Configuration"], "Line type: theme", "Set theme of styles (line dash sequence)", False),
    ("MarkTheme", ["Configuration"], "Mark: theme", "Set theme of styles (symbol sequence)", False),
    ("ColorStyleForDiscreteValue", ["Configuration"], "Color: style for *discrete* value",
     "Set hex or CSS color for individual values (map)", False),
    ("LineTypeStyleForValue", ["Configuration"], "Line type: style for value",
     "Set style for individual values (line_dash_map)", False),
    ("MarkStyleForValue", ["Configuration"], "Mark: style for value", "Set style for individual values (symbol_map)",
     False),
    ("FigureColumnLabels", ["Configuration"], "Figure: column labels", "Rename column labels", False),
    ("FigureCategoryOrders", ["Configuration"], "Figure: category orders",
     "Set *exact* order for column values e.g. in axis or legend", False),
    ("XAxisCategoryOrder", ["Configuration"], "xAxis: category order",
     "Sort values on xAxis alphabetically or by bar height - ascending or descending", False),
    ("XAxisType", ["Configuration"], "xAxis: type", "Set type to linear, logarithmic, categorical, or date", False),
    ("ShapeDrawRectangle", ["Configuration"], "Shape: draw rectangle",
     "Add rectangle as geometric overlay on top of the figure", True),
    ("ShapeDrawLine", ["Configuration"], "Shape: draw line", "Add line as geometric overlay on top of the figure", True),
]
_SUFFIX = {"AnyAxisRotateAxisLabels": ": rotate axis labels", "AnyAxisLinearScale": ": linear scale",
           "AnyAxisLogScale": ": log scale", "AnyAxisDistanceBetweenTicks": ": distance between ticks",
           "AnyAxisTitle": ": title"}
_DESCRIPTION = {"AnyAxisRotateAxisLabels": "Rotate text of axis marks (tickangle)",
                "AnyAxisLinearScale": "Set axis to be in linear scale (type)",
                "AnyAxisLogScale": "Set axis to be in logarithmic scale (type)",
                "AnyAxisDistanceBetweenTicks": "Set interval between axis ticks (dtick)",
                "AnyAxisTitle": "Set title of axis (title_text)"}
for _base in _SUFFIX:
    CLASSES.append((_base, ["Configuration"], _base, _DESCRIPTION[_base], False))
    for _b, _leaf in AXIS_LEAVES:
        if _b == _base:
            CLASSES.append((_leaf, [_base], _leaf[0].lower() + "Axis" + _SUFFIX[_base], _DESCRIPTION[_base], False))
CLASSES += [
    ("FigureAutoSize", ["Configuration"], "Figure: auto-size",
     "Toggle plotly autoscaling of figure size when resizing the browser window (autosize)", False),
    ("LegendTitle", ["Configuration"], "Legend: title", "Set title text for legend", False),
    ("XAxisRangeSlider", ["Configuration"], "xAxis: range slider", "Show a range slider", False),
    ("XAxisDefaultDateRangeSelectors", ["Configuration"], "xAxis: date range selectors",
     "Show range selectors e.g. 1 month, 6 months, 1 year, YTD, all", False),
    ("CandlestickProperties", ["DataframeConfig", "Configuration"], "Candlestick properties", "", False),
    ("HTMLHint", ["Configuration"], "HTMLHint", "", False),
    ("TreemapHint", ["HTMLHint"], "Treemap: hint", "", False),
    ("TreemapAggregationFunctionHint", ["HTMLHint"], "Treemap: aggregation function",
     "Use min, mean, max, median as groupby function", False),
    ("FakeDoorDemandTest", ["HTMLHint"], "HTMLHint", "", False),
    ("Animation_DemandTest", ["FakeDoorDemandTest"], "Figure: add animation", "Add one or more animations", False),
]


# --- the classes as loaded ------------------------------------------------------------


def test_the_45_classes_stand_in_load_order_between_sampling_and_the_range_base():
    names = [name for name, value in vars(cms).items() if isinstance(value, type)]
    start, end = names.index("Sampling") + 1, names.index("AnyDimensionMinMaxRangeKwarg")
    assert names[start:end] == [row[0] for row in CLASSES] and len(CLASSES) == 45


@pytest.mark.parametrize("name, bases, label, description, multiple", CLASSES, ids=[row[0] for row in CLASSES])
def test_class_outline(name, bases, label, description, multiple):
    cls = getattr(cms, name)
    assert [base.__name__ for base in cls.__bases__] == bases
    assert cls.name == label and cls.description == description
    assert cls.show_in_config_selector is True and cls.can_be_added_multiple_times is multiple
    assert cls.__module__ == "morvantis.views.chart_maker_settings" and cls.__qualname__ == name and cls.__doc__
    for method in ("render", "get_code", "is_valid"):
        assert getattr(cls, method).__doc__


def test_axis_hooks_name_the_leaves_and_preset_the_titles():
    for base in _SUFFIX:
        assert isinstance(vars(getattr(cms, base))["__init_subclass__"], classmethod)
        assert "axis_name: str" in getattr(cms, base).__doc__
    assert [(cms.XAxisTitle.default_value, cms.YAxisAxisTitle.default_value, cms.ZAxisAxisTitle.default_value)] == [
        ("xAxis title", "yAxis title", "zAxis title")]
    assert {getattr(cms, leaf).axis_code for _b, leaf in AXIS_LEAVES} == {"xaxes", "yaxes", "zaxes"}
    assert not hasattr(cms.AnyAxisTitle, "default_value") and not hasattr(cms.AnyAxisTitle, "axis_name")

    class WAxisTitle(cms.XAxisTitle):
        axis_name = "wAxis"

    assert WAxisTitle.name == "wAxis: title" and WAxisTitle.default_value == "wAxis title"


def test_constants_and_imported_modules():
    assert cms.COLOR_SEQUENCE_DEFAULT_THEME == "Default theme"
    assert cms.COLOR_SEQUENCE_CUSTOM_LIST == "Custom hex or css color sequence"
    assert cms.COLOR_MAP_BY_CUSTOM_DICT == "Create custom dictionary"
    assert cms.COLOR_MAP_BY_VARIABLE == "Variable with dictionary"
    assert cms.plotly_color_themes.QUALITATIVE_SEQUENCES and cms.plotly_marker_options.MARKERS[0] == "circle"
    assert cms.ListInput.__module__ == "morvantis.widget_combinations" and cms.HTMLHint.html == "TO BE OVERRIDEN"
    assert all(isinstance(colours, list) and colours for _label, colours in QUALITATIVE_SEQUENCES)


# --- code of each class, and what it draws through the host ----------------------------


def text(attribute, value):
    def setup(config_):
        getattr(config_, attribute).value = value

    return setup


def untick(config_):
    config_.input.value = False


def tick(config_):
    config_.input.value = True


def nothing(config_):
    pass


def custom_colours(config_):
    config_.mode.value = cms.COLOR_SEQUENCE_CUSTOM_LIST
    config_.color_list.items[0].value = "red"
    config_.color_list.test_add().value = "#228b22"
    config_.reverse_scale.value = True


def reverse_default_theme(config_):
    config_.reverse_scale.value = True


def entry(attribute, key, value):
    def setup(config_):
        item = getattr(config_, attribute).entries[0]
        item.key_widget.value = key
        if isinstance(item.value_widget, cms.ListInput):
            item.value_widget.items[0].value = value[0]
            for more in value[1:]:
                item.value_widget.test_add().value = more
        else:
            item.value_widget.value = value

    return setup


def second_style(attribute, value):
    def setup(config_):
        getattr(config_, attribute).test_add().value = value

    return setup


def variable_mode(config_):
    config_.mode.value = cms.COLOR_MAP_BY_VARIABLE
    config_.variable.value = "my_colors"


SELECTORS = "\n".join([
    F + ".update_layout(xaxis_rangeselector_buttons=list([",
    " " * 16 + 'dict(label="1m", count=1, step="month", stepmode="backward"),',
    " " * 16 + 'dict(label="6m", count=6, step="month", stepmode="backward"),',
    " " * 16 + 'dict(label="YTD", count=1, step="year", stepmode="todate"),',
    " " * 16 + 'dict(label="1y", count=1, step="year", stepmode="backward"),',
    " " * 16 + 'dict(step="all")',
    " " * 12 + "]))",
])
RECTANGLE = (F + ".add_shape(type='rect', x0=0, x1=1, y0=0, y1=1, fillcolor='green',\n"
             + " " * 19 + "opacity=0.8, xref='x', yref='y', layer='below')")
LINE = (F + ".add_shape(type='line', x0=0, x1=1, y0=0, y1=1, opacity=0.8,\n"
        + " " * 20 + "line=dict(color='green', width=1, dash='solid'),\n"
        + " " * 20 + "xref='x', yref='y', layer='above')")
GRID = "for row_idx, row_figs in enumerate(" + F + "._grid_ref):\n    for col_idx, col_fig in enumerate(row_figs):\n"
RECTANGLE_GRID = (GRID + " " * 8 + F + ".add_shape(type='rect', x0=2, x1=5, y0=0, y1=1, fillcolor='green',\n"
                  + " " * 27 + "opacity=0.8, xref='x', yref='y', layer='below', row=row_idx+1, col=col_idx+1)")
LINE_GRID = (GRID + " " * 8 + F + ".add_shape(type='line', x0=0, x1=1, y0=0, y1=1, opacity=0.8,\n"
             + " " * 28 + "line=dict(color='green', width=1, dash='solid'),\n"
             + " " * 28 + "xref='x', yref='y', layer='above', row=row_idx+1, col=col_idx+1)")
CANDLES = (F + ".add_trace(go.Candlestick(\n"
           + " " * 16 + f"x={DF_OLD}['Date'], open={DF_OLD}['Open'], high={DF_OLD}['High'],\n"
           + " " * 16 + f"low={DF_OLD}['Low'], close={DF_OLD}['Close']))")
FIRST_THEME = str(QUALITATIVE_SEQUENCES[0][1])

# id, class, figure type, setup, facets, record field, the one text of that field
CODE_CASES = [
    ("rotate", "XAxisRotateAxisLabels", "Scatter plot", text("input", "45"), (), "figure_adjustments",
     F + ".update_xaxes(tickangle=45)"),
    ("rotate-blanks", "YAxisRotateAxisLabels", "Scatter plot", text("input", " 45 "), (), "figure_adjustments",
     F + ".update_yaxes(tickangle= 45 )"),
    ("rotate-z", "ZAxisRotateAxisLabels", "3D scatter plot", text("input", "45"), (), "figure_adjustments",
     F + ".update_scenes(zaxis_tickangle=45)"),
    ("linear", "XAxisLinearScale", "Scatter plot", nothing, (), "figure_adjustments",
     F + ".update_xaxes(type='linear')"),
    ("linear-z", "ZAxisLinearScale", "3D scatter plot", nothing, (), "figure_adjustments",
     F + ".update_scenes(zaxis_type='linear')"),
    ("log", "YAxisLogScale", "Scatter plot", nothing, (), "figure_adjustments",
     F + ".update_yaxes(type='log', tickformat='.1e')"),
    ("log-z", "ZAxisLogScale", "3D scatter plot", nothing, (), "figure_adjustments",
     F + ".update_scenes(zaxis_type='log', zaxis_tickformat='.1e')"),
    ("dtick", "XAxisDistanceBetweenTicks", "Scatter plot", text("input", "0.1"), (), "figure_adjustments",
     F + ".update_xaxes(dtick=0.1)"),
    ("dtick-exponent", "YAxisDistanceBetweenTicks", "Scatter plot", text("input", "1e3"), (), "figure_adjustments",
     F + ".update_yaxes(dtick=1e3)"),
    ("dtick-z", "ZAxisDistanceBetweenTicks", "3D scatter plot", text("input", "2"), (), "figure_adjustments",
     F + ".update_scenes(zaxis_dtick=2)"),
    ("title", "XAxisTitle", "Scatter plot", nothing, (), "figure_adjustments",
     F + ".update_xaxes(title_text='xAxis title')"),
    ("title-awkward", "YAxisAxisTitle", "Scatter plot", text("input", AWKWARD), (), "figure_adjustments",
     F + ".update_yaxes(title_text=" + string_to_code(AWKWARD) + ")"),
    ("title-z", "ZAxisAxisTitle", "3D scatter plot", nothing, (), "figure_adjustments",
     F + ".update_scenes(zaxis_title_text='zAxis title')"),
    ("autosize", "FigureAutoSize", "Scatter plot", nothing, (), "figure_adjustments",
     F + ".update_layout(autosize=False)"),
    ("autosize-on", "FigureAutoSize", "Scatter plot", tick, (), "figure_adjustments",
     F + ".update_layout(autosize=True)"),
    ("legend", "LegendTitle", "Scatter plot", text("input", AWKWARD), (), "figure_adjustments",
     F + ".update_layout(legend_title_text=" + string_to_code(AWKWARD) + ")"),
    ("slider", "XAxisRangeSlider", "Line plot", nothing, (), "figure_adjustments",
     F + ".update_layout(xaxis_rangeslider_visible=True)"),
    ("slider-off", "XAxisRangeSlider", "Line plot", untick, (), "figure_adjustments",
     F + ".update_layout(xaxis_rangeslider_visible=False)"),
    ("selectors", "XAxisDefaultDateRangeSelectors", "Line plot", nothing, (), "figure_adjustments", SELECTORS),
    ("x-type", "XAxisType", "Scatter plot", text("choice", "log"), (), "figure_adjustments",
     F + ".update_xaxes(type='log')"),
    ("x-type-soft", "XAxisType", "Scatter plot", nothing, (), "figure_adjustments", F + ".update_xaxes(type='linear')"),
    ("category-order", "XAxisCategoryOrder", "Bar chart", text("choice", "total descending"), (), "figure_adjustments",
     F + ".update_xaxes(categoryorder='total descending')"),
    ("rectangle", "ShapeDrawRectangle", "Scatter plot", nothing, (), "figure_adjustments", RECTANGLE),
    ("line", "ShapeDrawLine", "Scatter plot", nothing, (), "figure_adjustments", LINE),
    ("rectangle-facet-row", "ShapeDrawRectangle", "Scatter plot", lambda c: (text("x_from", "2")(c), text("x_to", "5")(c)),
     ("FacetRow",), "figure_adjustments", RECTANGLE_GRID),
    ("line-facet-column", "ShapeDrawLine", "Scatter plot", nothing, ("FacetColumn",), "figure_adjustments", LINE_GRID),
    ("line-facet-both", "ShapeDrawLine", "Scatter plot", nothing, ("FacetRow", "FacetColumn"), "figure_adjustments",
     LINE_GRID),
    ("theme-default-reversed", "ColorDiscreteTheme", "Scatter plot", reverse_default_theme, (), "kwargs",
     "color_discrete_sequence=" + FIRST_THEME + "[::-1]"),
    ("theme-custom", "ColorDiscreteTheme", "Scatter plot", custom_colours, (), "kwargs",
     "color_discrete_sequence=['red', '#228b22'][::-1]"),
    ("line-theme", "LineTypeTheme", "Line plot", second_style("line_dash_sequence", "dash"), (), "kwargs",
     "line_dash_sequence=['solid', 'dash']"),
    ("mark-theme", "MarkTheme", "Scatter plot", nothing, (), "kwargs", "symbol_sequence=['circle']"),
    ("color-map", "ColorStyleForDiscreteValue", "Scatter plot", entry("color_map", "x", "red"), (), "kwargs",
     "color_discrete_map={'x': 'red'}"),
    ("color-map-awkward", "ColorStyleForDiscreteValue", "Scatter plot", entry("color_map", AWKWARD, "red"), (),
     "kwargs", "color_discrete_map={" + repr(AWKWARD) + ": 'red'}"),
    ("color-map-variable", "ColorStyleForDiscreteValue", "Scatter plot", variable_mode, (), "kwargs",
     "color_discrete_map=my_colors"),
    ("line-map", "LineTypeStyleForValue", "Line plot", entry("line_dash_map", "A", "dash"), (), "kwargs",
     "line_dash_map={'A': 'dash'}"),
    ("symbol-map", "MarkStyleForValue", "Scatter plot", entry("symbol_map", "x", "square"), (), "kwargs",
     "symbol_map={'x': 'square'}"),
    ("labels", "FigureColumnLabels", "Scatter plot", entry("labels", "a", "Gender"), (), "kwargs",
     "labels={'a': 'Gender'}"),
    ("category-orders", "FigureCategoryOrders", "Bar chart", entry("category_orders", "cat", ["z", "x"]), (), "kwargs",
     "category_orders={'cat': ['z', 'x']}"),
    ("candlestick", "CandlestickProperties", "Candlestick", nothing, (), "figure_adjustments", CANDLES),
    ("image", "FigureExportAsStaticImage", "Scatter plot", text("file_name", "fig.png"), (), "figure_adjustments",
     F + ".write_image('fig.png')"),
    ("json", "FigureExportAsJSON", "Scatter plot", text("file_name", "out.json"), (), "figure_adjustments",
     "import plotly.io as pio\npio.write_json(" + F + ", 'out.json')"),
    ("plotly-file", "FigureExportAsPlotlyFile", "Scatter plot", text("file_name", "fig.plotly"), (),
     "figure_adjustments", "import plotly.io as pio\npio.write_json(" + F + ", 'fig.plotly')"),
]


def twelve_rows():
    return pd.DataFrame({
        "Date": pd.date_range("2024-01-01", periods=12),
        "Open": [10.0 + i for i in range(12)],
        "High": [12.0 + i for i in range(12)],
        "Low": [9.0 + i for i in range(12)],
        "Close": [11.0 + i for i in range(12)],
        "a": range(1, 13),
        "b": [i % 5 + 1 for i in range(12)],
        "c": [i % 3 + 1 for i in range(12)],
        "cat": list("xyz") * 4,
    })


def stand_in_leaf(name, kwarg):
    return type(name, (cms.SingleDataframeColumnKwarg,), {"name": name, "description": "", "kwarg": kwarg})


@pytest.fixture
def catalogue_stand_ins(monkeypatch):
    """The z-axis and facet leaves of the catalogue where it is not loaded
    yet, and fresh figure types that see them."""
    for name, kwarg in (("ZAxis", "z"), ("FacetRow", "facet_row"), ("FacetColumn", "facet_col")):
        if not hasattr(cms, name):
            monkeypatch.setattr(cms, name, stand_in_leaf(name, kwarg), raising=False)
    fresh = [host.FigureType(t.label, t.function_name, t.required_names, t.y_member_name, t.dimensions,
                             also=t.also_names, excluded=t.excluded_names)
             for t in host.FIGURE_TYPES]
    monkeypatch.setattr(host, "FIGURE_TYPES", fresh)


def make_host(df, symbols=None):
    keeper = FrameKeeper(df, symbols if symbols is not None else {"df": df}, df_name="df")
    creator = host.PlotCreator(frame_keeper=keeper)
    creator.render_in(Window())
    return creator


def choose_type(creator, label):
    creator.figure_type_select.value = next(t for t in creator.figure_types if t.label == label)
    for config_ in creator.configs:
        # The x of a line plot is the sorting variant of XAxis.
        for cls, value in (("XAxis", "a"), ("YAxisWithSingleColumn", "b"), ("ZAxis", "c")):
            if isinstance(config_, getattr(cms, cls)):
                config_.singleselect.value = value
        if isinstance(config_, cms.YAxisWithMultipleColumns):
            config_.columns.value = ["b"]


def add(creator, class_name):
    cls = getattr(cms, class_name)
    assert cls in creator.get_figure_type().get_all_supported_configs()
    creator.config_got_selected(cls)
    return creator.configs[-1]


def without_uids(figure):
    data = json.loads(go.Figure(figure).to_json())
    for trace in data["data"]:
        trace.pop("uid", None)
    return data


@pytest.mark.parametrize("case, class_name, figure_type, setup, facets, field, expected", CODE_CASES,
                         ids=[row[0] for row in CODE_CASES])
def test_code_and_the_figure_it_draws(sync_mode, catalogue_stand_ins, tmp_path, monkeypatch, case, class_name,
                                      figure_type, setup, facets, field, expected):
    monkeypatch.chdir(tmp_path)
    df = twelve_rows()
    creator = make_host(df, {"df": df, "my_colors": {"x": "red"}})
    choose_type(creator, figure_type)
    for facet, column in zip(facets, ("cat", "c")):
        add(creator, facet).singleselect.value = column
    config_ = add(creator, class_name)
    setup(config_)
    assert config_.is_valid()
    record = config_.get_code()
    assert getattr(record, field) == [expected]
    assert sum(len(part) for part in (record.kwargs, record.df_adjustments, record.figure_adjustments,
                                      record.imports)) == 1
    creator.force_figure_update()
    code = creator.get_code()
    assert expected.replace(F, "fig").replace(DF_OLD, "df") in code
    namespace = {"df": df, "my_colors": {"x": "red"}}
    exec(code, namespace)  # plain plotly, outside the plot creator
    (shown,) = creator.result_renderer.result_outlet.children
    assert isinstance(shown, go.FigureWidget)
    assert without_uids(namespace["fig"]) == without_uids(shown)


# --- validity -----------------------------------------------------------------------


@pytest.mark.parametrize(
    "class_name, typed, valid",
    [
        ("XAxisRotateAxisLabels", "360", True),
        ("XAxisRotateAxisLabels", "-360", True),
        ("XAxisRotateAxisLabels", " 45 ", True),
        ("XAxisRotateAxisLabels", "361", False),
        ("XAxisRotateAxisLabels", "-361", False),
        ("XAxisRotateAxisLabels", "90.5", False),
        ("XAxisRotateAxisLabels", "", False),
        # int() takes these, but the generated code would not run
        ("XAxisRotateAxisLabels", "007", False),
        ("XAxisRotateAxisLabels", "\u0664\u0665", False),
        ("ZAxisDistanceBetweenTicks", "1e3", True),
        ("ZAxisDistanceBetweenTicks", "0.1", True),
        ("ZAxisDistanceBetweenTicks", "abc", False),
        ("ZAxisDistanceBetweenTicks", "", False),
        # float() takes these, but they are no number literals of the code
        ("ZAxisDistanceBetweenTicks", "nan", False),
        ("ZAxisDistanceBetweenTicks", "inf", False),
        ("ZAxisDistanceBetweenTicks", "infinity", False),
        ("YAxisAxisTitle", "", True),
        ("FigureExportAsJSON", "", False),
        ("FigureExportAsStaticImage", " ", True),
    ],
)
def test_typed_validity(creator, class_name, typed, valid):
    config_ = getattr(cms, class_name)(plot_creator=creator)
    widget = config_.file_name if hasattr(config_, "file_name") else config_.input
    widget.value = typed
    assert config_.is_valid() is valid


def test_validity_of_modes_and_check_boxes(creator):
    theme = cms.ColorDiscreteTheme(plot_creator=creator)
    assert theme.is_valid()
    theme.mode.value = cms.COLOR_SEQUENCE_CUSTOM_LIST
    assert not theme.is_valid()
    theme.color_list.items[0].value = " "
    assert theme.is_valid()
    styles = cms.ColorStyleForDiscreteValue(plot_creator=creator)
    assert styles.is_valid() and styles.get_code().kwargs == ["color_discrete_map={}"]
    styles.mode.value = cms.COLOR_MAP_BY_VARIABLE
    assert not styles.is_valid() and styles.variable.options == ("df",)
    selectors = cms.XAxisDefaultDateRangeSelectors(plot_creator=creator)
    selectors.input.value = False
    assert not selectors.is_valid()
    assert cms.LineTypeTheme(plot_creator=creator).is_valid() and cms.FigureCategoryOrders(plot_creator=creator).is_valid()


def test_variable_select_offers_only_names_that_code_can_refer_to(df):
    creator = FakePlotCreator(df)
    creator.frame_keeper.symbols.update({"colors": {}, "not a name": {}, "x); import os; (": 1})
    styles = cms.ColorStyleForDiscreteValue(plot_creator=creator)
    assert list(styles.variable.options) == ["df", "colors"]


def test_no_theme_chosen_and_reversed_still_writes_a_list(creator):
    theme = cms.ColorDiscreteTheme(plot_creator=creator)
    theme.reverse_scale.value = True
    theme.theme.value = None  # the kit keeps its soft value
    (kwarg,) = theme.get_code().kwargs
    assert kwarg == "color_discrete_sequence=" + FIRST_THEME + "[::-1]"
    assert eval(kwarg.split("=", 1)[1]) == QUALITATIVE_SEQUENCES[0][1][::-1]


# --- figure updates -----------------------------------------------------------------


def enter(widget):
    widget.test_submit()


@pytest.mark.parametrize(
    "class_name, act, updates",
    [
        ("XAxisRotateAxisLabels", lambda c: c.input.test_type("45"), 0),
        ("XAxisRotateAxisLabels", lambda c: enter(c.input), 1),
        ("YAxisLogScale", lambda c: setattr(c.input, "value", False), 1),
        ("FigureAutoSize", lambda c: setattr(c.input, "value", True), 1),
        ("LegendTitle", lambda c: c.input.test_type("Groups"), 0),
        ("XAxisType", lambda c: c.choice.test_pick("date"), 1),
        ("ShapeDrawRectangle", lambda c: enter(c.opacity), 1),
        ("ShapeDrawLine", lambda c: c.linestyle.test_pick("dash"), 1),
        ("ShapeDrawLine", lambda c: c.x_from.test_type("3"), 0),
        ("ColorDiscreteTheme", lambda c: c.mode.test_pick(cms.COLOR_SEQUENCE_CUSTOM_LIST), 1),
        ("ColorDiscreteTheme", lambda c: setattr(c.reverse_scale, "value", True), 1),
        ("ColorDiscreteTheme", lambda c: c.theme.test_pick(QUALITATIVE_SEQUENCES[2][1]), 1),
        ("ColorDiscreteTheme", lambda c: enter(c.color_list.items[0]), 1),
        ("ColorDiscreteTheme", lambda c: c.color_list.test_add(), 0),
        ("LineTypeTheme", lambda c: c.line_dash_sequence.items[0].test_pick("dot"), 1),
        ("ColorStyleForDiscreteValue", lambda c: enter(c.color_map.entries[0].key_widget), 1),
        ("ColorStyleForDiscreteValue", lambda c: c.mode.test_pick(cms.COLOR_MAP_BY_VARIABLE), 1),
        ("MarkStyleForValue", lambda c: c.symbol_map.entries[0].value_widget.test_pick("square"), 1),
        ("FigureCategoryOrders", lambda c: enter(c.category_orders.entries[0].value_widget.items[0]), 1),
        ("FigureCategoryOrders", lambda c: c.category_orders.test_add(), 0),
        ("FigureExportAsJSON", lambda c: c.file_name.test_type("a.json"), 0),
        ("FigureExportAsJSON", lambda c: enter(c.file_name), 1),
    ],
)
def test_updates_asked_for(creator, class_name, act, updates):
    config_ = getattr(cms, class_name)(plot_creator=creator)
    config_.render()
    act(config_)
    assert creator.calls.count("request_figure_update") == updates


def test_mode_switch_swaps_the_outlet_and_keeps_both_inputs(creator):
    theme = cms.ColorDiscreteTheme(plot_creator=creator)
    assert theme.mode_outlet.children == ()
    theme.render()
    assert theme.mode_outlet.children == (theme.theme,)
    theme.color_list.items[0].value = "red"
    theme.mode.test_pick(cms.COLOR_SEQUENCE_CUSTOM_LIST)
    assert theme.mode_outlet.children == (theme.color_list,)
    theme.mode.test_pick(cms.COLOR_SEQUENCE_DEFAULT_THEME)
    theme.mode.test_pick(cms.COLOR_SEQUENCE_CUSTOM_LIST)
    assert theme.get_code().kwargs == ["color_discrete_sequence=['red']"]


# --- export -------------------------------------------------------------------------


def run_statement(config_, figure):
    (statement,) = config_.get_code().figure_adjustments
    exec(statement.replace(F, "fig"), {"fig": figure})


@pytest.fixture
def small_figure():
    return go.Figure(go.Scatter(x=[1, 2, 3], y=[3, 1, 2]))


MAGIC = {
    "png": lambda data: data.startswith(b"\x89PNG\r\n\x1a\n"),
    "jpeg": lambda data: data.startswith(b"\xff\xd8\xff"),
    "jpg": lambda data: data.startswith(b"\xff\xd8\xff"),
    "webp": lambda data: data[:4] == b"RIFF" and data[8:12] == b"WEBP",
    "svg": lambda data: b"<svg" in data[:200],
    "pdf": lambda data: data.startswith(b"%PDF"),
    "eps": lambda data: data.startswith(b"%!PS-Adobe"),
}


EPS_BLOCKED = pytest.mark.xfail(
    strict=True,
    reason="the image writer runs pdftops with its own NSS libraries first on the library path, "
    "and Debian's pdftops needs a newer NSS (NSS_3.65)",
)


@pytest.mark.parametrize("extension", [pytest.param(e, marks=EPS_BLOCKED) if e == "eps" else e for e in MAGIC])
def test_static_image_export_writes_the_file_type(creator, small_figure, tmp_path, monkeypatch, extension):
    monkeypatch.chdir(tmp_path)
    image = cms.FigureExportAsStaticImage(plot_creator=creator)
    image.file_name.value = "fig." + extension
    run_statement(image, small_figure)
    assert MAGIC[extension]((tmp_path / ("fig." + extension)).read_bytes())


@pytest.mark.parametrize("class_name, name", [("FigureExportAsJSON", "out.json"),
                                              ("FigureExportAsPlotlyFile", "fig.plotly"),
                                              ("FigureExportAsJSON", "it's \\ odd.json")])
def test_json_exports_read_back_as_the_figure(creator, small_figure, tmp_path, monkeypatch, class_name, name):
    monkeypatch.chdir(tmp_path)
    export = getattr(cms, class_name)(plot_creator=creator)
    export.file_name.value = name
    run_statement(export, small_figure)
    assert [path.name for path in tmp_path.iterdir()] == [name]
    assert pio.read_json(str(tmp_path / name)) == small_figure


def test_export_hints_follow_the_extension(creator):
    plotly_file = cms.FigureExportAsPlotlyFile(plot_creator=creator)
    assert plotly_file.info.value == "The file should end with .plotly"
    assert plotly_file.file_name.placeholder == "File name e.g. fig.plotly"
    plotly_file.render()
    assert plotly_file.get_code().figure_adjustments == ["import plotly.io as pio\npio.write_json(" + F + ", '')"]
    image = cms.FigureExportAsStaticImage(plot_creator=creator)
    assert image.info.value == "Supported file types are png, jpeg, svg, pdf, webp, eps"


# --- candlestick --------------------------------------------------------------------


def test_candlestick_without_a_date_column_is_added_invalid_without_error(sync_mode, catalogue_stand_ins):
    df = twelve_rows().rename(columns={"Date": "day"})
    creator = make_host(df)
    choose_type(creator, "Candlestick")
    candles = next(c for c in creator.configs if isinstance(c, cms.CandlestickProperties))
    assert candles.date_column.value is None and candles.close_column.value == "Close"
    assert not candles.is_valid()
    (shown,) = creator.result_renderer.result_outlet.children
    assert "Please choose: Candlestick properties" in shown.value
    candles.date_column.test_pick("day")
    assert candles.is_valid()
    assert isinstance(creator.result_renderer.result_outlet.children[0], go.FigureWidget)


def test_candlestick_draws_the_sample(sync_mode, catalogue_stand_ins):
    config.set_option("plotly.row_limit", 11)
    try:
        creator = make_host(twelve_rows())
        choose_type(creator, "Candlestick")
        (shown,) = creator.result_renderer.result_outlet.children
        (trace,) = shown.data
        assert trace.type == "candlestick" and len(trace.x) == 11
        code = creator.get_code()
        assert code.count(".sample(") == 1 and "x=plotted_df['Date']" in code
    finally:
        config.set_option("plotly.row_limit", 15_000)


def test_candlestick_follows_a_new_dataframe(creator):
    candles = cms.CandlestickProperties(plot_creator=creator)
    assert candles.get_columns() == [] and list(candles.open_column.options) == ["sales", "region", "profit"]
    creator.frame_keeper.df["Open"] = 1
    candles.adjust_to_new_df()
    assert all("Open" in getattr(candles, d).options for d in ("date_column", "open_column", "close_column"))


# --- hints --------------------------------------------------------------------------


def test_hints_show_their_html_and_add_no_code(creator):
    animation = cms.Animation_DemandTest(plot_creator=creator)
    assert animation.html.startswith("Currently, '<b>Figure: add animation</b>' is not yet supported.<br>\n")
    assert "subject=Feature request 'Figure: add animation'&body=Hi, I would like to request" in animation.html
    address = animation.html.split("mailto:")[1].split("?")[0]
    assert animation.html.endswith('target="_blank">' + address + "</a>") and "@" in address
    assert cms.FakeDoorDemandTest.html == "TO BE OVERRIDEN"
    code = animation.get_code()
    assert code.kwargs == code.df_adjustments == code.figure_adjustments == code.imports == []
    hint = cms.TreemapAggregationFunctionHint(plot_creator=creator)
    hint.render()
    hint.render()
    assert sum("<b>sector size</b>" in text for text in html_texts(hint)) == 1


def html_texts(widget):
    if isinstance(widget, cms.widgets.HTML):
        return [widget.value]
    return [text for child in getattr(widget, "children", ()) for text in html_texts(child)]
