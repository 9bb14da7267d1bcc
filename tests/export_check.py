"""Checks that the exported code rebuilds what the interface produced."""
import numpy as np
import pandas as pd
from pandas.testing import assert_frame_equal


def run_exported_code(keeper, initial_df):
    """Runs the exported code in plain pandas, as the user would in the cell.

    The namespace holds `pd`, `np` and a copy of the initial DataFrame under its
    name; the current DataFrame's name starts as None, so the code must bind it.
    """
    namespace = {"pd": pd, "np": np, keeper.get_current_df_name(): None}
    namespace[keeper._original_df_name] = initial_df.copy()
    exec(keeper.get_transformations_code(), namespace)
    return namespace


def assert_export_matches(keeper, initial_df):
    namespace = run_exported_code(keeper, initial_df)
    assert_frame_equal(namespace[keeper.get_current_df_name()], keeper.get_current_df())
    return namespace
