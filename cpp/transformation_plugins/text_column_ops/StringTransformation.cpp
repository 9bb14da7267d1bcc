// StringTransformation: the base of the text plug-ins.  It finds the text
// columns of the input DataFrame once, at construction, and builds and shows a
// plug-in's form only when there is at least one.
#include "transformation_plugins/text_column_ops/text_column_ops.hpp"
#include "shared/making_for.hpp"

using namespace pybind11::literals;

namespace text_column_ops {

namespace {

using Self = pyglue::Self<StringTransformation>;

const char *const CLASS_DOC =
    "Base class for a string transformation.\n"
    "\n"
    "It acts like a decorator for transformation plug-ins: it makes sure that a plug-in is only rendered when the\n"
    "data has string columns. A class that inherits from both must list StringTransformation before\n"
    "TransformationPlugin among its bases.";

const char *const NO_TEXT_COLUMNS_MESSAGE =
    "<b>Error:</b> Currently, the dataframe contains no columns with data type string.";

void init_string_transformation(Self) {}
void render_string_transformation(Self) {}

void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    making::For form(self);  // what it makes is a plug-in form's, for one derived from it
    py::list include;
    include.append(py::str("object"));
    include.append(py::str("string"));
    py::object text_columns = self.attr("get_df")().attr("select_dtypes")("include"_a = include).attr("columns");
    self.attr(attrs::string_columns) = py::list(text_columns);
    if (pyglue::truthy(self.attr("has_string_columns")())) self.attr("init_string_transformation")();
}

void render(Self self) {
    if (pyglue::truthy(self.attr("has_string_columns")())) {
        self.attr("render_string_transformation")();
        return;
    }
    // The window shows the message alone: no title, no inputs, no Execute button.
    self.attr("outlet").attr("set_content")(names::notification(NO_TEXT_COLUMNS_MESSAGE, "type"_a = "error"));
}

bool has_string_columns(Self self) { return py::len(self.attr(attrs::string_columns)) > 0; }

}  // namespace

void define_StringTransformation(pyglue::Module &mod) {
    pyglue::Class<StringTransformation>(mod, "StringTransformation", {names::Transformation}, CLASS_DOC)
        .method("init_string_transformation", &init_string_transformation,
                "Build the plug-in's inputs; runs once, at the end of construction, when there are text columns.")
        .method("render_string_transformation", &render_string_transformation,
                "Lay out the plug-in's form; runs at every render when there are text columns.")
        .method("__init__", &init,
                "Construct the view, find the text columns of its DataFrame and build the inputs when there are any.")
        .method("render", &render, "Show the plug-in's form, or an error when the DataFrame has no text column.")
        .method("has_string_columns", &has_string_columns, "Whether the DataFrame had a text column at construction.")
        .finish();
}

}  // namespace text_column_ops
