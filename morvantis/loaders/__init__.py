"""Loader plug-ins of the package; the plug-in registry imports every module here."""
