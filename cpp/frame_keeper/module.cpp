// morvantis.frame_keeper: FrameKeeper, the owner of the work on one DataFrame
// (steps, undo and redo, normalization of awkward DataFrames, the steps view
// and the live code export), with the decorator that refreshes the export.
#include "frame_keeper/frame_keeper.hpp"

#include <string>

namespace py = pybind11;

namespace frame_keeper {

// ------------------------------------------------------------ Python helpers

std::string code_text(py::handle text) {
    if (!PyUnicode_Check(text.ptr())) {
        pyglue::raise(PyExc_TypeError,
                      std::string("expected str, not ") + Py_TYPE(text.ptr())->tp_name);
    }
    // "surrogatepass": a lone surrogate (a label read from a file with
    // "surrogateescape") comes through unchanged both ways.
    py::object bytes = py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(text.ptr(), "utf-8", "surrogatepass"));
    if (!bytes) throw py::error_already_set();
    return std::string(PyBytes_AS_STRING(bytes.ptr()), PyBytes_GET_SIZE(bytes.ptr()));
}

py::str to_str(const std::string &text) {
    PyObject *result = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "surrogatepass");
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(result);
}

py::object shallow_copy(py::handle mapping) {
    return py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject *>(&PyDict_Type))(mapping);
}

py::object item(py::handle seq, long index) { return seq[py::int_(index)]; }

py::object record_of(py::handle step) { return step.attr("result"); }

bool is_released(py::handle step) { return record_of(step)[step_record::RESULT_DF].is_none(); }

// ------------------------------------------------------------ module functions

py::object remove_html_tags(py::object raw_html) { return names::TAG_PATTERN.attr("sub")("", raw_html); }

namespace {

// The inner function of updates_live_code_export: runs the operation and,
// once it has returned, refreshes the export; an operation that raises leaves
// the export as it was.
py::object then_update_live_code_export(py::object function, py::object self, py::args args, py::kwargs kwargs) {
    py::object result = function(self, *args, **kwargs);
    self.attr("update_live_code_export")();
    return result;
}

}  // namespace

py::object updates_live_code_export(py::object function) {
    // The operation's docstring stays visible in help(); its name does not.
    py::object doc = py::getattr(function, "__doc__", py::none());
    std::string text = doc.is_none() ? std::string() : pyglue::str(doc);
    return pyglue::local_function("updates_live_code_export", "function_that_updates_live_code_export",
                                  &then_update_live_code_export, doc.is_none() ? nullptr : text.c_str(),
                                  pyglue::bound(function), py::arg("self"));
}

}  // namespace frame_keeper

using namespace frame_keeper;

PYBIND11_MODULE(frame_keeper, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    mod.set("LAST_LIST_ITEM", py::int_(LAST_LIST_ITEM));
    py::object decorator =
        mod.def("updates_live_code_export", &updates_live_code_export,
                "Decorator: make a FrameKeeper operation refresh the live code export after it returns.\n\n"
                "function: the operation; it is called with the manager first.",
                py::arg("function"));
    mod.def("remove_html_tags", &remove_html_tags, "Return the text with every HTML tag removed.\n\nraw_html: the text.",
            py::arg("raw_html"));
    define_FrameKeeper(mod, decorator);
}
