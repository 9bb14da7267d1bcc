// morvantis._probe: a small module that exercises every feature of the pyglue
// toolkit, so that the toolkit is checked through a real compiled module.
#include "_probe/names.hpp"

#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace probe {

// ------------------------------------------------------------ module functions

int add(int a, int b) { return a + b; }

py::object describe(py::object value) { return names::show(value); }

// A name handed to a call stands for its object.
py::object describe_answer() { return names::show(names::answer); }

bool async_calls_deactivated() { return names::DEACTIVATE_ASYNC_CALLS.on(); }

// A decorator factory: `mark(label)` returns a decorator that appends `label`
// to the function's `marks`, so the order of a stack can be read back.
py::object mark(std::string label) {
    return pyglue::local_function(
        "mark", "decorator",
        [](const std::string &label, py::object function) {
            py::list marks = py::getattr(function, "marks", py::list());
            marks.append(py::str(label));
            function.attr("marks") = marks;
            return function;
        },
        nullptr, pyglue::bound(label), py::arg("function"));
}

int cube(int x) { return x * x * x; }

// A Plain made through the module's own name, looked up when called.
py::object make_plain() { return names::Plain(); }

// Checks again that the module binds each name it declares as its own, as
// it does when it loads.
void recheck_own_names() { pyglue::check_own_names(py::module_::import("morvantis._probe")); }

// ------------------------------------------------------------ Plain

struct Plain;
using PlainSelf = pyglue::Self<Plain>;

void Plain_init(PlainSelf self, py::args args, py::dict symbols, py::kwargs kwargs) {
    if (py::len(args) > 0) {
        std::string name = pyglue::str(py::type::of(self).attr("__name__"));
        pyglue::raise(PyExc_ValueError, name + " only accepts keyword arguments, e.g. " + name + "(df=df)");
    }
    self.attr("symbols") = symbols;
    self.attr("extra") = kwargs;
}

void Plain_remember(PlainSelf self, py::object key, py::object value) { self.attr("symbols")[key] = value; }

int Plain_twice(int x) { return 2 * x; }

void Plain_init_subclass(PlainSelf cls, py::kwargs kwargs) {
    cls.super().attr("__init_subclass__")(**kwargs);
    cls.attr("registered").attr("append")(cls.attr("__name__"));
}

size_t Plain_size(PlainSelf self) { return py::len(self.attr("symbols")); }

// Keeps the first `size` symbols, in the order they were bound.
void Plain_set_size(PlainSelf self, size_t size) {
    py::object symbols = self.attr("symbols");
    py::list keys(symbols);
    for (size_t i = size; i < py::len(keys); ++i) symbols.attr("pop")(keys[i]);
}

int Plain_slow_square(PlainSelf, int x) { return x * x; }

void define_Plain(pyglue::Module &mod) {
    pyglue::Class<Plain>(mod, "Plain", {}, "A plain class.")
        .method("__init__", &Plain_init, "Keep the symbols and the extra keywords.", py::arg("symbols") = py::dict())
        .method("remember", &Plain_remember, "Bind key to value in the symbols.", py::arg("key"), py::arg("value"))
        .static_method("twice", &Plain_twice, "Twice x.", py::arg("x"))
        .attr("registered", py::list())
        .class_method("__init_subclass__", &Plain_init_subclass, "Register every subclass by name.")
        .getter_setter("size", &Plain_size, &Plain_set_size, "How many symbols are bound.")
        .method("slow_square", &Plain_slow_square, "x squared, cached.", py::arg("x"))
        .decorate(names::lru_cache(py::none()))
        .finish();
}

// ------------------------------------------------------------ ProbeBox

struct ProbeBox;
using BoxSelf = pyglue::Self<ProbeBox>;

void ProbeBox_init(BoxSelf self, py::kwargs kwargs) { self.super().attr("__init__")(**kwargs); }
py::str ProbeBox_render(BoxSelf) { return py::str("base"); }
py::object ProbeBox_describe(BoxSelf self) { return self.attr("render")(); }

// A widget class with a synchronised trait; `describe` calls `render` through
// attribute lookup so that a Python subclass's override wins.
void define_ProbeBox(pyglue::Module &mod) {
    pyglue::Class<ProbeBox>(mod, "ProbeBox", {names::VBox}, "A box.")
        .attr("label", names::Unicode(py::str("")).attr("tag")("sync"_a = true))
        .method("__init__", &ProbeBox_init, "Create the box with its traits.")
        .method("render", &ProbeBox_render, "What the box shows.")
        .method("describe", &ProbeBox_describe, "What render gives.")
        .finish(mark("decorated"));
}

}  // namespace probe

using namespace probe;

PYBIND11_MODULE(_probe, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    mod.def("add", &add, "Adds two numbers.", py::arg("a"), py::arg("b") = 1);
    mod.def("describe", &describe, "The value as the module's `show` renders it.", py::arg("value"));
    mod.def("describe_answer", &describe_answer, "The module's ANSWER as `show` renders it.");
    mod.def("async_calls_deactivated", &async_calls_deactivated, "Whether background work runs in the caller.");
    mod.def("mark", &mark, "A decorator that appends label to the function's marks.", py::arg("label"));
    mod.def("make_plain", &make_plain, "A new Plain, made through the module's name Plain.");
    mod.def("cube", &cube, "x cubed.", py::arg("x")).decorate(mark("outer"), mark("inner"));
    define_Plain(mod);
    define_ProbeBox(mod);
    pyglue::family(mod, {mod.get("Plain")},
                   {
                       {"Small", "A plain class that holds little.", py::dict("size_limit"_a = 1)},
                       {"Large", "A plain class that holds much.", py::dict("size_limit"_a = 100, "label"_a = "L")},
                   });
    mod.def("recheck_own_names", &recheck_own_names, "Check again that the module binds its own names.");
    mod.check_own_names();
}
