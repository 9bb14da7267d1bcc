"""The plot creator: a tab in which the user builds a plotly figure of the
current DataFrame from configurations, sees it and copies its code.

The configurations and the blocks come from the compiled
``morvantis.views.chart_maker_settings``; this module owns them, lays them
out, assembles the figure code from their ``Code`` records and has the
result renderer run it.
"""

import ast
import html
import inspect
import io
import tokenize

import ipywidgets as widgets
import plotly.express as px

from morvantis.helper import DF_OLD, notification
from morvantis.helper.panel_kinds import TabViewable
from morvantis.helper.utils import log_error
from morvantis.widgets import Singleselect
from morvantis.widgets._ownership import close_tree

FIGURE_NAME = "fig"
NOT_OVERRIDDEN = "TO BE OVERRIDEN"
# Stands for the user's DataFrame while the figure code is assembled.
_FRAME = "__mvx_plotted_frame__"


def _settings():
    from morvantis.views import chart_maker_settings

    return chart_maker_settings


# The options that write a keyword of their own: offered where the plotting
# function takes that keyword.
KEYWORD_OPTIONS = {
    "ColorDiscreteTheme": "color_discrete_sequence",
    "LineTypeTheme": "line_dash_sequence",
    "MarkTheme": "symbol_sequence",
    "ColorStyleForDiscreteValue": "color_discrete_map",
    "LineTypeStyleForValue": "line_dash_map",
    "MarkStyleForValue": "symbol_map",
    "FigureColumnLabels": "labels",
    "FigureCategoryOrders": "category_orders",
}

_EXPORT_OPTIONS = ("FigureExportAsStaticImage", "FigureExportAsJSON", "FigureExportAsPlotlyFile")
_AXIS_OPTIONS = ("RotateAxisLabels", "LinearScale", "LogScale", "DistanceBetweenTicks")


def _axis_leaves(axis):
    return tuple(axis + "Axis" + option for option in _AXIS_OPTIONS) + (
        "XAxisTitle" if axis == "X" else axis + "AxisAxisTitle",
    )


# The options that write figure statements, by the kind of figure: the 2-D
# axis options act on cartesian axes, the z-axis ones on the 3-D scene; a
# figure without axes (sectors, tiles) takes only those of the whole figure.
STATEMENT_OPTIONS = {
    0: _EXPORT_OPTIONS + ("FigureAutoSize", "LegendTitle", "Animation_DemandTest"),
    2: _EXPORT_OPTIONS
    + ("XAxisCategoryOrder", "XAxisType", "ShapeDrawRectangle", "ShapeDrawLine")
    + _axis_leaves("X")
    + _axis_leaves("Y")
    + ("FigureAutoSize", "LegendTitle", "XAxisRangeSlider", "XAxisDefaultDateRangeSelectors", "Animation_DemandTest"),
    3: _EXPORT_OPTIONS + _axis_leaves("Z") + ("FigureAutoSize", "LegendTitle", "Animation_DemandTest"),
}


class FigureType:
    """One kind of figure: its plotly express function (None: an empty
    figure that the options fill), the configuration classes it cannot do
    without, the ones it supports and its number of dimensions (0: no axes).

    Classes are named, not imported: a figure type is offered only once all
    classes it requires exist in the configuration module.
    """

    def __init__(self, label, function_name, required, y_member=None, dimensions=2, also=(), excluded=()):
        self.label = label
        self.function_name = function_name
        self.required_names = tuple(required)
        self.y_member_name = y_member
        self.dimensions = dimensions
        # Offered although they write no keyword of their own.
        self.also_names = tuple(also)
        # Keywords the function takes, but not together with this figure's
        # other arguments.
        self.excluded_names = tuple(excluded)
        self._supported = None

    def is_available(self):
        settings = _settings()
        return all(hasattr(settings, name) for name in self.required_names)

    def _class(self, name):
        return getattr(_settings(), name)

    def get_required_configs(self):
        return [self._class(name) for name in self.required_names]

    def get_all_supported_configs(self):
        """The supported configuration classes, in the module's order: the
        required ones, every leaf whose keyword the plotly function takes and
        the figure options of this kind of figure; of one family only the
        member that this figure type uses."""
        if self._supported is None:
            self._supported = self._find_supported_configs()
        return list(self._supported)

    def _parameters(self):
        if self.function_name is None:
            return {}
        return inspect.signature(getattr(px, self.function_name)).parameters

    def _figure_option_names(self, parameters):
        names = set(STATEMENT_OPTIONS[self.dimensions])
        names.update(name for name, keyword in KEYWORD_OPTIONS.items() if keyword in parameters)
        return names

    def _find_supported_configs(self):
        settings = _settings()
        parameters = self._parameters()
        figure_options = self._figure_option_names(parameters)
        required = self.get_required_configs()
        preferred = list(required)
        if self.y_member_name is not None:
            preferred.append(self._class(self.y_member_name))
        supported, families = [], {}
        for member in preferred:
            if settings.config_class_belongs_to_any_family(member):
                families[member.config_family] = member
        for value in vars(settings).values():
            if not (inspect.isclass(value) and issubclass(value, settings.Configuration)):
                continue
            if value in required or value is settings.Sampling:
                supported.append(value)
                continue
            if value.__name__ in self.excluded_names:
                continue
            if value.__name__ in figure_options:
                supported.append(value)
                continue
            kwarg = KEYWORD_OF.get(value.__name__, getattr(value, "kwarg", None))
            offered = value.__name__ in self.also_names
            if not offered and (not isinstance(kwarg, str) or kwarg == NOT_OVERRIDDEN or kwarg not in parameters):
                continue
            if not value.show_in_config_selector:
                continue
            if settings.config_class_belongs_to_any_family(value):
                chosen = families.setdefault(value.config_family, value)
                if chosen is not value:
                    continue
            supported.append(value)
        return supported

    def supports_config(self, config):
        return type(config) in self.get_all_supported_configs()

    def requires_config(self, config):
        return type(config) in self.get_required_configs()

    def maybe_get_supported_config_class_from_same_family(self, config):
        settings = _settings()
        for candidate in self.get_all_supported_configs():
            if settings.config_classes_belong_to_same_family(type(config), candidate):
                return candidate
        return None


# Configurations that name their keyword inside their code, or that adjust the
# column of another keyword: the keyword that decides where they are offered.
KEYWORD_OF = {"ColorContinuousTheme": "color_continuous_scale", "ColorScaleType": "color"}

FIGURE_TYPES = [
    FigureType("Scatter plot", "scatter", ["XAxis", "YAxisWithSingleColumn"]),
    # Markers go onto every trace: only figures whose traces are all lines.
    FigureType("Line plot", "line", ["XAxisWithMaybeSortColumn", "YAxisWithMultipleColumns"], also=["LineAddMarkers"]),
    FigureType("Bar chart", "bar", ["XAxis", "YAxisWithMultipleColumns"]),
    # A horizontal histogram needs a y column.
    FigureType("Histogram", "histogram", ["XAxis"], y_member="YAxisWithSingleColumn", excluded=["BarOrientation"]),
    FigureType("Box plot", "box", ["YAxisWithSingleColumn"]),
    FigureType("Violin plot", "violin", ["YAxisWithSingleColumn"]),
    FigureType("Strip plot", "strip", ["YAxisWithSingleColumn"]),
    # Pie charts and treemaps take `values` from their own sector option only.
    FigureType("Pie chart", "pie", ["PiechartSectorLabel"], dimensions=0, excluded=["TreemapSectorSize"]),
    FigureType("Treemap", "treemap", ["TreemapHierarchy"], dimensions=0, excluded=["PiechartSectorValue"]),
    # Heatmap traces have no opacity.
    FigureType("Density heatmap", "density_heatmap", ["XAxis", "YAxisWithSingleColumn"], excluded=["ColorOpacity"]),
    FigureType("Density contour", "density_contour", ["XAxis", "YAxisWithSingleColumn"]),
    FigureType("3D scatter plot", "scatter_3d", ["XAxis", "YAxisWithSingleColumn", "ZAxis"], dimensions=3),
    FigureType("Candlestick", None, ["CandlestickProperties"]),
    FigureType("Scatter matrix", "scatter_matrix", ["FigureSelectColumns"]),
]


def available_figure_types():
    return [figure_type for figure_type in FIGURE_TYPES if figure_type.is_available()]


class PlotCreator(TabViewable):
    """Build a plotly figure of the DataFrame from configurations."""

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        settings = _settings()
        self.df_is_outdated = False
        self.figure_types = available_figure_types()
        self._figure_type = self.figure_types[0]
        self.figure_type_select = Singleselect(
            options=[(figure_type.label, figure_type) for figure_type in self.figure_types],
            value=self._figure_type,
            placeholder="Choose figure type",
            width="xl",
            on_change=self._figure_type_chosen,
        )
        self.configs = []
        self.configs_outlet = widgets.VBox()
        self.configs_outlet.add_class("morvantis-overflow-visible")
        self.df_outdated_note = settings.DfOutdatedNote(plot_creator=self)
        self.config_selector = settings.ConfigurationSelector(plot_creator=self)
        self.sampling = settings.Sampling(plot_creator=self)
        self.result_renderer = settings.ResultRenderer(plot_creator=self)
        self._add_required_configs(focus_after_init=True)
        self._layout = widgets.VBox(
            [
                self.figure_type_select,
                self.df_outdated_note,
                self.configs_outlet,
                self.config_selector,
                self.sampling,
                self.result_renderer,
            ]
        )
        self._layout.add_class("morvantis-overflow-visible")

    # --- the view -----------------------------------------------------------------

    def render(self):
        self.set_title("Plot creator")
        self._run_safely(self._render_blocks)
        self.set_content(self._layout)
        self.force_figure_update()

    def _render_blocks(self):
        self.df_outdated_note.render()
        for config in self.configs:
            config.render()
        self._show_configs()
        self.config_selector.render()
        self.sampling.render()
        self.result_renderer.render()

    def _show_configs(self):
        self.configs_outlet.children = list(self.configs)

    def _run_safely(self, action, *args):
        """Run a callback of the host; its error shows, escaped, in the result area."""
        try:
            return action(*args)
        except Exception as error:
            log_error("plot creator", self, str(error), error=error)
            message = html.escape(f"{type(error).__name__}: {error}")
            self.result_renderer.show_embeddable(notification(message, type="error"))
            return None

    # --- figure types -------------------------------------------------------------

    def get_figure_type(self):
        return self._figure_type

    def get_figure_type_name(self):
        return self._figure_type.label

    def _figure_type_chosen(self, select):
        if select.value is None or select.value is self._figure_type:
            return
        self._run_safely(self._change_figure_type, select.value)

    def _change_figure_type(self, figure_type):
        self._figure_type = figure_type
        for config in list(self.configs):
            config.figure_type_did_change()
        self._add_required_configs(focus_after_init=False)
        self._show_configs()
        self.config_selector.render()
        self.force_figure_update()

    def _add_required_configs(self, focus_after_init):
        for config_class in self._figure_type.get_required_configs():
            if self.maybe_get_similar_config(config_class) is None:
                config = config_class(plot_creator=self, focus_after_init=focus_after_init)
                config.render()
                self.configs.append(config)
                focus_after_init = False

    # --- configurations -----------------------------------------------------------

    def has_similar_and_valid_config(self, config_class):
        return any(config.is_similar_to(config_class) and config.is_valid() for config in self.configs)

    def maybe_get_similar_config(self, config_class):
        for config in self.configs:
            if config.is_similar_to(config_class):
                return config
        return None

    def replace_config(self, old, new):
        self.configs[self.configs.index(old)] = new
        self._show_configs()
        close_tree(old)  # shown no more

    def remove_config(self, config):
        self._run_safely(self._remove_config, config)

    def _remove_config(self, config):
        if config in self.configs:
            self.configs.remove(config)
        self._show_configs()
        close_tree(config)  # shown no more
        self.config_selector.render()
        self.request_figure_update()

    def config_can_be_selected_by_user(self, config_class):
        if not config_class.show_in_config_selector:
            return False
        if config_class.can_be_added_multiple_times:
            return True
        return self.maybe_get_similar_config(config_class) is None

    def config_got_selected(self, config_class):
        self._run_safely(self._add_config, config_class)

    def _add_config(self, config_class):
        config = config_class(plot_creator=self, focus_after_init=True)
        config.render()
        self.configs.append(config)
        self._show_configs()
        self.config_selector.render()
        self.request_figure_update()

    # --- the DataFrame ------------------------------------------------------------

    def df_did_change(self):
        self._run_safely(self._df_did_change)

    def _df_did_change(self):
        for config in self.configs:
            config.df_did_change()
        self.sampling.df_did_change()
        self.df_is_outdated = True
        self.df_outdated_note.render()
        self.sampling.render()

    def tab_got_selected(self):
        pass  # the tab follows every change at once

    def refresh_ui(self):
        self._run_safely(self._refresh_ui)

    def _refresh_ui(self):
        for config in self.configs:
            config.adjust_to_new_df()
        self.df_is_outdated = False
        self.df_outdated_note.render()
        self.sampling.render()
        self.config_selector.render()
        self.force_figure_update()

    # --- the figure ---------------------------------------------------------------

    def request_figure_update(self):
        self._run_safely(self._update_figure)

    def force_figure_update(self):
        self._run_safely(self._update_figure)

    def _update_figure(self):
        missing = [config.name for config in self.configs if self._figure_type.requires_config(config)
                   and not config.is_valid()]
        if missing:
            names = ", ".join(html.escape(str(name)) for name in missing)
            self.result_renderer.show_embeddable(notification(f"Please choose: {names}", type="info"))
            return
        code, figure_name = self._figure_code()
        self.result_renderer.show_code_result(code, figure_name)

    def get_valid_codes(self):
        """The ``Code`` records of the valid, supported configurations,
        sampling first."""
        return [code for _, code in self._valid_codes()]

    def _valid_codes(self):
        """The valid, supported configurations, sampling first, each with
        its ``Code`` record."""
        codes = [(self.sampling, self.sampling.get_code())]
        for config in self.configs:
            if self._figure_type.supports_config(config) and config.is_valid():
                codes.append((config, config.get_code()))
        return codes

    def _log_keywords(self, configs):
        """The keywords that tell the plotting call which axes the figure
        statements leave on a log scale, by the configuration whose range
        keyword they follow. Plotly reads the range of a log axis in powers
        of ten: told that the axis is logarithmic, the plotting call writes
        the typed range so. The last statement that sets an axis's type
        decides."""
        axis_types = {}
        for config in configs:
            axis_types.update(_axis_types_set_by(config))
        parameters = self._figure_type._parameters()
        keywords = {}
        for config in configs:
            axis = _ranged_axis(config)
            if axis is not None and axis_types.get(axis) == "log" and f"log_{axis}" in parameters:
                keywords[id(config)] = f"log_{axis}=True"
        return keywords

    def get_code(self):
        """The figure code. The plotted frame (the DataFrame with the
        adjustments, such as sampling, applied) is made once; the plotting
        call and every figure statement use it. Statements of several lines
        are written as they are, every line from the start of the line."""
        return self._figure_code()[0]

    def _figure_code(self):
        """The figure code and the name it binds the figure to. A name that
        the code binds for itself (a module, the figure, a loop variable) and
        that is the DataFrame's name is written as another name, so that the
        code neither hides the DataFrame from itself nor replaces it."""
        settings = _settings()
        configs_and_codes = self._valid_codes()
        codes = [code for _, code in configs_and_codes]
        df_name = self.frame_keeper.get_current_df_name()
        imports = [statement for code in codes for statement in code.imports]
        df_adjustments = "".join(adjustment for code in codes for adjustment in code.df_adjustments)
        log_keywords = self._log_keywords([config for config, _ in configs_and_codes])
        kwargs = []
        for config, code in configs_and_codes:
            kwargs += code.kwargs
            if id(config) in log_keywords:
                kwargs.append(log_keywords[id(config)])
        figure_adjustments = [statement for code in codes for statement in code.figure_adjustments]
        lines = [*imports, "import plotly.express as px", "import plotly.graph_objects as go", ""]
        plotted = _FRAME
        if df_adjustments:
            # The plotted frame hides no DataFrame or other name of the user's namespace.
            plotted = self._free_name("plotted_df")
            lines.append(f"{plotted} = {_FRAME}{df_adjustments}")
        if self._figure_type.function_name is None:
            figure = "go.Figure()"
        else:
            figure = f"px.{self._figure_type.function_name}({', '.join([plotted, *kwargs])})"
        lines += [f"{FIGURE_NAME} = {figure}", *figure_adjustments, FIGURE_NAME]
        code = "\n".join(lines).replace(settings.FIGURE, FIGURE_NAME).replace(DF_OLD, plotted)
        figure_name = FIGURE_NAME
        if df_name in _bound_names(code):
            own_name = self._free_name(df_name, code)
            code = _renamed(code, df_name, own_name)
            if figure_name == df_name:
                figure_name = own_name
        return code.replace(_FRAME, df_name), figure_name

    def _free_name(self, name, code=""):
        """A name for what the code binds as ``name``: one that is not the
        DataFrame's name and hides nothing of the user's namespace nor of
        ``code``."""
        taken = _names_in(code)
        while name == self.frame_keeper.get_current_df_name() or name in self.frame_keeper.symbols or name in taken:
            name += "_"
        return name


def _axis_types_set_by(config):
    """The types that the statement of ``config`` sets, by axis ("x", "y", "z")."""
    settings = _settings()
    for base, axis_type in (("AnyAxisLogScale", "log"), ("AnyAxisLinearScale", "linear")):
        if isinstance(config, getattr(settings, base, ())):
            return {config.axis_code[0]: axis_type}
    if isinstance(config, getattr(settings, "XAxisType", ())):
        return {"x": config.choice.value}
    return {}


def _ranged_axis(config):
    """The axis whose range ``config`` fixes, if it fixes one."""
    if isinstance(config, getattr(_settings(), "AnyDimensionMinMaxRangeKwarg", ())):
        axis = config.kwarg.rpartition("_")[2]
        if config.kwarg == f"range_{axis}" and axis in ("x", "y", "z"):
            return axis
    return None


def _bound_names(code):
    """The names that ``code`` binds: imported, assigned, loop variables."""
    try:
        tree = ast.parse(code)
    except (SyntaxError, ValueError):
        return set()  # typed text that is no code: the code fails as it is
    names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Name) and not isinstance(node.ctx, ast.Load):
            names.add(node.id)
        elif isinstance(node, ast.alias):
            names.add(node.asname or node.name.split(".")[0])
        elif isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, ast.ExceptHandler) and node.name:
            names.add(node.name)
    return names


def _name_tokens(code):
    """The tokens of ``code`` that name a variable: not an attribute after a
    dot, nor the keyword of a keyword argument."""
    tokens = [token for token in tokenize.generate_tokens(io.StringIO(code).readline)
              if token.type not in (tokenize.NL, tokenize.NEWLINE, tokenize.COMMENT, tokenize.INDENT,
                                    tokenize.DEDENT)]
    depth = 0
    for index, token in enumerate(tokens):
        if token.type == tokenize.OP and token.string in "([{":
            depth += 1
        elif token.type == tokenize.OP and token.string in ")]}":
            depth -= 1
        if token.type != tokenize.NAME:
            continue
        before = tokens[index - 1].string if index else ""
        after = tokens[index + 1].string if index + 1 < len(tokens) else ""
        if before == "." or (depth and after == "="):
            continue
        yield token


def _names_in(code):
    return {token.string for token in _name_tokens(code)}


def _renamed(code, old, new):
    """``code`` with the variable ``old`` written ``new`` wherever it stands."""
    lines = io.StringIO(code).readlines()  # the lines as the tokenizer counts them
    for token in reversed([token for token in _name_tokens(code) if token.string == old]):
        row, column = token.start
        line = lines[row - 1]
        lines[row - 1] = line[:column] + new + line[column + len(old):]
    return "".join(lines)
