// pyglue: the toolkit with which the compiled modules of morvantis define real
// Python classes and functions in C++.
//
//   PYBIND11_MODULE(frame_keeper, m) {            // multi-phase init (PEP 489)
//       pyglue::Module mod(m);
//       auto get_option = mod.from_import("morvantis.config", "get_option");
//       pyglue::Class cls(mod, "FrameKeeper", {py::object(...base...)}, "doc");
//       cls.def("undo", [](py::object self) { ... }, py::arg("self"));
//       cls.classmethod("__init_subclass__", ..., py::arg("cls"), py::kwargs?);
//       cls.attr("undo_levels", py::int_(3));
//       cls.finish();                          // builds it through the metaclass
//   }
//
// Every function is an object of the package's one function type
// (morvantis._types.CyFunctionType): it binds as a method, has its own
// __name__/__qualname__/__module__/__doc__, and inspect.signature works.
// Classes are made by calling the metaclass of their bases, so ipywidgets,
// traitlets and Python subclasses behave as with a `class` statement.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

namespace pyglue {

namespace py = pybind11;
using namespace pybind11::literals;

// ---------------------------------------------------------------- functions

// The package function type, imported from morvantis._types once.
py::handle function_type();

// The name under which pybind11 knows a function called `name`.
std::string internal_name(const char *name);

// Wraps a pybind11 function into a package function.  The parameters that
// inspect.signature reports are read from the pybind11 function's record.
py::object wrap_function(const py::cpp_function &fn, const std::string &name, const std::string &qualname,
                         const std::string &module, const char *doc);

// ---------------------------------------------------------------- errors

// Raises `type(message)` as a Python exception: the exact type and text.
[[noreturn]] void raise(PyObject *type, const std::string &message);
[[noreturn]] void raise(py::handle type, const std::string &message);

// Whether the Python error `e` is an instance of `type`.
inline bool matches(const py::error_already_set &e, PyObject *type) { return e.matches(type); }

// ---------------------------------------------------------------- modules

class Module {
public:
    explicit Module(py::module_ &m);

    // `from module import name`, at load: a missing module or name raises
    // ImportError, so the loading of the compiled module fails.
    py::object from_import(const char *module, const char *name) const;

    // A module function of the package function type.
    template <typename F, typename... Extra>
    py::object def(const char *name, F &&f, const char *doc, const Extra &...extra) {
        py::cpp_function fn(std::forward<F>(f), py::name(internal_name(name).c_str()), extra...);
        py::object obj = wrap_function(fn, name, name, name_, doc);
        m_.attr(name) = obj;
        return obj;
    }

    void set(const char *name, py::object value) { m_.attr(name) = std::move(value); }
    py::module_ &module() { return m_; }
    const std::string &name() const { return name_; }

private:
    py::module_ m_;
    std::string name_;
};

// Sets a module-global handle once and never releases it: compiled modules load
// into one interpreter per process and are never unloaded.
struct Ref {
    PyObject *ptr = nullptr;
    void set(py::handle h) {
        Py_XINCREF(h.ptr());
        ptr = h.ptr();
    }
    py::handle get() const { return py::handle(ptr); }
    py::object obj() const { return py::reinterpret_borrow<py::object>(ptr); }
    explicit operator bool() const { return ptr != nullptr; }
};

// ---------------------------------------------------------------- classes

class Class {
public:
    // `bases` may be empty (object).  `qualname` defaults to `name`.
    Class(Module &mod, const char *name, std::vector<py::object> bases, const char *doc,
          const char *qualname = nullptr);

    // An instance method; the first parameter receives self.
    template <typename F, typename... Extra>
    Class &def(const char *name, F &&f, const Extra &...extra) {
        ns_[name] = make(name, std::forward<F>(f), nullptr, extra...);
        return *this;
    }
    template <typename F, typename... Extra>
    Class &def_doc(const char *name, const char *doc, F &&f, const Extra &...extra) {
        ns_[name] = make(name, std::forward<F>(f), doc, extra...);
        return *this;
    }

    // A class method; the first parameter receives the class.
    template <typename F, typename... Extra>
    Class &classmethod(const char *name, F &&f, const Extra &...extra) {
        ns_[name] = builtins_attr("classmethod")(make(name, std::forward<F>(f), nullptr, extra...));
        return *this;
    }

    template <typename F, typename... Extra>
    Class &staticmethod(const char *name, F &&f, const Extra &...extra) {
        ns_[name] = builtins_attr("staticmethod")(make(name, std::forward<F>(f), nullptr, extra...));
        return *this;
    }

    // A property with a getter (self) and an optional setter (self, value).
    template <typename G>
    Class &property(const char *name, G &&getter, const char *doc = nullptr) {
        py::object g = make(name, std::forward<G>(getter), doc, py::arg("self"));
        ns_[name] = builtins_attr("property")(g);
        return *this;
    }
    template <typename G, typename S>
    Class &property(const char *name, G &&getter, S &&setter, const char *doc = nullptr) {
        py::object g = make(name, std::forward<G>(getter), doc, py::arg("self"));
        py::object s = make(name, std::forward<S>(setter), nullptr, py::arg("self"), py::arg("value"));
        ns_[name] = builtins_attr("property")(g, s);
        return *this;
    }

    // An attribute that holds its value weakly: reading it gives the object
    // while something else keeps it alive, then None.  For references that
    // must not keep large objects (DataFrames) alive.
    Class &weak_attribute(const char *name);

    // A class attribute.
    Class &attr(const char *name, py::object value) {
        ns_[name] = std::move(value);
        return *this;
    }

    // Applies a Python decorator to what `name` holds, as `@decorator` does
    // while the class body runs.
    Class &decorate(const char *name, py::handle decorator) {
        ns_[name] = decorator(ns_[name]);
        return *this;
    }

    py::dict &namespace_() { return ns_; }

    // Creates the class through the metaclass of its bases, binds it in the
    // module, stores it in `ref` when given and returns it.
    py::object finish(Ref *ref = nullptr);

    std::string qualname_of(const char *member) const { return qualname_ + "." + member; }

private:
    template <typename F, typename... Extra>
    py::object make(const char *name, F &&f, const char *doc, const Extra &...extra) {
        py::cpp_function fn(std::forward<F>(f), py::name(internal_name(name).c_str()), extra...);
        return wrap_function(fn, name, qualname_of(name), mod_.name(), doc);
    }
    static py::object builtins_attr(const char *name);

    Module &mod_;
    std::string name_;
    std::string qualname_;
    py::tuple bases_;
    py::dict ns_;
};

// ---------------------------------------------------------------- calls

// super(cls, self)
py::object super(py::handle cls, py::handle self);

// `from module import name` at the time of use (a missing name raises
// ImportError); used for names that must be read at every call (options,
// switches, classes imported inside functions).
py::object attr_now(const char *module, const char *name);

// The current value of a switch, read from its module at every call.
bool flag_now(const char *module, const char *name);

// ---------------------------------------------------------------- tests

// Python truth value, isinstance, `item in container` and `a != b`; a Python
// error raised on the way propagates.
bool truthy(py::handle obj);
bool is_instance(py::handle obj, py::handle type);
bool contains(py::handle container, py::handle item);
bool not_equal(py::handle a, py::handle b);

// ---------------------------------------------------------------- text

// The same text as Python's html.escape(text, quote): &, < and > always, the
// two quote characters only with `quote`.
std::string html_escape(const std::string &text, bool quote = true);
std::string html_escape(py::handle text_like, bool quote = true);  // str(obj), escaped

// str(obj) as UTF-8.
std::string str(py::handle obj);
std::string repr(py::handle obj);

// Joins with a separator.
std::string join(const std::vector<std::string> &parts, const std::string &sep);

}  // namespace pyglue
