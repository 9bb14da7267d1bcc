"""Loading the analysis module: decorator stacks, names, bases, docstrings,
and an import that builds no widget and reads no option."""

import importlib
import itertools
import re
from pathlib import Path

import pytest

DECORATORS = ["high_level_function", "user_exposed_function", "catch_empty_df", "log_function",
              "maybe_show_notifications", "embeddable_plain_blocking", "embeddable_plain_async",
              "embeddable_with_outlet_blocking", "embeddable_with_outlet_async"]
LOADER = r"""
import json
from ipywidgets.widgets import widget as widget_module
import morvantis.config as config

options_read = []
config.get_option = lambda key: options_read.append(key)
widgets_before = len(widget_module._instances)

import morvantis.trevik.__modules__ as M

functions = {}
for name, value in vars(M).items():
    if callable(value) and getattr(value, "__module__", None) == M.__name__ and not isinstance(value, type):
        functions[name] = getattr(value, "stack", [])
classes = {name: [b.__name__ for b in value.__bases__] for name, value in vars(M).items()
           if isinstance(value, type) and value.__module__ == M.__name__}
methods = {name: [m for m in vars(value) if not m.startswith("_")] for name, value in vars(M).items()
           if isinstance(value, type) and value.__module__ == M.__name__}
qualnames = {name: getattr(getattr(M, name), "__wrapped__", getattr(M, name)).__qualname__ for name in functions}
print(json.dumps({
    "functions": functions, "classes": classes, "methods": methods, "qualnames": qualnames,
    "docs": {name: getattr(M, name).__doc__ for name in classes},
    "constants": [M.SAMPLE_FOR_SCORES, M.PREDICTIVE_POWER_ERROR_SCORE, M.EXCLUDE_ID_TYPE],
    "imported": {name: getattr(M, name).__name__ for name in ("widgets", "np", "pd", "go", "ipyslickgrid", "pps")},
    "options_read": options_read,
    "widgets_made": len(widget_module._instances) - widgets_before,
}))
"""


@pytest.fixture(scope="module")
def loaded(load_with_recorded_decorators):
    return load_with_recorded_decorators(DECORATORS, LOADER)


HLF, UEF, CED = "high_level_function", "user_exposed_function", "catch_empty_df"


@pytest.mark.parametrize(
    "name, stack",
    [
        ("lazy_collection", []),
        ("lazy_accordion", []),
        ("lazy_tabs", []),
        ("missing_values_count", []),
        ("percent_of_max", []),
        ("open_univariate_summary_callback", []),
        ("qgrid_widget", []),
        ("create_toggle_output", []),
        ("category_count", []),
        ("change_df_column_order", []),
        ("is_cat2_for_plot", []),
        ("is_cat10_for_plot", []),
        ("is_id_for_plot", []),
        ("is_datetime_for_plot", []),
        ("semantic_column_class", []),
        ("get_compare_functions", []),
        ("pp_score_features", []),
        ("model_score_sentence", []),
        ("_scores_for_pp_scores_heatmap_", []),
        ("_coordinates_for_pp_scores_heatmap_", []),
        ("create_dt_score_focus_row", []),
        ("plot", [UEF, CED, "embeddable_plain_blocking"]),
        ("compare", ["log_function", "maybe_show_notifications", "embeddable_plain_blocking"]),
        ("bivariate_plot", ["log_function", UEF, CED, "embeddable_plain_blocking"]),
        ("predictors", [HLF, UEF, CED, "embeddable_plain_blocking"]),
        ("patterns", [HLF, UEF, CED, "embeddable_plain_async"]),
        ("correlations", [HLF, UEF, CED, "embeddable_plain_async"]),
        ("_model_score_html_statement", ["embeddable_plain_async"]),
        ("_datetime_bivariate_plot", ["embeddable_plain_blocking"]),
        ("bivariate_scores_heatmap", ["embeddable_with_outlet_blocking"]),
        ("correlation_heatmap", ["embeddable_with_outlet_blocking"]),
        ("missing_values_rows", []),
        ("generic_summary", []),
        ("numeric_dist_stats_df", []),
        ("numeric_pos_neg_stats_df", []),
        ("series_column_summary", []),
        ("columns_do_not_exist", []),
        ("columns_missing_error", []),
        ("_column_summary", [HLF, "embeddable_plain_blocking"]),
        ("over_time", [HLF, "embeddable_plain_async"]),
        ("missing_values", [HLF, "embeddable_with_outlet_async"]),
        ("column_summary", ["embeddable_plain_blocking"]),
        ("df_column_summary", ["embeddable_plain_blocking"]),
        ("datetime_column_distribution", ["embeddable_plain_blocking"]),
    ]
    + [
        (name, ["embeddable_with_outlet_blocking"])
        for name in (
            "column_numeric_distribution",
            "column_object_distribution",
            "generic_column_summary_tabbed",
            "column_small_summary",
            "column_boolean_distribution",
            "unsupported_dtype_distribution",
            "numeric_stats_dense",
        )
    ]
    + [
        ("overview", [HLF, "embeddable_plain_blocking"]),
        ("glimpse", [HLF, UEF, CED, "embeddable_with_outlet_async"]),
        ("columns", [HLF, UEF, CED, "embeddable_with_outlet_async"]),
        ("preview", [HLF, "embeddable_plain_async"]),
        ("cat2_to_numeric_ppplot", ["embeddable_plain_blocking"]),
        ("numeric_to_cat2_ppplot", ["embeddable_plain_blocking"]),
        ("box_or_violin_plot", ["embeddable_plain_blocking"]),
        ("violin_plot", ["embeddable_plain_blocking"]),
        ("boxplot", ["embeddable_plain_blocking"]),
        ("compare_numeric_split_by_cat2", ["embeddable_with_outlet_blocking"]),
        ("stacked_histogram", ["embeddable_with_outlet_blocking"]),
        ("numeric_to_cat_drilldown", ["embeddable_plain_blocking"]),
        ("cat_to_cat_uniques_table", ["embeddable_plain_blocking"]),
    ],
)
def test_each_function_carries_its_decorator_stack(loaded, name, stack):
    assert loaded["functions"][name] == stack
    assert loaded["qualnames"][name] == name


def test_classes_bases_methods_and_docstrings(loaded):
    assert loaded["classes"] == {
        "GlimpseTable": ["AsyncEmbeddable"],
        "ColumnsList": ["AsyncEmbeddable"],
        "column_summary_with_tabs": ["Embeddable"],
        "PredictorsList": ["AsyncEmbeddable"],
        "PPScoreHeatmap": ["AsyncEmbeddable"],
    }
    assert loaded["methods"]["column_summary_with_tabs"] == ["init_embeddable"]
    assert loaded["docs"]["column_summary_with_tabs"] is None
    assert loaded["methods"]["PredictorsList"] == loaded["methods"]["PPScoreHeatmap"] == ["init_embeddable"]
    assert loaded["docs"]["PredictorsList"] == (
        "\n    Compute ppscores of all features identified by df_column_indices against the target and display"
        "\n    the results in an interactive list of the predictors and their ppscores."
        "\n    If the user clicks on a predictor, display details (such univariate and bivariate plots)\n    "
    )
    assert loaded["docs"]["PPScoreHeatmap"] == (
        "\n    Given a selection of columns in a dataset df, show the pairwise ppscores of the columns in an"
        "\n    interactive heatmap.\n    "
    )
    assert loaded["methods"]["GlimpseTable"] == ["missings", "uniques", "init_embeddable"]
    assert loaded["methods"]["ColumnsList"] == ["init_embeddable"]
    assert loaded["docs"]["GlimpseTable"] == (
        "\n    Create a glimpse on a dataset, typically containin column names, data types, number of missings"
        "\n    and number of unique values.\n    "
    )
    assert loaded["docs"]["ColumnsList"] == (
        "\n    Create a list of buttons, one button for each column. With a click on a button, a summary"
        "\n    for that column opens up.\n    "
    )


def test_the_import_binds_constants_and_packages_and_builds_nothing(loaded):
    assert loaded["constants"] == [5000, 0, False]
    assert loaded["imported"] == {
        "widgets": "ipywidgets",
        "np": "numpy",
        "pd": "pandas",
        "go": "plotly.graph_objs",
        "ipyslickgrid": "morvantis.widgets.preview_grid",
        "pps": "ppscore",
    }
    assert loaded["options_read"] == [] and loaded["widgets_made"] == 0


def test_views_and_names_are_looked_up_when_they_run(monkeypatch):
    import morvantis.trevik.__modules__ as modules

    monkeypatch.setattr(modules, "qgrid_widget", lambda df, **kwargs: ("grid of", len(df)))
    assert modules.preview.__wrapped__(list(range(3)), frame_keeper=None) == ("grid of", 3)
    monkeypatch.delattr(modules, "lazy_collection")
    with pytest.raises(NameError, match="lazy_collection"):
        modules.lazy_tabs([])


SOURCES = Path(__file__).resolve().parents[2] / "cpp" / "trevik" / "__modules__"
CLASSES = ["numeric", "cat2", "cat10", "cat300", "datetime", "id", "constant", "empty", "only_nans"]


def names_looked_up_at_call_time():
    """The names the module's views look up in its namespace when they run:
    the module's own names declared in names.hpp, any `Own("name")` and the
    names the templated views take as constants."""
    names = set(re.findall(r'\bOwnName \w+\{"(\w+)"\}', (SOURCES / "names.hpp").read_text()))
    for source in SOURCES.glob("*.cpp"):
        text = source.read_text()
        names |= set(re.findall(r'\bOwn\("(\w+)"\)', text))
        names |= set(re.findall(r'\bconstexpr char \w+\[\] = "(\w+)";', text))
    return names


def test_every_name_the_views_look_up_when_they_run_is_bound():
    import morvantis.trevik.__modules__ as modules

    names = names_looked_up_at_call_time()
    # The scan finds the views of every section, not a handful.
    assert {"glimpse", "patterns", "compare", "boxplot", "_model_score_html_statement",
            "_relation_cat300_to_cat300", "_relation_has_no_visualization_yet"} <= names
    assert len(names) > 100
    assert sorted(name for name in names if not hasattr(modules, name)) == []
    # The relation views that the comparison forms from the column classes.
    for a, b in itertools.product(CLASSES, CLASSES):
        assert all(callable(view) for view in modules.get_compare_functions(a, b)), (a, b)


def test_every_view_the_package_functions_and_tabs_open_is_bound():
    import morvantis.trevik.__modules__ as modules
    import morvantis.viz as viz

    text = Path(viz.__file__).read_text()
    names = set(re.findall(r'_analysis_function\(\s*"(\w+)"', text)) | set(re.findall(r'super\(\).__init__\("(\w+)"', text))
    assert {"overview", "plot", "column_summary", "correlations", "over_time"} <= names
    assert sorted(name for name in names if not hasattr(modules, name)) == []
    for source in SOURCES.glob("*.cpp"):
        for module, name in re.findall(r'attr_now\("([\w.]+)", "(\w+)"\)', source.read_text()):
            assert hasattr(importlib.import_module(module), name), (source.name, module, name)
