// Construction of a FrameKeeper and the registration of the views it tells
// about changes.
#include "frame_keeper/frame_keeper.hpp"

namespace py = pybind11;

namespace frame_keeper {

namespace {

py::object text_or_empty(py::object value) { return value.is_none() ? py::object(py::str("")) : value; }

// The undo window needs at least one level: the step before the newest one is
// the input of an edit of the newest step and must keep its DataFrame.
void check_undo_levels(py::handle value) {
    bool valid = PyLong_Check(value.ptr()) && !PyBool_Check(value.ptr()) &&
                 PyObject_RichCompareBool(value.ptr(), py::int_(1).ptr(), Py_GE) == 1;
    if (!valid) {
        pyglue::raise(PyExc_ValueError,
                      "The option \"global.undo_levels\" must be an integer of at least 1, but it is " +
                          pyglue::repr(value));
    }
}

}  // namespace

void init(Self self, py::object df, py::object symbols, py::object setup_code, py::object df_name,
          py::object initial_user_code) {
    self.attr("_initial_user_code") = text_or_empty(initial_user_code);
    self.attr("_setup_code") =
        setup_code.is_none() ? py::str("") : to_str(code_text(setup_code.attr("strip")()) + "\n");

    // An empty map, given or defaulted, stands for the notebook namespace.
    py::object namespace_ = symbols;
    if (py::len(symbols) == 0) namespace_ = names::get_user_symbols();

    self.attr("show_live_code_export") = names::get_option("global.show_live_code_export");
    py::object undo_levels = names::get_option("global.undo_levels");
    check_undo_levels(undo_levels);
    self.attr("undo_levels") = undo_levels;

    self.attr("wrangler") = py::none();
    self.attr("tab_section") = py::none();
    self.attr("_original_df") = df;
    self.attr("original_df_preview_columns_selection") = py::none();

    // The normalizations change frames in place: they work on a copy, so the
    // caller's object stays as it was.
    py::object working_df = df;
    if (truthy(self.attr("_df_needs_normalization")(df))) working_df = df.attr("copy")();
    self.attr("df") = self.attr("_maybe_perform_normalization")(working_df);

    self.attr("symbols") = namespace_;
    // The name is guessed with the caller's object: only that object can be
    // bound to a name in the namespace.
    self.attr("_original_df_name") = df_name.is_none() ? names::guess_dataframe_name(df, namespace_) : df_name;
    self.attr("transformations") = py::list();
    self.attr("redo_transformations") = py::list();
}

void register_wrangler(Self self, py::object wrangler) { self.attr("wrangler") = wrangler; }

void register_tab_section(Self self, py::object tab_section) { self.attr("tab_section") = tab_section; }

}  // namespace frame_keeper
