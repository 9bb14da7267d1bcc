"""KernelThreadRelay: its synchronised traits, its registration as a custom
widget, its callbacks, and the exchange started by `trigger` from a worker."""

import threading

import ipywidgets
import pytest
from ipywidgets.widgets.widget import _registry

import morvantis
import morvantis.widgets
from morvantis.widgets import kernel_thread_relay
from morvantis.widgets.kernel_thread_relay import KernelThreadRelay

TRAITS = [
    ("_view_name", "MvxKernelThreadRelayView"),
    ("_model_name", "MvxKernelThreadRelayModel"),
    ("_view_module", "morvantis"),
    ("_model_module", "morvantis"),
    ("_view_module_version", morvantis.__widgets_version__),
    ("_model_module_version", morvantis.__widgets_version__),
]


class Recorder:
    """A callback that records the argument and thread of each call."""

    def __init__(self, error=None):
        self.calls = []
        self.error = error

    def __call__(self, relay):
        self.calls.append((relay, threading.current_thread()))
        if self.error is not None:
            raise self.error


# --- the class ---------------------------------------------------------------------


def test_module_holds_its_imports_and_the_class_only():
    public = [name for name in vars(kernel_thread_relay) if not name.startswith("__") or name == "__widgets_version__"]
    assert public == ["widgets", "Unicode", "__widgets_version__", "KernelThreadRelay"]
    assert kernel_thread_relay.widgets is ipywidgets


def test_synchronised_traits_in_order():
    own = [name for name in KernelThreadRelay.__dict__ if name in dict(TRAITS)]
    assert own == [name for name, _ in TRAITS]
    traits = KernelThreadRelay.class_traits()
    for name, value in TRAITS:
        assert traits[name].default_value == value
        assert traits[name].metadata.get("sync") is True
    state = KernelThreadRelay().get_state()
    assert {name: state[name] for name, _ in TRAITS} == dict(TRAITS)
    assert state["children"] == []


def test_registered_as_a_custom_widget_and_offered_by_the_widget_package():
    version = morvantis.__widgets_version__
    # The registry's own `get` takes the first version of a module it finds, so
    # the entry is read by its full key.
    registered = _registry._registry["morvantis"][version]["MvxKernelThreadRelayModel"]["morvantis"][version][
        "MvxKernelThreadRelayView"
    ]
    assert registered is KernelThreadRelay
    assert issubclass(KernelThreadRelay, ipywidgets.Box)
    assert morvantis.widgets.KernelThreadRelay is KernelThreadRelay
    assert "Attention: the KernelThreadRelay only works when it is currently displayed" in KernelThreadRelay.__doc__


def test_constructor_arguments_reach_the_box():
    child = ipywidgets.Label("inside")
    relay = KernelThreadRelay([child], layout=ipywidgets.Layout(width="10px"), box_style="info")
    assert relay.children == (child,)
    assert relay.layout.width == "10px" and relay.box_style == "info"
    assert relay._trigger_callbacks.callbacks == []
    assert KernelThreadRelay().children == ()


def test_each_relay_gets_a_new_dispatcher_from_the_widget_library(monkeypatch):
    # Looked up in the widget library at each construction, not once at load.
    made = []

    class RecordingDispatcher(ipywidgets.CallbackDispatcher):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            made.append(self)

    monkeypatch.setattr(ipywidgets, "CallbackDispatcher", RecordingDispatcher)
    first, second = KernelThreadRelay(), KernelThreadRelay()
    assert made == [first._trigger_callbacks, second._trigger_callbacks]
    assert made[0] is not made[1]


# --- callbacks ---------------------------------------------------------------------


def answer(fake_frontend, relay, content=None):
    """The front end's message to the relay (its content does not matter)."""
    fake_frontend.reply(relay, content if content is not None else {"event": "answer"})


def test_each_answer_runs_the_callbacks_in_order_with_the_relay(fake_frontend):
    relay = KernelThreadRelay()
    order = []
    first = lambda r: order.append(("first", r))  # noqa: E731
    second = lambda r: order.append(("second", r))  # noqa: E731
    relay.on_trigger(first)
    relay.on_trigger(second)

    answer(fake_frontend, relay, {"event": "displayed"})
    answer(fake_frontend, relay, {"anything": [1, 2]})
    assert order == [("first", relay), ("second", relay)] * 2


def test_a_callback_registered_twice_runs_once_and_a_removed_one_not_at_all(fake_frontend):
    relay = KernelThreadRelay()
    twice, removed = Recorder(), Recorder()
    relay.on_trigger(twice)
    relay.on_trigger(twice)
    relay.on_trigger(removed)
    relay.on_trigger(removed, remove=True)
    relay.on_trigger(Recorder(), remove=True)  # never registered: nothing happens

    answer(fake_frontend, relay)
    assert len(twice.calls) == 1 and removed.calls == []


def test_a_raising_callback_does_not_stop_the_next(fake_frontend):
    relay = KernelThreadRelay()
    failing, after = Recorder(error=ValueError("callback broke")), Recorder()
    relay.on_trigger(failing)
    relay.on_trigger(after)

    answer(fake_frontend, relay)
    assert len(failing.calls) == 1 and len(after.calls) == 1


def test_handler_ignores_its_arguments():
    relay = KernelThreadRelay()
    seen = Recorder()
    relay.on_trigger(seen)
    relay._handle_message_from_js(None, None)
    relay._handle_message_from_js("widget", {"x": 1}, [b"buffer"])
    assert [r for r, _ in seen.calls] == [relay, relay]


# --- trigger -----------------------------------------------------------------------


def test_trigger_sends_one_empty_custom_message_without_buffers(monkeypatch):
    sent = []
    monkeypatch.setattr(ipywidgets.Widget, "_send", lambda self, msg, buffers=None: sent.append((self, msg, buffers)))
    relay = KernelThreadRelay()
    ran = Recorder()
    relay.on_trigger(ran)

    assert relay.trigger() is None
    assert sent == [(relay, {"method": "custom", "content": {}}, None)]
    assert ran.calls == []  # callbacks wait for the front end's answer


def test_trigger_from_a_worker_runs_the_callbacks_on_the_main_thread(fake_frontend):
    relay = KernelThreadRelay()
    ran = Recorder()
    relay.on_trigger(ran)

    worker = threading.Thread(target=relay.trigger)
    worker.start()
    worker.join(5)
    assert fake_frontend == [(relay, {})]
    assert ran.calls == []

    # The kernel handles the front end's answer on its main thread.
    answer(fake_frontend, relay)
    assert ran.calls == [(relay, threading.main_thread())]


def test_trigger_with_nobody_listening_returns_quietly():
    relay = KernelThreadRelay()  # never displayed: no front end answers
    ran = Recorder()
    relay.on_trigger(ran)
    for _ in range(3):
        assert relay.trigger() is None
    assert ran.calls == []


@pytest.mark.parametrize("callbacks", [0, 1])
def test_trigger_without_callbacks_still_exchanges_messages(fake_frontend, callbacks):
    relay = KernelThreadRelay()
    ran = Recorder()
    if callbacks:
        relay.on_trigger(ran)
    relay.trigger()
    answer(fake_frontend, relay)
    assert fake_frontend == [(relay, {})]
    assert len(ran.calls) == callbacks


def test_relay_is_collected_once_closed():
    import gc
    import weakref

    relay = KernelThreadRelay()
    relay.on_trigger(Recorder())
    ref = weakref.ref(relay)
    relay.close()
    del relay
    gc.collect()
    assert ref() is None


def test_a_rebound_widgets_module_is_used_at_the_next_construction(monkeypatch):
    class OwnDispatcher(ipywidgets.CallbackDispatcher):
        pass

    with monkeypatch.context() as patch:
        patch.setattr(kernel_thread_relay, "widgets", type("Widgets", (), {"CallbackDispatcher": OwnDispatcher}))
        assert type(KernelThreadRelay()._trigger_callbacks) is OwnDispatcher
    assert type(KernelThreadRelay()._trigger_callbacks) is ipywidgets.CallbackDispatcher


def test_methods_carry_docstrings_and_qualnames():
    from morvantis._types import CyFunctionType

    methods = {name: value for name, value in vars(KernelThreadRelay).items() if type(value) is CyFunctionType}
    assert sorted(methods) == ["__init__", "_handle_message_from_js", "on_trigger", "trigger"]
    for name, method in methods.items():
        assert method.__doc__ and method.__qualname__ == f"KernelThreadRelay.{name}"
        assert method.__module__ == "morvantis.widgets.kernel_thread_relay"
