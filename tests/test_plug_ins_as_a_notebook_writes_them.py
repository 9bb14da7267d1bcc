"""Plug-ins as a notebook writes them: every interface offers every
transformation however many are built at once, a class defined again is
offered once as its newest definition, also by an interface opened before
(its list read anew when shown or searched, a pick from its older list
opening the class as defined now), making a form keeps none of its
constructor's or its callers' variables, and closing a form never closes a
widget of the notebook's, whatever another library does with the widget
construction callback meanwhile."""

import gc
import html
import re
import subprocess
import sys
import textwrap
import threading
import weakref
from pathlib import Path

import ipywidgets
import pandas as pd
import pytest

from morvantis.helper import panel_kinds
from morvantis.plugins import DF_NEW, LoaderPlugin, get_main_tab_transformations, get_transformation_plugins
from morvantis.setup import user_symbols
from morvantis.wrangler import create_dataframe_ui
from tests.support import wait_until_idle
from tests.test_closing_the_interface import CLICK, PlugInBase, ShowsTheNotebooksSlider, open_plug_in, wait_until

Widget = ipywidgets.Widget


def test_interfaces_built_at_once_at_the_first_use_offer_every_transformation():
    # A fresh interpreter: the registry imports the package's modules at its first use.
    script = textwrap.dedent("""
        import threading
        from morvantis.plugins import get_main_tab_transformations

        callers = 8
        barrier = threading.Barrier(callers)
        offered = [None] * callers

        def ask(index):
            barrier.wait()
            offered[index] = [label for label, _cls in get_main_tab_transformations()]

        threads = [threading.Thread(target=ask, args=(index,)) for index in range(callers)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        later = [label for label, _cls in get_main_tab_transformations()]
        print(sorted({len(labels) for labels in offered}), len(later))
        assert all(labels == later for labels in offered), [len(labels) for labels in offered]
        assert {"Capitalize", "Convert to lowercase", "Find and replace text in column"} <= set(later), later
    """)
    for _run in range(2):
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done.stdout + done.stderr


# --- a class defined again -----------------------------------------------------------------

CLASS_CELL = """
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

class Timed(TransformationPlugin):
    name = "Timed plug-in"
    version = {version}

    def render(self):
        self.set_title(self.name)
        self.set_content(self.execute_button)

    def get_description(self):
        return "timed"

    def get_code(self):
        return f"{{DF_NEW}} = {{DF_OLD}}.assign(version={version})"
"""


@pytest.fixture
def shell():
    from IPython.core.interactiveshell import InteractiveShell

    return InteractiveShell.instance()


def test_a_plug_in_class_defined_again_is_offered_once_as_its_newest_definition(background, shell):
    df = pd.DataFrame({"a": [1, 2]})
    roots = []
    try:
        for version in (1, 2, 3):
            assert shell.run_cell(CLASS_CELL.format(version=version)).success
            root = create_dataframe_ui(df, {"df": df}, df_name="df")
            roots.append(root)
            picker = root.frame_keeper.wrangler.transformation_picker
            offered = [label for label in picker.labels if label.startswith("Timed plug-in")]
            assert offered == ["Timed plug-in"], offered
            assert dict(get_main_tab_transformations())["Timed plug-in"].version == version
        gc.collect()
        assert [label for label, cls in get_main_tab_transformations() if label.startswith("Timed")] == ["Timed plug-in"]
        # The first interface listed the first definition: a pick opens the newest.
        first = roots[0].frame_keeper.wrangler
        first.transformation_picker.test_pick("Timed plug-in")
        form = first.side_window_outlet.displayed_views()[-1]
        assert form.version == 3
        form.execute()
        wait_until_idle(roots[0].frame_keeper)
        assert roots[0].frame_keeper.get_current_df()["version"].tolist() == [3, 3]
    finally:
        for root in roots:
            root.close()
            wait_until_idle(root.frame_keeper)
        shell.run_cell("del Timed")
        gc.collect()


def plug_in_cell(*names, class_name="Drafted"):
    """A cell that defines a plug-in class for each of ``names`` (None: a
    class that is no plug-in), in a loop."""
    return textwrap.dedent(f"""
        from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

        made = []
        for label in {list(names)!r}:
            class {class_name}(TransformationPlugin):
                if label is not None:
                    name = label

                def render(self):
                    self.set_content(self.execute_button)

                def get_code(self):
                    return f"{{DF_NEW}} = {{DF_OLD}}"

            made.append({class_name})
    """)


# Plug-ins made in a loop, each given a function written outside its class.
GIVEN_THEIR_CODE = """
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

def upper(self):
    return f"{DF_NEW} = {DF_OLD}"

def lower(self):
    return f"{DF_NEW} = {DF_OLD}"

made = []
for label, code in {"Draft upper": upper, "Draft lower": lower}.items():
    class Drafted(TransformationPlugin):
        name = label
        get_code = code

    made.append(Drafted)
"""

# A plug-in that holds an object whose code raises when anything asks its class.
HOLDS_A_LAZY_SETTING = """
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

class Lazy:
    @property
    def __class__(self):
        raise RuntimeError("not configured yet")

class Drafted(TransformationPlugin):
    name = {name!r}
    setting = Lazy()

    def get_code(self):
        return f"{{DF_NEW}} = {{DF_OLD}}"

made = [Drafted]
"""

# A label that is a str subclass.
LABEL_OF_A_STR_ENUM = """
import enum
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

class Label(enum.StrEnum):
    DRAFT = "Draft"

class Drafted(TransformationPlugin):
    name = Label.DRAFT

    def render(self):
        self.set_content(self.execute_button)

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}"

made = [Drafted]
"""

# A class decorator that returns a subclass under the same name.
DECORATED_CLASS = """
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

def checked(cls):
    class Checked(cls):
        def get_code(self):
            return super().get_code()

    Checked.__name__, Checked.__qualname__ = cls.__name__, cls.__qualname__
    return Checked

@checked
class Drafted(TransformationPlugin):
    name = "Draft"

    def render(self):
        self.set_content(self.execute_button)

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}"

made = [Drafted]
"""

# Plug-ins with no function of their own: a base of the notebook's writes them.
NOTEBOOK_BASE = """
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

class Base(TransformationPlugin):
    def render(self):
        self.set_content(self.execute_button)

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}"
"""


def without_functions(name):
    return NOTEBOOK_BASE + textwrap.dedent(f"""
        class Drafted(Base):
            name = {name!r}
            description = "A step"

        made = [Drafted]
    """)


LOOP_WITHOUT_FUNCTIONS = NOTEBOOK_BASE + """
made = []
for label in ["Draft A", "Draft B"]:
    class Drafted(Base):
        name = label

    made.append(Drafted)
"""

# Every method decorated by a function that wraps it.
EVERY_METHOD_DECORATED = """
import functools
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

def logged(method):
    @functools.wraps(method)
    def wrapper(*args, **kwargs):
        return method(*args, **kwargs)
    return wrapper

class Drafted(TransformationPlugin):
    name = {name!r}

    @logged
    def render(self):
        self.set_content(self.execute_button)

    @logged
    def get_code(self):
        return f"{{DF_NEW}} = {{DF_OLD}}"

made = [Drafted]
"""

# The plug-in's cell run again as a plain class.
PLAIN_CLASS = """
class Drafted:
    name = "Draft"

made = []
"""

# A class decorator that returns a subclass of its own name.
DECORATED_BY_A_SUBCLASS_OF_ITS_OWN = """
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

def checked(cls):
    class Checked(cls):
        pass

    return Checked

@checked
class Drafted(TransformationPlugin):
    name = "Draft"

    def render(self):
        self.set_content(self.execute_button)

    def get_code(self):
        return f"{DF_NEW} = {DF_OLD}"

made = [Drafted]
"""

# A plug-in made by a function of the notebook's.
MADE_BY_A_FUNCTION = """
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

def make(label):
    class Made(TransformationPlugin):
        name = label

        def render(self):
            self.set_content(self.execute_button)

        def get_code(self):
            return f"{{DF_NEW}} = {{DF_OLD}}"

    return Made

Q = make({name!r})
made = [Q]
"""

LOOP_OF_20 = [f"Draft {index:02d}" for index in range(20)]


# Cells run one after the other, an interface open after each. Then: what
# each label offered now stands for (the cell that made it, the index in its
# `made`), and what a pick of each label that the first interface listed
# opens there now (the label under which it is offered now; None: nothing).
@pytest.mark.parametrize("cells, offered, picks", [
    ([plug_in_cell("Draft"), plug_in_cell("Draft renamed")], {"Draft renamed": (1, 0)}, {"Draft": "Draft renamed"}),
    ([plug_in_cell("Draft <v1>"), plug_in_cell(None)], {}, {"Draft <v1>": None}),
    ([plug_in_cell("Draft A", "Draft B"), plug_in_cell("Draft A", "Draft B")],
     {"Draft A": (1, 0), "Draft B": (1, 1)}, {"Draft A": "Draft A", "Draft B": "Draft B"}),
    ([plug_in_cell("Draft"), plug_in_cell("Draft", class_name="Drafted2")],
     {"Draft (Drafted)": (0, 0), "Draft (Drafted2)": (1, 0)}, {"Draft": "Draft (Drafted)"}),
    ([GIVEN_THEIR_CODE], {"Draft lower": (0, 1), "Draft upper": (0, 0)},
     {"Draft lower": "Draft lower", "Draft upper": "Draft upper"}),
    ([HOLDS_A_LAZY_SETTING.format(name="Draft"), HOLDS_A_LAZY_SETTING.format(name="Draft renamed")],
     {"Draft renamed": (1, 0)}, {"Draft": "Draft renamed"}),
    ([LABEL_OF_A_STR_ENUM] * 2, {"Draft": (1, 0)}, {"Draft": "Draft"}),
    ([DECORATED_CLASS] * 2, {"Draft": (1, 0)}, {"Draft": "Draft"}),
    ([without_functions("Draft"), without_functions("Draft edited")],
     {"Draft edited": (1, 0)}, {"Draft": "Draft edited"}),
    ([EVERY_METHOD_DECORATED.format(name="Draft"), EVERY_METHOD_DECORATED.format(name="Draft edited")],
     {"Draft edited": (1, 0)}, {"Draft": "Draft edited"}),
    ([LOOP_WITHOUT_FUNCTIONS] * 2, {"Draft A": (1, 0), "Draft B": (1, 1)},
     {"Draft A": "Draft A", "Draft B": "Draft B"}),
    ([plug_in_cell("Draft"), PLAIN_CLASS], {}, {"Draft": None}),
    ([plug_in_cell(*LOOP_OF_20)] * 2, {label: (1, index) for index, label in enumerate(LOOP_OF_20)},
     {label: label for label in LOOP_OF_20}),
    ([DECORATED_BY_A_SUBCLASS_OF_ITS_OWN] * 2, {"Draft": (1, 0)}, {"Draft": "Draft"}),
    ([without_functions("Draft"), plug_in_cell("Draft"), "del Drafted"], {}, {"Draft": None}),
    ([plug_in_cell("Draft"), "Drafted = None"], {}, {"Draft": None}),
    ([MADE_BY_A_FUNCTION.format(name="Draft"), MADE_BY_A_FUNCTION.format(name="Draft edited")],
     {"Draft edited": (1, 0)}, {"Draft": "Draft edited"}),
    ([plug_in_cell("Draft A", "Draft B"), plug_in_cell("Draft A2", "Draft B2")],
     {"Draft A2": (1, 0), "Draft B2": (1, 1)}, {"Draft A": "Draft A2", "Draft B": "Draft B2"}),
    ([plug_in_cell("Draft A", "Draft B"), plug_in_cell("Draft A")], {"Draft A": (1, 0)},
     {"Draft A": "Draft A", "Draft B": None}),
], ids=["renamed", "no longer a plug-in", "several made in a loop", "another class", "several given their code",
        "an attribute whose code raises", "a label of a str enum", "a class decorator's subclass",
        "no functions of its own, label edited", "every method decorated, label edited",
        "made in a loop with no functions of their own", "run again as a plain class", "a loop of 20",
        "a class decorator's subclass of its own name", "deleted after its base changed", "its name bound to None",
        "made by a function, label edited", "a loop's labels edited", "a loop made fewer"])
def test_what_interfaces_offer_and_open_after_a_plug_in_cell_ran_again(background, shell, cells, offered, picks):
    gc.collect()  # no class of an earlier case is left
    df = pd.DataFrame({"a": [1, 2]})
    roots, made = [], []
    try:
        for cell in cells:
            assert shell.run_cell(cell).success
            # Held weakly: only the notebook keeps its classes.
            made.append([weakref.ref(cls) for cls in shell.user_ns.get("made", [])])
            roots.append(create_dataframe_ui(df, {"df": df}, df_name="df"))
        first = roots[0].frame_keeper.wrangler
        listed_first = [label for label in first.transformation_picker.labels if label.startswith("Draft")]
        gc.collect()
        # A new interface offers each plug-in once, as its newest definition.
        roots.append(create_dataframe_ui(df, {"df": df}, df_name="df"))
        newest = roots[-1].frame_keeper.wrangler.transformation_picker
        now = {label: cls for label, cls in get_main_tab_transformations() if label.startswith("Draft")}
        assert [label for label in newest.labels if label.startswith("Draft")] == list(now) == list(offered)
        assert all(now[label] is made[cell][index]() for label, (cell, index) in offered.items())
        # A pick in the first interface, from the list it showed first.
        side = first.side_window_outlet
        for label in listed_first:
            first.transformation_picker.test_pick(label)
            if picks[label] is None:
                assert side.displayed_views() == []
                assert side.is_visible() and f"“{html.escape(label)}”" in side.error_outlet.children[0].value
            else:
                assert [type(view) for view in side.displayed_views()] == [now[picks[label]]]
            side.close_button.click()
        # Its list shows again: the plug-ins as they are defined now.
        assert [label for label in first.transformation_picker.labels if label.startswith("Draft")] == list(offered)
    finally:
        for root in roots:
            root.close()
            wait_until_idle(root.frame_keeper)
        shell.run_cell("for name in ('Drafted', 'Drafted2', 'Base', 'made', 'make', 'Q'):\n    globals().pop(name, None)")
        gc.collect()


# Plug-ins made without a class statement of their own name: by type(), under
# another name, in comprehensions, by a function of the notebook's.
THEIR_CODE = """
from morvantis.plugins import DF_NEW, DF_OLD, TransformationPlugin

def get_code(self):
    return f"{DF_NEW} = {DF_OLD}"
"""

MADE_BY_TYPE = THEIR_CODE + """
Upper = type("UpperCase", (TransformationPlugin,), {"name": "Made upper", "get_code": get_code})
made = [Upper]
"""

MADE_IN_A_LIST = THEIR_CODE + """
made = [type("Gen", (TransformationPlugin,), {"name": f"Made {i}", "get_code": get_code}) for i in range(3)]
"""

MADE_IN_A_DICT = THEIR_CODE + """
made_by = {l: type(f"Gen_{l}", (TransformationPlugin,), {"name": f"Made {l}", "get_code": get_code}) for l in "xyz"}
made = list(made_by.values())
"""

MADE_BY_A_FUNCTION_CALLING_TYPE = THEIR_CODE + """
def make(label):
    return type("Gen", (TransformationPlugin,), {"name": label, "get_code": get_code})

made = [make("Made by make")]
"""

# A class statement beside plug-ins that type() made: its name is what says
# whether it stands, theirs is not.
A_STATEMENT_AND_A_LIST = MADE_IN_A_LIST + """
class Drafted(TransformationPlugin):
    name = "Made by a statement"
    get_code = get_code

made.append(Drafted)
"""

# A class statement decorated by `checked`, which the cells define.
DECORATED_BY_CHECKED = """
@checked
class Drafted(TransformationPlugin):
    name = "Made"
    get_code = get_code

made = [Drafted]
"""

# A class decorator that returns a subclass that type() makes: made by the
# class statement, which binds the name.
DECORATED_BY_TYPE = THEIR_CODE + """
def checked(cls):
    return type("Checked", (cls,), {"name": cls.name + " checked"})
""" + DECORATED_BY_CHECKED

# type() called while a class statement runs, beside the class the
# statement binds: in its decorator, in its class body, in its metaclass.
VARIANTS_OF_A_DECORATOR = THEIR_CODE + """
made = []

def with_variants(cls):
    made.extend(type(f"{cls.__name__}_{i}", (cls,), {"name": f"Made {i}"}) for i in range(2))
    return cls

@with_variants
class Drafted(TransformationPlugin):
    name = "Made"
    get_code = get_code

made.append(Drafted)
"""

MADE_IN_A_CLASS_BODY = THEIR_CODE + """
class Holder:
    held = type("Held", (TransformationPlugin,), {"name": "Made held", "get_code": get_code})

made = [Holder.held]
"""

MADE_BY_A_METACLASS = THEIR_CODE + """
made = []

class Making(type):
    def __new__(meta, name, bases, namespace):
        made.append(type("Extra", (TransformationPlugin,), {"name": "Made extra", "get_code": get_code}))
        return super().__new__(meta, name, bases, namespace)

class Drafted(metaclass=Making):
    pass
"""

# The module binds something else under their names: a number, a class that
# is no plug-in.
NAMES_BOUND_TO_OTHER_THINGS = THEIR_CODE + """
total = 3

class Helper:
    pass

made = [type(name, (TransformationPlugin,), {"name": f"Made as {name}", "get_code": get_code})
        for name in ("total", "Helper")]
"""

# A decorator that returns a subclass made by a class statement of its own
# (a name local to the decorator), edited between the two runs.
DECORATED_BY_A_LOCAL_CLASS = THEIR_CODE + """
def checked(cls):
    class Checked(cls):
        name = cls.name + " checked {version}"
    return Checked
""" + DECORATED_BY_CHECKED

# type() under the name of a plug-in that a class statement made, and under
# the name of the plug-ins' base.
BESIDE_A_STATEMENT_OF_ITS_NAME = THEIR_CODE + """
class Drafted(TransformationPlugin):
    name = "Made by a statement"
    get_code = get_code

made = [Drafted,
        type("Drafted", (TransformationPlugin,), {"name": "Made by type", "get_code": get_code}),
        type("TransformationPlugin", (TransformationPlugin,), {"name": "Made like the base", "get_code": get_code})]
"""

MADE_LIST = {"Made 0": 0, "Made 1": 1, "Made 2": 2}


# Cells run in order, each plug-in cell twice; what each label offered then
# stands for (its index in the `made` of the cell run last), read before any
# garbage collection and after one.
@pytest.mark.parametrize("cells, offered", [
    ([MADE_BY_TYPE] * 2, {"Made upper": 0}),
    ([MADE_IN_A_LIST] * 2, MADE_LIST),
    ([MADE_IN_A_DICT] * 2, {"Made x": 0, "Made y": 1, "Made z": 2}),
    ([MADE_BY_A_FUNCTION_CALLING_TYPE] * 2, {"Made by make": 0}),
    ([A_STATEMENT_AND_A_LIST] * 2, {**MADE_LIST, "Made by a statement": 3}),
    ([A_STATEMENT_AND_A_LIST] * 2 + ["del Drafted"], MADE_LIST),
    ([A_STATEMENT_AND_A_LIST] * 2 + ["Drafted = 'a text'"], MADE_LIST),
    ([DECORATED_BY_TYPE] * 2, {"Made checked": 0}),
    ([DECORATED_BY_TYPE] * 2 + ["del Drafted"], {}),
    ([VARIANTS_OF_A_DECORATOR] * 2, {"Made 0": 0, "Made 1": 1, "Made": 2}),
    ([MADE_IN_A_CLASS_BODY] * 2, {"Made held": 0}),
    ([MADE_BY_A_METACLASS] * 2, {"Made extra": 0}),
    ([NAMES_BOUND_TO_OTHER_THINGS] * 2, {"Made as total": 0, "Made as Helper": 1}),
    ([DECORATED_BY_A_LOCAL_CLASS.replace("{version}", "1"), DECORATED_BY_A_LOCAL_CLASS.replace("{version}", "2")],
     {"Made checked 2": 0}),
    ([DECORATED_BY_A_LOCAL_CLASS.replace("{version}", "1"), "del Drafted"], {}),
    ([BESIDE_A_STATEMENT_OF_ITS_NAME] * 2, {"Made by a statement": 0, "Made by type": 1, "Made like the base": 2}),
    ([VARIANTS_OF_A_DECORATOR, "del Drafted"], {}),
], ids=["type() under another name", "type() in a list comprehension", "type() in a dict comprehension",
        "type() in a function of the notebook's", "beside a class statement", "the class statement's name deleted",
        "the class statement's name bound to a text", "a decorator's subclass made by type()",
        "a decorated class statement's name deleted", "type() in a decorator beside the class it returns",
        "type() in a class body", "type() in a metaclass", "type() under names bound to other things",
        "a decorator's subclass of a local class statement, edited", "that decorated statement's name deleted",
        "type() under the name of a class statement's plug-in and of the base",
        "a decorator's variants once the statement's name is deleted"])
def test_plug_ins_made_without_a_class_statement_of_their_name_are_offered_while_they_live(shell, cells, offered):
    def offered_now():
        return [(cls.name, cls) for cls in get_transformation_plugins() if cls.name.startswith("Made")]

    gc.collect()  # no class of an earlier case is left
    gc.disable()  # the classes of the first runs live on until the first read
    try:
        for cell in cells:
            assert shell.run_cell(cell).success
        # Held weakly: only the notebook keeps its classes.
        made = [weakref.ref(cls) for cls in shell.user_ns.get("made", [])]
        for read in ("before a garbage collection", "after one"):
            now = offered_now()
            assert [label for label, _cls in now] == sorted(offered), read
            assert all(cls is made[offered[label]]() for label, cls in now), read
            del now
            gc.enable()
            gc.collect()
    finally:
        gc.enable()
        shell.run_cell("for name in ('Upper', 'made', 'made_by', 'make', 'Drafted', 'checked', 'get_code', 'with_variants',\n"
                       "             'Holder', 'Making', 'total', 'Helper'):\n"
                       "    globals().pop(name, None)")
        gc.collect()
    assert offered_now() == []  # gone with the notebook's last reference


def test_an_open_interface_keeps_no_class_that_the_notebook_replaced(background, shell):
    df = pd.DataFrame({"a": [1, 2]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    wrangler = root.frame_keeper.wrangler
    picker, side = wrangler.transformation_picker, wrangler.side_window_outlet
    defined = []
    try:
        for version in range(5):
            assert shell.run_cell(plug_in_cell(f"Draft v{version}")).success
            defined.append(weakref.ref(shell.user_ns["Drafted"]))
            picker.test_type("draft")  # searched: the list read anew
            picker.test_pick(f"Draft v{version}")  # a form opened and closed: the list shows again
            side.close_button.click()
        gc.collect()
        assert [ref() is not None for ref in defined] == [False] * 4 + [True]
        picker.test_pick("Draft v0")  # listed first: opens the class as defined now
        assert [type(view) for view in side.displayed_views()] == [defined[-1]()]
    finally:
        root.close()
        wait_until_idle(root.frame_keeper)
        shell.run_cell("for name in ('Drafted', 'made'):\n    globals().pop(name, None)")
        gc.collect()


def test_a_list_read_while_a_cell_defines_the_plug_in_again_offers_it_once(shell, monkeypatch):
    from morvantis import plugins

    assert shell.run_cell(plug_in_cell("Draft")).success
    subclasses = plugins._all_subclasses
    meanwhile = [plug_in_cell("Draft")]  # run by another thread as the list is read

    def subclasses_then_the_cell(base):
        found = subclasses(base)
        if meanwhile and base is plugins.TransformationPlugin:
            assert shell.run_cell(meanwhile.pop()).success
        return found

    monkeypatch.setattr(plugins, "_all_subclasses", subclasses_then_the_cell)
    try:
        offered = [(label, cls) for label, cls in get_main_tab_transformations() if label.startswith("Draft")]
        assert meanwhile == [] and offered == [("Draft", shell.user_ns["Drafted"])]
    finally:
        shell.run_cell("for name in ('Drafted', 'made'):\n    globals().pop(name, None)")


def test_one_class_statement_run_in_a_loop_offers_every_class_it_made_in_a_script_and_a_module(tmp_path):
    loops = textwrap.dedent("""
        from morvantis.plugins import TransformationPlugin

        made = []
        for count in (8, 20, 100):
            for index in range(count):
                class Looped(TransformationPlugin):
                    name = f"{__name__} {count}: {index}"

                made.append(Looped)
    """)
    (tmp_path / "looped.py").write_text(loops)
    script = loops + textwrap.dedent("""
        import importlib
        import looped
        from morvantis.plugins import get_transformation_plugins

        def offered(module):
            return sorted(cls.name for cls in get_transformation_plugins() if cls.__module__ == module)

        expected = sorted(f"{{}} {count}: {index}" for count in (8, 20, 100) for index in range(count))
        assert offered("__main__") == [label.format("__main__") for label in expected]
        assert offered("looped") == [label.format("looped") for label in expected]
        importlib.reload(looped)  # defined again: offered once
        assert offered("looped") == [label.format("looped") for label in expected]
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300, cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr


def readme_plug_in():
    """The README's plug-in, as a notebook cell."""
    readme = (Path(__file__).resolve().parents[1] / "README.md").read_text()
    return re.findall(r"```python\n(.*?)```", readme.split("## Write a plug-in", 1)[1], flags=re.S)[0]


def test_the_readmes_plug_in_edited_in_its_cell_is_offered_and_opened_as_defined_now(background, shell):
    v1 = readme_plug_in()
    v2 = v1.replace('description = "Replace', 'description = "Fill in')  # its cell edited, its label kept
    v3 = v2.replace('name = "Fill missing values"', 'name = "Fill gaps"')
    v4 = v3.replace('    name = "Fill gaps"\n', "")
    assert v4 not in (v1, v2, v3) and "name =" not in v4.split("class FillMissing", 1)[1].split("def ", 1)[0]
    df = pd.DataFrame({"city": ["Rome", None]})
    roots = []

    def interface():
        roots.append(create_dataframe_ui(df, {"df": df}, df_name="df"))
        return roots[-1].frame_keeper.wrangler

    def fills(wrangler):
        return [label for label in wrangler.transformation_picker.labels if label.startswith("Fill")]

    def pick(wrangler, label):
        wrangler.transformation_picker.test_pick(label)
        side = wrangler.side_window_outlet
        opened = [type(view) for view in side.displayed_views()]
        message = side.error_outlet.children[0].value if side.has_error() else None
        side.close_button.click()  # the list shows again
        return opened, message

    try:
        assert shell.run_cell(v1).success
        a = interface()
        assert shell.run_cell(v2).success
        b, c = interface(), interface()
        assert pick(a, "Fill missing values") == ([shell.user_ns["FillMissing"]], None)

        assert shell.run_cell(v3).success
        # Picked from the list that A showed before: the class as it is defined now.
        assert pick(a, "Fill missing values") == ([shell.user_ns["FillMissing"]], None)
        assert fills(a) == ["Fill gaps"]
        b.transformation_picker.test_type("fill")  # a search reads the list anew
        assert b.transformation_picker.matching_labels() == ["Fill gaps"] and fills(b) == ["Fill gaps"]
        assert fills(c) == ["Fill missing values"]
        roots[-1].activate_tab(roots[-1].tab_windows[0])  # its main tab selected again
        assert fills(c) == ["Fill gaps"]

        assert shell.run_cell(v4).success
        for wrangler, label in [(a, "Fill gaps"), (b, "Fill gaps"), (b, "Fill missing values")]:
            opened, message = pick(wrangler, label)
            assert opened == [] and f"“{label}” is no plug-in any more" in message
            assert fills(wrangler) == []
        assert fills(interface()) == []
    finally:
        for root in roots:
            root.close()
            wait_until_idle(root.frame_keeper)
        shell.run_cell("globals().pop('FillMissing', None)")
        gc.collect()


# --- what making a form keeps alive --------------------------------------------------------


class Big:
    """A variable that goes once nothing refers to it."""


class KeepsATemporary(PlugInBase):
    """A constructor with a large temporary of its own."""

    temporaries = []

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        temporary = Big()
        KeepsATemporary.temporaries.append(weakref.ref(temporary))
        self.rows = ipywidgets.IntText(value=1)


def make_a_form(keeper, made):
    """A function of the notebook's that makes a form beside a variable of its own."""
    mine = Big()
    made.append((KeepsATemporary(frame_keeper=keeper), weakref.ref(mine)))


def by_code(keeper, made):
    make_a_form(keeper, made)


def on_a_thread(keeper, made):
    thread = threading.Thread(target=make_a_form, args=(keeper, made))
    thread.start()
    thread.join()


def by_a_notebook_button(keeper, made):
    button = ipywidgets.Button(description="Make a form")
    button.on_click(lambda _button: make_a_form(keeper, made))
    button._handle_msg(CLICK)  # a click on the page
    button.close()


def in_a_cell(keeper, made):
    from IPython.core.interactiveshell import InteractiveShell

    shell = InteractiveShell.instance()
    shell.user_ns.update(make_a_form=make_a_form, keeper=keeper, made=made)
    # Checked in the cell, right after the call, and once more after the cell.
    assert shell.run_cell("make_a_form(keeper, made)\nalive = made[-1][1]() is not None").success
    assert shell.user_ns.pop("alive") is False
    for name in ("make_a_form", "keeper", "made"):
        del shell.user_ns[name]


@pytest.mark.parametrize("made_by", [by_code, on_a_thread, by_a_notebook_button, in_a_cell],
                         ids=["code", "a thread", "a notebook button's click", "a cell"])
def test_making_a_form_keeps_no_variable_of_its_constructor_or_its_callers(background, made_by):
    df = pd.DataFrame({"a": [1, 2]})
    root = create_dataframe_ui(df, {"df": df}, df_name="df")
    made = []
    gc.collect()
    gc.disable()  # freed as plain Python frees them, without a collection
    try:
        KeepsATemporary.temporaries.clear()
        made_by(root.frame_keeper, made)
        ((form, mine),) = made
        assert (mine() is None, KeepsATemporary.temporaries[0]() is None) == (True, True)
    finally:
        gc.enable()
    # The form was still told apart: what its constructor made closes with the interface.
    root.close()
    wait_until_idle(root.frame_keeper)
    assert (form.rows.comm, form.act.comm) == (None, None)


# --- another library's callback set during a form's render -----------------------------------


class PassesNothingOn:
    def __call__(self, widget):
        pass


def replaces_the_callback(theirs):
    """What another library does: it sets its own callback, calling nobody else."""
    Widget.on_widget_constructed(theirs[0])


def in_a_transformations_render(symbols, theirs, monkeypatch):
    class ReplacesItInItsRender(ShowsTheNotebooksSlider):
        def render(self):
            replaces_the_callback(theirs)
            super().render()

    df = symbols["df"]
    root = create_dataframe_ui(df, symbols, df_name="df")
    form = open_plug_in(root, ReplacesItInItsRender)
    side = root.frame_keeper.wrangler.side_window_outlet
    focus = side.content_of(form)
    boxes = [focus, *focus.children]  # the content boxes the form's render made
    side.close_button.click()
    assert [type(box).__name__ for box in [*boxes, *(box.layout for box in boxes)] if box.comm is not None] == []
    assert form.execute_button.comm is None  # made by its constructor: closed with the window
    open_plug_in(root, ReplacesItInItsRender)
    return root


def in_a_loaders_render(symbols, theirs, monkeypatch):
    class ReplacesItInItsRender(LoaderPlugin):
        name = "Load numbers"

        def render(self):
            replaces_the_callback(theirs)
            self.set_title("Numbers")
            self.set_content(self.symbols["slider"], self.new_df_name_group, self.execute_button)

        def get_code(self):
            return f"{DF_NEW} = __import__('pandas').DataFrame({{'n': [1, 2]}})"

    monkeypatch.setattr(user_symbols, "get_user_symbols", lambda: symbols)
    monkeypatch.setattr(panel_kinds, "display", lambda *args, **kwargs: None)
    loader = ReplacesItInItsRender()
    loader._ipython_display_()  # the loader alone in a cell
    loader.execute()
    wait_until(lambda: getattr(loader.frame_keeper, "tab_section", None) is not None)
    wait_until_idle(loader.frame_keeper)
    assert symbols["slider"].comm is not None
    return loader.frame_keeper.tab_section


def in_a_transformations_insight(symbols, theirs, monkeypatch):
    class ReplacesItInItsInsight(ShowsTheNotebooksSlider):
        def get_transformation_insight(self):
            replaces_the_callback(theirs)
            self.runs = getattr(self, "runs", 0) + 1
            return ipywidgets.VBox([self.slider] if self.runs == 1 else [ipywidgets.Label("done")])

    df = symbols["df"]
    root = create_dataframe_ui(df, symbols, df_name="df")
    form = open_plug_in(root, ReplacesItInItsInsight)
    for _run in range(2):  # the run after shows another insight in its place
        form.execute_button.click()
        wait_until_idle(root.frame_keeper)
    assert form.runs == 2
    return root


@pytest.mark.parametrize("theirs", [PassesNothingOn(), None], ids=["another library's", "None"])
@pytest.mark.parametrize("replaced", [in_a_transformations_render, in_a_loaders_render, in_a_transformations_insight],
                         ids=["a transformation's render", "a loader's render", "a transformation's insight"])
def test_a_callback_replaced_while_a_forms_code_runs_never_lets_the_form_close_the_notebooks_widget(
    background, monkeypatch, theirs, replaced
):
    original = Widget._widget_construction_callback
    symbols = {"df": pd.DataFrame({"a": [1, 2]}), "slider": ipywidgets.IntSlider(value=5)}
    try:
        root = replaced(symbols, [theirs], monkeypatch)
        assert symbols["slider"].comm is not None
        root.close()
        wait_until_idle(root.frame_keeper)
        assert symbols["slider"].comm is not None and symbols["slider"].layout.comm is not None
    finally:
        Widget.on_widget_constructed(original)
        symbols["slider"].close()
