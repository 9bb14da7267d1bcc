"""The configuration module as loaded: names, classes, hooks and constants."""

import subprocess
import sys
import textwrap

import pytest

import morvantis.views.chart_maker_settings as cms

MODULE = "morvantis.views.chart_maker_settings"


def test_fresh_load_builds_no_widget_and_reads_no_option():
    script = textwrap.dedent(
        """
        import ipywidgets, morvantis.config as config
        made = []
        ipywidgets.Widget.on_widget_constructed(lambda w: made.append(w))
        read = []
        original = config.get_option
        config.get_option = lambda key: read.append(key) or original(key)
        import morvantis.views.chart_maker_settings as m
        assert made == [] and read == [], (made, read)
        print("ok")
        """
    )
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, cwd=".")
    assert result.stdout.strip() == "ok", result.stderr


@pytest.mark.parametrize(
    "name, bases",
    [
        ("PlotCreatorBlock", ["Block"]),
        ("ResultRenderer", ["PlotCreatorBlock"]),
        ("ConfigFamily", ["ConfigFamilyInterface"]),
        ("YAxisConfigFamily", ["ConfigFamily"]),
        ("Configuration", ["PlotCreatorBlock"]),
        ("Sampling", ["Configuration"]),
        ("PositiveIntegerKwarg", ["TextfieldKwarg"]),
        ("SingleDataframeColumnKwarg", ["DataframeConfig", "SingleselectStringKwarg"]),
        ("YAxisWithSingleColumn", ["YAxisConfigFamily", "SingleDataframeColumnKwarg"]),
        ("MultipleDataframeColumnsKwarg", ["DataframeConfig", "Configuration"]),
        ("YAxisWithMultipleColumns", ["YAxisConfigFamily", "MultipleDataframeColumnsKwarg"]),
        ("XAxis", ["SingleDataframeColumnKwarg"]),
    ],
)
def test_bases_and_module(name, bases):
    cls = getattr(cms, name)
    assert [base.__name__ for base in cls.__bases__] == bases
    assert cls.__module__ == MODULE and cls.__qualname__ == name and cls.__doc__


def test_y_members_take_the_widget_metaclass_and_search_the_family_first():
    mro = [c.__name__ for c in cms.YAxisWithSingleColumn.__mro__]
    assert mro[:5] == ["YAxisWithSingleColumn", "YAxisConfigFamily", "ConfigFamily", "ConfigFamilyInterface",
                       "SingleDataframeColumnKwarg"]
    assert type(cms.YAxisWithSingleColumn) is type(cms.SingleDataframeColumnKwarg) is not type


@pytest.mark.parametrize(
    "name, label, description",
    [
        ("SingleselectKwarg", "SingleselectKwarg", ""),
        ("PositiveIntegerKwarg", "TextfieldKwarg", ""),
        ("SingleDataframeColumnKwarg", "SingleselectKwarg", ""),
        ("Sampling", "Sampling", ""),
        ("MultipleDataframeColumnsKwarg", "MultipleDataframeColumnsKwarg", ""),
        ("YAxisWithSingleColumn", "yAxis", "Set *single* column to be displayed on yAxis"),
        ("YAxisWithMultipleColumns", "yAxis", "Set column(s) to be displayed on yAxis"),
        ("XAxis", "xAxis", "Set column to be displayed on xAxis"),
        ("PlotCreatorBlock", "TO BE OVERRIDEN", None),
        ("ConfigurationSelector", "Add property", None),
    ],
)
def test_names_filled_by_the_hooks(name, label, description):
    cls = getattr(cms, name)
    assert cls.name == label
    assert getattr(cls, "description", None) == description


def test_family_keys_and_hooks_are_class_methods():
    key = MODULE + ".YAxisConfigFamily"
    assert cms.YAxisConfigFamily.config_family == key
    assert cms.YAxisWithSingleColumn.config_family == cms.YAxisWithMultipleColumns.config_family == key
    assert cms.ConfigFamily.config_family is None
    for cls in (cms.Configuration, cms.ConfigFamily, cms.YAxisConfigFamily):
        assert isinstance(cls.__dict__["__init_subclass__"], classmethod)

    class Deeper(cms.YAxisWithSingleColumn):
        pass

    assert Deeper.config_family == key and Deeper.name == "yAxis"


def test_code_record_constants_and_functions():
    assert cms.Code is cms.PlotlyFigureCode
    assert cms.FIGURE == "figure__morvantis_template_name"
    assert cms.LABEL_WIDTH == "180px" and cms.SHOW_CODE is False
    assert cms.ALL_COLUMNS == "morvantis_all_columns_placeholder"
    assert cms.PLOTLY_LINESTYLE_OPTIONS == ["solid", "dot", "dash", "longdash", "dashdot", "longdashdot"]
    for name in ("str_to_list", "list_of_str", "config_class_belongs_to_any_family",
                 "config_classes_belong_to_same_family"):
        function = getattr(cms, name)
        assert function.__module__ == MODULE and function.__doc__
    assert cms.inspect.__name__ == "inspect" and cms.go.__name__ == "plotly.graph_objs"
    assert cms.env.__name__ == "morvantis._environment" and cms.widgets.__name__ == "ipywidgets"
