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
notebook cell run again) replaces the earlier definition, whatever its label.

``get_main_tab_transformations`` lists what the main DataFrame tab offers:
every transformation plug-in and every transformation class of the package's
``morvantis.transformations`` modules, each under a readable label.
"""

import importlib
import pkgutil
import re
import sys
import warnings

from morvantis._definition_runs import run_of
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
    definitions = {}  # (module, qualified name) -> the classes defined under it
    for cls in _all_subclasses(base):
        definitions.setdefault(_definition_key(cls), []).append(cls)
    found = []
    for classes in definitions.values():
        found.extend(_standing(classes))
    return sorted(found, key=lambda pair: pair[0])


def current_definition(cls, offered):
    """The class that stands for ``cls`` among ``offered`` (the classes
    offered now): ``cls`` itself while it is offered, else the class offered
    now under its module and qualified name (a notebook cell run again
    defines the class anew, under the same or another label): the one with
    the label of ``cls``, else the one its module's name refers to. None when
    no class of that name is offered any more."""
    offered = list(offered)
    if any(other is cls for other in offered):
        return cls
    key = _definition_key(cls)
    candidates = [other for other in offered if _definition_key(other) == key]
    label = _label_of(cls)
    for other in candidates:
        if label is not None and _label_of(other) == label:
            return other
    bound = _bound_under_its_name(cls)
    for other in candidates:
        if other is bound:
            return other
    return candidates[-1] if candidates else None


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


def _standing(classes):
    """Of the classes defined under one module and qualified name (in the
    order they were defined), the plug-ins that stand now, one for each
    label, as ``(label, class)`` pairs.

    The module's name refers to the newest definition: the cell run last
    made it, and what that one run of the ``class`` statement made (several
    plug-ins when it ran in a loop; ``morvantis._definition_runs`` tells)
    stands; what earlier runs made is replaced, whatever its label. A name that refers to something else now
    (a class that is no plug-in) leaves none standing. Where the module's
    name tells nothing (a function's classes, a class deleted), the last
    class of each label stands."""
    bound = _bound_under_its_name(classes[0])
    if bound is not None:
        if not any(cls is bound for cls in classes):
            return []  # the name refers to another object now
        run = run_of(bound)
        classes = [cls for cls in classes if cls is bound or (run is not None and run_of(cls) == run)]
    standing = {}  # label -> the class that stands under it: the bound one, else the last
    for cls in classes:
        label = _label_of(cls)
        if label is not None and (bound is None or standing.get(label) is not bound):
            standing[label] = cls
    return list(standing.items())


def _bound_under_its_name(cls):
    """What the module of ``cls`` holds under its qualified name now, read
    without running any code of the module or the classes."""
    holder = sys.modules.get(cls.__module__)
    for part in cls.__qualname__.split("."):
        namespace = getattr(holder, "__dict__", None)
        if type(namespace) not in (dict, type(type.__dict__)):
            return None
        holder = namespace.get(part)
    return holder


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
