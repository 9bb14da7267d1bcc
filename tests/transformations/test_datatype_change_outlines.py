"""The classes of the two datatype-change modules as Python sees them: the
docstrings a user or plug-in author reads in help(), and the globals each module
reads at every call, its own and no other's."""

import inspect
import pydoc

import pandas as pd
import pytest

from morvantis._types import CyFunctionType
from morvantis.transformation_plugins import multi_column_retype as mcr
from morvantis.transformations import column_type_changer as ctc

DOCUMENTED = [
    (ctc, "ColumnTypeChanger"),
    (mcr, "MultiColumnRetype"),
    *[
        (module, name)
        for module in (ctc, mcr)
        for name in [
            "DtypeSelector", "DefaultHandler", "ToString", "ToNullableInt", "AdvancedSection", "NoOptionsEmbeddable",
            "HTMLEmbeddable", "DatetimeOptionsEmbeddable", "DatetimeToStringOptionsEmbeddable",
        ]
    ],
]


@pytest.mark.parametrize("module, name", DOCUMENTED, ids=lambda v: getattr(v, "__name__", v))
def test_public_classes_and_methods_show_their_docstrings_in_help(module, name):
    cls = getattr(module, name)
    assert cls.__doc__ and cls.__doc__.strip()
    methods = {key: value for key, value in vars(cls).items() if type(value) is CyFunctionType}
    assert methods
    page = pydoc.render_doc(cls, renderer=pydoc.plaintext)
    for key, method in methods.items():
        if key.startswith("_") and key != "__init__":
            continue
        assert method.__doc__ and method.__doc__.strip(), f"{name}.{key}"
        assert method.__doc__.splitlines()[0] in page
        # self is implicit in the outline, yet every method still shows it first
        assert list(inspect.signature(method).parameters)[0] == "self"


def test_handler_families_are_their_settings_on_one_base():
    for module, base, setting, names in [
        (ctc, ctc.ToNullableInt, "bit_size", ["ToInt32", "ToInt16", "ToInt8"]),
        (mcr, mcr.ToNullableInt, "bit_size", ["ToInt64", "ToInt32", "ToInt16", "ToInt8"]),
        (ctc, ctc.DefaultHandler, "default_code_template", ["ToUnsignedInt8", "ToFloat64", "ToBool", "ToTimedelta"]),
        (mcr, mcr.DefaultHandler, "default_code_template", ["ToUnsignedInt8", "ToFloat64", "ToObject", "ToTimedelta"]),
    ]:
        for name in names:
            cls = getattr(module, name)
            assert cls.__bases__ == (base,) and cls.__module__ == module.__name__ and cls.__qualname__ == name
            assert {k for k in vars(cls) if not k.startswith("__")} == {setting}
            assert cls.__doc__


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, None], "b": ["2020-01-02", "2021-03-04", "2022-05-06"]})


def single_column_code(df):
    step = ctc.ColumnTypeChanger(df=df, column="a")
    step.test_set_target_dtype("float64")
    step.new_column_name_input.value = "a_new"
    return step.get_code()


def bulk_code(df):
    plugin = mcr.MultiColumnRetype(df=df)
    plugin.test_set_column_names(["a"])
    plugin.test_set_target_dtype("float64")
    plugin.new_column_name_suffix_input.value = "_new"
    return plugin.get_code()


@pytest.mark.parametrize("rebound, other", [(ctc, mcr), (mcr, ctc)], ids=["single", "bulk"])
def test_a_rebound_global_is_read_at_the_next_call_by_its_own_module_only(monkeypatch, df, rebound, other):
    before = {ctc: single_column_code(df), mcr: bulk_code(df)}
    assert "'a_new'" in before[ctc] and "'_new'" in before[mcr]

    monkeypatch.setattr(rebound, "string_to_code", lambda value: "LITERAL")
    after = {ctc: single_column_code(df), mcr: bulk_code(df)}
    assert "LITERAL" in after[rebound] and "LITERAL" not in after[other]
    assert after[other] == before[other]

    # the datetime panel the kit builds takes the module's own Text
    built = []
    original = rebound.Text

    def recording_text(*args, **kwargs):
        built.append(kwargs.get("placeholder"))
        return original(*args, **kwargs)

    monkeypatch.setattr(rebound, "Text", recording_text)
    for module in (ctc, mcr):
        selector = ctc.DtypeSelector(None, df, "b", None) if module is ctc else mcr.DtypeSelector(None, df, ["b"])
        selector.dropdown.value = "datetime64[ns]"
        assert type(selector.option_section) is module.DatetimeOptionsEmbeddable
    assert built == ["Format string (optional)"]
