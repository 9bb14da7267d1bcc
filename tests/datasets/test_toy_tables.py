"""The sample tables: their paths, their readers, and the tables themselves as
the committed seeded script makes them."""

import subprocess
import sys
from pathlib import Path

import pandas as pd
import pytest
from pandas.testing import assert_frame_equal

import morvantis
from morvantis.datasets import toy_tables

ROOT = Path(__file__).resolve().parents[2]
PACKAGE = Path(morvantis.__file__).resolve().parent
READERS = ["get_titanic_df", "get_sales_df", "get_1mio_rows_titanic_df"]

TITANIC_DTYPES = {
    "PassengerId": "int64",
    "Survived": "int64",
    "Pclass": "int64",
    "Name": "object",
    "Sex": "object",
    "Age": "float64",
    "SibSp": "int64",
    "Parch": "int64",
    "Ticket": "object",
    "Fare": "float64",
    "Cabin": "object",
    "Embarked": "object",
}


@pytest.fixture(scope="module")
def titanic():
    return pd.read_csv(toy_tables.titanic_csv)


@pytest.fixture(scope="module")
def sales():
    return pd.read_csv(toy_tables.sales_csv)


@pytest.mark.parametrize("name, file", [("titanic_csv", "titanic.csv"), ("sales_csv", "sales.csv")])
def test_paths_are_path_objects_beside_the_module(name, file):
    path = getattr(toy_tables, name)
    assert isinstance(path, Path)
    assert path.parts[-2:] == ("datasets", file)
    assert path.parent.parent.resolve() == PACKAGE and path.is_file()
    assert getattr(morvantis, name) == path  # offered at the package's top level


def test_readers_ignore_keywords_and_read_with_the_pandas_defaults(titanic, sales):
    assert_frame_equal(toy_tables.get_titanic_df(sep=";", nrows=3, anything=1), titanic)
    assert_frame_equal(toy_tables.get_sales_df(index_col=0), sales)


@pytest.mark.parametrize("reader", READERS)
def test_positional_arguments_are_refused(reader):
    function = getattr(toy_tables, reader)
    with pytest.raises(TypeError, match=rf"^{reader}\(\) takes 0 positional arguments but 1 was given$"):
        function("titanic.csv")
    with pytest.raises(TypeError, match="but 2 were given"):
        function(1, 2, sep=";")


def test_the_million_rows_table_repeats_the_passengers_under_a_fresh_index(titanic):
    big = toy_tables.get_1mio_rows_titanic_df(ignored=True)
    assert len(big) == 1211 * 891 == 1_079_001
    assert list(big.columns) == list(titanic.columns) and "index" not in big.columns
    assert big.index.equals(pd.RangeIndex(len(big)))
    last_copy = big.iloc[-891:].reset_index(drop=True)
    assert_frame_equal(last_copy, titanic)


def test_the_readers_look_the_paths_up_when_called(monkeypatch, tmp_path):
    small = tmp_path / "small.csv"
    small.write_text("a,b\n1,x\n2,y\n")
    monkeypatch.setattr(toy_tables, "titanic_csv", small)
    assert toy_tables.get_titanic_df().shape == (2, 2)
    assert toy_tables.get_1mio_rows_titanic_df().shape == (2422, 2)


def test_a_missing_file_surfaces_as_the_pandas_error(monkeypatch, tmp_path):
    monkeypatch.setattr(toy_tables, "sales_csv", tmp_path / "gone.csv")
    with pytest.raises(FileNotFoundError):
        toy_tables.get_sales_df()


# --- the tables ---------------------------------------------------------------------


def test_titanic_shape_columns_and_dtypes(titanic):
    assert titanic.shape == (891, 12)
    assert titanic.dtypes.astype(str).to_dict() == TITANIC_DTYPES
    assert titanic["PassengerId"].tolist() == list(range(1, 892))
    assert set(titanic["Survived"]) == {0, 1} and set(titanic["Pclass"]) == {1, 2, 3}
    assert set(titanic["Sex"]) == {"female", "male"}
    assert set(titanic["Embarked"].dropna()) == {"S", "C", "Q"}


def test_titanic_missing_values(titanic):
    missing = titanic.isna().sum()
    assert 0.15 * 891 <= missing["Age"] <= 0.25 * 891
    assert missing["Cabin"] > 0.6 * 891
    assert missing["Embarked"] == 2
    assert missing.drop(["Age", "Cabin", "Embarked"]).sum() == 0


def test_titanic_holds_believable_patterns(titanic):
    by_sex = titanic.groupby("Sex")["Survived"].mean()
    assert by_sex["female"] > by_sex["male"] + 0.3
    by_class = titanic.groupby("Pclass")["Survived"].mean()
    assert by_class[1] > by_class[2] > by_class[3]
    children = titanic["Age"] < 13
    assert titanic.loc[children, "Survived"].mean() > titanic.loc[titanic["Age"] >= 13, "Survived"].mean()
    fares = titanic.groupby("Pclass")["Fare"].median()
    assert fares[1] > fares[2] > fares[3] > 0


def test_titanic_titles_agree_with_sex_and_age(titanic):
    titles = titanic["Name"].str.extract(r"^[A-Za-z]+, (\w+)\. ")[0]
    assert titles.notna().all()
    assert set(titanic.loc[titles.isin(["Mrs", "Miss"]), "Sex"]) == {"female"}
    assert set(titanic.loc[titles.isin(["Mr", "Master"]), "Sex"]) == {"male"}
    assert titanic.loc[titles == "Master", "Age"].max() < 13
    assert titanic.loc[titles == "Mr", "Age"].min() >= 13
    assert titanic.loc[titles == "Mrs", "Age"].min() >= 18


def test_sales_shape_and_one_row_per_month_and_product(sales):
    assert list(sales.columns) == ["date", "product", "sales"]
    assert sales.dtypes.astype(str).to_dict() == {"date": "object", "product": "object", "sales": "int64"}
    months = pd.to_datetime(sales["date"], format="%Y-%m-%d")
    assert (months.dt.day == 1).all()
    full_range = pd.date_range(months.min(), months.max(), freq="MS")
    assert len(full_range) >= 24
    for _product, dates in months.groupby(sales["product"]):
        assert sorted(dates) == list(full_range)  # each month once, no gaps
    assert sales["product"].nunique() >= 3 and (sales["sales"] >= 0).all()
    assert len(sales) == sales["product"].nunique() * len(full_range)


def test_sales_have_a_trend_and_a_season(sales):
    sales = sales.assign(year=sales["date"].str[:4], month=sales["date"].str[5:7])
    yearly = sales.groupby("year")["sales"].sum()
    assert yearly.iloc[-1] > yearly.iloc[0]
    monthly = sales.groupby("month")["sales"].mean()
    assert monthly.max() > 1.2 * monthly.min()


@pytest.mark.parametrize("table", ["titanic", "sales"])
def test_no_column_is_named_index(table, request):
    assert "index" not in request.getfixturevalue(table).columns


def test_the_script_reproduces_the_committed_files(tmp_path):
    subprocess.run(
        [sys.executable, str(ROOT / "tools" / "make_toy_tables.py"), "--out", str(tmp_path)],
        check=True,
        capture_output=True,
    )
    for name in ("titanic.csv", "sales.csv"):
        assert (tmp_path / name).read_bytes() == (PACKAGE / "datasets" / name).read_bytes(), name
