import datetime
import math
import shutil
import zoneinfo

import dateutil.tz
import numpy as np
import pandas as pd
import pytest
import pytz

from morvantis.helper import (
    DF_NEW,
    DF_OLD,
    MorvantisError,
    exec_code,
    replace_code_placeholder,
    string_to_code,
)

AWKWARD_VALUES = [
    "plain",
    "",
    "it's",
    'say "hi"',
    "both ' and \"",
    "back\\slash",
    "ends with backslash\\",
    "line\nbreak",
    "carriage\rreturn",
    "tab\tand\x00nul",
    "unicode: äöü ß € 日本 🙂",
    "line\u2028separator",
    "'] ; import os; os.system('echo pwned') ; x = ['",
    "\"); __import__('os').system('echo pwned'); (\"",
    "{0} %s %(name)s",
    0,
    -17,
    10**30,
    True,
    False,
    None,
    1.5,
    -0.0,
    1e-300,
    float("inf"),
    float("-inf"),
    2 + 3j,
    b"bytes\x00\n",
    ("a", 1),
    ("single",),
    (),
    ["x", ["nested", None]],
    {"key": [1, 2], 3: "three"},
    {1, 2},
    set(),
    frozenset({"f"}),
]


@pytest.mark.parametrize("value", AWKWARD_VALUES, ids=repr)
def test_string_to_code_evaluates_back_to_the_value_on_one_line(value):
    code = string_to_code(value)
    assert "\n" not in code and "\r" not in code
    result = eval(code, {"__builtins__": __builtins__}, {})
    assert result == value
    assert type(result) is type(value)


def test_string_to_code_writes_nan_as_a_float_expression():
    assert math.isnan(eval(string_to_code(float("nan"))))


class _EvilText(str):
    def __repr__(self):
        return "__import__('os').getcwd()"


class _EvilInt(int):
    def __repr__(self):
        return "__import__('os').getcwd()"


@pytest.mark.parametrize("value", [_EvilText("col"), _EvilInt(7)])
def test_string_to_code_ignores_a_subclass_repr(value):
    code = string_to_code(value)
    assert "import" not in code
    assert eval(code) == value


def test_string_to_code_selects_a_column_in_generated_code():
    column = "weird ' \" \\ name\n"
    df = pd.DataFrame({column: [1, 2]})
    code = f"{DF_OLD}[{string_to_code(column)}] = {DF_OLD}[{string_to_code(column)}] * 2"
    code = replace_code_placeholder(code, old_df_name="df")
    namespace = {"df": df}
    exec(code, namespace)
    assert namespace["df"][column].tolist() == [2, 4]


def _complex_long_double(real, imag):
    """A complex long double of two long double parts, each kept whole."""
    return np.array([real, imag], dtype=np.longdouble).view(np.clongdouble)[0]


_THIRD = np.longdouble(1) / 3  # more digits than a float holds where long doubles have them
_HOLDS_1E4000 = pytest.mark.skipif(np.finfo(np.longdouble).maxexp <= 1024, reason="long double is a float here")


def _equal(written, expected):
    """``written == expected``, where a nan equals a nan and -0.0 is not 0.0;
    complex numbers part by part."""
    if isinstance(expected, (complex, np.complexfloating)):
        return all(_equal(part(written), part(expected)) for part in (np.real, np.imag))
    if isinstance(expected, (float, np.floating)):
        if np.isnan(expected):
            return bool(np.isnan(written))
        return bool(written == expected) and np.signbit(written) == np.signbit(expected)
    return written == expected


@pytest.mark.parametrize(
    "value, expected",
    [
        (np.int64(5), 5),
        (np.float64(2.5), 2.5),
        (np.bool_(True), True),
        (np.str_("text"), "text"),
        (pd.Timestamp("2021-03-04 05:06:07"), pd.Timestamp("2021-03-04 05:06:07")),
        (pd.Timestamp("2021-07-04 05:06:07", tz="Europe/Rome"), pd.Timestamp("2021-07-04 05:06:07", tz="Europe/Rome")),
        (pd.Timedelta("1 days 2 hours"), pd.Timedelta("1 days 2 hours")),
        # numpy's long doubles: their item is a long double again.
        (np.longdouble(1.5), 1.5),
        (np.longdouble("-0.0"), -0.0),
        (np.longdouble("nan"), math.nan),
        (np.longdouble("-inf"), -math.inf),
        (_THIRD, _THIRD),
        (-_THIRD * np.longdouble(1e20), -_THIRD * np.longdouble(1e20)),
        pytest.param(np.longdouble("1e4000"), np.longdouble("1e4000"), marks=_HOLDS_1E4000),
        pytest.param(np.longdouble("-1e-4000"), np.longdouble("-1e-4000"), marks=_HOLDS_1E4000),
        (np.clongdouble(2 - 0.5j), 2 - 0.5j),
        (_complex_long_double("nan", "inf"), complex(math.nan, math.inf)),
        (_complex_long_double(_THIRD, 2), _complex_long_double(_THIRD, 2)),
        (_complex_long_double("-0.0", _THIRD), _complex_long_double("-0.0", _THIRD)),
        pytest.param(_complex_long_double("1e4000", "nan"), _complex_long_double("1e4000", "nan"), marks=_HOLDS_1E4000),
    ],
    ids=repr,
)
def test_string_to_code_numpy_and_pandas_scalars(value, expected):
    written = eval(string_to_code(value), {"pd": pd})
    assert _equal(written, expected)
    assert str(getattr(written, "tz", None)) == str(getattr(expected, "tz", None))  # the zone, not just the offset


# Every kind of time zone pandas holds. The moment is one that Rome's wall
# clock passes twice (the text must keep the offset) and has nanoseconds.
_MOMENT = pd.Timestamp("2024-10-27 00:30:00.000000001", tz="UTC")
_ZONES = [
    pytz.timezone("Europe/Rome"),
    pytz.utc,
    pytz.FixedOffset(-330),
    zoneinfo.ZoneInfo("Europe/Rome"),
    zoneinfo.ZoneInfo("UTC"),
    datetime.timezone.utc,
    datetime.timezone(datetime.timedelta(hours=5, minutes=45)),
    datetime.timezone(-datetime.timedelta(hours=3), "it's \"named\""),
    datetime.timezone(datetime.timedelta(hours=1, seconds=30)),
    dateutil.tz.tzutc(),
    dateutil.tz.tzlocal(),
    dateutil.tz.tzoffset("x'); __import__('os').getcwd(); ('", 3600),  # a name that stays text
    dateutil.tz.gettz("Etc/GMT-1"),
    dateutil.tz.gettz("UTC"),  # the zone pandas makes of "dateutil/UTC", which it takes as UTC
    dateutil.tz.tzfile(dateutil.tz.gettz("UTC")._filename),  # a UTC file read again: not that one
    dateutil.tz.tzfile(dateutil.tz.gettz("Etc/GMT-1")._filename),  # a file of the zone database, without a key
]
PANDAS_VALUES = [
    *(_MOMENT.tz_convert(zone) for zone in _ZONES),
    pd.Timestamp("1850-01-01 12:00", tz=zoneinfo.ZoneInfo("Europe/Rome")),  # an offset with seconds
    pd.Period("2024-02", freq="M"),
    pd.Period("2024-02", freq="2M"),
    pd.Period("2024-02-14", freq="W-WED"),
    pd.Period("2024Q4", freq="Q-MAR"),
    pd.Period("2024-02-14 13:45:12.345678912", freq="N"),
    pd.Period(ordinal=-1_000_000, freq="D"),  # a year before 1
    pd.Interval(0, 1),
    pd.Interval(0.5, 1.5, closed="both"),
    pd.Interval(pd.Timestamp("2024-01-01"), pd.Timestamp("2024-02-01"), closed="left"),
    pd.Interval(_MOMENT.tz_convert(zoneinfo.ZoneInfo("Europe/Rome")),
                _MOMENT.tz_convert(zoneinfo.ZoneInfo("Europe/Rome")) + pd.Timedelta(hours=1), closed="neither"),
    pd.Interval(pd.Timedelta(0), pd.Timedelta("1 days"), closed="left"),
    pd.Timedelta(1),
    pd.Timedelta("-1 days 2 hours"),
    pd.Timedelta.max,
    pd.Timedelta.min,  # pandas cannot read the text of a duration below -106751 days
    pd.Timedelta(days=-106752, hours=23),
]


def _value_and_zone_kind(value):
    tz = getattr(value, "tz", None)
    return repr(value) if tz is None else f"{value!r} of {type(tz).__module__}"


def _assert_its_column_keeps(value, written):
    column = pd.DataFrame({"c": [value, None]})["c"]
    assert column.dtype != object
    filled = column.to_frame().fillna({"c": written})["c"]
    assert filled.dtype == column.dtype
    assert filled[1] == value


@pytest.mark.parametrize("value", PANDAS_VALUES, ids=_value_and_zone_kind)
def test_string_to_code_writes_a_pandas_value_that_its_column_keeps(value):
    code = string_to_code(value)
    assert "\n" not in code
    written = eval(code, {"pd": pd})  # pandas is the one name the code may use
    assert written == value and type(written) is type(value)
    _assert_its_column_keeps(value, written)


# A dateutil zone read from the zone database is written by its name there, so
# that the code does not depend on where the machine keeps the database.
@pytest.mark.parametrize(
    "zone, name",
    [
        (dateutil.tz.gettz("UTC"), "UTC"),
        (pd.Timestamp(0, tz="dateutil/Etc/GMT-1").tz, "Etc/GMT-1"),
        (dateutil.tz.tzfile(dateutil.tz.gettz("Etc/GMT+5")._filename), "Etc/GMT+5"),
    ],
    ids=repr,
)
def test_string_to_code_writes_a_dateutil_zone_by_its_name_in_the_zone_database(zone, name):
    code = string_to_code(_MOMENT.tz_convert(zone))
    assert code.endswith(f", tz={string_to_code('dateutil/' + name)})")


def test_string_to_code_writes_a_zone_file_outside_the_zone_database_by_its_path(tmp_path):
    path = tmp_path / "GMT-1"
    shutil.copy(dateutil.tz.gettz("Etc/GMT-1")._filename, path)
    value = _MOMENT.tz_convert(dateutil.tz.tzfile(str(path)))
    code = string_to_code(value)
    assert code.endswith(f", tz={string_to_code(f'dateutil/{path}')})")
    _assert_its_column_keeps(value, eval(code, {"pd": pd}))


# numpy's dates and durations that pandas holds are written as pandas' values;
# a column of dates or durations keeps its dtype when given them.
@pytest.mark.parametrize(
    "value",
    [
        np.datetime64("2024-01-01T00:00:00.000000000"),
        np.datetime64("2024-01-01T00:00:00.000000001"),
        np.datetime64("2024-01-01T00:00:00.000001"),
        np.datetime64("2024-02-14"),
        np.datetime64("2024", "Y"),
        np.datetime64(5, "10D"),
        np.datetime64(1_234_567_000, "ps"),  # whole nanoseconds
        np.timedelta64(5, "ns"),
        np.timedelta64(-3, "D"),
        np.timedelta64(-7, "10D"),
        np.timedelta64(5),  # no unit: pandas reads nanoseconds
    ],
    ids=repr,
)
def test_string_to_code_writes_a_numpy_date_or_duration_as_pandas_equal_value(value):
    written = eval(string_to_code(value), {"pd": pd})
    assert type(written) is (pd.Timestamp if isinstance(value, np.datetime64) else pd.Timedelta)
    assert written.to_numpy() == value  # numpy compares its units; pandas 1.5 does not all of them
    column = pd.Series([value, None])
    filled = column.to_frame("c").fillna({"c": written})["c"]
    assert filled.dtype == column.dtype != object
    assert filled[1].to_numpy() == value


# ... and those it does not hold (out of its range, picoseconds, years and
# months of a duration) as numpy's own.
@pytest.mark.parametrize(
    "value",
    [
        np.datetime64("3000-01-01"),
        np.datetime64("1000-01-01T00:00:00.000001"),
        np.datetime64(1_234_567, "ps"),
        np.datetime64(30, "10Y"),
        np.timedelta64(1_000_000, "D"),
        np.timedelta64(3, "Y"),
        np.timedelta64(-2, "M"),
        np.timedelta64(1_234, "ps"),
    ],
    ids=repr,
)
def test_string_to_code_writes_a_numpy_date_or_duration_pandas_cannot_hold_as_numpy_value(value):
    written = eval(string_to_code(value), {"pd": pd})
    assert type(written) is type(value) and written.dtype == value.dtype and written == value


@pytest.mark.parametrize(
    "value, missing",
    [(pd.NaT, pd.NaT), (pd.NA, pd.NA), (np.datetime64("NaT"), pd.NaT), (np.timedelta64("NaT", "ns"), pd.NaT)],
    ids=repr,
)
def test_string_to_code_writes_missing_values_as_pandas_own(value, missing):
    assert eval(string_to_code(value), {"pd": pd}) is missing


def test_string_to_code_refuses_objects_without_a_literal():
    class Opaque:
        def __repr__(self):
            return "__import__('os')"

    with pytest.raises(TypeError):
        string_to_code(Opaque())


def test_string_to_code_refuses_a_numpy_scalar_whose_item_is_a_numpy_scalar_again():
    # Its repr is no literal of its value either.
    stubborn = type("Stubborn", (np.float32,), {"__module__": "numpy", "item": lambda self: self})
    with pytest.raises(TypeError):
        string_to_code(stubborn(0.1))


def test_placeholders_are_distinct_identifiers_without_percent_signs():
    for placeholder in (DF_OLD, DF_NEW):
        assert placeholder.isidentifier()
        assert "%" not in placeholder
    assert DF_OLD not in DF_NEW and DF_NEW not in DF_OLD
    # templates embed the placeholder before %-substitution
    assert (DF_OLD + "[%s]") % "'a'" == DF_OLD + "['a']"


@pytest.mark.parametrize(
    "kwargs, expected",
    [
        ({"old_df_name": "df", "new_df_name": "out"}, "out = df.copy()\nout['x'] = df['x']"),
        ({"old_df_name": "df"}, f"{DF_NEW} = df.copy()\n{DF_NEW}['x'] = df['x']"),
        ({"new_df_name": "out"}, f"out = {DF_OLD}.copy()\nout['x'] = {DF_OLD}['x']"),
        ({}, f"{DF_NEW} = {DF_OLD}.copy()\n{DF_NEW}['x'] = {DF_OLD}['x']"),
    ],
)
def test_replace_code_placeholder(kwargs, expected):
    code = f"{DF_NEW} = {DF_OLD}.copy()\n{DF_NEW}['x'] = {DF_OLD}['x']"
    assert replace_code_placeholder(code, **kwargs) == expected


def test_replace_code_placeholder_does_not_replace_inside_a_replaced_name():
    # an (odd) old name that contains the other placeholder is not replaced again
    code = f"{DF_NEW} = {DF_OLD}"
    assert replace_code_placeholder(code, old_df_name=DF_NEW + "_x", new_df_name="b") == f"b = {DF_NEW}_x"


def test_exec_code_leaves_symbols_alone_unless_told():
    symbols = {"a": 1}
    assert exec_code("b = a + 1", symbols, result_name="b") == 2
    assert symbols == {"a": 1}

    assert exec_code(code="import math\nb = a + 2", symbols=symbols, result_name="b", manipulate_symbols=True) == 3
    assert symbols["b"] == 3 and "math" in symbols


def test_exec_code_errors():
    with pytest.raises(ZeroDivisionError):
        exec_code("x = 1 / 0", {}, result_name="x")
    with pytest.raises(MorvantisError, match="&lt;name&gt;"):
        exec_code("y = 1", {}, result_name="<name>")
