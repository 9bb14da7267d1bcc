"""The benchmark DataFrame: a dozen columns of mixed dtypes with missing
values, made by a seeded generator so every run measures the same data."""

import numpy as np
import pandas as pd

SEED = 20240611


def make_frame(rows, seed=SEED):
    """Return a DataFrame with ``rows`` rows and 12 columns.

    The frame needs no normalization (text column names, unique names, a
    plain RangeIndex), so the interface takes it as it is.
    """
    rng = np.random.default_rng(seed)

    def missing(fraction):
        return rng.random(rows) < fraction

    words = np.array([f"word_{i:05d}" for i in range(5_000)], dtype=object)
    cities = np.array(["Berlin", "Paris", "Rome", "Madrid", "Vienna", "Oslo", "Lisbon", "Prague"], dtype=object)

    float_a = rng.normal(50.0, 15.0, rows)
    float_a[missing(0.05)] = np.nan
    float_b = rng.exponential(3.0, rows)
    int_with_na = pd.array(rng.integers(0, 1_000, rows), dtype="Int64")
    int_with_na[missing(0.03)] = pd.NA
    text = words[rng.integers(0, len(words), rows)]
    text[missing(0.04)] = None
    city = pd.Categorical(cities[rng.integers(0, len(cities), rows)])
    city[missing(0.02)] = np.nan
    flag_na = pd.array(rng.random(rows) < 0.5, dtype="boolean")
    flag_na[missing(0.05)] = pd.NA
    stamps = pd.to_datetime("2020-01-01") + pd.to_timedelta(rng.integers(0, 4 * 365 * 24 * 3600, rows), unit="s")
    stamps = pd.Series(stamps).mask(missing(0.02))
    durations = pd.Series(pd.to_timedelta(rng.integers(0, 3_600, rows), unit="s")).mask(missing(0.02))

    return pd.DataFrame(
        {
            "id": np.arange(rows, dtype="int64"),
            "price": float_a,
            "weight": float_b.astype("float32"),
            "count": int_with_na,
            "small_int": rng.integers(-100, 100, rows).astype("int16"),
            "name": text,
            "city": city,
            "is_active": rng.random(rows) < 0.3,
            "verified": flag_na,
            "created": stamps,
            "duration": durations,
            "score_text": pd.Series(rng.integers(0, 100, rows)).astype(str).mask(missing(0.01)).to_numpy(dtype=object),
        }
    )


if __name__ == "__main__":
    import time

    start = time.perf_counter()
    frame = make_frame(1_000_000)
    print(f"made in {time.perf_counter() - start:.2f}s")
    print(frame.dtypes)
    print(frame.isna().sum())
    print(f"memory (deep): {frame.memory_usage(deep=True).sum() / 2**20:.1f} MiB")
