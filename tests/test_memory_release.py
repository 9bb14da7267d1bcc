"""Steps that leave the undo window really free their DataFrames."""
import gc
import weakref

import numpy as np
import pandas as pd
import pytest

from morvantis import config
from morvantis.frame_keeper import FrameKeeper
from morvantis.transformation_plugins import multi_column_retype as mcr
from morvantis.transformations import column_type_changer as ctc


def single_column_step(keeper, target):
    step = ctc.ColumnTypeChanger(frame_keeper=keeper, column="value")
    step.test_set_target_dtype(target)
    return step


def bulk_step(keeper, target):
    step = mcr.MultiColumnRetype(frame_keeper=keeper)
    step.test_set_column_names(["value"])
    step.test_set_target_dtype(target)
    return step


@pytest.mark.parametrize("make_step", [single_column_step, bulk_step])
def test_released_steps_free_their_dataframes(sync_mode, make_step):
    config.set_option("global.undo_levels", 1)
    df = pd.DataFrame({"value": np.arange(1000, dtype="int64")})
    keeper = FrameKeeper(df, {}, df_name="df")
    results = []
    for target in ["float64", "float32"] * 3:
        step = make_step(keeper, target)
        step.execute()
        results.append(weakref.ref(step.result["result_df"]))
    gc.collect()
    alive = [ref() is not None for ref in results]
    # The newest undo_levels + 1 steps keep their DataFrames; older ones are gone
    # although their step objects (with their selectors) are still listed.
    assert alive == [False, False, False, False, True, True]
    assert keeper.get_current_df()["value"].dtype == np.dtype("float32")
