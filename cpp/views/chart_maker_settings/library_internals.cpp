// The private parts of other libraries that the plot creator relies on, in
// one place (tests/views/test_library_internals.py fails loudly when a pinned
// version changes them).  They are worth it for one measured figure: a
// figure shown through a plain FigureWidget(figure) is validated and copied
// again, which made an update until the figure is shown take 1.57x the
// figure's own code against 1.07x this way (1,000,000 rows, 15,000 sampled,
// twelve properties).
//
// ipywidgets 8.1: Widget._send, Widget._property_lock and the buffer layout of
//   an "update" message (what ipywidgets.widgets.widget._remove_buffers makes).
// plotly 5.24: BaseFigure._grid_str, _grid_ref, _data_objs, _data_defaults,
//   _layout_obj, _data, _layout and the traces' and layout's _parent.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace chart_maker_settings {
namespace {

// The binary parts (memoryview, bytearray, bytes) of a widget state taken out,
// each with its path, as ipywidgets' _remove_buffers does: a list or dict that
// holds one is copied (shallow) with the part replaced by None (list) or left
// out (dict), the rest is shared with `state`. The walk runs in C++ because a
// figure's state holds every hover value as a list of its own.
//
// pandas' missing value NA (in the object arrays of nullable columns' hover
// data) has no JSON form and would fail the whole message: it goes as null,
// which plotly shows as a missing value.
class BufferSeparation {
public:
    explicit BufferSeparation(py::object missing) : missing_(std::move(missing)) {}

    py::list paths;
    py::list buffers;

    py::object separate(py::handle substate) {
        PyObject *object = substate.ptr();
        if (PyList_Check(object) || PyTuple_Check(object)) return separate_sequence(substate);
        if (PyDict_Check(object)) return separate_mapping(substate);
        pyglue::raise(PyExc_ValueError, "expected state to be a list or dict, not " + pyglue::repr(substate));
    }

private:
    py::object missing_;
    // The keys (a dict key, or nullptr with the index) that lead to the part walked now.
    std::vector<std::pair<PyObject *, Py_ssize_t>> path_;

    static bool binary(PyObject *value) {
        return PyMemoryView_Check(value) || PyByteArray_Check(value) || PyBytes_Check(value);
    }
    static bool container(PyObject *value) {
        return PyDict_Check(value) || PyList_Check(value) || PyTuple_Check(value);
    }

    void take(py::handle buffer, PyObject *key, Py_ssize_t index) {
        py::list path;
        for (auto [step_key, step_index] : path_) {
            path.append(step_key ? py::reinterpret_borrow<py::object>(step_key) : py::int_(step_index));
        }
        path.append(key ? py::reinterpret_borrow<py::object>(key) : py::int_(index));
        paths.append(path);
        buffers.append(buffer);
    }

    // Makes `result` a shallow copy of `original` the first time one of its parts changes.
    static void copy_once(py::object &result, py::handle original, PyObject *(*copy)(PyObject *)) {
        if (!result.is(original)) return;
        result = py::reinterpret_steal<py::object>(copy(original.ptr()));
        if (!result) throw py::error_already_set();
    }

    py::object nested(PyObject *value, PyObject *key, Py_ssize_t index) {
        path_.emplace_back(key, index);
        py::object result = separate(value);
        path_.pop_back();
        return result;
    }

    py::object separate_sequence(py::handle sequence) {
        py::object items = py::reinterpret_borrow<py::object>(sequence);  // keeps the walked items alive
        py::object result = items;
        const Py_ssize_t size = PySequence_Fast_GET_SIZE(items.ptr());
        for (Py_ssize_t i = 0; i < size; ++i) {
            PyObject *value = PySequence_Fast_GET_ITEM(items.ptr(), i);
            if (binary(value)) {
                copy_once(result, items, PySequence_List);
                PyList_SetItem(result.ptr(), i, py::none().release().ptr());
                take(value, nullptr, i);
            } else if (value == missing_.ptr()) {
                copy_once(result, items, PySequence_List);
                PyList_SetItem(result.ptr(), i, py::none().release().ptr());
            } else if (container(value)) {
                py::object replaced = nested(value, nullptr, i);
                if (replaced.ptr() != value) {
                    copy_once(result, items, PySequence_List);
                    PyList_SetItem(result.ptr(), i, replaced.release().ptr());
                }
            }
        }
        return result;
    }

    py::object separate_mapping(py::handle mapping) {
        py::dict original = py::reinterpret_borrow<py::dict>(mapping);
        py::object result = original;
        for (auto [key, value] : original) {
            if (binary(value.ptr())) {
                copy_once(result, original, PyDict_Copy);
                if (PyDict_DelItem(result.ptr(), key.ptr()) != 0) throw py::error_already_set();
                take(value, key.ptr(), 0);
            } else if (value.is(missing_)) {
                copy_once(result, original, PyDict_Copy);
                result[key] = py::none();
            } else if (container(value.ptr())) {
                py::object replaced = nested(value.ptr(), key.ptr(), 0);
                if (!replaced.is(value)) {
                    copy_once(result, original, PyDict_Copy);
                    result[key] = replaced;
                }
            }
        }
        return result;
    }
};

constexpr pyglue::AtUse pandas_na{"pandas", "NA"};

// The widget's send_state, as ipywidgets writes it, with the buffers taken out
// in C++: the same update message with the same buffers.
void send_state_of(py::object widget, py::object key) {
    py::dict state = widget.attr("get_state")("key"_a = key);
    if (py::len(state) == 0) return;
    py::object property_lock = widget.attr("_property_lock");
    if (pyglue::truthy(property_lock)) {
        for (auto [name, value] : state) {
            if (property_lock.contains(name)) property_lock[name] = value;
        }
    }
    BufferSeparation separation(pandas_na.get());
    py::dict message;
    message["method"] = "update";
    message["state"] = separation.separate(state);
    message["buffer_paths"] = separation.paths;
    widget.attr("_send")(message, "buffers"_a = separation.buffers);
}

// Gives `widget` the send_state above; the widget is held weakly, as the
// function lives in the widget's own attributes.
void send_state_in_cpp(py::object widget) {
    py::weakref ref(widget);
    widget.attr("send_state") = pyglue::local_function(
        "ResultRenderer", "send_state",
        [](py::weakref ref, py::object key) {
            py::object alive = ref();
            if (!alive.is_none()) send_state_of(alive, key);
        },
        "Send the widget state, or the part named by `key`, to the front end.", pyglue::bound(ref), py::arg("key") = py::none());
}

// A FigureWidget that shows `figure` by taking over its traces and layout as
// they are: the code that made the figure validated them already, and the
// figure is not used afterwards, so the widget neither validates nor copies
// them again (copying the hover columns' object arrays costs more than
// drawing). Each trace gets its uid as the widget's own traces do.
}  // namespace

py::object widget_taking_over(py::object figure) {
    py::dict empty_layout;
    empty_layout["template"] = py::dict();
    py::object widget = names::go.attr("FigureWidget")("layout"_a = empty_layout);
    send_state_in_cpp(widget);
    py::object traces = figure.attr("data");
    py::list trace_props = figure.attr("_data");
    py::list data_defaults;
    for (py::handle props : trace_props) {
        props[py::str("uid")] = py::str(names::uuid.attr("uuid4")());
        data_defaults.append(py::dict());
    }
    for (py::handle trace : traces) trace.attr("_parent") = widget;
    widget.attr("_grid_str") = figure.attr("_grid_str");
    widget.attr("_grid_ref") = figure.attr("_grid_ref");
    widget.attr("_data_objs") = traces;
    widget.attr("_data_defaults") = data_defaults;
    py::object layout = figure.attr("_layout_obj");
    layout.attr("_parent") = widget;
    widget.attr("_layout_obj") = layout;
    // The synced traits last: setting them sends the figure to the front end.
    widget.attr("_layout") = figure.attr("_layout");
    widget.attr("_data") = trace_props;
    return widget;
}

}  // namespace chart_maker_settings
