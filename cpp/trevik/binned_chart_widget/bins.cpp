// Bin width arithmetic on plain numbers, and the numbers the widget keeps.
#include "trevik/binned_chart_widget/binned_chart_widget.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace binned_chart_widget {

bool operator==(const Number &a, const Number &b) {
    if (a.integral && b.integral) return a.i == b.i;
    return a.value() == b.value();
}

py::object python_number(py::handle value) {
    if (pyglue::is_instance(value, names::np.attr("generic"))) return value.attr("item")();
    return py::reinterpret_borrow<py::object>(value);
}

Number number_from(py::handle value) {
    py::object plain = python_number(value);
    Number number;
    if (PyLong_Check(plain.ptr())) {
        int overflow = 0;
        long long i = PyLong_AsLongLongAndOverflow(plain.ptr(), &overflow);
        if (overflow == 0) {
            number.integral = true;
            number.i = i;
            return number;
        }
        number.d = PyLong_AsDouble(plain.ptr());
        if (number.d == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        return number;
    }
    if (PyFloat_Check(plain.ptr())) {
        number.d = PyFloat_AsDouble(plain.ptr());
        return number;
    }
    pyglue::raise(PyExc_TypeError, "a histogram limit must be a real number, not " +
                                       pyglue::str(py::type::of(plain).attr("__name__")));
}

py::object to_python(const Number &number) {
    if (number.integral) return py::int_(number.i);
    return py::float_(number.d);
}

bool is_finite_number(py::handle value) {
    py::object plain = python_number(value);
    if (PyBool_Check(plain.ptr())) return false;
    if (PyLong_Check(plain.ptr())) return true;
    if (PyFloat_Check(plain.ptr())) return std::isfinite(PyFloat_AsDouble(plain.ptr()));
    return false;
}

long long decimal_log_ceiling(double x) {
    double quotient = py::cast<double>(names::log(x)) / py::cast<double>(names::log(10));
    if (std::isnan(quotient)) pyglue::raise(PyExc_ValueError, "cannot convert float NaN to integer");
    if (std::isinf(quotient)) pyglue::raise(PyExc_OverflowError, "cannot convert float infinity to integer");
    return static_cast<long long>(std::ceil(quotient));
}

Width max_bin_width(double range_size) {
    long long power = decimal_log_ceiling(range_size);
    double unit = std::pow(10.0, static_cast<double>(power - 1));
    const Width candidates[] = {{unit, power >= 1}, {0.5 * unit, false}, {0.25 * unit, false}};
    for (const Width &candidate : candidates) {
        if (range_size / candidate.value >= 5) return candidate;
    }
    return {unit / 10, false};
}

double min_bin_width(double range_size) { return max_bin_width(range_size).value / 10; }

long long rounding_places(double relative, long long precision) {
    long long magnitude = relative == 0 ? 0 : decimal_log_ceiling(std::fabs(relative));
    return magnitude * -1 + precision;
}

double bin_width_rounded(double range_size, long long old_number_of_bins, double step_size) {
    double rough = range_size / static_cast<double>(old_number_of_bins);
    double steps = std::max(1.0, std::ceil(rough / step_size));
    return steps * step_size;
}

long long number_of_bins(double range_size, double width) {
    double bins = std::ceil(range_size / width);
    if (!(bins < 9.0e18)) return MAX_NUMBER_OF_BINS + 1;  // far too many, or not a number
    return std::max(1LL, static_cast<long long>(bins));
}

bool measurable_limits(double low, double high) { return std::isfinite(2 * (std::fabs(low) + std::fabs(high))); }

std::vector<double> bin_edges(double start, double width, long long count) {
    std::vector<double> edges;
    edges.reserve(static_cast<size_t>(std::max(0LL, count) + 1));
    for (long long i = 0; i <= count; ++i) edges.push_back(start + static_cast<double>(i) * width);
    return edges;
}

namespace {

// The bin plotly puts a value in, counted from `start`: it takes a value a
// billionth of a bin below an edge as lying on it.
double plotly_bin_index(double value, double start, double width) {
    return std::floor((value - start) / width + 1e-9);
}

// A float edge sum such as 0.85 + 22 * 0.15 written with twelve significant
// digits when that moves it by less than a ten-millionth of a bin (4.15, not
// 4.1499999999999995).
py::object tidy_edge(py::object edge, double width) {
    if (!PyFloat_Check(edge.ptr())) return edge;
    double exact = PyFloat_AsDouble(edge.ptr());
    char text[64];
    std::snprintf(text, sizeof text, "%.12g", exact);
    double tidy = std::strtod(text, nullptr);
    if (std::isfinite(tidy) && std::fabs(tidy - exact) < width * 1e-7) return py::float_(tidy);
    return edge;
}

}  // namespace

FigureBins figure_bins(py::handle state) {
    FigureBins bins;
    bins.start = state["limit_min"];
    bins.size = state["bin_width_value"];
    py::object high = state["limit_max"];
    double start = number_from(bins.start).value();
    double width = number_from(bins.size).value();
    double top = number_from(high).value();
    double last = std::max(0.0, plotly_bin_index(top, start, width));  // the bin of the upper limit
    py::object count = py::reinterpret_steal<py::object>(PyLong_FromDouble(last + 1));
    if (!count) throw py::error_already_set();
    bins.end = tidy_edge(bins.start + count * bins.size, width);
    // With the upper limit on the last bin's left edge (or within a tenth of a
    // bin of it) the bar that holds it would lie outside the range shown.
    double last_left = start + last * width;
    bins.axis_end = top - last_left < width / 10 ? bins.end : high;
    return bins;
}

}  // namespace binned_chart_widget
