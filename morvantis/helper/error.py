"""The error class for problems that the user can fix."""


class MorvantisError(Exception):
    """An error with a message for the user.

    The message is HTML: it is shown as such in error windows, so any text from
    data (column names, values, typed names) must be escaped by the code that
    builds it.
    """
