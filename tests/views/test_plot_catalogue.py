"""Every figure type with every configuration it offers: the code that the
plot creator writes runs on its own and gives the figure it shows."""

import json
import math

import ipywidgets
import pandas as pd
import plotly
import plotly.graph_objects as go
import pytest

import morvantis.views.chart_maker_settings as cms
from morvantis import config
from morvantis.frame_keeper import FrameKeeper
from morvantis.helper import string_to_code
from morvantis.views.plot_creator import PlotCreator, available_figure_types
from morvantis.widgets._ownership import tree_widgets

QUOTE = "it's"
NUMBER, OTHER_NUMBER, TEXT, KIND, DATE = "sales", "profit", QUOTE, "kind", "day"


def frame():
    return pd.DataFrame(
        {
            NUMBER: [3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8],
            OTHER_NUMBER: [0.5, 1.5, -2.0, 3.25, 0.0, 1.0, 2.5, -1.0, 4.0, 0.75, 1.25, 2.0],
            TEXT: ["north", "south", "it's east", "west"] * 3,
            KIND: ["a", "b", "c"] * 4,
            DATE: pd.date_range("2024-01-01", periods=12, freq="D"),
        }
    )


def make_creator(rows=None):
    df = frame()
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    creator = PlotCreator(frame_keeper=keeper)
    from morvantis.helper.gui_outlets import Window

    creator.render_in(Window())
    return creator


# What a block of each class gets typed or chosen, by class name; the others
# take the first option that is not None.
TYPED = {
    "FigureWidth": "400",
    "FigureNumberOfBins": "5",
    "XAxisNumberOfBins": "4",
    "YAxisNumberOfBins": "3",
    "ColorContinuousThemeMidpoint": "2.5",
    "ColorOpacity": "0.5",
    "FigureTitle": QUOTE,
    "TrendlineColor": "green",
}
NUMERIC_COLUMN = {
    "XAxis", "XAxisWithMaybeSortColumn", "YAxisWithSingleColumn", "ZAxis", "MarkSize", "XAxisErrorBar",
    "XAxisNegativeErrorBar", "YAxisErrorBar", "YAxisNegativeErrorBar", "ZAxisErrorBar", "ZAxisNegativeErrorBar",
    "PiechartSectorValue", "TreemapSectorSize",
}
CHOSEN_COLUMNS = {
    "YAxisWithMultipleColumns": [OTHER_NUMBER],
    "HoverInfoColumns": [cms.ALL_COLUMNS],
    "FigureSelectColumns": [NUMBER, OTHER_NUMBER],
    "TreemapHierarchy": [KIND, TEXT],
}
# The figure options that wait for typed text: the widget and what it gets.
TYPED_FIGURE_OPTIONS = {
    "RotateAxisLabels": ("input", "45"),
    "DistanceBetweenTicks": ("input", "2"),
    "FigureExportAsStaticImage": ("file_name", "figure.png"),
    "FigureExportAsJSON": ("file_name", QUOTE + ".json"),
    "FigureExportAsPlotlyFile": ("file_name", "figure.plotly"),
}
CANDLE_COLUMNS = {"date_column": DATE, "open_column": NUMBER, "high_column": NUMBER, "low_column": OTHER_NUMBER,
                  "close_column": OTHER_NUMBER}
# Classes whose blocks need another block beside them.
NEEDS = {"ColorScaleType": "Color"}


def typed_figure_option(name):
    return next((typed for key, typed in TYPED_FIGURE_OPTIONS.items() if name.endswith(key)), None)


def fill(block):
    name = type(block).__name__
    if typed_figure_option(name) is not None:
        widget, text = typed_figure_option(name)
        getattr(block, widget).value = text
    elif isinstance(block, cms.CandlestickProperties):
        for widget, column in CANDLE_COLUMNS.items():
            getattr(block, widget).value = column
    elif hasattr(block, "min_number"):
        block.min_number.value, block.max_number.value = "0", "5"
    elif hasattr(block, "textfield"):
        if name in TYPED:
            block.textfield.value = TYPED[name]
    elif hasattr(block, "columns"):
        block.columns.value = CHOSEN_COLUMNS[name]
    elif isinstance(block, cms.SingleDataframeColumnKwarg):
        block.singleselect.value = NUMBER if name in NUMERIC_COLUMN else TEXT
    elif hasattr(block, "singleselect") and block.singleselect.value is None:
        values = [option[1] if isinstance(option, tuple) else option for option in block.get_options()]
        block.singleselect.value = next(value for value in values if value is not None)
    assert block.is_valid(), name


def add(creator, config_class):
    """A block of the class, added through the selector unless one is kept."""
    block = creator.maybe_get_similar_config(config_class)
    if block is None:
        assert creator.config_can_be_selected_by_user(config_class)
        creator.config_got_selected(config_class)
        block = creator.configs[-1]
    assert type(block) is config_class
    fill(block)
    return block


def shown_figure(creator):
    (shown,) = creator.result_renderer.result_outlet.children
    assert isinstance(shown, go.FigureWidget), getattr(shown, "outputs", shown)
    return without_uids(shown)


def without_uids(figure):
    data = json.loads(go.Figure(figure).to_json())
    for trace in data["data"]:
        trace.pop("uid", None)
    return data


def run_alone(code, df):
    namespace = {"pd": pd, "plotly": plotly, "df": df}
    exec(code, namespace)
    return without_uids(namespace["fig"])


def catalogue():
    for figure_type in available_figure_types():
        required = set(figure_type.get_required_configs())
        for config_class in figure_type.get_all_supported_configs():
            if config_class not in required and config_class is not cms.Sampling:
                yield pytest.param(figure_type, config_class, id=f"{figure_type.function_name}-{config_class.__name__}")


@pytest.fixture
def creator(sync_mode, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)  # the export options write their files here
    config.set_option("plotly.row_limit", 100000)
    return make_creator()


def choose_type(creator, figure_type):
    creator.figure_type_select.value = figure_type
    for block in creator.configs:
        fill(block)


@pytest.mark.parametrize("figure_type, config_class", list(catalogue()))
def test_offered_configuration_runs(creator, figure_type, config_class):
    choose_type(creator, figure_type)
    if config_class.__name__ in NEEDS:
        add(creator, getattr(cms, NEEDS[config_class.__name__]))
    block = add(creator, config_class)
    creator.request_figure_update()
    code = creator.result_renderer.final_code
    # One plotting call; the candlestick type starts from an empty figure.
    assert code.count("px.") == (figure_type.function_name is not None)
    assert code.count("go.Figure()") == (figure_type.function_name is None)
    shown = shown_figure(creator)
    assert run_alone(code, creator.frame_keeper.get_current_df()) == shown
    assert block in creator.configs


def test_scatter_to_line_hands_over_and_sorts_after_sampling(sync_mode):
    config.set_option("plotly.row_limit", 8)
    creator = make_creator()
    x, y = creator.configs
    x.singleselect.value, y.singleselect.value = DATE, NUMBER
    height = add(creator, cms.FigureHeight)
    add(creator, cms.Color)
    scale = add(creator, cms.ColorScaleType)
    scale.singleselect.value = "discrete"
    creator.request_figure_update()
    assert "height=600" in creator.result_renderer.final_code
    line = next(t for t in creator.figure_types if t.function_name == "line")
    creator.figure_type_select.value = line
    new_x, new_y = creator.configs[:2]
    assert type(new_x) is cms.XAxisWithMaybeSortColumn and new_x.singleselect.value == DATE
    assert type(new_y) is cms.YAxisWithMultipleColumns and new_y.columns.value == [NUMBER]
    assert height in creator.configs
    code = creator.result_renderer.final_code
    assert (".sample(n=8, replace=False, random_state=42).sort_index()"
            ".sort_values(by=['day'], ascending=[True]).astype({\"it's\": 'string'})") in code
    assert f"y={string_to_code(NUMBER)}" in code
    shown = shown_figure(creator)
    assert run_alone(code, creator.frame_keeper.get_current_df()) == shown
    days = shown["data"][0]["x"]
    assert days == sorted(days)


@pytest.mark.parametrize("trendline", ["'ols'", "'lowess'"])
def test_both_trendlines_draw(creator, trendline):
    x, y = creator.configs
    fill(x), fill(y)
    block = add(creator, cms.Trendline)
    block.singleselect.value = trendline
    creator.request_figure_update()
    shown = shown_figure(creator)
    assert len(shown["data"]) == 2 and shown["data"][1]["mode"] == "lines"


def test_leaves_where_the_call_rejects_them_are_not_offered():
    types = {t.function_name: t for t in available_figure_types()}
    assert cms.BarNormalizeValues not in types["bar"].get_all_supported_configs()
    assert cms.BarNormalizeValues in types["histogram"].get_all_supported_configs()
    for name, figure_type in types.items():
        offered = figure_type.get_all_supported_configs()
        assert (cms.LineAddMarkers in offered) is (name == "line")
        assert cms.AnyPlotColorGroupMode not in offered and cms.GenericColorTheme not in offered
        assert (cms.XAxis in offered) + (cms.XAxisWithMaybeSortColumn in offered) <= 1
        assert (cms.YAxisWithSingleColumn in offered) + (cms.YAxisWithMultipleColumns in offered) <= 1
    assert cms.BarOrientation not in types["histogram"].get_all_supported_configs()
    # Sectors and tiles have no axes to rotate, scale, title or draw shapes on.
    for name in ("pie", "treemap"):
        offered = types[name].get_all_supported_configs()
        assert cms.XAxisTitle not in offered and cms.YAxisRotateAxisLabels not in offered
        assert cms.XAxisRangeSlider not in offered and cms.ShapeDrawRectangle not in offered
        assert cms.FigureExportAsJSON in offered and cms.LegendTitle in offered
    assert cms.ColorOpacity not in types["density_heatmap"].get_all_supported_configs()


def open_widgets():
    return len(ipywidgets.widgets.widget._instances)


@pytest.mark.parametrize("figure_type", available_figure_types(), ids=lambda t: t.function_name or "candlestick")
def test_every_block_keeps_a_bounded_set_of_widgets_however_often_it_renders(creator, monkeypatch, figure_type):
    # A block renders at every change of the figure type and of the DataFrame:
    # a block that built new parts each time would leave them open.
    choose_type(creator, figure_type)
    monkeypatch.setattr(creator, "request_figure_update", lambda: None)  # no figure is needed here
    for config_class in figure_type.get_all_supported_configs():
        if creator.config_can_be_selected_by_user(config_class) and config_class is not cms.Sampling:
            if config_class.__name__ in NEEDS:
                add(creator, getattr(cms, NEEDS[config_class.__name__]))
            add(creator, config_class)
    blocks = [*creator.configs, creator.sampling, creator.config_selector, creator.df_outdated_note]
    grown = {}
    for block in blocks:
        block.render()
        before = open_widgets()
        for _ in range(5):
            block.render()
        if open_widgets() != before:
            grown[type(block).__name__] = open_widgets() - before
    assert grown == {}
    # The parts shown are open, and a block removed closes them all.
    parts = [widget for block in blocks for widget in tree_widgets(block)]
    assert all(widget.comm is not None for widget in parts)
    configs = list(creator.configs)
    parts = [widget for block in configs for widget in tree_widgets(block)]
    for block in configs:
        creator.remove_config(block)
    assert [widget for widget in parts if widget.comm is not None] == []


def faceted_scatter_with_a_line_and_an_export(creator):
    # Sampled: the plotted frame is made first. The facets draw the line
    # through a loop over the subplots; the export imports a module.
    config.set_option("plotly.row_limit", 8)
    choose_type(creator, next(t for t in creator.figure_types if t.function_name == "scatter"))
    for config_class in (cms.FacetRow, cms.ShapeDrawLine, cms.FigureExportAsJSON):
        add(creator, config_class)


def candlestick(creator):
    # Not sampled: the traces read the frame itself.
    config.set_option("plotly.row_limit", 100000)
    choose_type(creator, next(t for t in creator.figure_types if t.function_name is None))


NAMES_THE_CODE_USES = ["px", "go", "fig", "pio", "plotted_df", "row_idx", "row_figs", "col_idx", "col_fig", "pd", "np"]


@pytest.mark.parametrize("build", [faceted_scatter_with_a_line_and_an_export, candlestick],
                         ids=["scatter", "candlestick"])
@pytest.mark.parametrize("name", NAMES_THE_CODE_USES + ["df"])
def test_plot_code_leaves_the_frame_alone_whatever_its_name(sync_mode, tmp_path, monkeypatch, name, build):
    monkeypatch.chdir(tmp_path)
    df = frame()
    creator = PlotCreator(frame_keeper=FrameKeeper(df, {name: df}, df_name=name))
    from morvantis.helper.gui_outlets import Window

    creator.render_in(Window())
    build(creator)
    creator.request_figure_update()
    shown = shown_figure(creator)
    code = creator.result_renderer.final_code
    # The copied code, run where the frame has that name, keeps the frame
    # and binds the figure it names last.
    namespace = {name: df}
    exec(code, namespace)
    assert namespace[name] is df
    assert without_uids(namespace[code.splitlines()[-1]]) == shown


LOW, HIGH = 5, 50
LOG_RANGE = pytest.approx([math.log10(LOW), math.log10(HIGH)])
TYPED_RANGE = [LOW, HIGH]

# The blocks added, in order, with what they get, and the range each axis
# shows: a log axis reads its range in powers of ten.
AXIS_CASES = {
    "x-log": ("scatter", ["XAxisLogScale", "XAxisMinMaxRange"], {"xaxis": LOG_RANGE}),
    "y-log": ("scatter", ["YAxisMinMaxRange", "YAxisLogScale"], {"yaxis": LOG_RANGE}),
    "x-type-log": ("scatter", [("XAxisType", "log"), "XAxisMinMaxRange"], {"xaxis": LOG_RANGE}),
    "x-log-y-range": ("scatter", ["XAxisLogScale", "YAxisMinMaxRange"], {"yaxis": TYPED_RANGE}),
    "both-axes-log": ("scatter", ["XAxisLogScale", "YAxisLogScale", "XAxisMinMaxRange", "YAxisMinMaxRange"],
                      {"xaxis": LOG_RANGE, "yaxis": LOG_RANGE}),
    # The last setting of the axis's type decides.
    "log-then-linear": ("scatter", ["XAxisLogScale", "XAxisLinearScale", "XAxisMinMaxRange"], {"xaxis": TYPED_RANGE}),
    "linear-then-log": ("scatter", ["XAxisLinearScale", "XAxisMinMaxRange", ("XAxisType", "log")],
                        {"xaxis": LOG_RANGE}),
    "log-then-type-date": ("scatter", ["XAxisLogScale", ("XAxisType", "date"), "XAxisMinMaxRange"],
                           {"xaxis": TYPED_RANGE}),
    "facets": ("scatter", ["FacetColumn", "XAxisLogScale", "XAxisMinMaxRange"],
               {"xaxis": LOG_RANGE, "xaxis2": LOG_RANGE}),
    "bar": ("bar", ["YAxisLogScale", "YAxisMinMaxRange"], {"yaxis": LOG_RANGE}),
    "histogram": ("histogram", ["XAxisMinMaxRange", "XAxisLogScale"], {"xaxis": LOG_RANGE}),
    "3d": ("scatter_3d", ["ZAxisLogScale", "XAxisMinMaxRange", "YAxisMinMaxRange", "ZAxisMinMaxRange"],
           {"scene.xaxis": TYPED_RANGE, "scene.yaxis": TYPED_RANGE, "scene.zaxis": LOG_RANGE}),
    "range-alone": ("scatter", ["XAxisMinMaxRange"], {"xaxis": TYPED_RANGE}),
}


def axis_of(figure, path):
    axis = figure["layout"]
    for key in path.split("."):
        axis = axis[key]
    return axis


@pytest.mark.parametrize("function_name, blocks, ranges", AXIS_CASES.values(), ids=AXIS_CASES)
def test_a_range_on_a_log_axis_shows_the_bounds_typed(creator, function_name, blocks, ranges):
    choose_type(creator, next(t for t in creator.figure_types if t.function_name == function_name))
    codes = []
    for block in blocks:
        name, value = block if isinstance(block, tuple) else (block, None)
        added = add(creator, getattr(cms, name))
        if value is not None:
            added.choice.value = value
        if name.endswith("MinMaxRange"):
            added.min_number.value, added.max_number.value = str(LOW), str(HIGH)
        codes.append(added.get_code())
    creator.request_figure_update()
    shown = shown_figure(creator)
    code = creator.result_renderer.final_code
    for path, expected in ranges.items():
        assert axis_of(shown, path)["range"] == expected, path
    # Each setting writes its own code as it does alone.
    for written in codes:
        assert all(kwarg in code for kwarg in written.kwargs)
        assert all(statement.replace(cms.FIGURE, "fig") in code for statement in written.figure_adjustments)
    assert run_alone(code, creator.frame_keeper.get_current_df()) == shown
