"""Access to the notebook user's namespace."""

import sys

# The namespace used when no IPython shell is running (plain Python, tests).
# It is a live dictionary, like IPython's user namespace.
FALLBACK_USER_SYMBOLS = {}


def get_user_symbols():
    """Return the user's namespace as a live dictionary, not a copy.

    Inside IPython this is the shell's ``user_ns``; otherwise the module-level
    ``FALLBACK_USER_SYMBOLS``.
    """
    ipython = sys.modules.get("IPython")  # never imported just for this check
    if ipython is not None:
        shell = ipython.get_ipython()
        if shell is not None:
            return shell.user_ns
    return FALLBACK_USER_SYMBOLS
