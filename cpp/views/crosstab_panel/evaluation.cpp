// The pivot code of the rows, the trial that decides whether the pivot gives a
// Series, and the refresh that evaluates the pivot in the background, where
// only the latest request may show its result. A table or error output is
// closed once a later result has taken its place; the loading text, the
// notice and the spacer are the view's own and shown again.
#include "shared/held_lock.hpp"
#include "views/crosstab_panel/crosstab_panel.hpp"

using namespace pybind11::literals;

namespace crosstab_panel {

namespace {

const char *const PIVOT_CALL = "pd.pivot_table(";
const char *const NO_GROUPER_NOTICE = "Please add the property 'Columns' or 'Rows'";
// Rendering a large table would make the browser hang: the view shows at most
// this many rows and columns (pandas marks the cut); the code is unchanged.
const int MAX_SHOWN_ROWS = 500;
const int MAX_SHOWN_COLUMNS = 100;

// While the view evaluates its own code, pandas' deprecation notices (the "mad"
// aggregation, Styler.set_precision, a column the pivot leaves out) are not
// printed into the notebook.
class QuietPandasNotices {
public:
    QuietPandasNotices()
        : manager_(names::quiet_warnings("The 'mad' method is deprecated",
                                         "this method is deprecated in favour of `Styler.format",
                                         "pivot_table dropped a column because it failed to aggregate",
                                         "category"_a = names::FutureWarning)) {
        manager_.attr("__enter__")();
    }
    ~QuietPandasNotices() {
        try {
            manager_.attr("__exit__")(py::none(), py::none(), py::none());
        } catch (py::error_already_set &e) {
            e.discard_as_unraisable("restoring the warning filters of the pivot view");
        }
    }
    QuietPandasNotices(const QuietPandasNotices &) = delete;
    QuietPandasNotices &operator=(const QuietPandasNotices &) = delete;

private:
    py::object manager_;
};

constexpr pyglue::AtUse close_tree{"morvantis.widgets._ownership", "close_tree"};
constexpr pyglue::AtUse compile_source{"builtins", "compile"};
constexpr pyglue::AtUse evaluate_compiled{"builtins", "eval"};

// The value of the expression `code`, compiled as it is, with no line put
// before it: a syntax error names the line and column of the code shown.
py::object evaluate(const py::str &code, py::dict globals, py::object locals = py::none()) {
    py::object compiled = compile_source(code, "<string>", "eval", "dont_inherit"_a = true);
    return evaluate_compiled(compiled, globals, locals);
}

long current_render_id(py::handle self) { return self.attr("_current_render_id").cast<long>(); }

long take_render_id(py::handle self) {
    long render_id = current_render_id(self) + 1;
    self.attr("_current_render_id") = py::int_(render_id);
    return render_id;
}

py::list two(py::object first, py::object second) {
    py::list children;
    children.append(first);
    children.append(second);
    return children;
}

bool among(py::handle widget, py::handle widgets) {
    for (py::handle item : widgets) {
        if (item.is(widget)) return true;
    }
    return false;
}

// Shows `children` in the result area and closes what it showed before and
// shows no more, after the area let go of it; the view's own notes stay open.
void show_in_pivot_outlet(py::handle self, py::list children) {
    py::object outlet = self.attr("pivot_outlet");
    py::tuple replaced = outlet.attr("children");
    outlet.attr("children") = children;
    py::list lasting;
    for (const char *name : {"loading_note", "no_grouper_note", "big_spacer"}) lasting.append(self.attr(name));
    for (py::handle widget : replaced) {
        if (among(widget, lasting) || among(widget, children)) continue;
        close_tree(widget);
    }
}

// The styled pivot table as a widget, the text from data escaped.
py::object evaluate_pivot(py::object self) {
    QuietPandasNotices quiet;
    py::dict symbols = self.attr("symbols").attr("copy")();
    py::object keeper = self.attr("frame_keeper");
    py::object df = keeper.attr("get_current_df")();
    symbols[keeper.attr("get_current_df_name")()] = df;
    py::str code = self.attr("get_code")();
    py::dict local_names;
    local_names["pd"] = names::pd.get();
    py::object pivot = evaluate(code, symbols, local_names);
    py::object limits = names::pd.attr("option_context")("styler.render.max_rows", MAX_SHOWN_ROWS,
                                                         "styler.render.max_columns", MAX_SHOWN_COLUMNS);
    limits.attr("__enter__")();
    py::object shown;
    try {
        shown = names::return_styled_df_as_widget(pivot);
    } catch (py::error_already_set &e) {
        limits.attr("__exit__")(py::none(), py::none(), py::none());
        throw;
    }
    limits.attr("__exit__")(py::none(), py::none(), py::none());
    return shown;
}

// The exception of `e`, carrying its traceback. Code that does not compile
// fails before any frame runs: its exception has no traceback to carry.
py::object exception_of(py::error_already_set &e) {
    py::object exception = e.value();
    py::handle trace = e.trace();
    if (trace && !trace.is_none() && py::object(exception.attr("__traceback__")).is_none()) {
        exception.attr("__traceback__") = trace;
    }
    return exception;
}

void evaluate_and_update(py::object self, long render_id) {
    if (current_render_id(self) != render_id) return;
    py::object result;
    try {
        result = evaluate_pivot(self);
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_Exception)) throw;
        py::object exception = exception_of(e);
        result = self.attr("_get_error_output")(exception);
        names::log_error("catched error", self, "show error output", "error"_a = exception);
    }
    held_lock::HeldLock results(self.attr("_result_lock"));  // no reset while it is shown
    if (current_render_id(self) != render_id) {
        close_tree(result);  // overtaken while it was made (by a reset, say): never shown
        return;
    }
    py::list children;
    children.append(result);
    show_in_pivot_outlet(self, children);
    self.attr("_render_code_outlet")();
}

}  // namespace

py::str pivot_code(ViewSelf self) {
    std::string kwargs_code, method_code;
    for (py::handle item : self.attr("config_items")) {
        if (!pyglue::truthy(item.attr("is_valid")())) continue;
        if (pyglue::truthy(item.attr("is_kwarg")())) kwargs_code += pyglue::str(item.attr("get_code")());
        if (pyglue::truthy(item.attr("is_method")())) method_code += pyglue::str(item.attr("get_code")());
    }
    std::string df_name = pyglue::str(self.attr("frame_keeper").attr("get_current_df_name")());
    bool series = pyglue::truthy(self.attr("_crosstab_panel_returns_a_series")(df_name, kwargs_code));
    return py::str(PIVOT_CALL + df_name + kwargs_code + (series ? ").to_frame(name='value').style" : ").style") +
                   method_code);
}

namespace {

// The last trial's answer holds while the same DataFrame object is pivoted
// with the same keywords: a refresh asks twice (evaluation and code panel),
// and a redraw of the view asks again for unchanged rows.
const char *const TRIAL_MEMO = "_series_trial_memo";

py::object remembered_trial(py::handle self, py::handle df, const std::string &key) {
    py::object memo = py::getattr(self, TRIAL_MEMO, py::none());
    if (memo.is_none()) return py::none();
    py::tuple entry = memo;
    if (!py::object(entry[0]()).is(df) || pyglue::str(entry[1]) != key) return py::none();
    return entry[2];
}

bool trial(py::handle keeper, py::handle df, const std::string &df_name, const std::string &kwargs_code) {
    py::dict symbols = keeper.attr("symbols").attr("copy")();
    symbols["pd"] = names::pd.get();
    symbols[py::str(df_name)] = df;
    QuietPandasNotices quiet;
    try {
        py::object value = evaluate(py::str(PIVOT_CALL + df_name + ".head(10)" + kwargs_code + ")"), symbols);
        return pyglue::is_instance(value, names::pd.attr("Series"));
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_Exception)) throw;
        return false;  // the display code then takes the plain form
    }
}

}  // namespace

bool returns_a_series(ViewSelf self, std::string df_name, std::string kwargs_code) {
    py::object keeper = self.attr("frame_keeper");
    py::object df = keeper.attr("get_current_df")();
    const std::string key = df_name + "\n" + kwargs_code;
    py::object known = remembered_trial(self, df, key);
    if (!known.is_none()) return pyglue::truthy(known);
    bool series = trial(keeper, df, df_name, kwargs_code);
    self.attr(TRIAL_MEMO) = py::make_tuple(py::weakref(df), py::str(key), py::bool_(series));
    return series;
}

void build_pivot_notes(ViewSelf self) {
    self.attr("loading_note") = names::widgets.attr("HTML")("Loading ...");
    self.attr("no_grouper_note") = names::notification(NO_GROUPER_NOTICE);
}

void refresh_output(ViewSelf self, py::args, py::kwargs) {
    py::object rendered = self.attr("rendered_config_classes");
    bool has_grouper =
        pyglue::contains(rendered, pyglue::Own("Columns").get()) || pyglue::contains(rendered, pyglue::Own("Rows").get());
    // Every update takes a number, a refused one too, so that no task
    // scheduled before it can put its table over the notice.
    held_lock::HeldLock results(self.attr("_result_lock"));
    long render_id = take_render_id(self);
    if (!has_grouper) {
        show_in_pivot_outlet(self, two(self.attr("no_grouper_note"), self.attr("big_spacer")));
        self.attr("code_outlet").attr("children") = py::list();
        return;
    }
    show_in_pivot_outlet(self, two(self.attr("loading_note"), self.attr("big_spacer")));
    py::object task = pyglue::local_function(
        "CrosstabPanel.update_output", "evaluate_and_update",
        [](py::object view, long id) { evaluate_and_update(view, id); },
        "Evaluate the pivot and show it, unless a newer request was made.", pyglue::bound(py::object(self)),
        py::arg("render_id"));
    names::execute_asynchronously(task, render_id);
}

}  // namespace crosstab_panel
