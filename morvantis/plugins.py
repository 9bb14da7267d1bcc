"""The plug-in bases and the plug-in registry.

A transformation plug-in derives from ``TransformationPlugin`` and sets the
class attributes ``name`` (its label) and ``description`` (one line); a loader
plug-in derives from ``LoaderPlugin`` and sets ``name`` and, optionally,
``new_df_name_placeholder``::

    from morvantis.plugins import TransformationPlugin, DF_OLD, DF_NEW

    class DropMissingRows(TransformationPlugin):
        name = "Drop missing rows"
        description = "Remove every row that holds a missing value"

        def render(self):
            self.set_title(self.name)
            self.set_content()

        def get_description(self):
            return "Drop rows with missing values"

        def get_code(self):
            return f"{DF_NEW} = {DF_OLD}.dropna()"

The registry finds every plug-in class that is defined, compiled or in Python,
through the subclasses of the two bases; the plug-in modules of the package
are imported the first time the registry is asked. It is read anew at each
call: a class defined again under the same module and qualified name (a
notebook cell run again) replaces the earlier definition, whatever its label,
and a class that a ``class`` statement of its module made is offered no more
once the module no longer holds it under its name. A plug-in that
``type(...)`` made under a name that no statement binds (in a list, say) is
offered while it lives.

``get_main_tab_transformations`` lists what the main DataFrame tab offers:
every transformation plug-in and every transformation class of the package's
``morvantis.transformations`` modules, each under a readable label.
"""

import importlib
import pkgutil
import re
import sys
import warnings
import weakref

from morvantis._definition_runs import mark_of, run_of
from morvantis.helper.panel_kinds import Loader as LoaderPlugin
from morvantis.helper.panel_kinds import Transformation as TransformationPlugin
from morvantis.helper.utils import DF_NEW, DF_OLD, log_error
from morvantis.widgets import Button, Multiselect, Singleselect, Text

__all__ = [
    "DF_NEW",
    "DF_OLD",
    "Button",
    "LoaderPlugin",
    "Multiselect",
    "Singleselect",
    "Text",
    "TransformationPlugin",
    "get_loader_plugins",
    "get_main_tab_transformations",
    "get_transformation_plugins",
]

# The package folders whose modules hold plug-ins.
_PLUGIN_PACKAGES = ("morvantis.transformation_plugins", "morvantis.loaders")
_package_plugins_imported = False
# The package folder whose modules hold the package's own transformations.
_TRANSFORMATIONS_PACKAGE = "morvantis.transformations"
_transformation_modules = None


def get_transformation_plugins():
    """Return the transformation plug-in classes as they are defined now,
    sorted by their ``name``."""
    return [cls for _label, cls in _labelled_plugins(TransformationPlugin)]


def get_loader_plugins():
    """Return the loader plug-in classes as they are defined now, sorted by
    their ``name``."""
    return [cls for _label, cls in _labelled_plugins(LoaderPlugin)]


def _labelled_plugins(base):
    """The plug-ins that derive from ``base`` as ``(label, class)`` pairs, sorted by label."""
    _import_package_plugins()
    for _attempt in range(3):
        # The subclasses are read first, then what each name refers to: a
        # cell that another thread runs meanwhile may make a class after the
        # first and bind its name before the second. Read again then.
        subclasses = _all_subclasses(base)
        known = {id(cls) for cls in subclasses}
        definitions = {}  # (module, qualified name) -> the classes defined under it
        for cls in subclasses:
            definitions.setdefault(_definition_key(cls), []).append(cls)
        found, newer = {}, False
        for classes in definitions.values():
            standing = _standing(classes, base, known)
            if standing is None:
                newer = True
                continue
            for label, cls in standing:  # a decorator's subclass stands for its class: found once
                found.setdefault(id(cls), (label, cls))
        if not newer:
            break
    return sorted(found.values(), key=lambda pair: pair[0])


class Listed:
    """What identifies a class that a list offered under a label, holding
    no class (a class that the notebook replaced can go): its module and
    qualified name, the label, and its place among the classes that the run
    of its statement made (the first, the second...)."""

    __slots__ = ("_class", "key", "label", "index")

    def __init__(self, label, cls):
        self._class = weakref.ref(cls)
        self.key = _definition_key(cls)
        self.label = label
        self.index = _index_in_its_run(cls)

    def listed(self):
        """The class listed, while it lives."""
        return self._class()


def current_definition(listed, offered):
    """The class that stands now, among ``offered`` (the ``(label, class)``
    pairs offered now), for the class that ``listed`` (a ``Listed``)
    identifies: that class while it is offered, else one offered now under
    its module and qualified name (a notebook cell run again defines the
    class anew, under the same or another label): the one under its label,
    else the one at its place among the classes that its statement made
    (the newest, if several are). None when no such class is offered."""
    offered = list(offered)
    cls = listed.listed()
    if cls is not None and any(other is cls for _label, other in offered):
        return cls
    same_name = [(label, other) for label, other in offered if _definition_key(other) == listed.key]
    for label, other in same_name:
        if label == listed.label:
            return other
    same_place = [other for _label, other in same_name if _index_in_its_run(other) == listed.index]
    return max(same_place, key=_made_order, default=None)


def _definition_key(cls):
    return (cls.__module__, getattr(cls, "__qualname__", cls.__name__))


def _own_name(cls):
    """The label that ``cls`` sets itself, as plain text (an ``enum.StrEnum``
    member gives its value), read without running any code of the label."""
    name = cls.__dict__.get("name")
    if issubclass(type(name), str) and str.__len__(name):
        return str.__str__(name)
    return None


def _label_of(cls):
    """The label of the plug-in class ``cls``: its own ``name``, else that of
    the class it was made from under the same module and qualified name (a
    class decorator that returns a subclass); None for a class that is no
    plug-in (a base without a name, a subclass that inherits one)."""
    label = _own_name(cls)
    if label is not None:
        return label
    key = _definition_key(cls)
    for klass in cls.__mro__[1:]:
        if _definition_key(klass) != key:
            return None
        label = _own_name(klass)
        if label is not None:
            return label
    return None


def _made_order(cls):
    mark = mark_of(cls)
    return mark.order if mark is not None else -1


def _index_in_its_run(cls):
    mark = mark_of(cls)
    return mark.index if mark is not None else None


def _standing(classes, base, known):
    """Of the classes defined under one module and qualified name, the
    plug-ins that stand now, one for each label, as ``(label, class)``
    pairs; None when the name refers to a subclass of ``base`` made after
    the subclasses were read (``known``: their ids).

    The module's name refers to the newest definition: the cell run last
    made it, and what that one run of the ``class`` statement made (several
    plug-ins when it ran in a loop; ``morvantis._definition_runs`` tells)
    stands; what earlier runs made is replaced, whatever its label. A class
    decorator may return a subclass of another name: the subclasses that
    its run made of those classes stand in their place. A name that refers
    to anything else (a class that is no plug-in, None) leaves none of the
    classes that ``class`` statements of the module made standing, and so
    does a name deleted: such a class stands only while its module's name
    refers to it (see ``_tied_to_a_name``). Where the module's name tells
    nothing (the classes a function made, code run in a namespace of its
    own, a class that ``type(...)`` made, whatever the module binds under
    its name), the newest class of each label stands."""
    bound = _bound_under_its_name(classes[0])
    if bound is _MISSING:
        return _newest_of_each_label_untied(classes)
    if bound is _UNKNOWN:
        return _newest_of_each_label_untied(classes)
    if len(classes) == 1 and classes[0] is bound:
        return _one_for_each_label([(_label_of(bound), bound)])
    if not issubclass(type(bound), type):
        return _newest_of_each_label_untied(classes)
    # Beside a class that a class statement binds, the name says nothing of
    # the classes that type() made under it: each stands while it lives.
    made = [] if not _made_by_a_class_statement(bound) else [
        (_label_of(cls), cls) for cls in classes if not _made_by_a_class_statement(cls)]
    if any(cls is bound for cls in classes):
        run = run_of(bound)
        return _one_for_each_label(made + [
            (_label_of(cls), cls) for cls in classes if cls is bound or (run is not None and run_of(cls) == run)],
            bound)
    if bound is not base and issubclass(bound, base) and id(bound) not in known:
        return None
    maker = next((klass for klass in bound.__mro__[1:] if any(cls is klass for cls in classes)), None)
    if maker is None:  # the name refers to another class now
        return _newest_of_each_label_untied(classes)
    made_with, run = run_of(maker), run_of(bound)
    for cls in classes:
        if cls is maker or (made_with is not None and run_of(cls) == made_with):
            for sub in cls.__subclasses__():
                if sub is bound or (run is not None and run_of(sub) == run):
                    made.append((_own_name(sub) or _label_of(cls), sub))
    return _one_for_each_label(made, bound)


def _one_for_each_label(labelled, bound=None):
    """One class for each label of the ``(label, class)`` pairs
    ``labelled``: ``bound`` where it is one of them, else the newest."""
    if len(labelled) > 1:
        labelled = sorted(labelled, key=lambda pair: _made_order(pair[1]))
    standing = {}
    for label, cls in labelled:
        if label is not None and (bound is None or standing.get(label) is not bound):
            standing[label] = cls
    return list(standing.items())


# What a class's module holds under its name: nothing, or what cannot be told.
_MISSING = object()
_UNKNOWN = object()


def _bound_under_its_name(cls):
    """What the module of ``cls`` holds under its qualified name now, read
    without running any code of the module or the classes: ``_MISSING``
    when it holds nothing there, ``_UNKNOWN`` for a class made in a
    function or of a module not loaded."""
    path = cls.__qualname__.split(".")
    holder = sys.modules.get(cls.__module__)
    if "<locals>" in path or holder is None:
        return _UNKNOWN
    for part in path:
        namespace = getattr(holder, "__dict__", None)
        if type(namespace) not in (dict, type(type.__dict__)):
            return _UNKNOWN if holder is sys.modules.get(cls.__module__) else _MISSING
        holder = namespace.get(part, _MISSING)
        if holder is _MISSING:
            return _MISSING
    return holder


def _made_by_a_class_statement(cls):
    mark = mark_of(cls)
    return mark is not None and mark.at_home and mark.class_statement is not None


def _newest_of_each_label_untied(classes):
    return _one_for_each_label([(_label_of(cls), cls) for cls in classes if not _tied_to_a_name(cls)])


def _tied_to_a_name(cls):
    """Whether ``cls`` stands only while a name of its module refers to it,
    and that name refers to it no more: a class that a ``class`` statement
    of its module made, under the name it binds (or nested in the class it
    binds), or a class that the statement's decorators made (such as a
    subclass that they return), once that name refers to no class made by
    the same code (deleted, bound to something else, or the cell run again).
    A class that a class body or a metaclass makes beside the statement's
    own is tied to no name, as one that ``type(...)`` makes elsewhere."""
    mark = mark_of(cls)
    statement = mark.class_statement if mark is not None and mark.at_home else None
    module = sys.modules.get(cls.__module__)
    if statement is None or statement.name is None or type(getattr(module, "__dict__", None)) is not dict:
        return False  # no such statement, or a module that is not loaded: nothing tells
    if not statement.by_decorator:
        qualified = cls.__qualname__
        return "<locals>" not in qualified and (qualified == statement.name or qualified.startswith(statement.name + "."))
    held = module.__dict__.get(statement.name)
    held_mark = mark_of(held) if issubclass(type(held), type) else None
    return held_mark is None or held_mark.run is None or held_mark.run[0] is not mark.run[0]


def _all_subclasses(base):
    seen, found = set(), []
    pending = list(base.__subclasses__())
    while pending:
        cls = pending.pop(0)
        if id(cls) in seen:  # a class with two plug-in bases is reached twice
            continue
        seen.add(id(cls))
        found.append(cls)
        pending.extend(cls.__subclasses__())
    return found


def _import_package_plugins():
    global _package_plugins_imported
    if _package_plugins_imported:
        return
    # Callers that ask at once all import every module: the import system
    # lets each wait for a module that another thread is importing. The flag
    # is set only once every module is in, so no caller lists half of them.
    for package_name in _PLUGIN_PACKAGES:
        _import_modules_of(package_name)
    _package_plugins_imported = True


def _import_modules_of(package_name):
    """Import every module of the package ``package_name``; return them.

    A package that does not exist gives no modules; a module that fails to
    import is reported (usage log and a warning) and left out.
    """
    try:
        package = importlib.import_module(package_name)
    except ModuleNotFoundError as error:
        if error.name != package_name:
            raise
        return []  # the package ships no such folder
    modules = []
    for module_info in pkgutil.iter_modules(package.__path__, package_name + "."):
        try:
            modules.append(importlib.import_module(module_info.name))
        except Exception as error:  # one broken module must not hide the others
            message = f"Could not load the module {module_info.name}: {error!r}"
            log_error("plugins", "plugin registry", message, error=error)
            warnings.warn(message, RuntimeWarning, stacklevel=4)
    return modules


# --- What the main DataFrame tab offers -----------------------------------------


def get_main_tab_transformations():
    """Return the transformations offered in the main DataFrame tab as
    ``(label, class)`` pairs, sorted by label (case does not count).

    Offered are every transformation plug-in (``get_transformation_plugins``)
    and every public ``Transformation`` class that a module of
    ``morvantis.transformations`` defines; a class whose name ends in "Base"
    is a base for others and is not offered. The label is the class's own
    ``name``, else its ``modal_title``, else its class name in words
    ("UserSnippet" -> "User snippet"). Two classes with the same label are told
    apart by their class names.
    """
    labelled = [(label.strip() or _transformation_label(cls), cls)
                for label, cls in _labelled_plugins(TransformationPlugin)]
    listed = {id(cls) for _label, cls in labelled}
    for module in _package_transformation_modules():
        for cls in vars(module).values():
            if _is_offered_transformation(cls, module) and id(cls) not in listed:
                listed.add(id(cls))
                labelled.append((_transformation_label(cls), cls))

    counts = {}
    for label, _cls in labelled:
        counts[label] = counts.get(label, 0) + 1
    labelled = [
        (f"{label} ({cls.__name__})" if counts[label] > 1 else label, cls)
        for label, cls in labelled
    ]
    return sorted(labelled, key=lambda pair: (pair[0].casefold(), pair[0]))


def _package_transformation_modules():
    global _transformation_modules
    if _transformation_modules is None:
        _transformation_modules = _import_modules_of(_TRANSFORMATIONS_PACKAGE)
    return _transformation_modules


def _is_offered_transformation(cls, module):
    return (
        isinstance(cls, type)
        and issubclass(cls, TransformationPlugin)
        and cls is not TransformationPlugin
        and cls.__module__ == module.__name__  # defined there, not imported
        and not cls.__name__.startswith("_")
        and not cls.__name__.endswith("Base")
    )


def _transformation_label(cls):
    for value in (getattr(cls, "name", None), getattr(cls, "modal_title", None)):
        if isinstance(value, str) and value.strip():
            return value.strip()
    # The class name in words; acronyms keep their capitals ("CSVImport" -> "CSV import").
    words = re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z0-9]+", cls.__name__) or [cls.__name__]
    words = [word if word.isupper() and len(word) > 1 else word.lower() for word in words]
    return words[0][:1].upper() + words[0][1:] + "".join(" " + word for word in words[1:])
