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
"""

import importlib
import pkgutil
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
    "get_transformation_plugins",
]

# The package folders whose modules hold plug-ins.
_PLUGIN_PACKAGES = ("morvantis.transformation_plugins", "morvantis.loaders")
_package_plugins_imported = False


def get_transformation_plugins():
    """Return the transformation plug-in classes, sorted by their ``name``."""
    return _plugins_of(TransformationPlugin)


def get_loader_plugins():
    """Return the loader plug-in classes, sorted by their ``name``."""
    return _plugins_of(LoaderPlugin)


def _plugins_of(base):
    _import_package_plugins()
    found = []
    for cls in _all_subclasses(base):
        # Only a class that names itself is a plug-in: intermediate bases have
        # no name, and a subclass that inherits a name would list it twice.
        name = cls.__dict__.get("name")
        if isinstance(name, str) and name:
            found.append(cls)
    return sorted(found, key=lambda cls: cls.name)


def _all_subclasses(base):
    seen = []
    pending = list(base.__subclasses__())
    while pending:
        cls = pending.pop(0)
        if cls in seen:  # a class with two plug-in bases is reached twice
            continue
        seen.append(cls)
        pending.extend(cls.__subclasses__())
    return seen


def _import_package_plugins():
    global _package_plugins_imported
    if _package_plugins_imported:
        return
    _package_plugins_imported = True
    for package_name in _PLUGIN_PACKAGES:
        try:
            package = importlib.import_module(package_name)
        except ModuleNotFoundError as error:
            if error.name != package_name:
                raise
            continue  # the package ships no such folder
        for module_info in pkgutil.iter_modules(package.__path__, package_name + "."):
            try:
                importlib.import_module(module_info.name)
            except Exception as error:  # one broken plug-in must not hide the others
                message = f"Could not load the plug-in module {module_info.name}: {error!r}"
                log_error("plugins", "plugin registry", message, error=error)
                warnings.warn(message, RuntimeWarning, stacklevel=3)
