// morvantis.loaders.sample_frame: the loader of the package's sample tables.
#include "loaders/sample_frame/names.hpp"

namespace py = pybind11;

namespace sample_frame {
void define_SampleFrame(pyglue::Module &mod);
}

PYBIND11_MODULE(sample_frame, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "The loader that starts the work on one of the package's sample tables.";
    // Constructing Module stores this module's name and namespace and binds every Global from
    // names.hpp, so it must come before define_SampleFrame, which reads LoaderPlugin.
    pyglue::Module mod(m);
    sample_frame::define_SampleFrame(mod);
}
