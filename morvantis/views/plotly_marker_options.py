"""Marker symbol names that plotly accepts, for the plot creator's marker choices."""

from plotly.validators.scatter.marker import SymbolValidator


def _marker_names():
    names = []
    for symbol in SymbolValidator().values:
        if isinstance(symbol, str) and not symbol.isdigit() and symbol not in names:
            names.append(symbol)
    return names


MARKERS = _marker_names()
