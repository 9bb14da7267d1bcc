// morvantis._types: the one function type that every compiled module of the
// package uses for its functions and methods.
//
// A package function wraps a callable (a pybind11 function that does the
// argument handling) and adds what a Python function has: it binds as a method
// when read through an instance, carries its own __name__, __qualname__,
// __module__, __doc__ and __dict__, and offers __signature__ so that
// inspect.signature works.  The type is created once per process, here; the
// other modules reach it through this module (see pyglue).
//
// A function may carry bound values: they are passed first in every call,
// before the caller's arguments, as functools.partial passes them, and they
// are left out of its signature.  A function made in C++ keeps the Python
// objects it needs there, where the garbage collector sees them, and never in
// its C++ state, where a reference cycle through it could not be collected.
//
// The module defines exactly `_f` and `CyFunctionType`, imports nothing at load
// and is built by hand with the C API so that it depends on nothing else.

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>

namespace {

struct FunctionObject {
    PyObject_HEAD
    PyObject *func;       // the wrapped callable
    PyObject *name;
    PyObject *qualname;
    PyObject *module;
    PyObject *doc;
    PyObject *params;     // tuple of (name, kind[, default]) or None
    PyObject *signature;  // cached inspect.Signature
    PyObject *bound;      // tuple of the values passed first, or nullptr
    PyObject *dict;
    PyObject *weakreflist;
    vectorcallfunc vectorcall;
};

PyObject *function_vectorcall(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    auto *f = reinterpret_cast<FunctionObject *>(self);
    Py_ssize_t nbound = f->bound ? PyTuple_GET_SIZE(f->bound) : 0;
    if (nbound == 0) return PyObject_Vectorcall(f->func, args, nargsf, kwnames);
    // The bound values, then the positional arguments, then the values of
    // the keyword arguments, as vectorcall lays them out.
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    Py_ssize_t total = nbound + nargs + (kwnames ? PyTuple_GET_SIZE(kwnames) : 0);
    PyObject *small[8];
    PyObject **all = total <= 8 ? small : static_cast<PyObject **>(PyMem_Malloc(total * sizeof(PyObject *)));
    if (all == nullptr) return PyErr_NoMemory();
    for (Py_ssize_t i = 0; i < nbound; ++i) all[i] = PyTuple_GET_ITEM(f->bound, i);
    for (Py_ssize_t i = nbound; i < total; ++i) all[i] = args[i - nbound];
    // The call may drop the last other reference to this function (a
    // callback that unregisters itself): the bound values stay alive for it.
    PyObject *bound = Py_NewRef(f->bound);
    PyObject *result = PyObject_Vectorcall(f->func, all, nbound + nargs, kwnames);
    Py_DECREF(bound);
    if (all != small) PyMem_Free(all);
    return result;
}

int function_traverse(PyObject *self, visitproc visit, void *arg) {
    auto *f = reinterpret_cast<FunctionObject *>(self);
    Py_VISIT(Py_TYPE(self));  // instances of a heap type keep their type alive
    Py_VISIT(f->func);
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    Py_VISIT(f->module);
    Py_VISIT(f->doc);
    Py_VISIT(f->params);
    Py_VISIT(f->signature);
    Py_VISIT(f->bound);
    Py_VISIT(f->dict);
    return 0;
}

int function_clear(PyObject *self) {
    auto *f = reinterpret_cast<FunctionObject *>(self);
    Py_CLEAR(f->func);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->module);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->params);
    Py_CLEAR(f->signature);
    Py_CLEAR(f->bound);
    Py_CLEAR(f->dict);
    return 0;
}

void function_dealloc(PyObject *self) {
    auto *f = reinterpret_cast<FunctionObject *>(self);
    PyObject_GC_UnTrack(self);
    if (f->weakreflist) PyObject_ClearWeakRefs(self);
    function_clear(self);
    PyTypeObject *type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject *function_descr_get(PyObject *self, PyObject *obj, PyObject * /*type*/) {
    if (obj == nullptr || obj == Py_None) {
        Py_INCREF(self);
        return self;
    }
    return PyMethod_New(self, obj);
}

PyObject *function_repr(PyObject *self) {
    auto *f = reinterpret_cast<FunctionObject *>(self);
    return PyUnicode_FromFormat("<function %U at %p>", f->qualname, self);
}

PyObject *function_new(PyTypeObject *type, PyObject *args, PyObject *kwargs);

// Getters and setters of the Python-function attributes.
PyObject *get_field(PyObject *self, void *offset) {
    PyObject *v = *reinterpret_cast<PyObject **>(reinterpret_cast<char *>(self) + reinterpret_cast<Py_ssize_t>(offset));
    if (!v) v = Py_None;
    Py_INCREF(v);
    return v;
}

int set_text_field(PyObject *self, PyObject *value, void *offset) {
    if (value == nullptr || !PyUnicode_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "the attribute must be set to a string object");
        return -1;
    }
    PyObject **slot = reinterpret_cast<PyObject **>(reinterpret_cast<char *>(self) + reinterpret_cast<Py_ssize_t>(offset));
    Py_INCREF(value);
    Py_XSETREF(*slot, value);
    return 0;
}

int set_any_field(PyObject *self, PyObject *value, void *offset) {
    PyObject **slot = reinterpret_cast<PyObject **>(reinterpret_cast<char *>(self) + reinterpret_cast<Py_ssize_t>(offset));
    if (value == nullptr) value = Py_None;
    Py_INCREF(value);
    Py_XSETREF(*slot, value);
    return 0;
}

// inspect.Signature built once from the parameter description.
PyObject *get_signature(PyObject *self, void *) {
    auto *f = reinterpret_cast<FunctionObject *>(self);
    if (f->signature) {
        Py_INCREF(f->signature);
        return f->signature;
    }
    if (f->params == nullptr || f->params == Py_None) Py_RETURN_NONE;
    PyObject *inspect = PyImport_ImportModule("inspect");
    if (!inspect) return nullptr;
    PyObject *parameter_cls = PyObject_GetAttrString(inspect, "Parameter");
    PyObject *signature_cls = PyObject_GetAttrString(inspect, "Signature");
    PyObject *kind_cls = PyObject_GetAttrString(inspect, "_ParameterKind");
    Py_DECREF(inspect);
    PyObject *result = nullptr;
    PyObject *list = nullptr;
    if (!parameter_cls || !signature_cls || !kind_cls) goto done;
    list = PyList_New(0);
    if (!list) goto done;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(f->params); ++i) {
        PyObject *entry = PyTuple_GET_ITEM(f->params, i);
        PyObject *kind = PyObject_CallOneArg(kind_cls, PyTuple_GET_ITEM(entry, 1));
        if (!kind) goto done;
        PyObject *pargs = PyTuple_Pack(2, PyTuple_GET_ITEM(entry, 0), kind);
        Py_DECREF(kind);
        if (!pargs) goto done;
        PyObject *pkw = nullptr;
        if (PyTuple_GET_SIZE(entry) > 2) {
            pkw = Py_BuildValue("{sO}", "default", PyTuple_GET_ITEM(entry, 2));
            if (!pkw) {
                Py_DECREF(pargs);
                goto done;
            }
        }
        PyObject *param = PyObject_Call(parameter_cls, pargs, pkw);
        Py_DECREF(pargs);
        Py_XDECREF(pkw);
        if (!param) goto done;
        int rc = PyList_Append(list, param);
        Py_DECREF(param);
        if (rc < 0) goto done;
    }
    result = PyObject_CallOneArg(signature_cls, list);
    if (result) {
        Py_INCREF(result);
        f->signature = result;
    }
done:
    Py_XDECREF(list);
    Py_XDECREF(parameter_cls);
    Py_XDECREF(signature_cls);
    Py_XDECREF(kind_cls);
    return result;
}

PyObject *get_bound(PyObject *self, void *) {
    auto *f = reinterpret_cast<FunctionObject *>(self);
    if (f->bound == nullptr) return PyTuple_New(0);
    return Py_NewRef(f->bound);
}

PyObject *get_wrapped_callable(PyObject *self, void *) {
    auto *f = reinterpret_cast<FunctionObject *>(self);
    Py_INCREF(f->func);
    return f->func;
}

#define FIELD_OFFSET(field) reinterpret_cast<void *>(offsetof(FunctionObject, field))

PyGetSetDef function_getset[] = {
    {"__name__", get_field, set_text_field, nullptr, FIELD_OFFSET(name)},
    {"__qualname__", get_field, set_text_field, nullptr, FIELD_OFFSET(qualname)},
    {"__module__", get_field, set_any_field, nullptr, FIELD_OFFSET(module)},
    {"__doc__", get_field, set_any_field, nullptr, FIELD_OFFSET(doc)},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {"_callable", get_wrapped_callable, nullptr, nullptr, nullptr},
    {"_bound", get_bound, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef function_members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(FunctionObject, vectorcall), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(FunctionObject, weakreflist), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(FunctionObject, dict), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

// Copies of a function are the function itself, as for Python functions: a
// pandas Styler deep-copies the functions it has been given to apply.
PyObject *function_copy(PyObject *self, PyObject *) { return Py_NewRef(self); }

PyMethodDef function_methods[] = {
    {"__copy__", function_copy, METH_NOARGS, nullptr},
    {"__deepcopy__", function_copy, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot function_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void *>(function_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void *>(function_traverse)},
    {Py_tp_clear, reinterpret_cast<void *>(function_clear)},
    {Py_tp_call, reinterpret_cast<void *>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void *>(function_descr_get)},
    {Py_tp_repr, reinterpret_cast<void *>(function_repr)},
    {Py_tp_getset, function_getset},
    {Py_tp_members, function_members},
    {Py_tp_methods, function_methods},
    {Py_tp_new, reinterpret_cast<void *>(function_new)},
    {0, nullptr},
};

PyType_Spec function_spec = {
    "morvantis.function",
    sizeof(FunctionObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR,
    function_slots,
};

// function(callable, name, qualname, module, doc, params, bound)
PyObject *function_new(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    static const char *keywords[] = {"callable", "name", "qualname", "module", "doc", "params", "bound", nullptr};
    PyObject *func, *name, *qualname, *module = Py_None, *doc = Py_None, *params = Py_None, *bound = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OUU|OOOO:function", const_cast<char **>(keywords), &func, &name,
                                     &qualname, &module, &doc, &params, &bound))
        return nullptr;
    if (bound != Py_None && !PyTuple_CheckExact(bound)) {
        PyErr_SetString(PyExc_TypeError, "bound must be a tuple");
        return nullptr;
    }
    if (!PyCallable_Check(func)) {
        PyErr_SetString(PyExc_TypeError, "function() needs a callable");
        return nullptr;
    }
    if (params != Py_None) {
        if (!PyTuple_Check(params)) {
            PyErr_SetString(PyExc_TypeError, "params must be a tuple of (name, kind[, default]) tuples");
            return nullptr;
        }
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(params); ++i) {
            PyObject *e = PyTuple_GET_ITEM(params, i);
            if (!PyTuple_Check(e) || PyTuple_GET_SIZE(e) < 2 || PyTuple_GET_SIZE(e) > 3) {
                PyErr_SetString(PyExc_TypeError, "params must be a tuple of (name, kind[, default]) tuples");
                return nullptr;
            }
        }
    }
    auto *self = reinterpret_cast<FunctionObject *>(type->tp_alloc(type, 0));
    if (!self) return nullptr;
    Py_INCREF(func);
    self->func = func;
    Py_INCREF(name);
    self->name = name;
    Py_INCREF(qualname);
    self->qualname = qualname;
    Py_INCREF(module);
    self->module = module;
    Py_INCREF(doc);
    self->doc = doc;
    Py_INCREF(params);
    self->params = params;
    if (bound != Py_None && PyTuple_GET_SIZE(bound) > 0) self->bound = Py_NewRef(bound);
    self->vectorcall = function_vectorcall;
    return reinterpret_cast<PyObject *>(self);
}

// _f: takes nothing, returns None.
PyObject *noop(PyObject *, PyObject *) { Py_RETURN_NONE; }
PyMethodDef noop_def = {"_f", noop, METH_NOARGS, nullptr};

int types_exec(PyObject *module) {
    PyObject *type = PyType_FromModuleAndSpec(module, &function_spec, nullptr);
    if (!type) return -1;
    PyObject *module_name = PyModule_GetNameObject(module);
    PyObject *raw = module_name ? PyCFunction_NewEx(&noop_def, nullptr, module_name) : nullptr;
    PyObject *no_params = PyTuple_New(0);
    PyObject *f = nullptr;
    if (raw && no_params) {
        f = PyObject_CallFunction(type, "OssOOO", raw, "_f", "_f", module_name, Py_None, no_params);
    }
    Py_XDECREF(no_params);
    Py_XDECREF(raw);
    Py_XDECREF(module_name);
    if (!f) {
        Py_DECREF(type);
        return -1;
    }
    int rc = PyModule_AddObject(module, "_f", f);
    if (rc < 0) {
        Py_DECREF(f);
        Py_DECREF(type);
        return -1;
    }
    // The type is read back from the function object, as a user would.
    PyObject *cls = reinterpret_cast<PyObject *>(Py_TYPE(f));
    Py_INCREF(cls);
    Py_DECREF(type);
    if (PyModule_AddObject(module, "CyFunctionType", cls) < 0) {
        Py_DECREF(cls);
        return -1;
    }
    return 0;
}

PyModuleDef_Slot types_slots[] = {
    {Py_mod_exec, reinterpret_cast<void *>(types_exec)},
    {0, nullptr},
};

PyModuleDef types_def = {
    PyModuleDef_HEAD_INIT,
    "_types",
    "The type of the package's compiled functions.",
    0,
    nullptr,
    types_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

extern "C" PyMODINIT_FUNC PyInit__types(void) { return PyModuleDef_Init(&types_def); }
