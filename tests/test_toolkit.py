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


def test_methods_carry_docstrings_and_self_is_implicit():
    Plain = _probe.Plain
    assert Plain.remember.__doc__ == "Bind key to value in the symbols."
    assert str(inspect.signature(Plain.remember)) == "(self, key, value)"
    assert Plain.__dict__["__init_subclass__"].__func__.__doc__ == "Register every subclass by name."
    assert Plain.size.__doc__ == "How many symbols are bound."
    assert "Bind key to value in the symbols." in pydoc_text(Plain)


def pydoc_text(obj):
    import pydoc

    return pydoc.render_doc(obj, renderer=pydoc.plaintext)


def test_super_through_self_reaches_the_next_class_in_the_mro():
    # ProbeBox.__init__ hands its traits to VBox through super().
    box = _probe.ProbeBox(label="x", layout={"width": "10px"})
    assert box.layout.width == "10px"

    # A Python subclass that calls super() itself: a super taken relative to
    # type(self) instead of the defining class would recurse forever.
    class Child(_probe.ProbeBox):
        def __init__(self, **kwargs):
            super().__init__(**kwargs)

    assert Child(label="y").label == "y"


def test_decorated_module_function_applies_its_stack_bottom_up():
    # Written as the stack @mark("outer") @mark("inner"): inner applies first.
    assert _probe.cube.marks == ["inner", "outer"]
    assert _probe.cube(3) == 27
    decorator = _probe.mark("x")
    assert decorator.__qualname__ == "mark.<locals>.decorator"
    assert type(decorator) is CyFunctionType


def test_family_rows_make_subclasses_with_settings_and_docstrings():
    Small, Large = _probe.Small, _probe.Large
    assert issubclass(Small, _probe.Plain) and issubclass(Large, _probe.Plain)
    assert (Small.size_limit, Large.size_limit, Large.label) == (1, 100, "L")
    assert Small.__doc__ == "A plain class that holds little."
    assert (Large.__module__, Large.__qualname__) == ("morvantis._probe", "Large")
    # The base's __init_subclass__ hook ran for every row, in order.
    registered = _probe.Plain.registered
    assert registered.index("Small") < registered.index("Large")


def test_module_global_rebound_by_a_caller_is_seen_at_the_next_call(monkeypatch):
    assert _probe.describe("a") == "'a'"
    monkeypatch.setattr(_probe, "show", lambda value: f"<{value}>")
    assert _probe.describe("a") == "<a>"
    monkeypatch.delattr(_probe, "show")
    with pytest.raises(NameError, match="name 'show' is not defined"):
        _probe.describe("a")


def test_computed_module_constant_and_switch_read_at_use(monkeypatch):
    from morvantis import _environment

    assert _probe.ANSWER == 42
    assert _probe.describe_answer() == "42"  # a name handed to a call stands for its object
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", False)
    assert _probe.async_calls_deactivated() is False
    monkeypatch.setattr(_environment, "DEACTIVATE_ASYNC_CALLS", True)
    assert _probe.async_calls_deactivated() is True


def test_own_names_are_looked_up_at_use_and_class_decorators_apply(monkeypatch):
    assert type(_probe.make_plain()) is _probe.Plain
    monkeypatch.setattr(_probe, "Plain", _probe.Small)
    assert type(_probe.make_plain()) is _probe.Small
    monkeypatch.delattr(_probe, "Plain")
    with pytest.raises(NameError, match="name 'Plain' is not defined"):
        _probe.make_plain()
    # The class statement's decorator stack: the module binds what it returned.
    assert _probe.ProbeBox.marks == ["decorated"]


def test_a_property_with_getter_and_setter():
    plain = _probe.Plain(symbols={"a": 1, "b": 2, "c": 3})
    plain.size = 1
    assert plain.symbols == {"a": 1} and plain.size == 1


def test_a_declared_own_name_the_module_does_not_bind_fails_the_check(monkeypatch):
    # The check the module runs when it loads: a declared name missing from the
    # module's namespace (as a misspelt one would be) raises ImportError.
    _probe.recheck_own_names()
    monkeypatch.delattr(_probe, "Plain")
    with pytest.raises(ImportError) as info:
        _probe.recheck_own_names()
    assert str(info.value) == "module 'morvantis._probe' declares its own name 'Plain', which its body does not define"


# --- values bound to a function made in C++ ----------------------------------------------


def test_bound_values_come_first_stay_out_of_the_signature_and_show_to_the_collector():
    def record(*args, **kwargs):
        return args, kwargs

    label = ["payload"]
    function = CyFunctionType(record, "f", "outer.<locals>.f", "m", None, (("x", 1), ("y", 1)), (label, 7))
    assert function("a", y="b") == ((label, 7, "a"), {"y": "b"})
    assert str(inspect.signature(function)) == "(x, y)"
    assert function._bound == (label, 7) and _probe.add._bound == ()
    # Bound as a method: the bound values, then the instance.
    holder = type("Holder", (), {"method": function})()
    assert holder.method() == ((label, 7, holder), {})
    import gc

    assert any(referent is label for tuple_ in gc.get_referents(function) if isinstance(tuple_, tuple) for referent in tuple_)


def test_a_cycle_through_a_function_made_in_cpp_is_collected():
    import gc
    import weakref

    class Owner:
        pass

    # A click handler made in C++ holds what it needs (here the manager it
    # opens a summary for) as bound values: a cycle through it is collected.
    from morvantis.trevik.__modules__ import open_univariate_summary_callback

    owner = Owner()
    owner.callback = open_univariate_summary_callback("a", owner, None)
    ref = weakref.ref(owner)
    del owner
    gc.collect()
    assert ref() is None
