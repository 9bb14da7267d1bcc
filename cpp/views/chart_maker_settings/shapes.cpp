// The shapes: a rectangle or a line drawn over the figure between two typed
// points, once per cell of the subplot grid when the figure is faceted.
// Coordinates, opacity and width are code as typed; colours and the dash are
// written as string literals.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings {
namespace {

using namespace figure_options;

// Every field and select of a shape receives its qualname, which names the callbacks made for it.
const char *const RECTANGLE_QUALNAME = "ShapeDrawRectangle.init_configuration";
const char *const LINE_QUALNAME = "ShapeDrawLine.init_configuration";

// Builds the field through update_text with only a value, a placeholder and a width. The width
// defaults to xxs, the size of the coordinate, opacity and line width fields.
py::object small_text(py::object self, const char *qualname, py::str value, const char *placeholder,
                      const char *width = "xxs") {
    return update_text(self, qualname, py::dict("value"_a = value, "placeholder"_a = placeholder, "width"_a = width));
}

void coordinate_inputs(py::object self, const char *qualname) {
    // Only x_from takes focus after init. The defaults span 0 to 1 on both axes.
    self.attr("x_from") = update_text(self, qualname, py::dict("value"_a = "0", "placeholder"_a = "from",
                                                               "focus_after_init"_a = true, "width"_a = "xxs"));
    self.attr("x_to") = small_text(self, qualname, py::str("1"), "to");
    self.attr("y_from") = small_text(self, qualname, py::str("0"), "from");
    self.attr("y_to") = small_text(self, qualname, py::str("1"), "to");
}

// The class attribute default_opacity, 0.8 on both shapes, becomes the opacity field's starting
// text "0.8".
py::str opacity_text(py::object self) { return py::str(self.attr("default_opacity")); }

py::object label(const char *text) { return names::widgets.attr("HTML")(text); }

py::object row(py::list children) { return names::widgets.attr("HBox")(children); }

// Example: axis "y" gives the label y from and the inputs y_from and y_to; only the first letter
// picks the label.
py::object coordinate_row(py::object self, const char *axis) {
    const std::string prefix = std::string(axis) + "_";
    return row(py::list(py::make_tuple(label(axis[0] == 'x' ? "x from" : "y from"), self.attr((prefix + "from").c_str()),
                                       label("to"), self.attr((prefix + "to").c_str()))));
}

// The rows around the inputs are made once, with the inputs: every render
// shows the same rows again, so a block that renders often keeps its widgets.
void rectangle_init_configuration(py::object self) {
    coordinate_inputs(self, RECTANGLE_QUALNAME);
    self.attr("fillcolor") = small_text(self, RECTANGLE_QUALNAME, py::str("green"), "fillcolor", "sm");
    self.attr("opacity") = small_text(self, RECTANGLE_QUALNAME, opacity_text(self), "opacity");
    py::object color_line = row(py::list(py::make_tuple(self.attr("fillcolor"), label("with opacity"), self.attr("opacity"))));
    self.attr("_rows") = py::make_tuple(coordinate_row(self, "x"), coordinate_row(self, "y"), color_line);
}

void line_init_configuration(py::object self) {
    coordinate_inputs(self, LINE_QUALNAME);
    self.attr("color") = small_text(self, LINE_QUALNAME, py::str("green"), "color", "sm");
    self.attr("opacity") = small_text(self, LINE_QUALNAME, opacity_text(self), "opacity");
    self.attr("linestyle") = names::Singleselect(
        "options"_a = names::PLOTLY_LINESTYLE_OPTIONS.get(), "placeholder"_a = "Choose style", "set_soft_value"_a = true,
        "width"_a = "xxs", "on_change"_a = request_update_callback(self, LINE_QUALNAME));
    self.attr("linewidth") = small_text(self, LINE_QUALNAME, py::str("1"), "line width");
    py::object color_line = row(py::list(py::make_tuple(self.attr("color"), label("with opacity"), self.attr("opacity"))));
    py::object linestyle_line =
        row(py::list(py::make_tuple(self.attr("linestyle"), label("with width"), self.attr("linewidth"))));
    // Only the style row, which holds the dash select, gets the overflow class, as the colour
    // theme's outlet does.
    linestyle_line.attr("add_class")("morvantis-overflow-visible");
    self.attr("_rows") =
        py::make_tuple(coordinate_row(self, "x"), coordinate_row(self, "y"), color_line, linestyle_line);
}

// Each stored row becomes one argument of set_content, so the rectangle shows three rows and the
// line four.
void render_rows(py::object self) { self.attr("set_content")(*py::tuple(self.attr("_rows"))); }

std::string text_of(py::object self, const char *input) { return pyglue::str(self.attr(input).attr("value")); }
// Colours and the dash go through string_to_code and become string literals, whereas text_of
// writes coordinates, opacity and width as typed code.
std::string literal_of(py::object self, const char *input) {
    return pyglue::str(names::string_to_code(self.attr(input).attr("value")));
}

// Whether a valid facet configuration splits the figure into a grid.  Before
// the facet classes exist, no figure is faceted.
bool figure_is_faceted(py::object self) {
    // The module is found by name and its namespace is read on every call, so facet classes
    // defined later are seen once they exist.
    py::dict module_names = py::module_::import(pyglue::current_module_name().c_str()).attr("__dict__");
    py::object plot_creator = self.attr(attrs::plot_creator);
    for (const char *facet : {"FacetRow", "FacetColumn"}) {
        // A missing facet class is skipped. The first facet whose config the plot creator reports
        // as similar and valid makes the figure faceted.
        if (!module_names.contains(facet)) continue;
        if (pyglue::truthy(plot_creator.attr(attrs::has_similar_and_valid_config)(module_names[facet]))) return true;
    }
    return false;
}

// With the default inputs this gives x0=0, x1=1, y0=0, y1=1.
std::string coordinates(py::object self) {
    return "x0=" + text_of(self, "x_from") + ", x1=" + text_of(self, "x_to") + ", y0=" + text_of(self, "y_from") +
           ", y1=" + text_of(self, "y_to");
}

// The nested loop walks the figure's _grid_ref row by row and each row's cells, with the loop body
// indented by eight spaces.
const char *const GRID_HEAD_END = "._grid_ref):\n    for col_idx, col_fig in enumerate(row_figs):\n";

std::string grid_head() { return "for row_idx, row_figs in enumerate(" + on_figure(GRID_HEAD_END); }

py::object rectangle_get_code(py::object self) {
    const std::string first = on_figure(".add_shape(type='rect', " + coordinates(self) +
                                        ", fillcolor=" + literal_of(self, "fillcolor") + ",");
    const std::string rest = "opacity=" + text_of(self, "opacity") + ", xref='x', yref='y', layer='below'";
    // The second line of the call gets a fixed indent of 19; inside the grid loops it is 27, eight
    // spaces more for the loop body.
    if (!figure_is_faceted(self)) return statement_code(first + "\n" + std::string(19, ' ') + rest + ")");
    // enumerate counts from 0 while subplot rows and columns count from 1, so the cell at row_idx
    // 0, col_idx 2 is drawn on row 1, column 3.
    return statement_code(grid_head() + std::string(8, ' ') + first + "\n" + std::string(27, ' ') + rest +
                          ", row=row_idx+1, col=col_idx+1)");
}

py::object line_get_code(py::object self) {
    const std::string first = on_figure(".add_shape(type='line', " + coordinates(self) +
                                        ", opacity=" + text_of(self, "opacity") + ",");
    // color and dash are written as string literals and width as code, so the default width is
    // written as width=1.
    const std::string line = "line=dict(color=" + literal_of(self, "color") + ", width=" + text_of(self, "linewidth") +
                             ", dash=" + literal_of(self, "linestyle") + "),";
    // The line is drawn above the traces and the rectangle below them; both refer to the x and y
    // axes.
    const std::string refs = "xref='x', yref='y', layer='above'";
    if (!figure_is_faceted(self)) {
        // The continuation indent is 20 here and 28 in the grid, again eight more for the loop
        // body.
        const std::string indent(20, ' ');
        return statement_code(first + "\n" + indent + line + "\n" + indent + refs + ")");
    }
    const std::string indent(28, ' ');
    return statement_code(grid_head() + std::string(8, ' ') + first + "\n" + indent + line + "\n" + indent + refs +
                          ", row=row_idx+1, col=col_idx+1)");
}

bool always_valid(py::object) { return true; }

}  // namespace

void define_shapes(pyglue::Module &mod) {
    // can_be_added_multiple_times is set true, as for the line. default_opacity is read by
    // opacity_text when the block is built.
    pyglue::Class<>(mod, "ShapeDrawRectangle", {mod.get("Configuration")},
                    "Draws a filled rectangle below the traces between the typed corners (x0, y0) and (x1, y1).")
        .attr("name", py::str("Shape: draw rectangle"))
        .attr("description", py::str("Add rectangle as geometric overlay on top of the figure"))
        .attr(attrs::can_be_added_multiple_times, py::bool_(true))
        .attr("default_opacity", py::float_(0.8))
        .method("init_configuration", &rectangle_init_configuration,
                "Build the corner inputs, the fill colour, the opacity and the rows that show them.")
        .method("render", &render_rows, "Show the x row, the y row and the colour row.")
        .method("get_code", &rectangle_get_code, "The statement that adds the rectangle, per subplot when faceted.")
        .method("is_valid", &always_valid, "Always true: the typed texts are written as they are.")
        .finish();
    pyglue::Class<>(mod, "ShapeDrawLine", {mod.get("Configuration")},
                    "Draws a line above the traces from the typed point (x0, y0) to (x1, y1).")
        .attr("name", py::str("Shape: draw line"))
        .attr("description", py::str("Add line as geometric overlay on top of the figure"))
        .attr(attrs::can_be_added_multiple_times, py::bool_(true))
        .attr("default_opacity", py::float_(0.8))
        .method("init_configuration", &line_init_configuration,
                "Build the point inputs, the colour, the opacity, the dash select, the width and the rows that show them.")
        .method("render", &render_rows, "Show the x row, the y row, the colour row and the style row.")
        .method("get_code", &line_get_code, "The statement that adds the line, per subplot when faceted.")
        .method("is_valid", &always_valid, "Always true: the typed texts are written as they are.")
        .finish();
}

}  // namespace chart_maker_settings
