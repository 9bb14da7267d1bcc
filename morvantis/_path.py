"""Where the package is installed."""

import os

# The folder of the installed package (the one that holds this file); the
# sample datasets live in its sub-folder "datasets".
MORVANTIS_LIBRARY_ROOT_PATH = os.path.dirname(os.path.abspath(__file__))
