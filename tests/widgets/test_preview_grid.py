"""The frame the preview grid shows: the rows of the DataFrame, each with its
own values, whatever its row labels."""

import numpy as np
import pandas as pd
import pytest

from morvantis.widgets.preview_grid import frame_for_grid


@pytest.mark.parametrize(
    "index",
    [
        pd.Index([6, 11, 13, 7]),  # rows picked from a larger frame
        pd.Index([3, 3, 0, 1]),  # repeated labels
        pd.Index(["b", "a", "d", "c"]),
        pd.RangeIndex(10, 14),
    ],
)
def test_each_row_shows_its_own_values(index):
    df = pd.DataFrame(
        {
            "number": [1.5, np.nan, 3.5, 4.5],
            "count": pd.array([1, None, 3, 4], dtype="Int64"),
            "text": ["w", None, "y", "z"],
            "when": pd.to_datetime(["2024-01-01", None, "2024-01-03", "2024-01-04"]),
        },
        index=index,
    )
    shown = frame_for_grid(df)
    assert list(shown.index) == [str(label) for label in index]
    assert shown["number"].tolist()[::2] == [1.5, 3.5] and np.isnan(shown["number"].iloc[1])
    assert shown["count"].tolist() == [1, pd.NA, 3, 4]
    assert shown["text"].tolist() == ["w", "", "y", "z"]
    assert shown["when"].tolist() == ["2024-01-01 00:00:00", "", "2024-01-03 00:00:00", "2024-01-04 00:00:00"]
