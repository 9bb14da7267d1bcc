"""A plot creator stand-in for the blocks: it records what they ask of it."""

import pandas as pd
import pytest

from morvantis.frame_keeper import FrameKeeper


class FakeFigureType:
    def __init__(self, supported=None, required=(), replacement=None, name="Scatter plot"):
        self.supported = supported  # None: every class
        self.required = set(required)
        self.replacement = replacement
        self.name = name
        self.asked = []

    def supports_config(self, config):
        self.asked.append(("supports", config))
        return self.supported is None or type(config) in self.supported

    def requires_config(self, config):
        self.asked.append(("requires", config))
        return type(config) in self.required

    def maybe_get_supported_config_class_from_same_family(self, config):
        return self.replacement

    def get_all_supported_configs(self):
        return list(self.supported or [])


class FakePlotCreator:
    def __init__(self, df, figure_type=None):
        self.frame_keeper = FrameKeeper(df, {"df": df}, df_name="df")
        self.figure_type = figure_type or FakeFigureType()
        self.calls = []
        self.df_is_outdated = False
        self.selectable = lambda cls: True

    def get_figure_type(self):
        return self.figure_type

    def get_figure_type_name(self):
        return self.figure_type.name

    def request_figure_update(self):
        self.calls.append("request_figure_update")

    def force_figure_update(self):
        self.calls.append("force_figure_update")

    def replace_config(self, old, new):
        self.calls.append(("replace_config", old, new))

    def remove_config(self, block):
        self.calls.append(("remove_config", block))

    def config_can_be_selected_by_user(self, cls):
        return self.selectable(cls)

    def config_got_selected(self, cls):
        self.calls.append(("config_got_selected", cls))

    def refresh_ui(self):
        self.calls.append("refresh_ui")


@pytest.fixture
def df():
    return pd.DataFrame({"sales": [1, 2, 3], "region": ["a", "b", "c"], "profit": [0.5, 0.1, 0.2]})


@pytest.fixture
def creator(df):
    return FakePlotCreator(df)
