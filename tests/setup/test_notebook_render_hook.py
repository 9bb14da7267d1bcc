"""The DataFrame display hook and its toggle row, without a kernel.

A small stand-in for the IPython shell records every published bundle and
serves the user's namespace; the interface builder and the background hand-over
are replaced where a test needs to see or time them.
"""

import gc
import threading
import time
import weakref

import ipywidgets
import pandas as pd
import pytest
from IPython.core.interactiveshell import InteractiveShell

import morvantis.helper
import morvantis.wrangler
from morvantis import config
from morvantis.setup import notebook_render_hook as hook
from morvantis.setup.notebook_render_hook import ToggleRow
from morvantis.widgets import Button

WIDGET_VIEW = "application/vnd.jupyter.widget-view+json"
LOADING_TEXT = "morvantis is loading ..."


# --- fixtures -------------------------------------------------------------------


class FakeShell:
    """What IPython's display functions and ``get_ipython`` need of a shell."""

    kernel = None

    def __init__(self):
        self.user_ns = {}
        self.published = []  # (data, metadata)
        self.tracebacks = 0
        self.display_pub = self

    def publish(self, data, metadata=None, **kwargs):
        self.published.append((data, metadata))

    def showtraceback(self, *args, **kwargs):
        self.tracebacks += 1


@pytest.fixture
def shell(monkeypatch):
    fake = FakeShell()
    monkeypatch.setattr(InteractiveShell, "initialized", classmethod(lambda cls: True))
    monkeypatch.setattr(InteractiveShell, "instance", classmethod(lambda cls, *args, **kwargs: fake))
    return fake


@pytest.fixture(autouse=True)
def _restore_dataframe_display():
    missing = object()
    before = pd.DataFrame.__dict__.get("_ipython_display_", missing)
    yield
    if before is missing:
        if "_ipython_display_" in pd.DataFrame.__dict__:
            del pd.DataFrame._ipython_display_
    else:
        pd.DataFrame._ipython_display_ = before


class Interface(ipywidgets.VBox):
    """A built interface that counts the calls of its ``show_ui``."""

    def __init__(self, show_ui_error=None):
        super().__init__()
        self.show_ui_calls = 0
        self.show_ui_error = show_ui_error

    def show_ui(self):
        self.show_ui_calls += 1
        if self.show_ui_error is not None:
            raise self.show_ui_error


@pytest.fixture
def builder(monkeypatch):
    """Replaces the interface builder; records its calls, returns Interfaces."""

    class Builder:
        calls = []
        error = None

        def __call__(self, df, **kwargs):
            self.calls.append((df, kwargs))
            if self.error is not None:
                raise self.error
            return Interface()

    fake = Builder()
    fake.calls = []
    monkeypatch.setattr(morvantis.wrangler, "create_dataframe_ui", fake, raising=False)
    return fake


@pytest.fixture
def handed_over(monkeypatch):
    """Keeps the background functions instead of running them."""
    functions = []

    def execute_asynchronously(function, *args, **kwargs):
        assert not args and not kwargs
        functions.append(function)

    monkeypatch.setattr(morvantis.helper, "execute_asynchronously", execute_asynchronously)
    return functions


@pytest.fixture
def df():
    return pd.DataFrame({"a": [1, 2, 3], "b": ["x", "y", "z"]})


def jupyter_events(usage_log):
    return [event.action for event in usage_log if event.kind == "jupyter"]


def hook_display(shell, df, *args, **kwargs):
    """Displays ``df`` through the hook; returns the rich bundle and the app box."""
    hook.extend_pandas_notebook_render_hook()
    published_before = len(shell.published)
    df._ipython_display_(*args, **kwargs)
    rich = [data for data, _ in shell.published[published_before:] if WIDGET_VIEW in data]
    assert len(rich) == 1
    app = live_widgets()[rich[0][WIDGET_VIEW]["model_id"]]
    return rich[0], app


def live_widgets():
    return ipywidgets.widgets.widget._instances


def header(row):
    (widget,) = row.children
    return widget


def hidden(widget):
    return "morvantis-hidden" in widget._dom_classes


def wait_until(condition, what):
    """Polls until ``condition()`` holds: background threads run late on a loaded machine."""
    deadline = time.monotonic() + 60
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.01)


def background_builds_ended():
    return not any(thread.name == "morvantis-background" and thread.is_alive() for thread in threading.enumerate())


def click_handler(button):
    """The handler a click runs, called directly so that its errors reach the test
    (a real click goes through the widget's dispatcher, which reports them)."""
    (handler,) = button._click_handlers.callbacks
    return handler


# --- bundles ------------------------------------------------------------------------


def test_hook_display_publishes_one_rich_bundle_with_the_app_box(shell, df, builder, sync_mode):
    bundle, app = hook_display(shell, df)

    assert list(bundle) == ["text/plain", "text/html", WIDGET_VIEW]
    assert bundle["text/plain"] == repr(df)
    assert bundle["text/html"] == df._repr_html_()
    assert bundle[WIDGET_VIEW] == {"model_id": app._model_id}
    # No metadata goes with it.
    assert [metadata for data, metadata in shell.published if data is bundle] in ([{}], [None])

    toggle_row, df_outlet = app.children
    assert isinstance(app, ipywidgets.VBox) and isinstance(toggle_row, ToggleRow)
    static_output, interface_outlet = df_outlet.children
    assert isinstance(static_output, ipywidgets.Output)
    assert interface_outlet is toggle_row.morvantis_ui_outlet
    assert toggle_row.static_html is static_output and toggle_row.df is df


def test_static_bundle_is_displayed_inside_the_output_widget(shell, df, builder, sync_mode, monkeypatch):
    entered = []

    class RecordingOutput(ipywidgets.Output):
        def __enter__(self):
            entered.append(len(shell.published))
            return super().__enter__()

        def __exit__(self, *exc):
            entered.append(len(shell.published))
            return super().__exit__(*exc)

    monkeypatch.setattr(ipywidgets, "Output", RecordingOutput)
    hook_display(shell, df)

    # The static bundle is published while the output widget captures, before the rich one.
    assert entered == [0, 1]
    static, _ = shell.published[0]
    assert list(static) == ["text/plain", "text/html"]
    assert static == {"text/plain": repr(df), "text/html": df._repr_html_()}


@pytest.mark.parametrize("suppress", [True, False])
def test_display_error_inside_the_output_goes_to_its_exit(shell, df, monkeypatch, suppress):
    seen = []

    class Output(ipywidgets.Output):
        def __exit__(self, etype, evalue, tb):
            seen.append((etype, evalue))
            super().__exit__(None, None, None)
            return suppress

    def failing_publish(data, metadata=None, **kwargs):
        raise RuntimeError("publish failed")

    monkeypatch.setattr(ipywidgets, "Output", Output)
    monkeypatch.setattr(shell, "publish", failing_publish)
    if suppress:
        assert isinstance(hook.get_df_html_output(df), Output)
    else:
        with pytest.raises(RuntimeError, match="publish failed"):
            hook.get_df_html_output(df)
    assert [etype for etype, _ in seen] == [RuntimeError]


def test_extra_display_arguments_are_ignored(shell, df, builder, sync_mode):
    bundle, _ = hook_display(shell, df, "positional", include=["text/plain"], exclude=None)
    assert list(bundle) == ["text/plain", "text/html", WIDGET_VIEW]


def test_column_labels_in_the_info_summary_are_escaped(shell, builder, sync_mode):
    df = pd.DataFrame({"<b>bold</b>": range(10), "a&b": range(10)})
    with pd.option_context("display.large_repr", "info", "display.max_rows", 3):
        bundle, _ = hook_display(shell, df)
        hook.reset_pandas_notebook_render_hook()
        df._ipython_display_()
    plain_bundle = shell.published[-1][0]
    for html in (bundle["text/html"], plain_bundle["text/html"]):
        assert "&lt;b&gt;bold&lt;/b&gt;" in html and "a&amp;b" in html
        assert "<b>" not in html
        assert html.startswith("<pre>") and html.endswith("</pre>")


def test_frame_without_html_gives_no_html_entry(shell, df, builder, sync_mode):
    with pd.option_context("display.notebook_repr_html", False):
        bundle, _ = hook_display(shell, df)
        hook.reset_pandas_notebook_render_hook()
        df._ipython_display_()
    assert list(bundle) == ["text/plain", WIDGET_VIEW]
    assert list(shell.published[-1][0]) == ["text/plain"]


# --- install and reset ------------------------------------------------------------


def test_module_binds_its_names_in_order():
    import inspect

    import IPython.display

    names = [name for name in vars(hook) if not name.startswith("__")]
    assert names == [
        "display", "widgets", "pd", "log_jupyter_action", "log_action", "get_dataframe_variable_names",
        "_config", "Button", "pandas_display_df", "ToggleRow", "get_df_html_output", "display_rich_df",
        "morvantis_display_df", "lazy_load_morvantis_ui", "extend_pandas_notebook_render_hook",
        "reset_pandas_notebook_render_hook",
    ]
    assert hook.display is IPython.display.display and hook._config is config
    assert hook.widgets is ipywidgets and hook.pd is pd and hook.Button is Button
    signatures = {
        "get_df_html_output": "(df)",
        "display_rich_df": "(df, app)",
        "lazy_load_morvantis_ui": "(df, toggle_row, symbols, df_name)",
        "morvantis_display_df": "(df, *args, **kwargs)",
        "pandas_display_df": "(df, *args, **kwargs)",
    }
    assert {name: str(inspect.signature(getattr(hook, name))) for name in signatures} == signatures
    assert str(inspect.signature(ToggleRow)) == (
        "(df, df_outlet, static_html, morvantis_ui=None, show_morvantis_ui=False)"
    )


def test_loading_the_module_patches_nothing():
    import subprocess
    import sys

    code = (
        "import pandas as pd\n"
        "import morvantis.setup.notebook_render_hook\n"
        "assert '_ipython_display_' not in pd.DataFrame.__dict__\n"
    )
    subprocess.run([sys.executable, "-c", code], check=True)


def test_extend_and_reset_install_the_module_functions():
    hook.extend_pandas_notebook_render_hook()
    hook.extend_pandas_notebook_render_hook()
    assert pd.DataFrame.__dict__["_ipython_display_"] is hook.morvantis_display_df
    assert hook.reset_pandas_notebook_render_hook() is None
    assert pd.DataFrame.__dict__["_ipython_display_"] is hook.pandas_display_df


def test_after_reset_a_display_is_text_and_html_only(shell, df, usage_log, handed_over, builder):
    hook.extend_pandas_notebook_render_hook()
    hook.reset_pandas_notebook_render_hook()
    widgets_before = set(live_widgets())

    assert df._ipython_display_("ignored", key="ignored") is None

    assert [list(data) for data, _ in shell.published] == [["text/plain", "text/html"]]
    assert shell.published[0][0] == {"text/plain": repr(df), "text/html": df._repr_html_()}
    assert jupyter_events(usage_log) == ["pandas display(df)"]
    assert set(live_widgets()) == widgets_before
    assert handed_over == [] and builder.calls == []


# --- the display and the hand-over ----------------------------------------------------


@pytest.mark.parametrize(
    "switch, logged, static_hidden",
    [
        (True, "morvantis display(df) - UI", True),
        (False, "morvantis display(df) - static", False),
        (1, "morvantis display(df) - UI", True),
    ],
)
def test_switch_at_display_time_picks_the_side(shell, df, usage_log, handed_over, builder, switch, logged, static_hidden):
    config.SHOW_MORVANTIS_UI = switch
    _, app = hook_display(shell, df)
    toggle_row = app.children[0]

    assert jupyter_events(usage_log) == [logged]
    assert toggle_row.show_morvantis_ui is switch
    assert hidden(toggle_row.static_html) is static_hidden
    assert hidden(toggle_row.morvantis_ui_outlet) is not static_hidden
    assert toggle_row.loading is True


def test_display_returns_before_the_interface_is_built(shell, df, handed_over, builder):
    shell.user_ns["df"] = df
    _, app = hook_display(shell, df)
    toggle_row = app.children[0]

    assert len(handed_over) == 1 and builder.calls == []
    assert toggle_row.loading and toggle_row.morvantis_ui.value == LOADING_TEXT

    handed_over[0]()

    ((built_df, kwargs),) = builder.calls
    assert built_df is df
    assert kwargs == {"symbols": shell.user_ns, "origin": "notebook_render_hook", "df_name": "df"}
    assert kwargs["symbols"] is shell.user_ns  # the live namespace, not a copy
    assert toggle_row.loading is False
    assert toggle_row.morvantis_ui_outlet.children == (toggle_row.morvantis_ui,)
    assert toggle_row.morvantis_ui.show_ui_calls == 1


@pytest.mark.parametrize(
    "names, expected",
    [
        ([], None),
        (["first", "second"], "first"),
        (["_", "named"], "named"),  # IPython's output cache does not name it
    ],
)
def test_the_interface_gets_the_first_name_of_the_frame(shell, df, builder, sync_mode, names, expected):
    shell.user_ns["other"] = df.copy()
    for name in names:
        shell.user_ns[name] = df
    hook_display(shell, df)
    assert builder.calls[0][1]["df_name"] == expected


def test_each_display_builds_its_own_interface(shell, df, handed_over, builder):
    _, first = hook_display(shell, df)
    _, second = hook_display(shell, df)
    assert len(handed_over) == 2
    for function in handed_over:
        function()
    rows = [first.children[0], second.children[0]]
    assert rows[0] is not rows[1] and rows[0].static_html is not rows[1].static_html
    assert rows[0].morvantis_ui is not rows[1].morvantis_ui


def test_the_build_runs_in_the_background(shell, df, builder, monkeypatch):
    started = threading.Event()
    release = threading.Event()

    def slow_builder(frame, **kwargs):
        started.set()
        release.wait(30)
        return Interface()

    monkeypatch.setattr(morvantis.wrangler, "create_dataframe_ui", slow_builder, raising=False)
    _, app = hook_display(shell, df)
    toggle_row = app.children[0]
    # Generous limits: a loaded machine may start the thread late.
    assert started.wait(30)
    assert toggle_row.loading  # the display call returned while the build runs
    release.set()
    # The row clears its loading mark before it calls show_ui: wait for both.
    wait_until(
        lambda: not toggle_row.loading and getattr(toggle_row.morvantis_ui, "show_ui_calls", 0),
        "the built interface was never shown",
    )
    assert toggle_row.morvantis_ui.show_ui_calls == 1


# --- a build that fails -----------------------------------------------------------------


@pytest.mark.parametrize("switch", [False, True])
def test_failed_build_shows_the_error_and_keeps_the_static_table(shell, df, handed_over, builder, switch):
    config.SHOW_MORVANTIS_UI = switch
    builder.error = ValueError("no <grid> today")
    _, app = hook_display(shell, df)
    toggle_row = app.children[0]

    with pytest.raises(ValueError, match="no <grid> today"):
        handed_over[0]()

    message = "The morvantis interface could not be built: <code>ValueError: no &lt;grid&gt; today</code>"
    (error_in_outlet,) = toggle_row.morvantis_ui_outlet.children
    assert error_in_outlet.value == message
    assert "morvantis-notification-error" in error_in_outlet._dom_classes
    assert LOADING_TEXT not in repr(toggle_row)
    if switch:
        # Interface side: the error in the outlet, the way back to the table in the header.
        assert header(toggle_row).description == "Show static HTML"
        click_handler(header(toggle_row))(header(toggle_row))
    # Static side: the table is shown, the header says what went wrong.
    assert not hidden(toggle_row.static_html) and hidden(toggle_row.morvantis_ui_outlet)
    assert header(toggle_row).value == message


def test_failed_build_in_the_background_is_reported(shell, df, builder, usage_log, capfd):
    builder.error = RuntimeError("builder broke")
    _, app = hook_display(shell, df)
    toggle_row = app.children[0]
    wait_until(background_builds_ended, "the build did not end")
    assert toggle_row.build_error == "RuntimeError: builder broke"
    assert any("builder broke" in event.action for event in usage_log if event.kind == "error")
    assert "builder broke" in capfd.readouterr().err


def test_build_error_without_a_message_names_the_error_type():
    row = ToggleRow(None, ipywidgets.VBox(), ipywidgets.Output())
    row._show_build_error(KeyError())
    assert row.build_error == "KeyError"
    assert header(row).value.endswith("<code>KeyError</code>")


def test_an_interface_registered_after_a_failure_replaces_the_error():
    row = ToggleRow(None, ipywidgets.VBox(), ipywidgets.Output())
    row._show_build_error(ValueError("first try"))
    interface = Interface()
    row.register_ui(interface)
    assert row.build_error is None
    assert row.morvantis_ui_outlet.children == (interface,)
    assert header(row).description == "Show morvantis UI"


# --- toggle row -------------------------------------------------------------------------


def make_row(show_morvantis_ui, morvantis_ui=None):
    df_outlet = ipywidgets.VBox()
    static_html = ipywidgets.Output()
    row = ToggleRow(pd.DataFrame(), df_outlet, static_html, morvantis_ui, show_morvantis_ui=show_morvantis_ui)
    return row, df_outlet, static_html


def test_constructor_fills_the_dataframe_box():
    row, df_outlet, static_html = make_row(False)
    assert isinstance(row, ipywidgets.HBox)
    assert df_outlet.children == (static_html, row.morvantis_ui_outlet)
    assert row.loading is True and row.static_html is static_html
    # The header's loading text and the outlet's are two widgets.
    (outlet_text,) = row.morvantis_ui_outlet.children
    assert outlet_text is row.morvantis_ui and outlet_text.value == LOADING_TEXT
    assert header(row).value == LOADING_TEXT and header(row) is not outlet_text


@pytest.mark.parametrize(
    "loading, show, header_text, static_hidden, outlet_shows",
    [
        (True, False, LOADING_TEXT, False, "loading"),
        (True, True, "Show static HTML", True, "loading"),
        (False, False, "Show morvantis UI", False, "interface"),
        (False, True, "Show static HTML", True, "interface"),
    ],
)
def test_toggle_row_states(loading, show, header_text, static_hidden, outlet_shows):
    row, _, static_html = make_row(show)
    interface = Interface()
    if not loading:
        row.register_ui(interface)

    widget = header(row)
    if isinstance(widget, Button):
        assert widget.description == header_text
    else:
        assert isinstance(widget, ipywidgets.HTML) and widget.value == header_text
    assert hidden(static_html) is static_hidden
    assert hidden(row.morvantis_ui_outlet) is not static_hidden
    (content,) = row.morvantis_ui_outlet.children
    if outlet_shows == "loading":
        assert content.value == LOADING_TEXT
    else:
        assert content is interface


def test_buttons_carry_their_classes_and_style():
    row, _, _ = make_row(True)
    static_button = header(row)
    assert static_button.description == "Show static HTML"
    assert "morvantis-button-secondary-outline" in static_button._dom_classes
    assert static_button.button_style == ""
    row.register_ui(Interface())
    click_handler(static_button)(static_button)
    ui_button = header(row)
    assert ui_button.description == "Show morvantis UI"
    assert "morvantis-show-ui-button" in ui_button._dom_classes
    assert ui_button.button_style == "primary"


def test_clicks_switch_sides_and_write_the_switches(usage_log):
    row, _, static_html = make_row(False)
    interface = Interface()
    row.register_ui(interface)
    assert interface.show_ui_calls == 1  # notified although the static side is shown
    config.SHOW_NEW_VERSION_NOTIFICATION = True

    header(row).test_click()  # "Show morvantis UI"
    assert row.show_morvantis_ui is True and config.SHOW_MORVANTIS_UI is True
    assert config.SHOW_NEW_VERSION_NOTIFICATION is False
    assert hidden(static_html) and not hidden(row.morvantis_ui_outlet)
    assert interface.show_ui_calls == 2

    config.SHOW_NEW_VERSION_NOTIFICATION = True
    header(row).test_click()  # "Show static HTML"
    assert row.show_morvantis_ui is False and config.SHOW_MORVANTIS_UI is False
    assert config.SHOW_NEW_VERSION_NOTIFICATION is True
    assert not hidden(static_html) and hidden(row.morvantis_ui_outlet)
    assert interface.show_ui_calls == 2

    header(row).test_click()
    assert interface.show_ui_calls == 3 and config.SHOW_NEW_VERSION_NOTIFICATION is False
    actions = [event.action for event in usage_log if event.kind == "action"]
    assert actions == [
        "click 'Show morvantis UI' button",
        "click 'Show static HTML' button",
        "click 'Show morvantis UI' button",
    ]
    assert {(event.category, event.location) for event in usage_log} == {("general", "JupyterCell")}


def test_show_static_html_while_loading_leaves_no_way_back_until_registered():
    row, _, static_html = make_row(True)
    header(row).test_click()
    assert header(row).value == LOADING_TEXT
    assert not hidden(static_html)
    row.register_ui(Interface())
    assert header(row).description == "Show morvantis UI"


def test_interface_given_to_the_constructor_stays_behind_the_loading_state():
    interface = Interface()
    row, _, _ = make_row(False, interface)
    assert row.loading is True and row.morvantis_ui is interface
    assert row.morvantis_ui_outlet.children == (interface,)
    assert header(row).value == LOADING_TEXT
    assert interface.show_ui_calls == 0


def test_second_registration_replaces_the_interface():
    row, _, _ = make_row(True)
    first, second = Interface(), Interface()
    row.register_ui(first)
    row.register_ui(second)
    assert row.morvantis_ui is second and row.morvantis_ui_outlet.children == (second,)
    assert (first.show_ui_calls, second.show_ui_calls) == (1, 1)


def test_render_marks_the_widgets_the_row_holds_after_making_the_header():
    # The header is made first; the visibility classes go to the static output
    # and the outlet that the row holds at that moment.
    class RebuildingRow(ToggleRow):
        def _get_show_static_html_button(self):
            self.static_html = ipywidgets.Output()
            self.morvantis_ui_outlet = ipywidgets.VBox(self.morvantis_ui_outlet.children)
            self.morvantis_ui_outlet.add_class("morvantis-hidden")
            return super()._get_show_static_html_button()

    row = RebuildingRow(pd.DataFrame(), ipywidgets.VBox(), ipywidgets.Output(), show_morvantis_ui=True)
    assert hidden(row.static_html) and not hidden(row.morvantis_ui_outlet)


def test_every_render_makes_a_new_header():
    row, _, _ = make_row(True)
    before = header(row)
    row.render()
    assert header(row) is not before and header(row).description == before.description


# --- exception rules of the row ----------------------------------------------------------


class Failing(Exception):
    pass


class NoShowUi(ipywidgets.VBox):
    pass


class ShowUiLooksUpMissing(ipywidgets.VBox):
    def show_ui(self):
        return self.missing_attribute


@pytest.mark.parametrize(
    "interface_factory, propagates",
    [
        (NoShowUi, None),
        (ShowUiLooksUpMissing, None),
        (lambda: Interface(show_ui_error=AttributeError("inside show_ui")), None),
        (lambda: Interface(show_ui_error=Failing("show_ui broke")), Failing),
        (lambda: Interface(show_ui_error=KeyError("show_ui broke")), KeyError),
    ],
    ids=["no show_ui", "attribute error inside", "raised attribute error", "other error", "key error"],
)
def test_show_ui_errors_on_register_and_click(interface_factory, propagates):
    row, _, _ = make_row(False)
    interface = interface_factory()
    if propagates is None:
        assert row.register_ui(interface) is None
    else:
        with pytest.raises(propagates):
            row.register_ui(interface)
    # Registration took effect either way.
    assert row.loading is False and row.morvantis_ui_outlet.children == (interface,)

    button = header(row)
    if propagates is None:
        click_handler(button)(button)
    else:
        with pytest.raises(propagates):
            click_handler(button)(button)
    assert row.show_morvantis_ui is True and config.SHOW_MORVANTIS_UI is True


@pytest.mark.parametrize("error", [Failing("log down"), KeyboardInterrupt()])
def test_failing_usage_log_after_show_static_html_is_discarded(monkeypatch, error):
    row, _, static_html = make_row(True)

    class Log:
        def append(self, event):
            raise error

    monkeypatch.setattr(morvantis.helper.utils, "USAGE_LOG", Log())
    button = header(row)
    assert click_handler(button)(button) is None
    assert row.show_morvantis_ui is False and not hidden(static_html)


def test_failing_usage_log_after_show_morvantis_ui_propagates_after_the_switch(monkeypatch):
    row, _, static_html = make_row(False)
    interface = Interface()
    row.register_ui(interface)

    class Log:
        def append(self, event):
            raise Failing("log down")

    monkeypatch.setattr(morvantis.helper.utils, "USAGE_LOG", Log())
    config.SHOW_NEW_VERSION_NOTIFICATION = True
    button = header(row)
    with pytest.raises(Failing, match="log down"):
        click_handler(button)(button)
    assert row.show_morvantis_ui is True and config.SHOW_MORVANTIS_UI is True
    assert config.SHOW_NEW_VERSION_NOTIFICATION is False
    assert hidden(static_html) and interface.show_ui_calls == 2


def test_constructor_failure_reaches_the_display_call(shell, df, builder, sync_mode, monkeypatch):
    def broken_row(*args, **kwargs):
        raise Failing("row broke")

    monkeypatch.setattr(hook, "ToggleRow", broken_row)  # not used: the class is bound at load
    with pytest.raises(AttributeError):
        ToggleRow(df, object(), ipywidgets.Output())  # a DataFrame box without children
    with pytest.raises(TypeError):
        ToggleRow(df)


def test_click_handlers_do_not_keep_a_closed_row_alive():
    row, _, _ = make_row(True)
    button = header(row)
    row_ref = weakref.ref(row)
    row.close()
    del row
    gc.collect()
    assert row_ref() is None
    # The orphaned button's handler does nothing.
    assert click_handler(button)(button) is None
    button.close()


def test_row_constructor_failure_propagates_out_of_the_display(shell, df, handed_over, builder, monkeypatch):
    def broken_render(self):
        raise Failing("row broke")

    monkeypatch.setattr(ToggleRow, "render", broken_render)
    hook.extend_pandas_notebook_render_hook()
    with pytest.raises(Failing, match="row broke"):
        df._ipython_display_()
    # Only the static bundle inside the output widget was published: no cell
    # output of this display and no build.
    assert [list(data) for data, _ in shell.published] == [["text/plain", "text/html"]]
    assert handed_over == [] and builder.calls == []


@pytest.mark.parametrize("fails", [False, True])
def test_background_work_gives_way_for_the_whole_display(shell, df, handed_over, builder, monkeypatch, fails):
    from morvantis.helper.background import main_thread_has_priority

    seen = []
    log_jupyter_action = hook.log_jupyter_action

    def logging_first(*args):
        seen.append(("first step", main_thread_has_priority()))
        return log_jupyter_action(*args)

    def names_last(df, symbols):
        seen.append(("last step", main_thread_has_priority()))
        if fails:
            raise Failing("names broke")
        return ["df"]

    monkeypatch.setattr(hook, "log_jupyter_action", logging_first)
    monkeypatch.setattr(hook, "get_dataframe_variable_names", names_last)
    hook.extend_pandas_notebook_render_hook()
    if fails:
        with pytest.raises(Failing):
            df._ipython_display_()
    else:
        df._ipython_display_()
    assert seen == [("first step", True), ("last step", True)]
    assert not main_thread_has_priority()  # given back, also after a failure


class CountingFrame(pd.DataFrame):
    """A DataFrame that counts how often its text and HTML are made."""

    _metadata = ["counts"]

    def __repr__(self):
        self.counts["text"] += 1
        return super().__repr__()

    def _repr_html_(self):
        self.counts["html"] += 1
        return super()._repr_html_()


def test_one_display_makes_the_text_and_html_once(shell, builder, handed_over):
    frame = CountingFrame({"a": [1, 2]})
    frame.counts = {"text": 0, "html": 0}
    rich, _ = hook_display(shell, frame)
    assert frame.counts == {"text": 1, "html": 1}
    # Both outputs still hold the full text and HTML.
    assert rich["text/plain"] == pd.DataFrame.__repr__(frame) and "<table" in rich["text/html"]
    hook_display(shell, frame)
    assert frame.counts == {"text": 2, "html": 2}


# --- module globals rebound by a caller ----------------------------------------------------


def test_a_rebound_display_is_used_at_the_next_call(shell, df, monkeypatch):
    hook.pandas_display_df(df)
    assert len(shell.published) == 1
    shown = []
    with monkeypatch.context() as patch:
        patch.setattr(hook, "display", lambda *args, **kwargs: shown.append((args, kwargs)))
        hook.pandas_display_df(df)
    assert shown == [(({"text/plain": repr(df), "text/html": df._repr_html_()},), {"raw": True})]
    assert len(shell.published) == 1
    hook.pandas_display_df(df)  # bound back
    assert len(shell.published) == 2 and len(shown) == 1


def test_the_hook_display_goes_through_a_rebound_display(shell, df, handed_over, builder, monkeypatch):
    shown = []
    monkeypatch.setattr(hook, "display", lambda bundle, **kwargs: shown.append(list(bundle)))
    hook.extend_pandas_notebook_render_hook()
    df._ipython_display_()
    # The static bundle inside the output widget and the rich bundle.
    assert shown == [["text/plain", "text/html"], ["text/plain", "text/html", WIDGET_VIEW]]
    assert shell.published == []


@pytest.mark.parametrize(
    "display_function, switch, logged",
    [
        ("pandas_display_df", False, "pandas display(df)"),
        ("morvantis_display_df", False, "morvantis display(df) - static"),
        ("morvantis_display_df", True, "morvantis display(df) - UI"),
    ],
)
def test_a_rebound_log_jupyter_action_is_used_at_the_next_call(
    shell, df, usage_log, handed_over, builder, monkeypatch, display_function, switch, logged
):
    config.SHOW_MORVANTIS_UI = switch
    getattr(hook, display_function)(df)
    assert jupyter_events(usage_log) == [logged]
    logged_calls = []
    monkeypatch.setattr(hook, "log_jupyter_action", lambda *args, **kwargs: logged_calls.append(args))
    getattr(hook, display_function)(df)
    assert logged_calls == [("other", "JupyterCell", logged)]
    assert jupyter_events(usage_log) == [logged]  # the real log saw only the first call


def test_rebound_names_reach_the_row_and_the_build(shell, df, handed_over, builder, monkeypatch):
    class OwnButton(Button):
        pass

    actions = []
    monkeypatch.setattr(hook, "Button", OwnButton)
    monkeypatch.setattr(hook, "log_action", lambda *args, **kwargs: actions.append(args))
    monkeypatch.setattr(hook, "get_dataframe_variable_names", lambda frame, symbols: ["chosen"])
    _, app = hook_display(shell, df)
    handed_over[0]()
    row = app.children[0]
    assert builder.calls[0][1]["df_name"] == "chosen"

    button = header(row)
    assert isinstance(button, OwnButton)
    click_handler(button)(button)
    assert actions == [("general", "JupyterCell", "click 'Show morvantis UI' button")]


def test_a_rebound_widgets_module_makes_the_output(df, monkeypatch):
    class OwnOutput(ipywidgets.Output):
        pass

    monkeypatch.setattr(hook, "widgets", type("Widgets", (), {"Output": OwnOutput}))
    assert type(hook.get_df_html_output(df)) is OwnOutput


def test_a_deleted_global_raises_name_error(df, monkeypatch):
    monkeypatch.delattr(hook, "log_jupyter_action")
    with pytest.raises(NameError, match="name 'log_jupyter_action' is not defined"):
        hook.pandas_display_df(df)


def test_the_module_functions_it_calls_are_looked_up_at_each_call(shell, df, handed_over, builder, monkeypatch):
    loads = []
    monkeypatch.setattr(hook, "lazy_load_morvantis_ui", lambda *args: loads.append(args))
    _, app = hook_display(shell, df)
    ((frame, row, symbols, df_name),) = loads
    assert frame is df and row is app.children[0] and symbols is shell.user_ns and df_name is None
    assert handed_over == []


def test_classes_and_functions_carry_docstrings_and_qualnames(shell, df, handed_over, builder):
    from morvantis._types import CyFunctionType

    functions = {name: value for name, value in vars(hook).items() if type(value) is CyFunctionType}
    methods = {name: value for name, value in vars(ToggleRow).items() if type(value) is CyFunctionType}
    assert len(functions) == 7 and len(methods) == 10
    for function in [*functions.values(), *methods.values()]:
        assert function.__doc__ and function.__doc__.strip()
    assert ToggleRow.__doc__.startswith("The row above a displayed DataFrame.")
    assert ToggleRow.register_ui.__qualname__ == "ToggleRow.register_ui"

    _, app = hook_display(shell, df)
    assert handed_over[0].__qualname__ == "lazy_load_morvantis_ui.<locals>.load_morvantis_ui"
    row = app.children[0]
    row.register_ui(Interface())
    for _ in range(2):
        handler = click_handler(header(row))
        assert handler.__module__ == "morvantis.setup.notebook_render_hook"
        assert handler.__qualname__.startswith("ToggleRow._get_show_")
        assert handler.__qualname__.endswith("_button.<locals>.on_click")
        handler(header(row))


# --- closing a display ---------------------------------------------------------------------


def opened_since(before):
    widgets = live_widgets()
    return [widgets[key] for key in set(widgets) - before if key in widgets]


def test_a_display_keeps_no_loading_text_or_header_it_no_longer_shows(shell, df, handed_over, builder):
    before = set(live_widgets())
    _, app = hook_display(shell, df)
    toggle_row = app.children[0]
    handed_over[0]()  # the build ends
    for _ in range(3):
        header(toggle_row).test_click()  # every click shows a new header
    shown = set(tree_ids(app, toggle_row.morvantis_ui))
    assert [widget for widget in opened_since(before) if id(widget) not in shown] == []
    app.close()
    assert opened_since(before) == []


def tree_ids(*roots):
    from morvantis.widgets._ownership import tree_ids as ids

    return ids(*roots)


@pytest.mark.parametrize("how", ["display box", "every widget"])
def test_a_display_closed_while_its_interface_is_built_leaves_nothing_open(shell, df, monkeypatch, capfd, how):
    # The real builder, in the background as in a kernel, held halfway (its
    # tab section made, the main tab not yet) until the display is closed.
    from morvantis.widgets._ownership import weakly_owned

    halfway, release = threading.Event(), threading.Event()
    keepers = []
    wrangler_class = morvantis.wrangler.Wrangler

    def held_wrangler(**kwargs):
        keepers.append(kwargs["frame_keeper"])
        halfway.set()
        assert release.wait(60)
        return wrangler_class(**kwargs)

    monkeypatch.setattr(morvantis.wrangler, "Wrangler", held_wrangler)
    before = set(live_widgets())
    _, app = hook_display(shell, df)
    assert halfway.wait(60)
    if how == "display box":
        app.close()
    else:
        ipywidgets.Widget.close_all()
    release.set()
    wait_until(background_builds_ended, "the build did not end")
    assert opened_since(before) == []
    assert all(view.comm is None for view in weakly_owned(keepers[0]) if hasattr(view, "comm"))
    assert "Traceback" not in capfd.readouterr().err
