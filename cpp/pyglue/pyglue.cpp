/*
 * Implements the non-template half of the toolkit: it turns pybind11 functions into the package
 * function type with a parameter list for inspect, it binds each module's table of names, and it
 * provides small helpers that turn C API error returns into Python exceptions. Each Global adds
 * itself to a process-wide list when it is constructed. Module's constructor then records the
 * module name and __dict__ and binds that list, imports before computed values. Global and Own
 * reads go back to a namespace dict at every use, and AtUse reads go back to its module, so
 * rebinding is seen. Lazily imported helpers are cached in Refs that are never released.
 */
#include "pyglue/pyglue.hpp"

namespace pyglue {

namespace {

// inspect.Parameter kinds, by their integer values.
enum Kind { POSITIONAL_ONLY = 0, POSITIONAL_OR_KEYWORD = 1, VAR_POSITIONAL = 2, KEYWORD_ONLY = 3, VAR_KEYWORD = 4 };

// Reaches pybind11's function_record through the builtin function's self object. It returns
// nullptr when there is no function or no self, and params_of then reports no parameters.
const py::detail::function_record *record_of(const py::cpp_function &fn) {
    py::handle h = py::detail::get_function(fn);
    if (!h) return nullptr;
    PyObject *self = PyCFunction_GET_SELF(h.ptr());
    if (!self) return nullptr;
    return py::detail::function_record_ptr_from_PyObject(self);
}

// (name, kind[, default]) for each parameter, read from pybind11's record.
// The record lists the named parameters only: the positional ones, then the
// keyword-only ones; *args sits between them and **kwargs comes last.
py::tuple params_of(const py::cpp_function &fn, size_t bound) {
    const py::detail::function_record *rec = record_of(fn);
    py::list out;
    if (rec == nullptr) return py::tuple(out);
    const auto &args = rec->args;
    // Counts the record's parameters less one each for *args and **kwargs when present; e.g. nargs
    // 5 with both gives named 3.
    size_t named = rec->nargs - rec->has_args - rec->has_kwargs;
    auto push = [&](size_t i, int kind) {
        // A parameter outside args or with an empty name shows as arg<i>, e.g. arg2; a default is
        // attached only when the record holds one.
        py::str name = (i < args.size() && args[i].name && args[i].name[0]) ? py::str(args[i].name)
                                                                            : py::str("arg" + std::to_string(i));
        if (i < args.size() && args[i].value) {
            out.append(py::make_tuple(name, kind, args[i].value));
        } else {
            out.append(py::make_tuple(name, kind));
        }
    };
    size_t i = 0;
    // Parameters below nargs_pos_only are positional-only and the rest up to nargs_pos are
    // positional-or-keyword; the i < named guard keeps the loop within the named ones.
    for (; i < rec->nargs_pos && i < named; ++i) push(i, i < rec->nargs_pos_only ? POSITIONAL_ONLY : POSITIONAL_OR_KEYWORD);
    if (rec->has_args) out.append(py::make_tuple(py::str("args"), static_cast<int>(VAR_POSITIONAL)));
    // i resumes where the positional loop stopped, so every remaining named parameter is
    // keyword-only and lands after *args.
    for (; i < named; ++i) push(i, KEYWORD_ONLY);
    if (rec->has_kwargs) out.append(py::make_tuple(py::str("kwargs"), static_cast<int>(VAR_KEYWORD)));
    // The bound values fill the first parameters: a caller never passes them.
    py::list free;
    // Skips the first `bound` entries, clamped to the list length; e.g. bound 2 over (_bound0,
    // _bound1, self, x) leaves (self, x).
    for (size_t j = std::min(bound, out.size()); j < out.size(); ++j) free.append(out[j]);
    return py::tuple(free);
}

}  // namespace

py::handle function_type() {
    static Ref type;
    // Imported on the first call only; the Ref keeps it for every later call.
    if (!type) type.set(py::module_::import("morvantis._types").attr("CyFunctionType"));
    return type.get();
}

std::string internal_name(const char *name) {
    // pybind11 gives functions named __init__ or __setstate__ the checks of its
    // own constructors; ours are plain functions, so they get another inner name.
    std::string n(name);
    // substr drops two leading and two trailing underscores: "__init__" (size 8) gives substr(2,
    // 4) = "init", so the inner name is "_init".
    if (n == "__init__" || n == "__setstate__") return "_" + n.substr(2, n.size() - 4);
    return n;
}

py::object wrap_function(const py::cpp_function &fn, const std::string &name, const std::string &qualname,
                         const std::string &module, const char *doc, const py::tuple &bound) {
    py::object d = doc ? py::object(py::str(doc)) : py::object(py::none());
    // The signature omits the bound.size() leading parameters, and the bound tuple itself is
    // handed over so that the package function supplies those values first.
    return function_type()(fn, py::str(name), py::str(qualname), py::str(module), d, params_of(fn, bound.size()),
                           bound);
}

[[noreturn]] void raise(PyObject *type, const std::string &message) {
    // Sets the exact Python error before throwing, so that pybind11 passes that exception and text
    // on to the caller.
    PyErr_SetObject(type, py::str(message).ptr());
    throw py::error_already_set();
}

[[noreturn]] void raise(py::handle type, const std::string &message) { raise(type.ptr(), message); }

namespace {
std::string &module_name_slot() {
    static std::string name;
    return name;
}
PyObject *&module_namespace_slot() {
    static PyObject *ns = nullptr;
    return ns;
}
// Function-local statics are built on first use. Globals and OwnNames constructed as inline
// variables in other files can therefore register here whatever the order of static
// initialisation.
std::vector<Global *> &declared_globals() {
    static std::vector<Global *> all;
    return all;
}
std::vector<const OwnName *> &declared_own_names() {
    static std::vector<const OwnName *> all;
    return all;
}

// The value `name` has in a module namespace now (`key`, when given, is
// `name` interned); NameError when unbound, as Python's global lookup.
py::object bound_value(PyObject *ns, const char *name, PyObject *key = nullptr) {
    // A null namespace means no Module constructor has bound this name's module yet.
    if (ns == nullptr) raise(PyExc_RuntimeError, std::string("name '") + name + "' used before its module loaded");
    py::object made;
    if (key == nullptr) {
        made = py::str(name);
        key = made.ptr();
    }
    // Returns a borrowed reference, and nullptr both for a missing key and on error.
    // PyErr_Occurred separates the two cases, so a failing hash propagates instead of turning into
    // NameError.
    PyObject *value = PyDict_GetItemWithError(ns, key);
    if (value == nullptr) {
        if (PyErr_Occurred()) throw py::error_already_set();
        raise(PyExc_NameError, std::string("name '") + name + "' is not defined");
    }
    return py::reinterpret_borrow<py::object>(value);
}
}  // namespace

const std::string &current_module_name() { return module_name_slot(); }

Global::Global(const char *module, const char *name, const char *as)
    : module_(module), name_(name), as_(as ? as : name) {
    declared_globals().push_back(this);
}

// name_ stays null, which makes bind import the module itself.
Global::Global(whole_module_t, const char *module, const char *as) : module_(module), as_(as ? as : module) {
    declared_globals().push_back(this);
}

// Only make_ and as_ are set; bind calls make_ instead of importing.
Global::Global(computed_t, const char *as, py::object (*make)()) : as_(as), make_(make) {
    declared_globals().push_back(this);
}

void Global::bind(py::module_ &module) {
    py::object value;
    if (make_) {
        value = make_();
    } else if (name_) {
        value = attr_now(module_, name_);
    } else {
        // `import a.b as c` binds the submodule itself.
        value = py::module_::import(module_);
    }
    module.attr(as_) = value;
    // Interned once, at the first bind; every later get() reuses this key.
    if (!key_) key_ = PyUnicode_InternFromString(as_);
    // Releases the namespace held from an earlier bind before holding the new __dict__, so binding
    // again does not leak the old reference.
    Py_XDECREF(namespace_);
    namespace_ = py::object(module.attr("__dict__")).inc_ref().ptr();
}

void Global::bind_all(py::module_ &module) {
    // Two passes over the registration order: every import is bound before any computed maker
    // runs, so makers can read imported names.
    for (Global *g : declared_globals())
        if (!g->make_) g->bind(module);
    for (Global *g : declared_globals())
        if (g->make_) g->bind(module);
}

py::object Global::get() const { return bound_value(namespace_, as_, key_); }

// Own keeps no interned key, so bound_value builds the str on every read.
py::object Own::get() const { return bound_value(module_namespace_slot(), name_); }

// Registered so that check_own_names can later verify that the module body bound it.
OwnName::OwnName(const char *name) : Own(name) { declared_own_names().push_back(this); }

py::object AtUse::get() const { return attr_now(module_, name_); }

bool AtUse::on() const { return truthy(get()); }

Module::Module(py::module_ &m) : m_(m), name_(py::str(m.attr("__name__"))) {
    // The name and namespace slots are set before bind_all, so computed makers and Own reads
    // already see this module.
    module_name_slot() = name_;
    Py_XDECREF(module_namespace_slot());
    // Holds a strong reference to the module's __dict__ for the process and drops the one held
    // from a previous Module.
    module_namespace_slot() = py::object(m_.attr("__dict__")).inc_ref().ptr();
    Global::bind_all(m_);
}

void check_own_names(py::handle module) {
    for (const OwnName *own : declared_own_names()) {
        if (!py::hasattr(module, own->name())) {
            raise(PyExc_ImportError, "module '" + str(module.attr("__name__")) + "' declares its own name '" +
                                         own->name() + "', which its body does not define");
        }
    }
}

void Module::check_own_names() const { pyglue::check_own_names(m_); }

py::object attr_now(const char *module, const char *name) {
    py::module_ mod = py::module_::import(module);
    // A missing attribute may be a submodule that has not been imported yet. Importing module.name
    // binds it on the parent, and an ImportError there falls through to the message below.
    if (!py::hasattr(mod, name)) {
        // A submodule not yet imported is found as Python's `from` does.
        try {
            py::module_::import((std::string(module) + "." + name).c_str());
        } catch (py::error_already_set &e) {
            if (!e.matches(PyExc_ImportError)) throw;
        }
        if (!py::hasattr(mod, name)) {
            raise(PyExc_ImportError, std::string("cannot import name '") + name + "' from '" + module + "'");
        }
    }
    return mod.attr(name);
}

void stopping_point() {
    static Ref check;
    // Resolved on first use; each call then runs the Python check, which may raise.
    if (!check) check.set(py::module_::import("morvantis.helper.background").attr("stopping_point"));
    check.obj()();
}

namespace detail {

std::pair<py::object, py::dict> prepare_class(const std::string &name, const py::tuple &bases) {
    static Ref prepare;
    if (!prepare) prepare.set(py::module_::import("types").attr("prepare_class"));
    // types.prepare_class returns (metaclass, namespace, kwds); the kwds are not used.
    py::tuple prepared = prepare.obj()(py::str(name), bases);
    return {prepared[0], py::dict(prepared[1])};
}

py::object weak_get(py::handle self, const std::string &slot) {
    py::object ref = py::getattr(self, slot.c_str(), py::none());
    // An unset or None slot reads as None; otherwise calling the weakref gives the object, or None
    // once it has been collected.
    return ref.is_none() ? py::object(py::none()) : ref();
}

void weak_set(py::handle self, const std::string &slot, py::handle value) {
    static Ref weakref_type;
    if (!weakref_type) weakref_type.set(py::module_::import("weakref").attr("ref"));
    // None is stored as is rather than wrapped; any other value is stored as weakref.ref(value).
    self.attr(slot.c_str()) = value.is_none() ? py::object(py::none()) : weakref_type.get()(value);
}

}  // namespace detail

std::vector<py::object> family(Module &mod, std::vector<py::object> bases, const std::vector<Row> &rows) {
    std::vector<py::object> out;
    for (const Row &row : rows) {
        Class<> cls(mod, row.name, bases, row.doc);
        // Each setting becomes a class attribute, with its key converted by str().
        for (auto item : row.settings) cls.attr(str(item.first).c_str(), to_object(item.second));
        // qualname equals name here, so finish binds every family class in the module.
        out.push_back(cls.finish());
    }
    return out;
}

py::object super(py::handle cls, py::handle self) {
    // Calls the builtin super type as super(cls, self).
    return to_object(reinterpret_cast<PyObject *>(&PySuper_Type))(cls, self);
}

namespace {
bool checked(int result) {
    // C API predicates return -1, 0 or 1: -1 means a Python error is set and is thrown, 1 means
    // true.
    if (result < 0) throw py::error_already_set();
    return result == 1;
}
}  // namespace

bool truthy(py::handle obj) { return checked(PyObject_IsTrue(obj.ptr())); }
bool is_instance(py::handle obj, py::handle type) { return checked(PyObject_IsInstance(obj.ptr(), type.ptr())); }
bool is_subclass(py::handle cls, py::handle type) { return checked(PyObject_IsSubclass(cls.ptr(), type.ptr())); }
bool contains(py::handle container, py::handle item) { return checked(PySequence_Contains(container.ptr(), item.ptr())); }
bool not_equal(py::handle a, py::handle b) { return checked(PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_NE)); }

std::string html_escape(const std::string &text, bool quote) {
    std::string out;
    // The extra 16 leaves room for a few entities before the string grows.
    out.reserve(text.size() + 16);
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // With quote false both quote characters are copied unchanged.
            case '"': out += quote ? "&quot;" : "\""; break;
            case '\'': out += quote ? "&#x27;" : "'"; break;
            default: out += c;
        }
    }
    return out;
}

std::string html_escape(py::handle text_like, bool quote) { return html_escape(str(text_like), quote); }

std::string str(py::handle obj) { return py::str(obj).cast<std::string>(); }

std::string repr(py::handle obj) { return py::repr(obj).cast<std::string>(); }

std::string format(py::handle obj, const char *spec) {
    PyObject *text = PyObject_Format(obj.ptr(), py::str(spec).ptr());
    if (text == nullptr) throw py::error_already_set();
    // PyObject_Format returns a new reference, which is stolen so that it is released after
    // conversion.
    return py::reinterpret_steal<py::str>(text).cast<std::string>();
}

std::string join(const std::vector<std::string> &parts, const std::string &sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        // The separator goes only between parts: ("a","b") with ", " gives "a, b", and an empty
        // vector gives "".
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

}  // namespace pyglue
