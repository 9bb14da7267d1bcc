import gc
import json
import weakref

import numpy as np
import pandas as pd
import pytest

import morvantis
from morvantis.widgets.data_grid import DataGrid


def test_state_names_the_front_end_model_and_the_package_widget_version():
    state = DataGrid().get_state()
    assert state["_model_name"] == "MvxDataGridModel"
    assert state["_view_name"] == "MvxDataGridView"
    assert state["_model_module"] == state["_view_module"] == "morvantis"
    assert (
        state["_model_module_version"]
        == state["_view_module_version"]
        == morvantis.__widgets_version__
    )
    assert state["data"] == {}


def test_set_df_sends_text_of_names_dtypes_index_and_values():
    df = pd.DataFrame(
        {
            "num": [1.5, np.nan, 3.0],
            "<b>html</b>": ["a", None, "it's"],
            7: pd.to_datetime(["2020-01-02", None, "2021-03-04"]),
            "ints": pd.array([1, None, 3], dtype="Int64"),
        },
        index=pd.Index([10, 20, np.nan], name="key"),
    )
    grid = DataGrid()
    grid.set_df(df)
    assert grid.data == {
        "columns": [
            {"name": "num", "dtype": "float64"},
            {"name": "<b>html</b>", "dtype": "object"},
            {"name": "7", "dtype": "datetime64[ns]"},
            {"name": "ints", "dtype": "Int64"},
        ],
        "index_name": "key",
        "index": ["10.0", "20.0", "NaN"],
        "rows": [
            ["1.5", "a", "2020-01-02 00:00:00", "1"],
            ["NaN", "None", "NaT", "<NA>"],
            ["3.0", "it's", "2021-03-04 00:00:00", "3"],
        ],
        "shape": [3, 4],
    }
    # The state must survive the widget protocol's JSON encoding.
    json.dumps(grid.get_state()["data"], allow_nan=False)


def test_every_kind_of_column_reads_as_its_values_do_row_by_row():
    # Each text is the one the value yields row by row: float32 widened as
    # Python does it, NaN in floats, objects and categories, big integers,
    # NA of nullable columns, lists in cells.
    df = pd.DataFrame(
        {
            "f32": np.array([0.1, np.nan, 1e30], dtype="float32"),
            "f64": [np.inf, -0.0, 1.7976931348623157e308],
            "i64": np.array([2**62, -1, 0], dtype="int64"),
            "u8": np.array([255, 0, 1], dtype="uint8"),
            "bool": [True, False, True],
            "obj": [np.float64("nan"), 1, [1, 2]],
            "Int64": pd.array([1, None, 3], dtype="Int64"),
            "boolean": pd.array([True, None, False], dtype="boolean"),
            "cat": pd.Categorical(["x", None, "y"]),
            "td": pd.to_timedelta([1, None, 3], unit="s"),
            "c": np.array([1 + 2j, np.nan, 0j]),
            "period": pd.period_range("2020-01", periods=3, freq="M"),
        }
    )
    grid = DataGrid()
    grid.set_df(df)
    assert grid.data["rows"] == [
        ["0.10000000149011612", "inf", "4611686018427387904", "255", "True", "NaN",
         "1", "True", "x", "0 days 00:00:01", "(1+2j)", "2020-01"],
        ["NaN", "-0.0", "-1", "0", "False", "1",
         "<NA>", "<NA>", "NaN", "NaT", "(nan+0j)", "2020-02"],
        ["1.0000000150474662e+30", "1.7976931348623157e+308", "0", "1", "True", "[1, 2]",
         "3", "False", "y", "0 days 00:00:03", "0j", "2020-03"],
    ]


def test_duplicate_column_names_and_multi_index_keep_every_column():
    df = pd.DataFrame([[1, "x", 2.0]], columns=["a", "a", "b"])
    df.index = pd.MultiIndex.from_tuples([("p", 1)], names=["outer", None])
    grid = DataGrid()
    grid.set_df(df)
    assert [c["name"] for c in grid.data["columns"]] == ["a", "a", "b"]
    assert [c["dtype"] for c in grid.data["columns"]] == ["int64", "object", "float64"]
    assert grid.data["index_name"] == "outer"
    assert grid.data["index"] == ["('p', 1)"]
    assert grid.data["rows"] == [["1", "x", "2.0"]]


@pytest.mark.parametrize(
    "n_rows, max_rows, shown",
    [(250, 100, 100), (5, 100, 5), (5, 0, 0), (0, 10, 0), (12, np.int64(3), 3)],
)
def test_max_rows_limits_the_rows_but_not_the_shape(n_rows, max_rows, shown):
    df = pd.DataFrame({"v": range(n_rows)})
    grid = DataGrid()
    grid.set_df(df, max_rows=max_rows)
    assert len(grid.data["rows"]) == len(grid.data["index"]) == shown
    assert grid.data["rows"] == [[str(i)] for i in range(shown)]
    assert grid.data["shape"] == [n_rows, 1]


def test_default_shows_the_first_hundred_rows():
    grid = DataGrid()
    grid.set_df(pd.DataFrame({"v": range(1000)}))
    assert len(grid.data["rows"]) == 100
    assert grid.data["shape"] == [1000, 1]


def test_set_df_replaces_the_previous_table():
    grid = DataGrid()
    grid.set_df(pd.DataFrame({"a": [1, 2]}))
    grid.set_df(pd.DataFrame({"b": ["x"]}))
    assert grid.data["columns"] == [{"name": "b", "dtype": "object"}]
    assert grid.data["rows"] == [["x"]]


def test_grid_keeps_no_reference_to_the_dataframe():
    df = pd.DataFrame({"a": [1, 2, 3]})
    ref = weakref.ref(df)
    grid = DataGrid()
    grid.set_df(df)
    del df
    gc.collect()
    assert ref() is None


@pytest.mark.parametrize(
    "df, max_rows, error",
    [
        (pd.Series([1, 2]), 10, TypeError),
        ([[1, 2]], 10, TypeError),
        (pd.DataFrame({"a": [1]}), -1, ValueError),
        (pd.DataFrame({"a": [1]}), 2.5, TypeError),
        (pd.DataFrame({"a": [1]}), True, TypeError),
        (pd.DataFrame({"a": [1]}), None, TypeError),
    ],
)
def test_bad_input_is_refused_and_keeps_the_table(df, max_rows, error):
    grid = DataGrid()
    grid.set_df(pd.DataFrame({"kept": [1]}))
    before = grid.data
    with pytest.raises(error):
        grid.set_df(df, max_rows=max_rows)
    assert grid.data == before


def test_registered_under_the_widget_module_version_beside_the_relay():
    # A class filed under an empty version would break the registry's lookup
    # of every other model of the "morvantis" module.
    from ipywidgets.widgets.widget import _registry

    import morvantis
    from morvantis.widgets.kernel_thread_relay import KernelThreadRelay

    version = morvantis.__widgets_version__
    assert _registry.get("morvantis", version, "MvxDataGridModel", "morvantis", version, "MvxDataGridView") is DataGrid
    assert (
        _registry.get("morvantis", version, "MvxKernelThreadRelayModel", "morvantis", version, "MvxKernelThreadRelayView")
        is KernelThreadRelay
    )
