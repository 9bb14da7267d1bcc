// pyglue: the toolkit with which the compiled modules of morvantis define real
// Python classes and functions in C++.  A module reads like the Python it
// replaces:
//
//   // names.hpp of the module: every imported name and every name of its own, once
//   namespace frame_keeper::names {
//   inline pyglue::Global pd{pyglue::whole_module, "pandas", "pd"};    // import pandas as pd
//   inline pyglue::Global HTML{"ipywidgets", "HTML"};                  // from ipywidgets import HTML
//   inline pyglue::AtUse get_user_symbols{"morvantis.setup.user_symbols", "get_user_symbols"};
//   inline pyglue::OwnName FrameKeeper{"FrameKeeper"};                 // defined by the body below
//   }
//
//   // FrameKeeper.cpp: the class outline, one chain of named functions
//   struct FrameKeeper;                                 // the tag of the class
//   using Self = pyglue::Self<FrameKeeper>;
//   py::object undo(Self self) { ...; return self.super().attr("undo")(); }
//   void define_FrameKeeper(pyglue::Module &mod) {
//       pyglue::Class<FrameKeeper>(mod, "FrameKeeper", {}, "Manages the events on a DataFrame.")
//           .method("undo", &undo, "Undo the last step.").decorate(names::updates_live_code_export)
//           .method("add", &add, "Add a step.", py::arg("step"))
//           .finish();
//   }
//
//   PYBIND11_MODULE(frame_keeper, m, py::multiple_interpreters::not_supported()) {
//       pyglue::Module mod(m);                          // binds the table of names
//       define_FrameKeeper(mod);
//       mod.check_own_names();                          // each OwnName is bound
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
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// A module whose body fails raises ImportError from the body's error, as
// pybind11 does; but an interrupt (KeyboardInterrupt) or an exit
// (SystemExit) that reached the body passes on as itself: Ctrl-C while a
// module loads must stop the caller, not turn into a failed import that a
// view shows and goes on after.
#undef PYBIND11_CATCH_INIT_EXCEPTIONS
#define PYBIND11_CATCH_INIT_EXCEPTIONS                                                             \
    catch (pybind11::error_already_set & e) {                                                      \
        if (e.matches(PyExc_Exception))                                                            \
            pybind11::raise_from(e, PyExc_ImportError, "initialization failed");                   \
        else                                                                                       \
            e.restore();                                                                           \
    }                                                                                              \
    catch (const std::exception &e) {                                                              \
        ::pybind11::set_error(PyExc_ImportError, e.what());                                        \
    }

namespace pyglue {

namespace py = pybind11;
using namespace pybind11::literals;

// ---------------------------------------------------------------- functions

// The package function type, imported from morvantis._types once.
py::handle function_type();

// The name under which pybind11 knows a function called `name`.
std::string internal_name(const char *name);

// Wraps a pybind11 function into a package function.  The parameters that
// inspect.signature reports are read from the pybind11 function's record,
// less the first ones, which `bound` fills (see `bound` below).
py::object wrap_function(const py::cpp_function &fn, const std::string &name, const std::string &qualname,
                         const std::string &module, const char *doc, const py::tuple &bound = py::tuple());

// What a function made in C++ needs from Python (the manager, a widget, a
// frame) is bound to it: pyglue::bound(a, b) hands the values over, and the
// function receives them first, before the caller's arguments, as from
// functools.partial.  The package function holds them where the garbage
// collector sees them, so that a reference cycle through a callback (a
// button's handler that reaches the interface that holds the button) is
// collected once the interface is closed.
//
// The C++ callable itself holds no Python object: its captures would be out
// of the collector's sight, and a cycle through them never collected.  Every
// maker of a function checks that the callable is trivially copyable, which a
// py::object (or a std::string, a std::vector) is not; a plain function, a
// lambda that captures nothing, or numbers and C++ function pointers, pass.
template <size_t N>
struct Bound {
    py::tuple values = py::tuple();
};
template <typename... T>
Bound<sizeof...(T)> bound(T &&...values) {
    return {py::make_tuple(std::forward<T>(values)...)};
}

namespace detail {

template <typename F>
constexpr void check_holds_no_python_object() {
    static_assert(std::is_trivially_copyable_v<std::decay_t<F>>,
                  "a function made in C++ keeps no Python object (nor other owned state) in its C++ callable, "
                  "where the garbage collector cannot see it: bind what it needs with pyglue::bound(...)");
}

// The names under which the bound parameters are known to pybind11; they
// never show in a signature.
inline constexpr const char *bound_parameter_names[] = {"_bound0", "_bound1", "_bound2", "_bound3",
                                                        "_bound4", "_bound5", "_bound6", "_bound7"};

template <typename F, typename... Extra, size_t... I>
py::cpp_function make_cpp_function(std::index_sequence<I...>, F &&f, const char *name, const Extra &...extra) {
    check_holds_no_python_object<F>();
    static_assert(sizeof...(I) <= std::size(bound_parameter_names), "too many bound values");
    // Named parameters name every parameter, the bound ones included.
    if constexpr ((std::is_base_of_v<py::arg, Extra> || ...)) {
        return py::cpp_function(std::forward<F>(f), py::name(internal_name(name).c_str()),
                                py::arg(bound_parameter_names[I])..., extra...);
    } else {
        return py::cpp_function(std::forward<F>(f), py::name(internal_name(name).c_str()), extra...);
    }
}

// A package function of `f` with `bound` passed first.
template <size_t N, typename F, typename... Extra>
py::object make_function(const Bound<N> &bound, F &&f, const char *name, const std::string &qualname,
                         const std::string &module, const char *doc, const Extra &...extra) {
    py::cpp_function fn = make_cpp_function(std::make_index_sequence<N>(), std::forward<F>(f), name, extra...);
    return wrap_function(fn, name, qualname, module, doc, bound.values);
}

}  // namespace detail

// ---------------------------------------------------------------- errors

// Raises `type(message)` as a Python exception: the exact type and text.
[[noreturn]] void raise(PyObject *type, const std::string &message);
[[noreturn]] void raise(py::handle type, const std::string &message);

// ---------------------------------------------------------------- names

// The name of the module being loaded in this shared library (each compiled
// module links its own copy of the toolkit); set by Module.
const std::string &current_module_name();

struct whole_module_t {};
inline constexpr whole_module_t whole_module{};
struct computed_t {};
inline constexpr computed_t computed{};

// One entry of a module's table of names: a module global, bound when the
// module loads and read from the module's namespace at every use, as Python's
// global lookup does (a caller that rebinds `module.name` is seen at the next
// call).  Declare each as an inline variable in the module's names header:
//
//   inline Global HTML{"ipywidgets", "HTML"};                    // from ipywidgets import HTML
//   inline Global wg{"ipywidgets", "widgets"};                   // a submodule works as with `from`
//   inline Global pd{whole_module, "pandas", "pd"};              // import pandas as pd
//   inline Global tag_pattern{computed, "_tag_pattern", [] { return names::re.attr("compile")("<.*?>"); }};
//
// A missing module or name fails the import of the compiled module.  Computed
// values run after every import of the module is bound, in the order of their
// declarations within one file.
// What every kind of name offers on top of its get(): `*name`, conversion to
// an object, `name.attr("x")` and `name(args...)`, as the Python name would.
template <typename Name>
class NameAccess {
public:
    py::object operator*() const { return self().get(); }
    operator py::object() const { return self().get(); }
    py::object attr(const char *name) const { return self().get().attr(name); }
    template <typename... A>
    py::object operator()(A &&...args) const {
        return self().get()(std::forward<A>(args)...);
    }

private:
    const Name &self() const { return static_cast<const Name &>(*this); }
};

class Global : public NameAccess<Global> {
public:
    Global(const char *module, const char *name, const char *as = nullptr);
    Global(whole_module_t, const char *module, const char *as = nullptr);
    Global(computed_t, const char *as, py::object (*make)());
    Global(const Global &) = delete;
    Global &operator=(const Global &) = delete;

    // The object the module's namespace binds now.  A name a caller deleted
    // raises NameError, as in Python.
    py::object get() const;
    const char *bound_name() const { return as_; }

    // Binds every declared name in `module`: imports first, then computed values.
    static void bind_all(py::module_ &module);

private:
    void bind(py::module_ &module);
    const char *module_ = nullptr;
    const char *name_ = nullptr;
    const char *as_ = nullptr;
    py::object (*make_)() = nullptr;
    PyObject *key_ = nullptr;        // interned bound name
    PyObject *namespace_ = nullptr;  // the module's __dict__, kept for the process
};

// A name read from its module at every use: options, switches, names that a
// test or the user rebinds there, and modules imported late to avoid a cycle.
class AtUse : public NameAccess<AtUse> {
public:
    constexpr AtUse(const char *module, const char *name) : module_(module), name_(name) {}
    py::object get() const;
    bool on() const;  // the truth of a switch

private:
    const char *module_;
    const char *name_;
};

// A name this module defines itself (a class or function made by its body),
// read from the module's namespace at every use, as Python's global lookup
// does: a caller that rebinds it is seen at the next call.
class Own : public NameAccess<Own> {
public:
    constexpr explicit Own(const char *name) : name_(name) {}
    py::object get() const;
    const char *name() const { return name_; }

private:
    const char *name_;
};

// An Own declared once, as an inline variable of the module's names header:
//
//   inline OwnName Code{"Code"};
//
// Module::check_own_names(), called at the end of the module body, fails the
// import for one the body did not bind, so a misspelt name fails when the
// module loads, not when a user reaches the line that reads it.
class OwnName : public Own {
public:
    explicit OwnName(const char *name);
    OwnName(const OwnName &) = delete;
    OwnName &operator=(const OwnName &) = delete;
};

// ---------------------------------------------------------------- modules

inline py::object to_object(py::handle h) { return py::reinterpret_borrow<py::object>(h); }
inline py::object to_object(const py::object &o) { return o; }
inline py::object to_object(const Global &g) { return g.get(); }
inline py::object to_object(const AtUse &a) { return a.get(); }
inline py::object to_object(const Own &o) { return o.get(); }

// Applies a decorator stack to `function`, given as it is written in Python
// (the outermost decorator first): the innermost one is applied first.
template <typename... D>
py::object apply_decorators(py::object function, const D &...decorators) {
    py::object stack[] = {to_object(decorators)...};
    for (size_t i = sizeof...(D); i-- > 0;) function = stack[i](function);
    return function;
}

class Module;

// Raises ImportError unless `module` binds every OwnName declared in the files
// of the compiled module (Module::check_own_names calls it for its module).
void check_own_names(py::handle module);

// A module function as it is being defined; `.decorate(...)` rebinds the
// module's name to the decorated function, as a decorator stack does.
class Function {
public:
    Function(py::module_ module, std::string name, py::object function)
        : module_(std::move(module)), name_(std::move(name)), function_(std::move(function)) {}
    template <typename... D>
    Function &decorate(const D &...decorators) {
        function_ = apply_decorators(function_, decorators...);
        module_.attr(name_.c_str()) = function_;
        return *this;
    }
    const py::object &object() const { return function_; }
    operator py::object() const { return function_; }

private:
    py::module_ module_;
    std::string name_;
    py::object function_;
};

class Module {
public:
    // Binds the module's table of names (every `Global` declared in its files).
    explicit Module(py::module_ &m);

    // A module function of the package function type.
    template <typename F, typename... Extra>
    Function def(const char *name, F &&f, const char *doc, const Extra &...extra) {
        py::object obj = detail::make_function(Bound<0>{}, std::forward<F>(f), name, name, name_, doc, extra...);
        m_.attr(name) = obj;
        return Function(m_, name, obj);
    }

    // A module constant.
    void set(const char *name, py::object value) { m_.attr(name) = std::move(value); }
    py::object get(const char *name) const { return m_.attr(name); }
    py::module_ &module() { return m_; }
    const std::string &name() const { return name_; }

    // Raises ImportError unless the module binds every OwnName declared in
    // its files; called once its body has run.
    void check_own_names() const;

private:
    py::module_ m_;
    std::string name_;
};

// A function defined inside another one: its qualname is
// "<outer>.<locals>.<name>", as Python gives it.  What it needs from the
// outer function's scope is bound to it (see `bound`):
//
//   local_function("glimpse", "<lambda>",
//                  [](py::object df, py::object kwargs, py::object indices) { ... },
//                  "doc", pyglue::bound(df, kwargs), py::arg("df_column_indices"));
template <typename F, typename... Extra>
py::object local_function(const std::string &outer_qualname, const char *name, F &&f, const char *doc,
                          const Extra &...extra) {
    return local_function(outer_qualname, name, std::forward<F>(f), doc, Bound<0>{}, extra...);
}
template <size_t N, typename F, typename... Extra>
py::object local_function(const std::string &outer_qualname, const char *name, F &&f, const char *doc,
                          const Bound<N> &bound, const Extra &...extra) {
    return detail::make_function(bound, std::forward<F>(f), name, outer_qualname + ".<locals>." + name,
                                 current_module_name(), doc, extra...);
}

// A method of a class made without pyglue::Class (a family member's body, say),
// named as if defined in the class body.
template <typename F, typename... Extra>
py::object method_function(const std::string &module, const char *class_name, const char *name, F &&f,
                           const char *doc, const Extra &...extra) {
    return detail::make_function(Bound<0>{}, std::forward<F>(f), name, std::string(class_name) + "." + name, module,
                                 doc, py::arg("self"), extra...);
}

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

// The class a tag names, once its outline has been finished.
template <typename Tag>
struct ClassSlot {
    static inline PyObject *cls = nullptr;
};
template <typename Tag>
py::handle class_of() {
    if (ClassSlot<Tag>::cls == nullptr) {
        PyErr_SetString(PyExc_RuntimeError, "class used before its definition finished");
        throw py::error_already_set();
    }
    return py::handle(ClassSlot<Tag>::cls);
}

// The first parameter of a method (the instance) or of a class method (the
// class): a Python object that knows the class whose outline defines the
// method, so that `self.super()` is `super(DefiningClass, self)`.
template <typename Tag>
class Self : public py::object {
public:
    Self() = default;
    Self(py::handle h, borrowed_t) : py::object(h, borrowed_t{}) {}
    Self(py::handle h, stolen_t) : py::object(h, stolen_t{}) {}
    static bool check_(py::handle h) { return h.ptr() != nullptr; }
    py::object super() const;
    static py::handle defining_class() { return class_of<Tag>(); }
};

// A family member: a class that differs from its base only by settings.
struct Row {
    const char *name;
    const char *doc;
    py::dict settings;
};

namespace detail {
py::object weak_get(py::handle self, const std::string &slot);
void weak_set(py::handle self, const std::string &slot, py::handle value);
// types.prepare_class(name, bases), as a class statement prepares: the
// metaclass to call and the namespace its __prepare__ gives.
std::pair<py::object, py::dict> prepare_class(const std::string &name, const py::tuple &bases);
}  // namespace detail

// The outline of a class.  `Tag` names the class for `Self<Tag>` (any
// declared struct); `Class<>` is for a class whose methods never call super.
template <typename Tag = void>
class Class {
public:
    // `bases` may be empty (object).  `qualname` defaults to `name`.
    Class(Module &mod, const char *name, std::vector<py::object> bases, const char *doc,
          const char *qualname = nullptr)
        : mod_(mod), name_(name), qualname_(qualname ? qualname : name) {
        py::tuple b(bases.size());
        for (size_t i = 0; i < bases.size(); ++i) b[i] = bases[i];
        bases_ = b;
        std::tie(meta_, ns_) = detail::prepare_class(name_, bases_);
        ns_["__module__"] = py::str(mod_.name());
        ns_["__qualname__"] = py::str(qualname_);
        if (doc) ns_["__doc__"] = py::str(doc);
    }

    // An instance method: `f` takes the instance first (a `Self<Tag>` or a
    // py::object), then the parameters named by `extra`.
    template <typename F, typename... Extra>
    Class &method(const char *name, F &&f, const char *doc, const Extra &...extra) {
        return put(name, make(name, std::forward<F>(f), doc, py::arg("self"), extra...));
    }
    // A class method: `f` takes the class first.
    template <typename F, typename... Extra>
    Class &class_method(const char *name, F &&f, const char *doc, const Extra &...extra) {
        return put(name, builtin_type(PyClassMethod_Type)(make(name, std::forward<F>(f), doc, py::arg("cls"), extra...)));
    }
    // A static method.
    template <typename F, typename... Extra>
    Class &static_method(const char *name, F &&f, const char *doc, const Extra &...extra) {
        return put(name, builtin_type(PyStaticMethod_Type)(make(name, std::forward<F>(f), doc, extra...)));
    }
    // A property with a getter (self) and a setter (self, value).
    template <typename G, typename S>
    Class &getter_setter(const char *name, G &&get, S &&set, const char *doc) {
        py::object g = make(name, std::forward<G>(get), doc, py::arg("self"));
        py::object s = make(name, std::forward<S>(set), nullptr, py::arg("self"), py::arg("value"));
        return put(name, builtin_type(PyProperty_Type)(g, s));
    }
    // Applies a decorator stack (written as in Python, outermost first) to the
    // member defined last.
    template <typename... D>
    Class &decorate(const D &...decorators) {
        ns_[last_.c_str()] = apply_decorators(ns_[last_.c_str()], decorators...);
        return *this;
    }

    // An attribute that holds its value weakly: reading it gives the object
    // while something else keeps it alive, then None.  For references that
    // must not keep large objects (DataFrames) alive.
    Class &weak_attribute(const char *name) {
        auto slot = bound(std::string("_") + name + "_weakref");
        py::object get = make(
            slot, name, [](const std::string &slot, py::object self) { return detail::weak_get(self, slot); }, nullptr,
            py::arg("self"));
        py::object set = make(
            slot, name,
            [](const std::string &slot, py::object self, py::object value) { detail::weak_set(self, slot, value); },
            nullptr, py::arg("self"), py::arg("value"));
        return put(name, builtin_type(PyProperty_Type)(get, set));
    }

    // A class attribute.
    Class &attr(const char *name, py::object value) { return put(name, std::move(value)); }

    std::string qualname_of(const char *member) const { return qualname_ + "." + member; }

    // Creates the class through the metaclass of its bases, binds it in the
    // module (unless it is nested), stores it in `ref` when given and returns it.
    py::object finish(Ref *ref = nullptr) { return finish_decorated(ref); }

    // The same under a stack of class decorators (outermost first), as
    // `@register class X: ...` binds what the decorators return.
    template <typename... D>
    py::object finish(const D &...decorators) {
        return finish_decorated(nullptr, decorators...);
    }

private:
    template <typename... D>
    py::object finish_decorated(Ref *ref, const D &...decorators) {
        py::object cls = apply_decorators(meta_(py::str(name_), bases_, ns_), decorators...);
        if constexpr (!std::is_void_v<Tag>) {
            Py_XDECREF(ClassSlot<Tag>::cls);
            ClassSlot<Tag>::cls = cls.inc_ref().ptr();
        }
        if (ref) ref->set(cls);
        if (qualname_ == name_) mod_.module().attr(name_.c_str()) = cls;
        return cls;
    }

    Class &put(const char *name, py::object value) {
        ns_[name] = std::move(value);
        last_ = name;
        return *this;
    }
    template <typename F, typename... Extra>
    py::object make(const char *name, F &&f, const char *doc, const Extra &...extra) {
        return make(Bound<0>{}, name, std::forward<F>(f), doc, extra...);
    }
    template <size_t N, typename F, typename... Extra>
    py::object make(const Bound<N> &bound, const char *name, F &&f, const char *doc, const Extra &...extra) {
        return detail::make_function(bound, std::forward<F>(f), name, qualname_of(name), mod_.name(), doc, extra...);
    }
    // classmethod, staticmethod and property are the interpreter's own types.
    static py::object builtin_type(PyTypeObject &type) { return to_object(reinterpret_cast<PyObject *>(&type)); }

    Module &mod_;
    std::string name_;
    std::string qualname_;
    std::string last_;
    py::tuple bases_;
    py::object meta_;
    py::dict ns_;
};

// A family of classes from rows: each row makes a class `name(*bases)` whose
// body is its settings, with its docstring; each is bound in the module.
// Returns the classes in the order of the rows.
std::vector<py::object> family(Module &mod, std::vector<py::object> bases, const std::vector<Row> &rows);

// ---------------------------------------------------------------- calls

// super(cls, self)
py::object super(py::handle cls, py::handle self);

template <typename Tag>
py::object Self<Tag>::super() const {
    return pyglue::super(class_of<Tag>(), *this);
}

// `from module import name` at the time of use (a missing name raises
// ImportError); used for names that must be read at every call (options,
// switches, classes imported inside functions).
py::object attr_now(const char *module, const char *name);

// A place between two steps of a build where it may stop: once the
// interpreter ends, on a build thread of the package, it raises the
// package's stop (a SystemExit) as a Python error, so that the build unwinds
// with the interpreter lock held and its thread ends before the interpreter
// finalizes. Anywhere else it does nothing (see morvantis.helper.background).
void stopping_point();

// ---------------------------------------------------------------- tests

// Python truth value, isinstance, issubclass, `item in container` and
// `a != b`; a Python error raised on the way propagates.
bool truthy(py::handle obj);
bool is_instance(py::handle obj, py::handle type);
bool is_subclass(py::handle cls, py::handle type);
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
// format(obj, spec) as UTF-8.
std::string format(py::handle obj, const char *spec);

// Joins with a separator.
std::string join(const std::vector<std::string> &parts, const std::string &sep);

}  // namespace pyglue

// A name passed as an argument of a Python call stands for its object.
namespace pybind11::detail {
template <typename Name>
struct pyglue_name_caster {
    static constexpr auto name = const_name("object");
    static handle cast(const Name &src, return_value_policy, handle) { return src.get().release(); }
};
// The instance or class a method receives reads as an object in error texts.
template <typename Tag>
struct handle_type_name<pyglue::Self<Tag>> {
    static constexpr auto name = const_name("object");
};
template <>
struct type_caster<pyglue::Global> : pyglue_name_caster<pyglue::Global> {};
template <>
struct type_caster<pyglue::AtUse> : pyglue_name_caster<pyglue::AtUse> {};
template <>
struct type_caster<pyglue::Own> : pyglue_name_caster<pyglue::Own> {};
template <>
struct type_caster<pyglue::OwnName> : pyglue_name_caster<pyglue::OwnName> {};
}  // namespace pybind11::detail
