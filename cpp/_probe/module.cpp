// morvantis._probe: a small module that exercises every feature of the pyglue
// toolkit, so that the toolkit is checked through a real compiled module.
#include "pyglue/pyglue.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

pyglue::Ref ProbeBox;
pyglue::Ref Plain;

}  // namespace

PYBIND11_MODULE(_probe, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    py::object VBox = mod.from_import("ipywidgets", "VBox");
    py::object Unicode = mod.from_import("traitlets", "Unicode");
    py::object wraps_decorator = mod.from_import("functools", "lru_cache");

    mod.def("add", [](int a, int b) { return a + b; }, "Adds two numbers.", py::arg("a"), py::arg("b") = 1);

    // A plain class with keyword-only parameters and a shared default.
    pyglue::Class plain(mod, "Plain", {}, "A plain class.");
    plain.def(
        "__init__",
        [](py::object self, py::args args, py::dict symbols, py::kwargs kwargs) {
            if (py::len(args) > 0) {
                std::string name = pyglue::str(py::type::of(self).attr("__name__"));
                pyglue::raise(PyExc_ValueError, name + " only accepts keyword arguments, e.g. " + name + "(df=df)");
            }
            self.attr("symbols") = symbols;
            self.attr("extra") = kwargs;
        },
        py::arg("self"), py::arg("symbols") = py::dict());
    plain.def("remember", [](py::object self, py::object key, py::object value) { self.attr("symbols")[key] = value; },
              py::arg("self"), py::arg("key"), py::arg("value"));
    plain.staticmethod("twice", [](int x) { return 2 * x; }, py::arg("x"));
    plain.attr("registered", py::list());
    plain.classmethod(
        "__init_subclass__",
        [](py::object cls, py::kwargs kwargs) {
            pyglue::super(Plain.get(), cls).attr("__init_subclass__")(**kwargs);
            cls.attr("registered").attr("append")(cls.attr("__name__"));
        },
        py::arg("cls"));
    plain.property("size", [](py::object self) { return py::len(self.attr("symbols")); });
    plain.def("slow_square", [](py::object, int x) { return x * x; }, py::arg("self"), py::arg("x"));
    plain.decorate("slow_square", wraps_decorator(py::none()));
    plain.finish(&Plain);

    // A widget class with a synchronised trait; `describe` calls `render`
    // through attribute lookup so that a Python subclass's override wins.
    pyglue::Class box(mod, "ProbeBox", {VBox}, "A box.");
    box.attr("label", Unicode(py::str("")).attr("tag")("sync"_a = true));
    box.def(
        "__init__",
        [](py::object self, py::kwargs kwargs) { pyglue::super(ProbeBox.get(), self).attr("__init__")(**kwargs); },
        py::arg("self"));
    box.def("render", [](py::object) { return py::str("base"); }, py::arg("self"));
    box.def("describe", [](py::object self) { return self.attr("render")(); }, py::arg("self"));
    box.finish(&ProbeBox);
}
