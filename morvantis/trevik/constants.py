"""Colours, figure settings and limits that the analysis views share."""

from morvantis._contact import CONTACT_ADDRESS

COLOR_BLUE_LIGHT = "#a9cdf5"
COLOR_GREEN = "#c6efce"
COLOR_RED = "#ffc7ce"

PLOTLY_BACKGROUND = {"plot_bgcolor": "white", "paper_bgcolor": "white"}
BAR_OPACITY = 0.8
MARGINAL_DENSITY_COLOR = "#9e9e9e"
MULTIPLOT_FIGURE_HEIGHT = 600
HEATMAP_TILE_PADDING = 2
CORRELATION_HEATMAP_COLORSCALE = [[0.0, "#d6604d"], [0.5, "#f7f7f7"], [1.0, "#4393c3"]]
PATTERNS_HEATMAP_COLORSCALE = [[0.0, "#f7fbff"], [1.0, "#08306b"]]

DEFAULT_N_BINS = 10
MIN_N_BINS = 2
MAX_N_BINS = 100

# The largest number of categories of a column of the class "cat10".
CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT = 10

PPSCORE_REPO_LINK = "https://github.com/8080labs/ppscore"

# Where users ask for the support of a data type that no view handles yet.
SUPPORT_EMAIL = CONTACT_ADDRESS  # the package's one contact address

__all__ = [
    "BAR_OPACITY",
    "CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT",
    "COLOR_BLUE_LIGHT",
    "COLOR_GREEN",
    "COLOR_RED",
    "CORRELATION_HEATMAP_COLORSCALE",
    "DEFAULT_N_BINS",
    "HEATMAP_TILE_PADDING",
    "MARGINAL_DENSITY_COLOR",
    "MAX_N_BINS",
    "MIN_N_BINS",
    "MULTIPLOT_FIGURE_HEIGHT",
    "PATTERNS_HEATMAP_COLORSCALE",
    "PLOTLY_BACKGROUND",
    "PPSCORE_REPO_LINK",
    "SUPPORT_EMAIL",
]
