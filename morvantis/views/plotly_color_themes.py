"""Named colour scales offered by the plot creator.

``CONTINUOUS_SCALES`` holds (label, name) options; each name is a continuous
colour scale that plotly express accepts for ``color_continuous_scale``, as it
is and with "_r" appended (reversed).
"""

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
