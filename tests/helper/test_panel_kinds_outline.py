"""The view framework as a plug-in author meets it in help(): docstrings on the
plug-in bases, methods named after their class, and module globals that a
caller can rebind."""

import inspect
import pydoc

import pandas as pd
import pytest

from morvantis.frame_keeper import FrameKeeper
from morvantis.helper import panel_kinds
from morvantis.plugins import DF_NEW, DF_OLD, LoaderPlugin, TransformationPlugin

VIEW_CLASSES = [
    panel_kinds.Viewable,
    panel_kinds.TabViewable,
    panel_kinds.Transformation,
    panel_kinds.Loader,
    panel_kinds.TabSection,
    panel_kinds.OutletManager,
]


def public_methods(cls):
    names = [name for name in dir(cls) if not name.startswith("_")] + ["__init__"]
    return {name: getattr(cls, name) for name in names if inspect.isroutine(getattr(cls, name))}


@pytest.mark.parametrize("base", [TransformationPlugin, LoaderPlugin], ids=lambda cls: cls.__name__)
def test_every_public_method_of_a_plugin_base_has_a_docstring_in_help(base):
    methods = public_methods(base)
    assert "render" in methods and "get_code" in methods and "execute" in methods
    missing = [name for name, method in methods.items() if not (method.__doc__ or "").strip()]
    assert missing == []
    shown = pydoc.render_doc(base, renderer=pydoc.plaintext)
    assert base.__doc__.splitlines()[0] in shown
    for name, method in methods.items():
        assert method.__doc__.splitlines()[0] in shown, name


@pytest.mark.parametrize("cls", VIEW_CLASSES, ids=lambda cls: cls.__name__)
def test_view_classes_name_their_methods_after_themselves(cls):
    assert (cls.__doc__ or "").strip()
    assert cls.__module__ == "morvantis.helper.panel_kinds"
    members = {name: getattr(member, "__func__", member) for name, member in vars(cls).items()}
    functions = {name: member for name, member in members.items() if inspect.isroutine(member)}
    assert functions
    for name, function in functions.items():
        assert (function.__module__, function.__qualname__) == (cls.__module__, f"{cls.__name__}.{name}")


def test_the_background_path_is_wrapped_by_the_loader_and_error_dialog():
    for cls in (TransformationPlugin, LoaderPlugin):
        wrapped = cls.__dict__["_execute_asynchronously_and_with_error_catching"]
        inner = wrapped.__wrapped__
        assert inner.__qualname__ == f"{cls.__name__}._execute_asynchronously_and_with_error_catching"
        assert wrapped.__doc__ == inner.__doc__


class _DropMissing(TransformationPlugin):
    # No `name`: not listed as a plug-in.
    def render(self):
        self.set_content()

    def get_description(self):
        return "drop"

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}.dropna()"


def test_a_rebound_module_global_is_seen_at_the_next_call(sync_mode, monkeypatch):
    df = pd.DataFrame({"a": [1.0, None]})
    keeper = FrameKeeper(df, {"df": df}, df_name="df")
    logged = []
    monkeypatch.setattr(panel_kinds, "log_action", lambda *args, **kwargs: logged.append(args))
    step = _DropMissing(frame_keeper=keeper)
    step.execute()
    assert logged == [("transformation", "_DropMissing", "execute first time")]
    assert len(keeper.get_current_df()) == 1
