// Shared declarations of morvantis.trevik.binned_chart_widget: the interactive
// histogram of one numeric column.
//   module.cpp             load order
//   BinnedChartWidget.cpp  the class outline
//   bins.cpp               bin width arithmetic on plain numbers
//   zoom_history.cpp       the stack of shown ranges, on plain numbers
//   code_export.cpp        the seaborn and plotly code texts
//   state.cpp              set-up, the event wrapper, the refresh and the handlers
//   controls.cpp           the controls and the layout
//   figure.cpp             the plotly figure and the static picture
#pragma once

#include "trevik/binned_chart_widget/names.hpp"

#include <optional>
#include <string>
#include <vector>

namespace binned_chart_widget {

namespace py = pybind11;

struct BinnedChartWidget;  // the class tag
using Self = pyglue::Self<BinnedChartWidget>;

// ---- bins.cpp: numbers as the widget keeps them

// A limit keeps the kind it arrived with: an integer (from an integer column)
// or a floating-point number (typed or zoomed).
struct Number {
    bool integral = false;
    long long i = 0;
    double d = 0.0;
    double value() const { return integral ? static_cast<double>(i) : d; }
};
bool operator==(const Number &a, const Number &b);
inline bool operator!=(const Number &a, const Number &b) { return !(a == b); }

// A Python int or float (numpy scalars included) as a Number; TypeError for
// anything else.
Number number_from(py::handle value);
py::object to_python(const Number &number);
// The same value as a plain Python int or float (numpy scalars unwrapped).
py::object python_number(py::handle value);
// Whether `value` is a Python or numpy real number that is finite.
bool is_finite_number(py::handle value);

// The most bins a bin width may ask for; a finer width is refused like 0.
constexpr long long MAX_NUMBER_OF_BINS = 10000;

// ceil(log(x) / log(10)) with Python's math.log, as an integer.  At exact
// powers of ten the quotient may fall just below the whole number (1000 gives
// 2.9999999999999996, so 3; 0.001 gives -2).
long long decimal_log_ceiling(double x);

// The largest bin width for a range: 10**(power-1) or a half or a quarter of it,
// the first that gives at least five bins, else a tenth of it.  `integral`
// tells that Python's arithmetic would give an int (the whole unit, power >= 1).
struct Width {
    double value;
    bool integral;
};
Width max_bin_width(double range_size);
double min_bin_width(double range_size);

// The decimal places of `round` for two significant digits on the scale of
// `relative` (`precision` - magnitude; magnitude 0 for a relative of 0).
long long rounding_places(double relative, long long precision);

// The width that keeps `old_number_of_bins` over `range_size`, rounded up to a
// whole multiple of `step_size` (at least one step).
double bin_width_rounded(double range_size, long long old_number_of_bins, double step_size);

// max(1, ceil(range_size / width)).
long long number_of_bins(double range_size, double width);

// The bin edges start + i * width for i in 0..number_of_bins.
std::vector<double> bin_edges(double start, double width, long long number_of_bins);

// The bins of the interactive figure.  Plotly's bins hold their left edge but
// not their right one, so bins that end at the upper limit leave out the
// values equal to it: the bins run from the lower limit up to the first edge
// above the upper limit.  `end` is that edge; `axis_end` is the upper limit,
// or that edge when the upper limit lies on the last bin's left edge (that bar
// would otherwise be all outside the shown range).
struct FigureBins {
    py::object start, end, size, axis_end;
};
FigureBins figure_bins(py::handle state);

// Whether bins can be measured between two limits: the range, the bins over
// it and the drawing's margins and ticks beyond it stay below the largest
// float: |low| + |high| below half of it (+-1e308 are not).
bool measurable_limits(double low, double high);

// ---- zoom_history.cpp

struct Limits {
    Number min;
    Number max;
};
using History = std::vector<Limits>;

// Pushes `limits` unless they equal the top entry; true when an entry was added.
bool push_limits(History &history, const Limits &limits);
// Removes the top entry when there are two or more; the new top, or nothing.
std::optional<Limits> undo_limits(History &history);
// Keeps only the bottom entry and returns it.
Limits reset_limits(History &history);

History history_from(py::handle list);

// ---- code_export.cpp

struct CodeInputs {
    std::string df_name;
    std::string column;  // the column as a literal
    std::string start, end, width;
    long long number_of_bins = 0;
    bool with_import = true;
    bool with_filter = false;
    std::string title;  // the plotly title as a literal
};
std::string seaborn_code(const CodeInputs &in);
std::string plotly_code(const CodeInputs &in);

void update_code_export(Self self);

// ---- state.cpp

py::object triggers_rendering(py::object original_function);
void init_embeddable(Self self, py::object df, py::object column, py::kwargs kwargs);
void update_gui(Self self, py::object rendering_id);
py::object get_max_bin_width(Self self, py::object range_size);
py::object get_min_bin_width(Self self, py::object range_size);
py::object round_relatively(Self self, py::object target, py::object relative, py::object precision);
py::object calculate_new_number_of_bins(Self self, py::object new_bin_width);
void calculate_and_set_new_derived_state(Self self);
void change_limits(Self self, py::object change);
void change_bin_width(Self self, py::object change);
void zoom_histogram(Self self, py::object xaxis, py::object xrange);
void undo_zoom(Self self, py::object button);
void reset_zoom(Self self, py::object button);
void update_zoom_stack(Self self);

// ---- controls.cpp

void init_gui(Self self);

// ---- figure.cpp

void init_fig_widget(Self self);
void receive_xaxis_range(Self self, py::object xaxis, py::object xrange);
void update_figure_widget(Self self, py::object rendering_id);
void create_seaborn_svg(Self self, py::object rendering_id);
void create_seaborn_plot(Self self);
void maybe_render_seaborn(Self self);

// Runs `body` inside the Python context manager `manager` (a `with` block): an
// exception reaches the manager's __exit__ and then the caller.
template <typename F>
void within(py::object manager, F &&body) {
    manager.attr("__enter__")();
    try {
        body();
    } catch (py::error_already_set &error) {
        manager.attr("__exit__")(error.type(), error.value(), error.trace());
        throw;
    }
    manager.attr("__exit__")(py::none(), py::none(), py::none());
}

void define_BinnedChartWidget(pyglue::Module &mod);

}  // namespace binned_chart_widget
