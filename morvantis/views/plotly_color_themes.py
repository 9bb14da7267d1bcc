"""Named colour sequences of plotly for the plot creator's theme choices.

``QUALITATIVE_SEQUENCES``: (label, list of colours) pairs of plotly's
qualitative sequences. Each value is a plain list of colour texts, so its
text form is a list literal of generated code that accepts ``[::-1]``.

``CONTINUOUS_SCALES``: (label, name) options; each name is a continuous
colour scale that plotly express accepts for ``color_continuous_scale``, as it
is and with "_r" appended (reversed).
"""

import plotly.express as px


def _qualitative_sequences():
    palettes = px.colors.qualitative
    names = sorted(
        name
        for name, value in vars(palettes).items()
        if isinstance(value, list) and not name.startswith("_") and not name.endswith("_r")
    )
    names.sort(key=lambda name: name != "Plotly")  # plotly's own default first
    return [(name, list(getattr(palettes, name))) for name in names]


QUALITATIVE_SEQUENCES = _qualitative_sequences()


CONTINUOUS_SCALES = [
    ("Viridis", "Viridis"),
    ("Cividis", "Cividis"),
    ("Plasma", "Plasma"),
    ("Turbo", "Turbo"),
    ("RdBu (diverging)", "RdBu"),
    ("Blues", "Blues"),
    ("IceFire (diverging)", "IceFire"),
    ("Twilight (cyclical)", "Twilight"),
]
