"""Options and switches of the package.

Options are read by dotted key with ``get_option`` at the time of use and
changed with ``set_option``. Switches are plain module attributes that the
interface writes and reads (``morvantis.config.SHOW_MORVANTIS_UI``).
"""

import contextlib

# Whether a displayed DataFrame opens on the interactive interface (True) or on
# its static HTML table (False). The toggle row above every displayed DataFrame
# stores the user's last choice here, so the next DataFrame opens on that side.
SHOW_MORVANTIS_UI = False

# Whether a notice about a newer version may be shown; cleared once the user
# has opened the interface.
SHOW_NEW_VERSION_NOTIFICATION = True


class OptionError(KeyError):
    """An unknown option key."""

    def __str__(self):  # KeyError would show the message in quotes
        return str(self.args[0]) if self.args else ""


def _is_bool(value):
    return isinstance(value, bool)


def _is_int_at_least(minimum):
    def check(value):
        return isinstance(value, int) and not isinstance(value, bool) and value >= minimum

    return check


# key: (default, validity test, description of valid values)
_OPTIONS = {
    "global.undo_levels": (3, _is_int_at_least(1), "an integer >= 1"),
    "global.show_live_code_export": (True, _is_bool, "True or False"),
    "global.export_transformation_descriptions": (True, _is_bool, "True or False"),
    "global.random_seed": (42, _is_int_at_least(0), "an integer >= 0"),
    "plotly.row_limit": (15_000, _is_int_at_least(1), "an integer >= 1"),
}

_values = {key: default for key, (default, _, _) in _OPTIONS.items()}


def _check_key(key):
    if key not in _OPTIONS:
        known = ", ".join(sorted(_OPTIONS))
        raise OptionError(f"Unknown option {key!r}. Known options: {known}")


def get_option(key):
    """Return the current value of the option ``key``."""
    _check_key(key)
    return _values[key]


def set_option(key, value):
    """Set the option ``key`` to ``value``; invalid values raise ValueError."""
    _check_key(key)
    _, is_valid, valid_values = _OPTIONS[key]
    if not is_valid(value):
        raise ValueError(f"Option {key!r} must be {valid_values}, got {value!r}")
    _values[key] = value


def reset_option(key):
    """Set the option ``key`` back to its default."""
    _check_key(key)
    _values[key] = _OPTIONS[key][0]


def reset_options():
    """Set every option back to its default."""
    for key in _OPTIONS:
        reset_option(key)


@contextlib.contextmanager
def option_context(key, value):
    """Set an option for the duration of a ``with`` block."""
    previous = get_option(key)
    set_option(key, value)
    try:
        yield
    finally:
        _values[key] = previous
