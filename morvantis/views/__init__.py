"""Views that the package's steps and tabs open (each one a ``Viewable``
rendered into an outlet), the pivot table, the plot creator and its
configuration system."""
