// Set-up, the event wrapper, the refresh, the bin and limit handlers and the
// zoom handlers of BinnedChartWidget.
#include "trevik/binned_chart_widget/binned_chart_widget.hpp"

#include <cmath>

using namespace pybind11::literals;

namespace binned_chart_widget {

namespace {

// More values than this are drawn as a static picture.
constexpr long long MAX_INTERACTIVE_VALUES = 100000;
// So is a wider span.
constexpr long long MAX_INTERACTIVE_SPAN = 1000000000;

py::dict state_of(py::handle self) { return self.attr("_state"); }

void set_flag(py::handle self, bool raised) { state_of(self)["rendering"] = py::bool_(raised); }

// The column's values without missing and non-finite ones (a histogram has
// no bin for them).
py::object drawable_values(py::object df, py::object column) {
    py::object series = df[column].attr("dropna")();
    py::object as_float = series.attr("to_numpy")("dtype"_a = "float64");
    py::object finite = names::np.attr("isfinite")(as_float);
    // Finiteness is tested on a float64 copy, but the mask filters the original series so its
    // values keep their type. When every value is finite, the series is kept as it is.
    if (!pyglue::truthy(finite.attr("all")())) series = series[finite];
    if (py::len(series) == 0) {
        pyglue::raise(PyExc_ValueError, "The column " + pyglue::repr(column) +
                                            " has no finite values, so there is no histogram to draw.");
    }
    return series;
}

double range_of(py::handle state) {
    Number low = number_from(state["limit_min"]);
    Number high = number_from(state["limit_max"]);
    return std::fabs(high.value() - low.value());
}

Limits current_limits(py::handle state) {
    return {number_from(state["limit_min"]), number_from(state["limit_max"])};
}

void set_limits(py::handle state, const Limits &limits) {
    state["limit_min"] = to_python(limits.min);
    state["limit_max"] = to_python(limits.max);
}

}  // namespace

// ---------------------------------------------------------------- set-up

void init_embeddable(Self self, py::object df, py::object column, py::kwargs /*kwargs*/) {
    self.attr("df") = df;
    self.attr("column") = column;
    py::object series = drawable_values(df, column);
    py::object default_min = python_number(series.attr("min")());
    py::object default_max = python_number(series.attr("max")());
    // A column of one repeated value gets a range of one, so the range and bin widths are not
    // zero; for example, all 5 gives 5 to 6.
    if (default_min.equal(default_max)) default_max = default_min + py::int_(1);
    if (!measurable_limits(number_from(default_min).value(), number_from(default_max).value())) {
        pyglue::raise(PyExc_ValueError, "The values of the column " + pyglue::repr(column) + " run from " +
                                            pyglue::repr(default_min) + " to " + pyglue::repr(default_max) +
                                            ", too close to the largest floating-point number (about 1.8e+308) "
                                            "to measure bins between them, so there is no histogram to draw.");
    }
    // The span uses Python arithmetic, so large whole limits are compared with the threshold
    // exactly. Example: 200000 values, or values from 0 to 2e9, select the static picture.
    py::object span = py::reinterpret_steal<py::object>(PyNumber_Absolute((default_max - default_min).ptr()));
    if (!span) throw py::error_already_set();
    const bool static_picture = static_cast<long long>(py::len(series)) > MAX_INTERACTIVE_VALUES ||
                                span > py::int_(MAX_INTERACTIVE_SPAN);
    py::list history;
    // The zoom history starts with the column's own limits, and reset_zoom returns to this entry.
    history.append(py::list(py::make_tuple(default_min, default_max)));
    py::dict state;
    state["series"] = series;
    state["plotting_backend"] = py::str(static_picture ? "seaborn" : "plotly");
    state["rendering_id"] = py::int_(0);
    state["undo_zoom_disabled"] = py::bool_(true);
    state["zoom_history"] = history;
    state["limit_min"] = default_min;
    state["limit_max"] = default_max;
    // These bin fields are placeholders that _calculate_and_set_new_derived_state replaces. It
    // takes 20 as the earlier bin count, so a new histogram starts near 20 bins.
    state["bin_width_value"] = py::int_(1);
    state["bin_width_min"] = py::int_(0);
    state["bin_width_max"] = py::int_(10);
    state["bin_width_step"] = py::int_(1);
    state["number_of_bins"] = py::int_(20);
    state["code_export"] = py::str("");
    // The flag stays up through set-up and comes down only at the end of _init_gui.
    state["rendering"] = py::bool_(true);
    self.attr("_state") = state;
    // Order matters: the code export reads the derived bin count, and the controls and figure read
    // both that count and the code export.
    self.attr("_calculate_and_set_new_derived_state")();
    self.attr("_update_code_export")();
    self.attr("_init_gui")();
}

// ---------------------------------------------------------------- events

namespace {

// Each accepted event gets the next rendering_id before its handler runs, and update_gui receives
// that id so work for an older event can tell it is out of date. Events that arrive while the flag
// is up are dropped.
void handle_event(py::object original_function, py::object self, py::args args, py::kwargs kwargs) {
    py::dict state = state_of(self);
    if (pyglue::truthy(state["rendering"])) return;
    state["rendering_id"] = py::object(state["rendering_id"]) + py::int_(1);
    py::object rendering_id = state["rendering_id"];
    original_function(self, *args, **kwargs);
    self.attr("_update_code_export")();
    self.attr("_update_gui")(rendering_id);
}

// Copies state into the controls. update_gui calls this with the flag up, so wrapped handlers
// fired by these writes return at once.
void write_controls(py::handle self, py::handle state) {
    self.attr("min_value_input").attr("value") = state["limit_min"];
    self.attr("max_value_input").attr("value") = state["limit_max"];
    self.attr("bin_width_input").attr("value") = state["bin_width_value"];
    py::object slider = self.attr("bin_width_slider");
    slider.attr("step") = state["bin_width_step"];
    // The slider refuses a minimum above its maximum: move the bound first that
    // keeps the pair valid.
    if (py::object(state["bin_width_min"]) > slider.attr("max")) {
        // Example: for a slider at 0.1 to 1 and new bounds of 2.5 to 25, setting min first would
        // put it above the old max, so max moves first. When the bounds shrink, min moves first
        // for the same reason.
        slider.attr("max") = state["bin_width_max"];
        slider.attr("min") = state["bin_width_min"];
    } else {
        slider.attr("min") = state["bin_width_min"];
        slider.attr("max") = state["bin_width_max"];
    }
    slider.attr("value") = state["bin_width_value"];
    self.attr("undo_zoom_button").attr("disabled") = state["undo_zoom_disabled"];
}

}  // namespace

// Wraps a handler so that every call goes through handle_event with the original function.
py::object triggers_rendering(py::object original_function) {
    return pyglue::local_function(
        "triggers_rendering", "new_function",
        [](py::object original_function, py::object self, py::args args, py::kwargs kwargs) {
            handle_event(original_function, self, args, kwargs);
        },
        "Handle one user event as a numbered render request (ignored while the widget writes its own "
        "controls), then rebuild the code and refresh the controls and the figure.",
        pyglue::bound(original_function), py::arg("self"));
}

void update_gui(Self self, py::object rendering_id) {
    py::dict state = state_of(self);
    if (pyglue::truthy(state["rendering"])) return;
    set_flag(self, true);
    try {
        write_controls(self, state);
        // A later event has taken a newer id, so the controls are still written but the figure is
        // left to that event's request.
        if (!py::object(state["rendering_id"]).equal(rendering_id)) {
            set_flag(self, false);
            return;
        }
        // The refresh runs asynchronously and carries the id, so the seaborn drawing can check at
        // each step that it is still current.
        names::execute_asynchronously(self.attr("_update_figure_widget"), rendering_id);
    } catch (...) {
        set_flag(self, false);
        throw;
    }
    set_flag(self, false);
}

// ---------------------------------------------------------------- arithmetic

py::object get_max_bin_width(Self, py::object range_size) {
    // Example: range 100 gives decimal power 2 and unit 10. Since 100/10 is at least 5, the width
    // is 10, marked whole and returned as a Python int.
    Width width = max_bin_width(py::cast<double>(range_size));
    if (!width.integral) return py::float_(width.value);
    // A whole width can be far beyond a long long (values near 1e308).
    py::object whole = py::reinterpret_steal<py::object>(PyLong_FromDouble(width.value));
    if (!whole) throw py::error_already_set();
    return whole;
}

// A tenth of the largest width: range 20 gives a largest width of 2.5, and so 0.25.
py::object get_min_bin_width(Self, py::object range_size) {
    return py::float_(min_bin_width(py::cast<double>(range_size)));
}

py::object round_relatively(Self, py::object target, py::object relative, py::object precision) {
    // Without a relative value, the target is rounded by its own magnitude: places is precision
    // minus ceil(log10 |relative|), and zero counts as magnitude 0.
    if (relative.is_none()) relative = target;
    long long places = rounding_places(py::cast<double>(relative), py::cast<long long>(precision));
    return names::round(target, places);
}

// Example: range 20 and width 3 give ceil(6.67) = 7 bins. A count of 9e18 or more, or NaN, comes
// back as MAX_NUMBER_OF_BINS + 1.
py::object calculate_new_number_of_bins(Self self, py::object new_bin_width) {
    return py::int_(number_of_bins(range_of(state_of(self)), py::cast<double>(new_bin_width)));
}

// Re-derives the width and the slider bounds from the current limits while keeping roughly the
// earlier bin count. Example before relative rounding: range 7 with 20 old bins gives step 0.1 and
// a rough width of 0.35, which is rounded up to 0.4, giving 18 bins.
void calculate_and_set_new_derived_state(Self self) {
    py::dict state = state_of(self);
    long long old_number_of_bins = py::cast<long long>(py::int_(state["number_of_bins"]));
    py::float_ range(range_of(state));
    py::object step_size = self.attr("_get_min_bin_width")(range);
    double rounded = bin_width_rounded(range, old_number_of_bins, py::cast<double>(step_size));
    py::object new_bin_width = self.attr("round_relatively")(py::float_(rounded));
    // The zoom history is updated from the limits already stored, before the width changes.
    self.attr("_update_zoom_stack")();
    state["bin_width_value"] = new_bin_width;
    state["bin_width_min"] = self.attr("_get_min_bin_width")(range);
    state["bin_width_max"] = self.attr("_get_max_bin_width")(range);
    state["bin_width_step"] = step_size;
    state["number_of_bins"] = self.attr("_calculate_new_number_of_bins")(new_bin_width);
}

void change_limits(Self self, py::object /*change*/) {
    py::object low = self.attr("min_value_input").attr("value");
    py::object high = self.attr("max_value_input").attr("value");
    // Both inputs are read whichever one changed. State keeps the old limits until the pair is
    // finite, increasing and measurable.
    if (!is_finite_number(low) || !is_finite_number(high)) return;
    if (!(low < high)) return;
    if (!measurable_limits(number_from(low).value(), number_from(high).value())) return;
    py::dict state = state_of(self);
    state["limit_min"] = python_number(low);
    state["limit_max"] = python_number(high);
    self.attr("_calculate_and_set_new_derived_state")();
}

void change_bin_width(Self self, py::object change) {
    py::object new_bin_width = change["new"];
    // Booleans, non-finite widths and widths that are not positive are ignored.
    if (!is_finite_number(new_bin_width) || !(new_bin_width > py::int_(0))) return;
    py::object bins = self.attr("_calculate_new_number_of_bins")(new_bin_width);
    // Widths that would give more than MAX_NUMBER_OF_BINS bins are refused. The bounds and step
    // stay as they were, since only a change of limits re-derives them.
    if (py::cast<long long>(bins) > MAX_NUMBER_OF_BINS) return;
    py::dict state = state_of(self);
    state["bin_width_value"] = python_number(new_bin_width);
    state["number_of_bins"] = bins;
}

// ---------------------------------------------------------------- zoom

void zoom_histogram(Self self, py::object /*xaxis*/, py::object xrange) {
    py::object start = xrange[py::int_(0)];
    py::object end = xrange[py::int_(1)];
    // Non-numeric or non-finite ends are ignored. Both ends are then rounded relative to the range
    // size, so a wider zoom keeps fewer decimals.
    if (!is_finite_number(start) || !is_finite_number(end)) return;
    double range = std::fabs(number_from(end).value() - number_from(start).value());
    if (range == 0) return;  // no range to show
    if (!measurable_limits(number_from(start).value(), number_from(end).value())) return;
    py::float_ relative(range);
    py::object low = python_number(self.attr("round_relatively")(python_number(start), relative));
    py::object high = python_number(self.attr("round_relatively")(python_number(end), relative));
    // This also catches two ends that rounding has made equal.
    if (!(low < high)) return;  // a reversed axis
    py::dict state = state_of(self);
    state["limit_min"] = low;
    state["limit_max"] = high;
    self.attr("_calculate_and_set_new_derived_state")();
}

void update_zoom_stack(Self self) {
    py::dict state = state_of(self);
    py::object list = state["zoom_history"];
    History history = history_from(list);
    // push_limits decides whether the current limits make a new entry, and the Python list changes
    // only then, so both histories stay in step.
    if (!push_limits(history, current_limits(state))) return;
    list.attr("append")(py::list(py::make_tuple(state["limit_min"], state["limit_max"])));
    // Undo becomes possible once there is an entry beyond the starting limits.
    if (history.size() > 1) state["undo_zoom_disabled"] = py::bool_(false);
}

void undo_zoom(Self self, py::object /*button*/) {
    py::dict state = state_of(self);
    py::object list = state["zoom_history"];
    History history = history_from(list);
    std::optional<Limits> previous = undo_limits(history);
    if (!previous) return;
    list.attr("pop")();
    set_limits(state, *previous);
    // Undo is disabled again when only the starting entry remains.
    if (history.size() < 2) state["undo_zoom_disabled"] = py::bool_(true);
    self.attr("_calculate_and_set_new_derived_state")();
}

void reset_zoom(Self self, py::object /*button*/) {
    py::dict state = state_of(self);
    py::object list = state["zoom_history"];
    History history = history_from(list);
    Limits first = reset_limits(history);
    // The first entry is kept as the same list object, so only the later zooms are dropped.
    py::object first_entry = list[py::int_(0)];
    list.attr("clear")();
    list.attr("append")(first_entry);
    set_limits(state, first);
    state["undo_zoom_disabled"] = py::bool_(true);
    self.attr("_calculate_and_set_new_derived_state")();
}

}  // namespace binned_chart_widget
