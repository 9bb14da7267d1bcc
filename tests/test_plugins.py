"""The plug-in bases and the registry of morvantis.plugins."""

from morvantis import plugins
from morvantis.helper import panel_kinds, utils
from morvantis.plugins import LoaderPlugin, TransformationPlugin
from morvantis.widgets import Multiselect, Singleselect, Text


class IntermediateBase(TransformationPlugin):
    """Has no name: not offered."""


class ZetaPlugin(IntermediateBase):
    name = "Zeta step"
    description = "last by name"


class AlphaPlugin(TransformationPlugin):
    name = "Alpha step"
    description = "first by name"


class AlphaVariant(AlphaPlugin):
    """Inherits the name: not offered a second time."""


class Mixin:
    pass


class MixedPlugin(Mixin, IntermediateBase):
    name = "Mixed step"


class SampleLoader(LoaderPlugin):
    name = "Sample loader"


def test_bases_and_names_offered_to_plugin_modules():
    assert TransformationPlugin is panel_kinds.Transformation and LoaderPlugin is panel_kinds.Loader
    assert plugins.DF_OLD == utils.DF_OLD and plugins.DF_NEW == utils.DF_NEW
    assert (plugins.Text, plugins.Singleselect, plugins.Multiselect) == (Text, Singleselect, Multiselect)


def test_transformation_plugins_are_listed_by_name():
    found = plugins.get_transformation_plugins()
    ours = [cls for cls in found if cls.__module__ == __name__]
    assert ours == [AlphaPlugin, MixedPlugin, ZetaPlugin]
    assert [cls.name for cls in found] == sorted(cls.name for cls in found)
    assert SampleLoader not in found and IntermediateBase not in found and AlphaVariant not in found


def test_loader_plugins_are_listed_apart():
    found = plugins.get_loader_plugins()
    assert SampleLoader in found and AlphaPlugin not in found


def test_compiled_plugins_of_the_package_are_found():
    names = {cls.__module__ for cls in plugins.get_transformation_plugins()}
    assert "morvantis.transformation_plugins.multi_column_retype" in names
