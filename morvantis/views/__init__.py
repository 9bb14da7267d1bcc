"""Views that the package's steps and tabs open: each one a ``Viewable`` that
is rendered into an outlet."""
