"""Keyword configurations, sampling and the result renderer."""

import ipywidgets as widgets
import pandas as pd
import pytest

import morvantis.views.chart_maker_settings as cms
from morvantis import _environment, config
from morvantis.helper import string_to_code
from tests.views.conftest import FakePlotCreator


def leaf(base, **settings):
    return type("Leaf", (base,), {"name": "Leaf", "description": "", "kwarg": "k", "placeholder": "p", **settings})


def typed(cls, creator, text):
    config = cls(plot_creator=creator)
    config.textfield.value = text
    return config


# --- text fields and ranges --------------------------------------------------------


@pytest.mark.parametrize(
    "base, text, valid",
    [
        (cms.PositiveIntegerKwarg, "12", True),
        (cms.PositiveIntegerKwarg, " 7 ", True),
        (cms.PositiveIntegerKwarg, "+5", True),
        (cms.PositiveIntegerKwarg, "1_000", True),
        (cms.PositiveIntegerKwarg, "0", False),
        (cms.PositiveIntegerKwarg, "-3", False),
        (cms.PositiveIntegerKwarg, "2.5", False),
        (cms.PositiveIntegerKwarg, "2.0", False),
        (cms.PositiveIntegerKwarg, "ten", False),
        (cms.PositiveIntegerKwarg, "", False),
        # texts that int() takes but that break the generated code
        (cms.PositiveIntegerKwarg, "007", False),
        (cms.PositiveIntegerKwarg, "\u0663", False),
        (cms.PositiveIntegerKwarg, "5 # x", False),
        (cms.FloatBetween0And1Kwarg, "0", True),
        (cms.FloatBetween0And1Kwarg, "1", True),
        (cms.FloatBetween0And1Kwarg, "1e-1", True),
        (cms.FloatBetween0And1Kwarg, "1.01", False),
        (cms.FloatBetween0And1Kwarg, "-0.1", False),
        (cms.FloatBetween0And1Kwarg, "nan", False),
        (cms.FloatBetween0And1Kwarg, "word", False),
        (cms.FloatBetween0And1Kwarg, "0001", False),
        (cms.TextfieldKwarg, " ", True),
        (cms.TextfieldKwarg, "", False),
        (cms.StringTextfieldKwarg, "it's \"q\"", True),
    ],
)
def test_text_field_validity(creator, base, text, valid):
    assert typed(leaf(base), creator, text).is_valid() is valid


def test_text_field_code_and_preset(creator):
    height = leaf(cms.PositiveIntegerKwarg, kwarg="height", value="600")(plot_creator=creator)
    assert height.is_valid() and height.get_code().kwargs == ["height=600"]
    assert height.textfield.placeholder == "p" and height.textfield.value == "600"
    assert typed(leaf(cms.PositiveIntegerKwarg, kwarg="nbins"), creator, " 12").get_code().kwargs == ["nbins= 12"]
    title = typed(leaf(cms.StringTextfieldKwarg, kwarg="title"), creator, "it's \"q\"")
    assert title.get_code().kwargs == ["title=" + string_to_code("it's \"q\"")]
    code = title.get_code()
    assert code.df_adjustments == code.figure_adjustments == code.imports == []
    title.textfield.test_submit()
    assert creator.calls == ["request_figure_update"]


@pytest.mark.parametrize(
    "low, high, valid, text",
    [
        ("0", "0.1", True, "range_y=(0, 0.1)"),
        ("5", "1", True, "range_y=(5, 1)"),
        ("1e3", "-2", True, "range_y=(1e3, -2)"),
        ("0", "", False, None),
        ("nan", "1", False, None),
        ("inf", "1", False, None),
        ("007", "1", False, None),
    ],
)
def test_min_max_range(creator, low, high, valid, text):
    config = leaf(cms.AnyDimensionMinMaxRangeKwarg, kwarg="range_y")(plot_creator=creator)
    config.min_number.value, config.max_number.value = low, high
    assert config.is_valid() is valid
    if valid:
        assert config.get_code().kwargs == [text]
    config.render()
    assert config.usage_info.value == "You need to set min and max. Press ENTER when done."
    assert config.min_number.placeholder == "min e.g. 0 or 0.1"


# --- selects -----------------------------------------------------------------------


def test_boolean_and_code_selects(creator):
    cumulative = leaf(cms.BooleanKwarg, kwarg="cumulative", default_value=False)(plot_creator=creator)
    assert cumulative.get_options() == [("True", True), ("False", False)]
    assert cumulative.is_valid() and cumulative.get_code().kwargs == ["cumulative=False"]
    branch = leaf(cms.SingleselectKwarg, kwarg="branchvalues",
                  get_options=lambda self: [("Total", "'total'"), ("None", None)])(plot_creator=creator)
    assert not branch.is_valid()
    creator.calls.clear()
    branch.singleselect.test_pick("'total'")
    assert branch.get_code().kwargs == ["branchvalues='total'"] and creator.calls == ["request_figure_update"]
    barmode = leaf(cms.SingleselectStringKwarg, kwarg="barmode", get_options=lambda self: ["group"],
                   default_value="group")(plot_creator=creator)
    assert barmode.get_code().kwargs == ["barmode=" + string_to_code("group")]
    with pytest.raises(NotImplementedError):
        leaf(cms.SingleselectKwarg)(plot_creator=creator)


def test_column_selects(creator, df):
    color = cms.Color(plot_creator=creator)
    assert color.singleselect.options == ("sales", "region", "profit")
    assert color.singleselect.placeholder == "Choose column"
    assert not color.is_valid() and color.get_columns() == [None]
    color.singleselect.test_pick("region")
    assert color.get_code().kwargs == ["color=" + string_to_code("region")]
    other = cms.Color(plot_creator=creator)
    other.apply_family_state(color)
    assert other.singleselect.value == "region"


def test_new_options_keep_an_offered_choice(df):
    creator = FakePlotCreator(df)
    x = cms.XAxis(plot_creator=creator)
    x.singleselect.test_pick("profit")
    creator.frame_keeper.df.drop(columns=["sales"], inplace=True)
    creator.calls.clear()
    x.adjust_to_new_df()
    assert x.singleselect.value == "profit" and creator.calls == []
    creator.frame_keeper.df.drop(columns=["profit"], inplace=True)
    x.adjust_to_new_df()
    assert x.singleselect.value is None


@pytest.mark.parametrize(
    "chosen, text",
    [(["sales"], "y=" + string_to_code("sales")), (["profit", "sales"], "y=['profit', 'sales']"), ([], "y=[]")],
)
def test_multiple_y_code(creator, chosen, text):
    y = cms.YAxisWithMultipleColumns(plot_creator=creator)
    y.columns.value = chosen
    assert y.get_code().kwargs == [text] and y.is_valid() is bool(chosen)
    assert y.columns.placeholder == "Choose columns"


def test_y_family_take_over_both_ways(creator):
    multiple = cms.YAxisWithMultipleColumns(plot_creator=creator)
    multiple.columns.value = ["profit", "sales"]
    single = cms.YAxisWithSingleColumn(plot_creator=creator)
    single.apply_family_state(multiple)
    assert single.singleselect.value == "profit"
    multiple.columns.value = []
    single.apply_family_state(multiple)
    assert single.singleselect.value == "profit"
    other = cms.YAxisWithMultipleColumns(plot_creator=creator)
    other.apply_family_state(single)
    assert other.columns.value == ["profit"]


# --- sampling ----------------------------------------------------------------------


def sampling_for(rows, limit):
    config.set_option("plotly.row_limit", limit)
    df = pd.DataFrame({"a": range(rows)})
    creator = FakePlotCreator(df)
    return creator, cms.Sampling(plot_creator=creator)


def test_sampling_at_and_above_the_limit():
    _, at_limit = sampling_for(3, 3)
    at_limit.render()
    assert at_limit.get_code().df_adjustments == [] and at_limit.is_valid()
    assert list(at_limit.children[0].children[0].children[0].children) == []
    _, above = sampling_for(4, 3)
    assert above.get_code().df_adjustments == [".sample(n=3, replace=False, random_state=42).sort_index()"]
    above.render()
    assert len(above.children[0].children) == 1  # no label, delete button or note


def test_sampling_warning_groups_digits_and_can_be_removed():
    creator, sampling = sampling_for(100001, 100000)
    sampling.render()
    warning, button, _ = sampling.children[0].children[0].children[0].children
    assert warning.value.count("100,000") == 2 and button.description == "Remove sampling"
    button.click()
    assert sampling.get_code().df_adjustments == [] and creator.calls == ["force_figure_update"]
    assert list(sampling.children[0].children[0].children[0].children) == []


def test_stale_sampling_is_recomputed_for_the_code():
    creator, sampling = sampling_for(10, 5)
    config.set_option("plotly.row_limit", 50)  # the limit rises, no render in between
    assert sampling.get_code().df_adjustments == []


# --- the result renderer -----------------------------------------------------------


@pytest.fixture
def renderer(sync_mode, df):
    creator = FakePlotCreator(df)
    creator.frame_keeper.symbols["df"] = "something else"
    block = cms.ResultRenderer(plot_creator=creator)
    block.render()
    return block


FIGURE_CODE = "\n        import plotly.express as px\n        fig = px.scatter(df, x='sales', y='profit')\n\n"


def test_renderer_runs_dedented_code_and_shows_the_figure(renderer):
    renderer.show_code_result(FIGURE_CODE, "fig")
    assert renderer.final_code == "import plotly.express as px\nfig = px.scatter(df, x='sales', y='profit')"
    (figure,) = renderer.result_outlet.children
    assert isinstance(figure, cms.go.FigureWidget) and list(figure.data[0].x) == [1, 2, 3]
    assert "fig" not in renderer.plot_creator.frame_keeper.symbols
    copy, toggle = renderer.code_outlet.children[0].children
    assert copy.copy_string == renderer.final_code and renderer._current_render_id == 1


def error_lines(output):
    return [item["text"] for item in output.outputs]


@pytest.mark.parametrize(
    "code, first",
    [("fig = 1 / 0", "ZeroDivisionError: division by zero"), ("fig = 3", "ValueError: ")],
)
def test_renderer_error_output(renderer, code, first):
    renderer.show_code_result(code, "fig")
    (output,) = renderer.result_outlet.children
    lines = error_lines(output)
    assert len(lines) == 9 and lines[0].startswith(first)
    assert lines[1:5] == ["\n\n\n\n", "Code that produced the error:\n", "-" * 29 + "\n", code]
    assert lines[6:8] == ["Full stack trace:\n", "-" * 29 + "\n"]
    assert lines[8].startswith("Traceback") and first.split(":")[0] in lines[8]
    assert "morvantis-output-wrap-text" in output._dom_classes


def test_on_exception_variants(renderer, monkeypatch):
    shown = widgets.HTML("custom")
    renderer.show_code_result("fig = 1 / 0", "fig", lambda exception: shown)
    assert renderer.result_outlet.children == (shown,)
    monkeypatch.setattr(_environment, "SHOW_RAW_EXCEPTIONS", True)
    renderer.show_code_result("fig = 1 / 0", "fig", lambda exception: shown)
    assert error_lines(renderer.result_outlet.children[0])[0] == "ZeroDivisionError: division by zero"
    monkeypatch.setattr(_environment, "SHOW_RAW_EXCEPTIONS", False)

    def failing(exception):
        raise KeyError("handler")

    renderer.show_code_result("fig = 1 / 0", "fig", failing)
    lines = error_lines(renderer.result_outlet.children[0])
    assert lines[0] == "ZeroDivisionError: division by zero"
    assert lines[8].rstrip().endswith("KeyError: 'handler'") and "ZeroDivisionError" in lines[8]
    monkeypatch.setattr(_environment, "SHOW_RAW_EXCEPTIONS", True)
    renderer.show_code_result("fig = 1 / 0", "fig", failing)
    trace = error_lines(renderer.result_outlet.children[0])[8]
    assert trace.rstrip().endswith("ZeroDivisionError: division by zero")


def test_superseded_request_runs_nothing(renderer, monkeypatch):
    queued = []
    monkeypatch.setattr(cms, "execute_asynchronously", lambda function, *args: queued.append((function, args)))
    renderer.show_code_result("fig = 1 / 0", "fig")
    renderer.show_code_result(FIGURE_CODE, "fig")
    first, second = queued
    first[0](*first[1])
    assert renderer.result_outlet.children[0].value == "Loading ..."
    embedded = widgets.HTML("embedded")
    renderer.show_embeddable(embedded)
    second[0](*second[1])
    assert isinstance(renderer.result_outlet.children[0], cms.go.FigureWidget)


def test_show_code_is_shared(renderer, monkeypatch):
    monkeypatch.setattr(cms, "SHOW_CODE", False)
    renderer.show_code_result(FIGURE_CODE, "fig")
    toggle = renderer.code_outlet.children[0].children[1]
    assert toggle.description == "Show code" and len(renderer.code_outlet.children) == 1
    toggle.click()
    assert cms.SHOW_CODE is True and renderer.code_outlet.children[0].children[1].description == "Hide code"
    (markdown,) = renderer.code_outlet.children[1].outputs
    assert markdown["data"]["text/markdown"] == "```python\n" + renderer.final_code + "\n```"
    other = cms.ResultRenderer(plot_creator=renderer.plot_creator)
    other._render_code_outlet()
    assert len(other.code_outlet.children) == 2


def test_one_real_background_run(df):
    import time

    creator = FakePlotCreator(df)
    renderer = cms.ResultRenderer(plot_creator=creator)
    renderer.show_code_result(FIGURE_CODE, "fig")
    deadline = time.time() + 20
    while not isinstance(renderer.result_outlet.children[0], cms.go.FigureWidget) and time.time() < deadline:
        time.sleep(0.01)
    assert isinstance(renderer.result_outlet.children[0], cms.go.FigureWidget)


def test_a_result_overtaken_while_it_was_made_is_closed_unshown(renderer, monkeypatch):
    queued, made = [], []
    monkeypatch.setattr(cms, "execute_asynchronously", lambda function, *args: queued.append((function, args)))
    real_exec_code = cms.exec_code

    def exec_code_then_new_request(**kwargs):
        figure = real_exec_code(**kwargs)
        renderer.show_code_result(FIGURE_CODE, "fig")  # the user changed something meanwhile
        return figure

    monkeypatch.setattr(cms, "exec_code", exec_code_then_new_request)
    monkeypatch.setattr(cms.go, "FigureWidget", _recording(cms.go.FigureWidget, made))
    renderer.show_code_result(FIGURE_CODE, "fig")
    function, args = queued[0]
    function(*args)
    assert renderer.result_outlet.children == (renderer.loading_note, renderer.big_spacer)
    (overtaken,) = made
    assert overtaken.comm is None


def _recording(widget_class, made):
    class Recorded(widget_class):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            made.append(self)

    return Recorded
