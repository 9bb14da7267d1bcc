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
are imported the first time the registry is asked.

``get_main_tab_transformations`` lists what the main DataFrame tab offers:
every transformation plug-in and every transformation class of the package's
``morvantis.transformations`` modules, each under a readable label.
"""

import importlib
import pkgutil
import re
import sys
import types
import warnings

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
    """Return the transformation plug-in classes, sorted by their ``name``."""
    return _plugins_of(TransformationPlugin)


def get_loader_plugins():
    """Return the loader plug-in classes, sorted by their ``name``."""
    return _plugins_of(LoaderPlugin)


def _plugins_of(base):
    _import_package_plugins()
    definitions = {}  # (module, qualified name) -> the classes defined under it
    for cls in _all_subclasses(base):
        definitions.setdefault(_definition_key(cls), []).append(cls)
    found = []
    for classes in definitions.values():
        # Only a class that names itself is a plug-in: intermediate bases have
        # no name, and a subclass that inherits a name would list it twice.
        found.extend(cls for cls in _standing(classes) if _own_name(cls))
    return sorted(found, key=lambda cls: cls.name)


def newest_definition(cls):
    """The class that stands for ``cls`` now: a plug-in class defined again
    (a notebook cell run once more) under the same label opens as its
    newest definition, also from an interface that listed an earlier one."""
    current = _bound_under_its_name(cls)
    if (_is_plug_in_class(current) and _definition_key(current) == _definition_key(cls)
            and _own_name(current) and _own_name(current) == _own_name(cls)):
        return current
    return cls  # the newest under that name is another plug-in, or none: the earlier one opens


def _is_plug_in_class(obj):
    return issubclass(type(obj), type) and issubclass(obj, (TransformationPlugin, LoaderPlugin))


def _definition_key(cls):
    return (cls.__module__, getattr(cls, "__qualname__", cls.__name__))


def _own_name(cls):
    name = cls.__dict__.get("name")
    return name if type(name) is str and name else None


def _standing(classes):
    """Of the classes defined under one module and qualified name, those that
    stand now. The module's name refers to the newest definition: a cell run
    again defines the class anew, which replaces the earlier ones. A loop or
    a function may make several plug-ins under one qualified name (one per
    ``name``): they all stand. Where the module's name tells nothing (a
    function's classes, a class deleted), one class stands for each label:
    the last found (a base's subclasses are listed in the order they were
    defined)."""
    bound = _bound_under_its_name(classes[0])
    if not any(cls is bound for cls in classes):
        return list({_own_name(cls): cls for cls in classes}.values())
    if not _own_name(bound):
        return [bound]  # no plug-in any more: nothing of it is offered
    return [cls for cls in classes if cls is bound or not _replaced_by(cls, bound)]


def _replaced_by(earlier, current):
    """Whether ``earlier`` is an earlier definition of the class ``current``:
    it has the same label, or both write functions in their class body and
    share none of them (one ``class`` statement run again by a loop shares
    its functions' code; a cell run again compiles them anew)."""
    if _own_name(earlier) == _own_name(current):
        return True
    mine, theirs = _body_codes(earlier), _body_codes(current)
    return bool(mine and theirs) and not mine & theirs


def _body_codes(cls):
    """The ids of the code of the functions written in the class body of
    ``cls`` (methods, class and static methods, property getters; the class
    keeps them alive), read without running any code of the class or of
    what it holds."""
    codes = set()
    prefix = cls.__qualname__ + "."
    for value in cls.__dict__.values():
        kind = type(value)
        if kind in (classmethod, staticmethod):
            value = value.__func__
        elif kind is property:
            value = value.fget
        if type(value) is types.FunctionType and value.__code__.co_qualname.startswith(prefix):
            codes.add(id(value.__code__))
    return codes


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
    classes = list(get_transformation_plugins())
    for module in _package_transformation_modules():
        for cls in vars(module).values():
            if _is_offered_transformation(cls, module) and cls not in classes:
                classes.append(cls)

    labelled = [(_transformation_label(cls), cls) for cls in classes]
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
