"""Writes the package's two sample tables, titanic.csv and sales.csv.

    python tools/make_toy_tables.py                 # into morvantis/datasets/
    python tools/make_toy_tables.py --out FOLDER    # anywhere else

Both tables are made up here from a fixed seed, so running the script again
gives the same files byte for byte:

- titanic.csv: 891 passengers of an ocean liner's last voyage with the usual
  columns of that classification exercise. Survival depends on sex, class and
  age; the fare on the class; the title in the name agrees with sex and age.
  Age is missing for about a fifth of the passengers, the cabin for most, the
  port of embarkation for two.
- sales.csv: monthly sales of five products over five years (one row per month
  and product), with a trend, a yearly season and noise, in whole numbers.

The names are built from the short word lists below.
"""

import argparse
from pathlib import Path

import numpy as np
import pandas as pd

SEED = 20240917
PASSENGERS = 891
ROOT = Path(__file__).resolve().parent.parent
DEFAULT_OUT = ROOT / "morvantis" / "datasets"

# --- word lists for the names --------------------------------------------------

SURNAME_STARTS = ["Ash", "Bram", "Cor", "Dal", "Elm", "Fen", "Gar", "Hal", "Ivel", "Kel", "Lorn", "Mar",
                  "Nor", "Orr", "Pell", "Quen", "Rad", "Sel", "Tarr", "Ulm", "Vey", "Wen", "Yarr", "Zell"]
SURNAME_ENDS = ["by", "ford", "ley", "ton", "well", "wick", "more", "den", "strom", "gard"]
MALE_STARTS = ["Al", "Bren", "Cas", "Dor", "Ed", "Fal", "Gil", "Hor", "Jas", "Lem", "Mor", "Ner", "Os",
               "Per", "Ros", "Tam", "Val", "Wil"]
MALE_ENDS = ["ric", "wyn", "ton", "mond", "bert", "ard", "old", "ian"]
FEMALE_STARTS = ["Ada", "Bel", "Cla", "Del", "Eve", "Flo", "Gre", "Hel", "Ida", "Lil", "Mae", "Nel",
                 "Ona", "Ros", "Sel", "Tes", "Vi", "Wyn"]
FEMALE_ENDS = ["lin", "ra", "na", "lia", "ine", "ette", "mey", "dora"]
INITIALS = list("ABCDEFGHJKLMNPRSTW")

# --- passengers ---------------------------------------------------------------------

CLASS_SHARES = [0.24, 0.21, 0.55]
FEMALE_SHARE_BY_CLASS = {1: 0.44, 2: 0.41, 3: 0.29}
ADULT_AGE_BY_CLASS = {1: (38.0, 13.0), 2: (30.0, 12.0), 3: (26.0, 10.0)}
CHILD_SHARE_BY_CLASS = {1: 0.04, 2: 0.09, 3: 0.11}
MEDIAN_FARE_BY_CLASS = {1: 62.0, 2: 14.5, 3: 8.0}
CABIN_SHARE_BY_CLASS = {1: 0.82, 2: 0.08, 3: 0.03}
CABIN_DECKS_BY_CLASS = {1: "ABCDE", 2: "DEF", 3: "EFG"}
PORTS = ["S", "C", "Q"]
PORT_SHARES_BY_CLASS = {1: [0.59, 0.39, 0.02], 2: [0.89, 0.09, 0.02], 3: [0.72, 0.13, 0.15]}
AGE_MISSING_SHARE = 0.2
EMBARKED_MISSING = 2


def _word(rng, starts, ends):
    return starts[rng.integers(len(starts))] + ends[rng.integers(len(ends))]


def _age(rng, pclass):
    if rng.random() < CHILD_SHARE_BY_CLASS[pclass]:
        age = rng.uniform(0.4, 13.0)
    else:
        mean, spread = ADULT_AGE_BY_CLASS[pclass]
        age = min(max(rng.normal(mean, spread), 14.0), 80.0)
    # Infants by the month, everybody else by the year, some by the half year.
    if age < 1:
        return round(age, 2)
    return float(np.floor(age)) + (0.5 if rng.random() < 0.03 else 0.0)


def _title(rng, sex, age):
    if sex == "male":
        if age < 13:
            return "Master"
        if age > 30 and rng.random() < 0.02:
            return ["Dr", "Rev"][rng.integers(2)]
        return "Mr"
    if age < 18:
        return "Miss"
    married_share = 0.35 if age < 25 else 0.8
    return "Mrs" if rng.random() < married_share else "Miss"


def _family(rng, title, age):
    """Siblings or spouses aboard, and parents or children aboard."""
    if title in ("Master",) or (title == "Miss" and age < 18):
        return int(rng.choice([0, 1, 1, 2, 3, 4])), int(rng.choice([1, 1, 2, 2, 0]))
    if title == "Mrs":
        return int(rng.choice([1, 1, 1, 0, 2])), int(rng.choice([0, 0, 1, 2, 3]))
    return int(rng.choice([0] * 14 + [1] * 4 + [2])), int(rng.choice([0] * 16 + [1, 2]))


def _survives(rng, sex, pclass, age):
    score = -1.45 + (2.6 if sex == "female" else 0.0) - 0.85 * (pclass - 2)
    if age < 13:
        score += 1.3
    elif age > 55:
        score -= 0.5
    return int(rng.random() < 1.0 / (1.0 + np.exp(-score)))


def _ticket(rng, pclass):
    number = int(rng.integers(10_000, 400_000))
    draw = rng.random()
    if pclass == 1 and draw < 0.3:
        return f"LX {int(rng.integers(17_000, 17_800))}"
    if pclass == 2 and draw < 0.15:
        return f"HB/{['2', 'W'][rng.integers(2)]} {int(rng.integers(1_000, 30_000))}"
    if pclass == 3 and draw < 0.12:
        return f"{['PS/3', 'PS/W', 'RT 4.'][rng.integers(3)]} {int(rng.integers(1_000, 3_200_000))}"
    return str(number)


def _fare(rng, pclass, family_size):
    fare = MEDIAN_FARE_BY_CLASS[pclass] * np.exp(rng.normal(0.0, 0.45)) * (1 + 0.25 * min(family_size, 6))
    return round(float(fare), 4)


def _cabin(rng, pclass):
    if rng.random() >= CABIN_SHARE_BY_CLASS[pclass]:
        return None
    decks = CABIN_DECKS_BY_CLASS[pclass]
    return f"{decks[rng.integers(len(decks))]}{int(rng.integers(2, 130))}"


def _name(rng, title, sex):
    surname = _word(rng, SURNAME_STARTS, SURNAME_ENDS)
    if sex == "male":
        given = _word(rng, MALE_STARTS, MALE_ENDS)
    else:
        given = _word(rng, FEMALE_STARTS, FEMALE_ENDS)
    if rng.random() < 0.4:
        given += f" {INITIALS[rng.integers(len(INITIALS))]}."
    if title == "Mrs" and rng.random() < 0.6:
        # A married woman under her husband's name, her own given name beside it.
        return f"{surname}, Mrs. {_word(rng, MALE_STARTS, MALE_ENDS)} ({given} {_word(rng, SURNAME_STARTS, SURNAME_ENDS)})"
    return f"{surname}, {title}. {given}"


def make_titanic(rng):
    rows = []
    for passenger_id in range(1, PASSENGERS + 1):
        pclass = int(rng.choice([1, 2, 3], p=CLASS_SHARES))
        sex = "female" if rng.random() < FEMALE_SHARE_BY_CLASS[pclass] else "male"
        age = _age(rng, pclass)
        title = _title(rng, sex, age)
        sibsp, parch = _family(rng, title, age)
        rows.append(
            {
                "PassengerId": passenger_id,
                "Survived": _survives(rng, sex, pclass, age),
                "Pclass": pclass,
                "Name": _name(rng, title, sex),
                "Sex": sex,
                "Age": age,
                "SibSp": sibsp,
                "Parch": parch,
                "Ticket": _ticket(rng, pclass),
                "Fare": _fare(rng, pclass, sibsp + parch),
                "Cabin": _cabin(rng, pclass),
                "Embarked": PORTS[rng.choice(3, p=PORT_SHARES_BY_CLASS[pclass])],
            }
        )
    df = pd.DataFrame(rows)
    # The age was not recorded for about a fifth; the port for two passengers.
    df.loc[rng.random(PASSENGERS) < AGE_MISSING_SHARE, "Age"] = np.nan
    df.loc[rng.choice(PASSENGERS, EMBARKED_MISSING, replace=False), "Embarked"] = None
    return df


# --- sales --------------------------------------------------------------------------

# product: (sales in the first month, growth per year, height of the season, month of the peak)
PRODUCTS = {
    "Backpack": (420, 0.10, 0.35, 8),
    "Kettle": (260, 0.04, 0.20, 12),
    "Lantern": (150, 0.18, 0.45, 11),
    "Sunhat": (310, 0.06, 0.70, 6),
    "Umbrella": (200, -0.03, 0.50, 10),
}
FIRST_MONTH = "2019-01-01"
MONTHS = 60


def make_sales(rng):
    months = pd.date_range(FIRST_MONTH, periods=MONTHS, freq="MS")
    rows = []
    for index, month in enumerate(months):
        for product, (start, growth, season, peak) in PRODUCTS.items():
            trend = start * (1 + growth) ** (index / 12)
            seasonal = 1 + season * np.cos(2 * np.pi * (month.month - peak) / 12)
            noise = rng.normal(1.0, 0.08)
            rows.append(
                {
                    "date": month.strftime("%Y-%m-%d"),
                    "product": product,
                    "sales": max(int(round(trend * seasonal * noise)), 0),
                }
            )
    return pd.DataFrame(rows)


def write_tables(out):
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    rng = np.random.default_rng(SEED)
    make_titanic(rng).to_csv(out / "titanic.csv", index=False, lineterminator="\n")
    make_sales(rng).to_csv(out / "sales.csv", index=False, lineterminator="\n")
    return out / "titanic.csv", out / "sales.csv"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(DEFAULT_OUT), help="the folder to write the two files into")
    args = parser.parse_args()
    for path in write_tables(args.out):
        print(path)


if __name__ == "__main__":
    main()
