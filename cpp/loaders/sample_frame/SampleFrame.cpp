// SampleFrame: the loader that starts the work on one of the package's sample
// tables.  Its code reads the chosen table through the package's short alias
// `mvx`, which the user's namespace binds.
#include "loaders/sample_frame/names.hpp"

#include <string>
#include "shared/making_for.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace sample_frame {

struct SampleFrame;
using Self = pyglue::Self<SampleFrame>;

// The choices: what the user reads, and the pandas expression that the code
// uses as it stands.
struct DataOption {
    const char *label;
    const char *value;
    const char *description;
};
const DataOption DATA_OPTIONS[] = {
    {"Titanic dataset", "pd.read_csv(mvx.titanic_csv)",
     "Each row is a passenger on the Titanic - often used for classifications"},
    {"Sales dataset", "pd.read_csv(mvx.sales_csv)",
     "Timeseries dataset - each row is a monthly sales figure for various products"},
};

py::list data_options() {
    py::list options;
    for (const DataOption &option : DATA_OPTIONS)
        options.append(py::dict("label"_a = option.label, "value"_a = option.value,
                                "description"_a = option.description));
    return options;
}

void SampleFrame_init(Self self, py::kwargs kwargs) {
    self.super().attr("__init__")(**kwargs);
    making::For form(self);  // what it makes is a plug-in form's, for one derived from it
    py::list options = data_options();
    self.attr("dataset") = names::Singleselect("options"_a = options, "value"_a = options[0]["value"], "width"_a = "xl");
}

void SampleFrame_render(Self self) {
    self.attr("set_title")("Load dummy data");
    self.attr("set_content")(names::HTML("Load a dummy data set for testing morvantis"), self.attr("dataset"),
                             self.attr("new_df_name_group"), self.attr("execute_button"));
}

// Indented as it sits in the class body; the loader dedents it before it runs.
py::str SampleFrame_get_code(Self self) {
    const std::string line_start = "\n" + std::string(20, ' ');
    return py::str(line_start + "import pandas as pd" + line_start + pyglue::str(names::DF_NEW.get()) + " = " +
                   pyglue::str(self.attr("dataset").attr("value")) + "\n" + std::string(16, ' '));
}

void define_SampleFrame(pyglue::Module &mod) {
    pyglue::Class<SampleFrame>(mod, "SampleFrame", {names::LoaderPlugin},
                               "Lets the user select one of the package's exposed sample datasets, titanic and "
                               "sales, and load it as a new DataFrame.")
        .attr("name", py::str("Load dummy data"))
        .attr("new_df_name_placeholder", py::str("df"))
        .method("__init__", &SampleFrame_init, "Build the loader's inputs; every keyword goes to the loader base.")
        .method("render", &SampleFrame_render, "Show the dataset choice, the name input and the Execute button.")
        .method("get_code", &SampleFrame_get_code, "The code that reads the chosen dataset into `DF_NEW`.")
        .finish();
}

}  // namespace sample_frame
