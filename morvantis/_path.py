"""Where the package is installed."""

from pathlib import Path

# The folder of the installed package (the one that holds this file), as a path
# object; the sample datasets live in its sub-folder "datasets".
MORVANTIS_LIBRARY_ROOT_PATH = Path(__file__).absolute().parent
