"""The C++ toolkit and the package function type, checked through the probe module."""
import functools
import importlib
import inspect
import subprocess
import sys
import textwrap

import pytest

from morvantis import _probe, _types
from morvantis._types import CyFunctionType


def test_types_module_defines_exactly_its_two_names():
    public = [n for n in vars(_types) if not n.startswith("__")]
    assert public == ["_f", "CyFunctionType"]
    assert type(_types._f) is CyFunctionType
    assert _types._f() is None


def user_function():
    pass


@pytest.mark.parametrize(
    "obj, expected",
    [
        (_probe.add, True),
        (_probe.Plain.remember, True),
        (_probe.Plain.__dict__["__init__"], True),
        (_probe.ProbeBox.describe, True),
        ("morvantis.widgets.kernel_thread_relay:KernelThreadRelay.trigger", True),
        ("morvantis.setup.notebook_render_hook:extend_pandas_notebook_render_hook", True),
        (user_function, False),
        (len, False),
        (_probe.Plain().remember, False),  # bound method of the interpreter
    ],
)
def test_package_functions_are_of_the_one_function_type(obj, expected):
    if isinstance(obj, str):  # "module:attribute.path" of another compiled module
        module, path = obj.split(":")
        obj = importlib.import_module(module)
        for name in path.split("."):
            obj = getattr(obj, name)
    assert (type(obj) is CyFunctionType) is expected


def test_function_carries_its_own_names_and_signature():
    assert _probe.add.__name__ == "add"
    assert _probe.add.__module__ == "morvantis._probe"
    assert _probe.add.__doc__ == "Adds two numbers."
    assert _probe.Plain.remember.__qualname__ == "Plain.remember"
    assert str(inspect.signature(_probe.add)) == "(a, b=1)"
    assert str(inspect.signature(_probe.Plain.__init__)) == "(self, *args, symbols={}, **kwargs)"
    # Bound through an instance, the signature drops self.
    assert str(inspect.signature(_probe.Plain().remember)) == "(key, value)"


def test_function_survives_functools_wraps():
    @functools.wraps(_probe.add)
    def wrapper(*args, **kwargs):
        return _probe.add(*args, **kwargs)

    assert wrapper.__name__ == "add"
    assert wrapper.__wrapped__ is _probe.add
    assert str(inspect.signature(wrapper)) == "(a, b=1)"
    assert wrapper(1, b=2) == 3


def test_class_made_through_metaclass_with_members():
    Plain = _probe.Plain
    assert Plain.__module__ == "morvantis._probe" and Plain.__qualname__ == "Plain"
    assert Plain.__doc__ == "A plain class."
    assert Plain.twice(3) == 6
    first, second = Plain(), Plain()
    first.remember("k", 1)
    # The default map is made once at load and shared by every call.
    assert second.symbols is first.symbols and second.size == 1
    first.symbols.clear()
    # A Python decorator applied while the class was defined.
    assert isinstance(Plain.__dict__["slow_square"], functools._lru_cache_wrapper)
    assert first.slow_square(5) == 25


def test_exact_exception_type_and_text():
    with pytest.raises(ValueError) as info:
        _probe.Plain(1)
    assert str(info.value) == "Plain only accepts keyword arguments, e.g. Plain(df=df)"


def test_init_subclass_hook_runs_for_python_subclasses():
    class Child(_probe.Plain):
        pass

    assert "Child" in _probe.Plain.registered


def test_widget_base_with_synchronised_trait_and_python_override():
    import ipywidgets

    box = _probe.ProbeBox(label="hello")
    assert isinstance(box, ipywidgets.VBox)
    assert "label" in box.keys and box.get_state()["label"] == "hello"
    assert box.describe() == "base"

    class Mine(_probe.ProbeBox):
        def render(self):
            return "mine"

    assert Mine().describe() == "mine"


def test_missing_load_time_import_fails_the_module_import():
    code = textwrap.dedent(
        """
        import sys, types
        fake = types.ModuleType("ipywidgets")
        sys.modules["ipywidgets"] = fake
        try:
            import morvantis._probe
        except ImportError as e:
            print("ImportError:", e.__cause__ or e)
        else:
            print("imported")
        """
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.strip() == "ImportError: cannot import name 'VBox' from 'ipywidgets'"
