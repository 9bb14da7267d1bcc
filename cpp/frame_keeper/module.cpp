// morvantis.frame_keeper: FrameKeeper, the owner of the work on one DataFrame
// (steps, undo and redo, normalization of awkward DataFrames, the steps view
// and the live code export), with the decorator that refreshes the export.
#include "frame_keeper/frame_keeper.hpp"

#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace frame_keeper {

pyglue::Ref pd_Series;
pyglue::Ref pd_MultiIndex;
pyglue::Ref pd_RangeIndex;
pyglue::Ref is_datetime64_any_dtype;
pyglue::Ref int64_dtype;
pyglue::Ref HTML;
pyglue::Ref VBox;
pyglue::Ref Button;
pyglue::Ref DF_OLD;
pyglue::Ref DF_NEW;
pyglue::Ref replace_code_placeholder;
pyglue::Ref log_action;
pyglue::Ref guess_dataframe_name;
pyglue::Ref string_to_code;
pyglue::Ref get_option;
pyglue::Ref tag_pattern;
pyglue::Ref line_break_pattern;
pyglue::Ref remove_html_tags_function;

namespace {
pyglue::Ref FrameKeeperClass;
std::string module_name;
}  // namespace

// ------------------------------------------------------------ Python helpers


py::object add(py::handle a, py::handle b) {
    PyObject *result = PyNumber_Add(a.ptr(), b.ptr());
    if (result == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(result);
}

py::object concat(std::initializer_list<py::handle> parts) {
    py::object out = py::str("");
    for (py::handle part : parts) out = add(out, part);
    return out;
}



py::object shallow_copy(py::handle mapping) {
    static pyglue::Ref dict_type;
    if (!dict_type) dict_type.set(py::module_::import("builtins").attr("dict"));
    return dict_type.get()(mapping);
}

py::object item(py::handle seq, long index) { return seq[py::int_(index)]; }

py::object record_of(py::handle step) { return step.attr("result"); }

bool is_released(py::handle step) { return record_of(step)[py::str("result_df")].is_none(); }

namespace {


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

// ------------------------------------------------------------ construction and registration

void def_construction(pyglue::Class<> &cls) {
    cls.def(
        "__init__",
        [](py::object self, py::object df, py::object symbols, py::object setup_code, py::object df_name,
           py::object initial_user_code) {
            self.attr("_initial_user_code") = initial_user_code.is_none() ? py::object(py::str("")) : initial_user_code;
            self.attr("_setup_code") =
                setup_code.is_none() ? py::object(py::str("")) : add(setup_code.attr("strip")(), py::str("\n"));

            // An empty map, given or defaulted, stands for the notebook namespace.
            py::object namespace_ = symbols;
            if (py::len(symbols) == 0) {
                namespace_ = pyglue::attr_now("morvantis.setup.user_symbols", "get_user_symbols")();
            }

            self.attr("show_live_code_export") = get_option.get()("global.show_live_code_export");
            py::object undo_levels = get_option.get()("global.undo_levels");
            check_undo_levels(undo_levels);
            self.attr("undo_levels") = undo_levels;

            self.attr("wrangler") = py::none();
            self.attr("tab_section") = py::none();
            self.attr("_original_df") = df;
            self.attr("original_df_preview_columns_selection") = py::none();

            // The normalizations change frames in place: they work on a copy, so
            // the caller's object stays as it was.
            py::object working_df = df;
            if (truthy(self.attr("_df_needs_normalization")(df))) working_df = df.attr("copy")();
            self.attr("df") = self.attr("_maybe_perform_normalization")(working_df);

            self.attr("symbols") = namespace_;
            // The name is guessed with the caller's object: only that object can be
            // bound to a name in the namespace.
            self.attr("_original_df_name") =
                df_name.is_none() ? guess_dataframe_name.get()(df, namespace_) : df_name;
            self.attr("transformations") = py::list();
            self.attr("redo_transformations") = py::list();
        },
        py::arg("self"), py::arg("df"), py::arg("symbols") = py::dict(), py::arg("setup_code") = py::none(),
        py::arg("df_name") = py::none(), py::arg("initial_user_code") = py::none());

    cls.def(
        "register_wrangler", [](py::object self, py::object wrangler) { self.attr("wrangler") = wrangler; },
        py::arg("self"), py::arg("wrangler"));
    cls.def(
        "register_tab_section", [](py::object self, py::object tab_section) { self.attr("tab_section") = tab_section; },
        py::arg("self"), py::arg("tab_section"));
}

}  // namespace frame_keeper

using namespace frame_keeper;

namespace {

const char *FRAME_KEEPER_DOC =
    "Manages the events on a DataFrame: the code export, the name of the current\n"
    "DataFrame, the DataFrame normalizations and the transformation history.\n"
    "\n"
    "df: the DataFrame to manage (a pandas Series is turned into a DataFrame).\n"
    "symbols: the user's namespace; empty means the notebook namespace.\n"
    "setup_code: code that is put into the code cell when the manager is created\n"
    "    rather than as the result of an execution.\n"
    "df_name: the name of df as found in symbols; guessed when None.\n"
    "initial_user_code: the code that was in the user's cell before the manager\n"
    "    took control; the live code export needs it to know which code to restore.\n";

py::object updates_live_code_export(py::object function) {
    py::cpp_function wrapper(
        [function](py::object self, py::args args, py::kwargs kwargs) {
            py::object result = function(self, *args, **kwargs);
            self.attr("update_live_code_export")();
            return result;
        },
        py::name("function_that_updates_live_code_export"), py::arg("self"));
    return pyglue::wrap_function(wrapper, "function_that_updates_live_code_export",
                                 "updates_live_code_export.<locals>.function_that_updates_live_code_export",
                                 module_name, nullptr);
}

}  // namespace

PYBIND11_MODULE(frame_keeper, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    module_name = mod.name();

    py::object re = py::module_::import("re");
    py::module_ pd = py::module_::import("pandas");
    pd_Series.set(pd.attr("Series"));
    pd_MultiIndex.set(pd.attr("MultiIndex"));
    pd_RangeIndex.set(pd.attr("RangeIndex"));
    is_datetime64_any_dtype.set(mod.from_import("pandas.api.types", "is_datetime64_any_dtype"));
    int64_dtype.set(mod.from_import("numpy", "dtype")("int64"));
    HTML.set(mod.from_import("ipywidgets", "HTML"));
    VBox.set(mod.from_import("ipywidgets", "VBox"));
    DF_OLD.set(mod.from_import("morvantis.helper", "DF_OLD"));
    DF_NEW.set(mod.from_import("morvantis.helper", "DF_NEW"));
    replace_code_placeholder.set(mod.from_import("morvantis.helper", "replace_code_placeholder"));
    log_action.set(mod.from_import("morvantis.helper", "log_action"));
    guess_dataframe_name.set(mod.from_import("morvantis.helper", "guess_dataframe_name"));
    string_to_code.set(mod.from_import("morvantis.helper", "string_to_code"));
    Button.set(mod.from_import("morvantis.widgets", "Button"));
    get_option.set(mod.from_import("morvantis.config", "get_option"));
    tag_pattern.set(re.attr("compile")("<.*?>"));
    line_break_pattern.set(re.attr("compile")("[\\n\\r\\x0b\\x0c\\x1c\\x1d\\x1e\\x85\\u2028\\u2029]"));

    mod.set("LAST_LIST_ITEM", py::int_(LAST_LIST_ITEM));

    py::object decorator = mod.def("updates_live_code_export", &updates_live_code_export,
                                   "Make a FrameKeeper operation refresh the live code export after it returns.",
                                   py::arg("function"));
    remove_html_tags_function.set(mod.def(
        "remove_html_tags",
        [](py::object raw_html) { return tag_pattern.get().attr("sub")("", raw_html); },
        "Return the text with every HTML tag removed.", py::arg("raw_html")));
    make_steps_view_callbacks(mod);

    pyglue::Class cls(mod, "FrameKeeper", {}, FRAME_KEEPER_DOC);
    def_construction(cls);
    def_normalization(cls);
    def_history_readers(cls);
    def_steps_view(cls);
    def_history_changes(cls);
    def_symbols_update(cls);
    def_list_move(cls);
    def_code_export(cls);
    def_history_accessors(cls);
    def_symbol_services(cls);
    cls.decorate_member("update_transformation", decorator);
    cls.decorate_member("undo", decorator);
    cls.decorate_member("redo", decorator);
    cls.finish(&FrameKeeperClass);
}
