"""Views of the package: the plot creator and its configuration system."""
