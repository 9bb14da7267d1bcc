// The figure export options: each writes the figure to the file the user
// names, as a static image, a JSON file or a ".plotly" file, whenever the
// figure code runs.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings {
namespace {

using namespace figure_options;

// Each file-name input is an extra-large text field that takes focus when built. Submitting it
// asks for a figure update, which is the step the "Press ENTER" hint refers to.
py::object file_name_input(py::object self, py::str placeholder, const char *qualname) {
    py::dict keywords;
    keywords["placeholder"] = placeholder;
    keywords["focus_after_init"] = true;
    keywords["width"] = "xl";
    return update_text(self, qualname, keywords);
}

void image_init_configuration(py::object self) {
    self.attr("info") = names::widgets.attr("HTML")("Supported file types are png, jpeg, svg, pdf, webp, eps");
    self.attr("info_enter") = names::widgets.attr("HTML")("Press ENTER button to execute");
    self.attr("file_name") =
        file_name_input(self, py::str("File name e.g. fig.png"), "FigureExportAsStaticImage.init_configuration");
}

void json_init_configuration(py::object self) {
    // The extension is read through self, so for FigureExportAsPlotlyFile the hint reads "The file
    // should end with .plotly" and the placeholder reads "File name e.g. fig.plotly".
    py::str extension(self.attr("_file_extension"));
    self.attr("info") = names::widgets.attr("HTML")(py::str("The file should end with ") + extension);
    self.attr("info_enter") = names::widgets.attr("HTML")("Press ENTER button to execute");
    self.attr("file_name") =
        file_name_input(self, py::str("File name e.g. fig") + extension, "FigureExportAsJSON.init_configuration");
}

// Both export classes use this render, and so does the .plotly subclass through inheritance.
void render(py::object self) { self.attr("set_content")(self.attr("file_name"), self.attr("info_enter"), self.attr("info")); }

// Any non-empty name passes, and the extension is not checked.
bool is_valid(py::object self) { return py::len(self.attr("file_name").attr("value")) > 0; }

// The typed name passes through string_to_code before it is spliced into a statement.
std::string file_name_literal(py::object self) {
    return pyglue::str(names::string_to_code(self.attr("file_name").attr("value")));
}

py::object image_get_code(py::object self) {
    // Example: the typed name fig.png gives the figure's name, then ".write_image(", the literal
    // of fig.png and ")", as one figure_adjustments statement.
    return statement_code(on_figure(".write_image(" + file_name_literal(self) + ")"));
}

py::object json_get_code(py::object self) {
    const std::string figure = pyglue::str(names::FIGURE.get());
    // Dedent and strip turn the indented text into two lines: the import, then the pio.write_json
    // call with the figure name and the file literal. The .plotly subclass inherits this, so it
    // also writes through write_json.
    py::str text("\n            import plotly.io as pio\n            pio.write_json(" + figure + ", " +
                 file_name_literal(self) + ")\n            ");
    return statement_code(pyglue::str(names::textwrap.attr("dedent")(text).attr("strip")()));
}

}  // namespace

// FigureExportAsPlotlyFile changes only name, description and _file_extension, so
// FigureExportAsJSON has to exist before it is built.
void define_figure_export_options(pyglue::Module &mod) {
    // Of these classes, only the static-image export sets can_be_added_multiple_times.
    pyglue::Class<>(mod, "FigureExportAsStaticImage", {mod.get("Configuration")},
                    "Writes the figure as a static image (png, jpeg, webp, svg, pdf, eps) under the typed file name "
                    "each time the figure code runs.")
        .attr("name", py::str("Figure: export as static image"))
        .attr("description", py::str("Save image as png, jpeg, jpg, svg, pdf, web, eps"))
        .attr(attrs::can_be_added_multiple_times, py::bool_(true))
        .method("init_configuration", &image_init_configuration, "Build the file-name input and the two hint lines.")
        .method("render", &render, "Show the file-name input, the Enter hint and the file types.")
        .method("get_code", &image_get_code, "The statement that writes the image under the typed name.")
        .method("is_valid", &is_valid, "Whether a file name is typed.")
        .finish();
    pyglue::Class<>(mod, "FigureExportAsJSON", {mod.get("Configuration")},
                    "Writes the figure as a JSON file under the typed file name each time the figure code runs. A "
                    "subclass may set another `_file_extension` for its hints.")
        .attr("name", py::str("Figure: export as JSON file"))
        .attr("description", py::str("Save .json file"))
        .attr("_file_extension", py::str(".json"))
        .method("init_configuration", &json_init_configuration,
                "Build the file-name input and the two hint lines for the class's file extension.")
        .method("render", &render, "Show the file-name input, the Enter hint and the extension hint.")
        .method("get_code", &json_get_code,
                "The import of plotly.io and the statement that writes the JSON file under the typed name.")
        .method("is_valid", &is_valid, "Whether a file name is typed.")
        .finish();
    pyglue::family(mod, {mod.get("FigureExportAsJSON")},
                   {{"FigureExportAsPlotlyFile", "Writes the figure as a .plotly file for the plotly chart editor.",
                     py::dict("name"_a = "Figure: export as .plotly file",
                              "description"_a = "Save figure for plotly chart editor",
                              "_file_extension"_a = ".plotly")}});
}

}  // namespace chart_maker_settings
