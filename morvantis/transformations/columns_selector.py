"""A chooser of several columns of a transformation's input DataFrame."""

from morvantis.helper.utils import string_to_code
from morvantis.widgets import Multiselect


class ColumnsSelector(Multiselect):
    """Chooses several columns of the input DataFrame of ``transformation``.

    The options are the columns of ``transformation.get_df()`` when the chooser
    is built. ``value`` is the list of chosen column labels, first pick first;
    assigning a list chooses those columns (a label that is not a column raises
    ValueError). With ``set_all_columns_as_default`` every column is chosen from
    the start, otherwise none. ``on_change`` is called with the chooser whenever
    the choice changes, never while it is being built. With
    ``focus_after_init`` the chooser takes the keyboard focus once shown.
    """

    def __init__(
        self,
        transformation,
        focus_after_init=False,
        set_all_columns_as_default=False,
        on_change=None,
        placeholder="Choose column(s)",
        width="xl",
        **kwargs,
    ):
        columns = list(transformation.get_df().columns)
        super().__init__(
            options=columns,
            value=columns if set_all_columns_as_default else None,
            placeholder=placeholder,
            focus_after_init=focus_after_init,
            width=width,
            on_change=on_change,
            **kwargs,
        )

    def get_columns_code(self):
        """Return the chosen labels as a one-line list literal for generated code."""
        return string_to_code(list(self.value))
