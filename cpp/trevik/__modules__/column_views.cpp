// The column views: the single-column summaries, their distributions and
// tables, the column list and the view of a column over time.
#include <pybind11/numpy.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

py::object columns(py::object df, py::object target, py::object outlet, py::object /*loading*/, py::kwargs kwargs) {
    // Only None means "no target": a column labelled 0 or "" is a target too.
    bool has_target = !target.is_none();
    std::string call = "mvx.columns(" + pyglue::str(names::DF_OLD);
    if (has_target) call += ", target=" + pyglue::str(names::string_to_code(target));
    if (has_target && !pyglue::contains(df.attr("columns"), target))
        pyglue::raise(PyExc_Exception, "Target column " + pyglue::str(target) +
                                           " is not included in the dataframe columns " +
                                           pyglue::str(df.attr("columns")));
    py::object function_hint = names::get_function_hint(call + ")", **kwargs);
    py::object on_render = pyglue::local_function(
        "columns", "<lambda>",
        [](py::object df, py::dict kwargs, py::object df_column_indices) {
            return names::ColumnsList(df, "df_column_indices"_a = df_column_indices, **kwargs);
        },
        "The list of buttons of the chosen columns.", pyglue::bound(df, py::dict(kwargs)), py::arg("df_column_indices"));
    py::object reducer = names::ColumnsReducer("df"_a = df, "max_columns"_a = 100, "on_render"_a = on_render, **kwargs);
    outlet.attr("children") = py::make_tuple(function_hint, reducer);
    return outlet;
}

// The innermost open scope; scopes nest within one thread's call.
ColumnCountsScope *open_counts_scope = nullptr;

ColumnCountsScope::ColumnCountsScope() : outer_(open_counts_scope), owner_(std::this_thread::get_id()) {
    open_counts_scope = this;
}

ColumnCountsScope::~ColumnCountsScope() { open_counts_scope = outer_; }

py::object occurring_value_counts(const py::object &series) {
    // A scope opened by another thread (views also build in the background)
    // is not this call's.
    ColumnCountsScope *scope = open_counts_scope;
    bool shared = scope != nullptr && scope->owner_ == std::this_thread::get_id();
    if (shared)
        for (py::handle pair : scope->counted_)
            if (py::object(pair[py::int_(0)]).is(series)) return pair[py::int_(1)];
    py::object counts = series.attr("value_counts")("dropna"_a = true);
    counts = counts[counts.attr("gt")(0)];
    if (shared) scope->counted_.append(py::make_tuple(series, counts));
    return counts;
}

// --- distinct values, counted up to a limit ---------------------------------------------
//
// What `occurring_value_counts` counts (the distinct non-missing values), but
// counted in one pass over the column's buffer that stops once `limit`
// values are found: deciding "at most one value" or "exactly two values"
// then costs no sort and no table of every value.  Missing are NaN, NaT, a
// masked entry of a nullable column, the code -1 of a category column, and
// whatever pandas' isna counts as missing in an object column.  Other
// columns, and object columns with values that cannot be hashed, are
// counted by `occurring_value_counts`, as before.

namespace {

constexpr long not_counted = -1;

// The distinct values of `values` (a 1-d numpy array of T), skipping the
// entries that `mask` marks, `sentinel` where it stands for missing, and NaN
// unless `nan_is_value` (a nullable float column's unmasked NaN is a value
// of its own to value_counts).
template <typename T>
long distinct_numbers(const py::array &values, const py::object &mask, long limit, bool has_sentinel = false,
                      T sentinel = T{}, bool nan_is_value = false) {
    auto view = values.unchecked<T, 1>();
    const bool *masked = nullptr;
    py::array_t<bool, py::array::c_style | py::array::forcecast> mask_array;
    if (!mask.is_none()) {
        mask_array = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(mask);
        if (!mask_array || mask_array.size() != view.shape(0)) return not_counted;
        masked = mask_array.data();
    }
    std::vector<T> seen;
    const py::ssize_t n = view.shape(0);
    for (py::ssize_t i = 0; i < n; ++i) {
        if (masked != nullptr && masked[i]) continue;
        T value = view(i);
        bool nan = false;
        if constexpr (std::is_floating_point_v<T>) nan = std::isnan(value);
        if (nan && !nan_is_value) continue;
        if (has_sentinel && value == sentinel) continue;
        bool known = false;
        for (const T &other : seen) {
            bool other_nan = false;
            if constexpr (std::is_floating_point_v<T>) other_nan = std::isnan(other);
            if (other == value || (nan && other_nan)) {
                known = true;
                break;
            }
        }
        if (known) continue;
        seen.push_back(value);
        if (static_cast<long>(seen.size()) >= limit) break;
    }
    return static_cast<long>(seen.size());
}

// The numpy array by its kind and item size; `not_counted` for the others.
long distinct_in_numpy(const py::array &values, const py::object &mask, long limit, bool nan_is_value = false) {
    if (values.ndim() != 1) return not_counted;
    char kind = values.dtype().kind();
    py::ssize_t size = values.itemsize();
    if (kind == 'b') return distinct_numbers<bool>(values, mask, limit);
    if (kind == 'f' && size == 8) return distinct_numbers<double>(values, mask, limit, false, 0.0, nan_is_value);
    if (kind == 'f' && size == 4) return distinct_numbers<float>(values, mask, limit, false, 0.0f, nan_is_value);
    if (kind == 'i' && size == 8) return distinct_numbers<std::int64_t>(values, mask, limit);
    if (kind == 'i' && size == 4) return distinct_numbers<std::int32_t>(values, mask, limit);
    if (kind == 'i' && size == 2) return distinct_numbers<std::int16_t>(values, mask, limit);
    if (kind == 'i' && size == 1) return distinct_numbers<std::int8_t>(values, mask, limit);
    if (kind == 'u' && size == 8) return distinct_numbers<std::uint64_t>(values, mask, limit);
    if (kind == 'u' && size == 4) return distinct_numbers<std::uint32_t>(values, mask, limit);
    if (kind == 'u' && size == 2) return distinct_numbers<std::uint16_t>(values, mask, limit);
    if (kind == 'u' && size == 1) return distinct_numbers<std::uint8_t>(values, mask, limit);
    if ((kind == 'M' || kind == 'm') && size == 8) {
        // NaT is the smallest 64-bit integer.
        py::array ticks = values.attr("view")("i8");
        return distinct_numbers<std::int64_t>(ticks, mask, limit, true, std::numeric_limits<std::int64_t>::min());
    }
    return not_counted;
}

// Whether an entry of an object column is missing, as pandas' isna decides
// it for one value; the common cases without a call.
bool missing_object(PyObject *item) {
    if (item == Py_None) return true;
    if (PyUnicode_CheckExact(item) || PyLong_CheckExact(item) || PyBool_Check(item)) return false;
    if (PyFloat_CheckExact(item)) return std::isnan(PyFloat_AS_DOUBLE(item));
    py::object answer = names::pd.attr("isna")(py::handle(item));
    // A list or an array gives an array: such a value is no missing value.
    if (py::isinstance<py::bool_>(answer) || pyglue::is_instance(answer, names::np.attr("bool_")))
        return pyglue::truthy(answer);
    return false;
}

// The distinct values of an object array, compared as a hash table compares
// them (hash, then ==); `not_counted` when a value cannot be hashed or
// compared, so that the caller counts as before (and reports as before).
long distinct_objects(const py::array &values, long limit) {
    if (values.ndim() != 1) return not_counted;
    const char *base = static_cast<const char *>(values.data());
    const py::ssize_t stride = values.strides(0), n = values.shape(0);
    std::vector<std::pair<Py_hash_t, py::object>> seen;
    for (py::ssize_t i = 0; i < n; ++i) {
        PyObject *item = *reinterpret_cast<PyObject *const *>(base + i * stride);
        if (missing_object(item)) continue;
        bool known = false;
        for (const auto &[hash, other] : seen)
            if (other.ptr() == item) {
                known = true;
                break;
            }
        if (known) continue;
        Py_hash_t hash = PyObject_Hash(item);
        if (hash == -1) {
            PyErr_Clear();
            return not_counted;
        }
        for (const auto &[other_hash, other] : seen) {
            if (other_hash != hash) continue;
            int equal = PyObject_RichCompareBool(other.ptr(), item, Py_EQ);
            if (equal < 0) {
                PyErr_Clear();
                return not_counted;
            }
            if (equal) {
                known = true;
                break;
            }
        }
        if (known) continue;
        seen.emplace_back(hash, py::reinterpret_borrow<py::object>(item));
        if (static_cast<long>(seen.size()) >= limit) break;
    }
    return static_cast<long>(seen.size());
}

// The nullable dtypes, whose values come with a mask of the missing ones.
bool is_masked_dtype(const py::object &dtype) {
    for (const char *name : {"Int8Dtype", "Int16Dtype", "Int32Dtype", "Int64Dtype", "UInt8Dtype", "UInt16Dtype",
                             "UInt32Dtype", "UInt64Dtype", "Float32Dtype", "Float64Dtype", "BooleanDtype"})
        if (pyglue::is_instance(dtype, names::pd.attr(name))) return true;
    return false;
}

long distinct_by_buffer(const py::object &series, long limit) {
    py::object dtype = series.attr("dtype");
    if (pyglue::is_instance(dtype, names::np.attr("dtype"))) {
        py::array values = series.attr("to_numpy")();
        if (values.dtype().kind() == 'O') return distinct_objects(values, limit);
        return distinct_in_numpy(values, py::none(), limit);
    }
    if (pyglue::is_instance(dtype, names::pd.attr("CategoricalDtype"))) {
        // The categories are distinct: distinct codes are distinct values,
        // and an unused category has no code in the column.
        py::array codes = series.attr("cat").attr("codes").attr("to_numpy")("dtype"_a = "int64");
        return distinct_numbers<std::int64_t>(codes, py::none(), limit, true, -1);
    }
    if (is_masked_dtype(dtype)) {
        py::object array = series.attr("array");
        py::object mask = array.attr("isna")();
        py::object filler = pyglue::is_instance(dtype, names::pd.attr("BooleanDtype")) ? py::object(py::bool_(false))
                                                                                          : py::object(py::int_(0));
        py::array values = array.attr("to_numpy")("dtype"_a = dtype.attr("numpy_dtype"), "na_value"_a = filler);
        return distinct_in_numpy(values, mask, limit, true);
    }
    return not_counted;
}

}  // namespace

long distinct_count_up_to(const py::object &series, long limit) {
    // Counts taken already in this column summary answer at once.
    ColumnCountsScope *scope = open_counts_scope;
    if (scope != nullptr && scope->owner_ == std::this_thread::get_id())
        for (py::handle pair : scope->counted_)
            if (py::object(pair[py::int_(0)]).is(series)) return std::min<long>(py::len(pair[py::int_(1)]), limit);
    long counted = distinct_by_buffer(series, limit);
    if (counted == not_counted) counted = std::min<long>(py::len(occurring_value_counts(series)), limit);
    return counted;
}

py::int_ category_count(py::object series, py::kwargs) {
    // Values that occur: the counts of a category column also list its
    // unused categories, with 0.
    return py::int_(occurring_value_counts(series).attr("count")());
}

void define_columns(pyglue::Module &mod) {
    mod.def("columns", &columns, "One button per column; a click opens the column's summary.", py::arg("df"),
            py::arg("target") = py::none(), py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::high_level_function, names::user_exposed_function, names::catch_empty_df,
                  names::embeddable_with_outlet_async);
}

// --- the overview of one column --------------------------------------------------------

py::object generic_summary_view(const py::object &column_distribution_function, py::object df,
                                py::object series_name, py::object target, py::object outlet, py::kwargs kwargs) {
    py::object summary = names::column_small_summary(df, series_name, **kwargs);
    py::object spacer = names::VSpace("xxxl");
    std::string class_ = pyglue::str(names::semantic_column_class(df[series_name]));
    py::object html = names::widgets.attr("HTML");
    py::object distribution;
    if (class_ == "empty") {
        distribution = html("The column is empty - there are no values<br><br>");
    } else if (class_ == "only_nans") {
        distribution = html("There are only missing values<br><br>");
    } else if (class_ == "constant") {
        py::object value = df[series_name].attr("dropna")().attr("iloc")[py::int_(0)];
        distribution = html("The column only contains a single, constant value:<br><code>" +
                            pyglue::html_escape(value) + "</code><br><br>");
    } else {
        distribution = column_distribution_function(df, series_name, "target"_a = target, **kwargs);
    }
    outlet.attr("children") = py::make_tuple(summary, spacer, distribution);
    return outlet;
}

py::object generic_summary(py::object column_distribution_function, py::kwargs) {
    py::object view = pyglue::local_function(
        "generic_summary", "generic_summary",
        [](py::object column_distribution_function, py::object df, py::object series_name, py::object target,
           py::object outlet, py::object /*loading*/, py::kwargs kwargs) {
            return generic_summary_view(column_distribution_function, df, series_name, target, outlet, kwargs);
        },
        "The column's small summary above its distribution, or the text for an empty, all-missing or constant column.",
        pyglue::bound(column_distribution_function), py::arg("df"), py::arg("series_name"), py::arg("target") = py::none(), py::arg("outlet") = py::none(),
        py::arg("loading") = py::none());
    return names::embeddable_with_outlet_blocking(view);
}

// --- the tab set of a column summary ----------------------------------------------------

py::int_ number_of_datetime_columns(py::object df) {
    // Counted by the text of the dtype, as "datetime64[ns]" or
    // "datetime64[ns, UTC]"; duplicate labels count each column.
    long count = 0;
    for (py::handle dtype : df.attr("dtypes")) count += pyglue::str(dtype).rfind("datetime", 0) == 0;
    return py::int_(count);
}

// Whether the column holds exactly two distinct non-missing values.
bool has_two_values(const py::object &series) { return distinct_count_up_to(series, 3) == 2; }

py::dict tab(const char *title, py::object content) { return py::dict("title"_a = title, "content"_a = content); }

py::object generic_column_summary_tabbed(py::object df, py::object series_name, py::object summary_function,
                                         py::object target, py::object outlet, py::object /*loading*/,
                                         py::kwargs kwargs) {
    const char *qualname = "generic_column_summary_tabbed";
    py::object count_datetime_columns =
        pyglue::local_function(qualname, "number_of_datetime_columns", &number_of_datetime_columns,
                               "The number of the DataFrame's datetime columns.", py::arg("df"));
    py::object has_any_datetime_columns = pyglue::local_function(
        qualname, "has_any_datetime_columns",
        [](py::object count_datetime_columns, py::object frame) {
            return py::bool_(count_datetime_columns(frame) > py::int_(0));
        },
        "Whether the DataFrame has a datetime column.", pyglue::bound(count_datetime_columns), py::arg("df"));

    bool is_numeric_column = pyglue::truthy(names::is_numeric(df[series_name])) &&
                             !has_two_values(df[series_name]);
    bool is_datetime_column = pyglue::truthy(names::is_datetime64_any_dtype(df[series_name]));
    bool show_categoric_overview = is_numeric_column || is_datetime_column;

    py::object lazy = names::new_lazy_widget_decorator;
    py::list tab_contents;
    tab_contents.append(tab("Overview", lazy(summary_function, df, series_name, "target"_a = target, **kwargs)));
    if (show_categoric_overview) {
        py::object categoric_summary_function = names::generic_summary(names::column_object_distribution, **kwargs);
        tab_contents.append(tab("Categoric overview",
                                lazy(categoric_summary_function, df, series_name, "target"_a = target, **kwargs)));
    }
    if (names::missing_values_count(df, series_name) > py::int_(0))
        tab_contents.append(tab("Missing values", lazy(names::missing_values, df, series_name, **kwargs)));
    // Only None means "no target": a column labelled 0 or "" is a target too.
    if (!target.is_none() && pyglue::not_equal(target, series_name))
        tab_contents.append(tab("vs Target", lazy(names::compare, df, series_name, target, **kwargs)));
    if (pyglue::truthy(has_any_datetime_columns(df)) && !is_datetime_column)
        tab_contents.append(tab("Over time", lazy(names::over_time, df, series_name, **kwargs)));
    tab_contents.append(tab("Bivariate plots", lazy(names::bivariate_plot, df, series_name, **kwargs)));
    if (!is_datetime_column)
        tab_contents.append(tab("Predictors", lazy(names::predictors, df, series_name, **kwargs)));

    py::object tabs_widget = names::lazy_tabs(tab_contents);
    outlet.attr("children") = py::make_tuple(tabs_widget);
    return outlet;
}

// --- entry points and column checks ----------------------------------------------------

py::object column_summary(py::args args, py::kwargs kwargs) { return names::_column_summary(*args, **kwargs); }

py::object private_column_summary(py::args args, py::kwargs kwargs) {
    if (py::len(args) == 0) pyglue::raise(PyExc_IndexError, "tuple index out of range");
    py::object first = args[0];
    if (pyglue::is_instance(first, names::pd.attr("DataFrame"))) return names::df_column_summary(*args, **kwargs);
    if (pyglue::is_instance(first, names::pd.attr("Series"))) return names::series_column_summary(*args, **kwargs);
    return py::none();
}

py::object df_column_summary(py::args args, py::kwargs kwargs) {
    return names::column_summary_with_tabs(*args, **kwargs);
}

py::object series_column_summary(py::object series, py::kwargs kwargs) {
    py::object df = series.attr("to_frame")();
    return names::df_column_summary(df, df.attr("columns")[py::int_(0)], **kwargs);
}

py::bool_ columns_do_not_exist(py::object df, py::object columns_list) {
    // The columns are looked up in the frame's first 0 rows: the same lookup,
    // without copying the columns of a large frame.
    try {
        py::object selection = df.attr("iloc")[py::slice(0, 0, 1)][columns_list];
    } catch (py::error_already_set &error) {
        if (!error.matches(PyExc_KeyError)) throw;
        return py::bool_(true);
    }
    return py::bool_(false);
}

py::object columns_missing_error(py::object df, py::object columns_list, py::object context) {
    for (py::handle column : columns_list) {
        py::list selection;
        selection.append(column);
        try {
            py::object selected = df[selection];
        } catch (py::error_already_set &error) {
            if (!error.matches(PyExc_KeyError)) throw;
            std::string message = "<b>" + pyglue::html_escape(context) + "</b><br>The column '" +
                                  pyglue::html_escape(column) + "' does not exist in the dataframe (anymore).";
            return names::notification(message, "type"_a = "error");
        }
    }
    pyglue::raise(PyExc_Exception, "Could not create the columns_missing_error");
}

// --- a column over time ------------------------------------------------------------------

py::object over_time(py::object df, py::object x, py::kwargs kwargs) {
    if (!pyglue::contains(df.attr("columns"), x))
        pyglue::raise(PyExc_Exception, "Column " + pyglue::str(x) + " is not included in the dataframe columns " +
                                           pyglue::str(df.attr("columns")));
    py::list datetime_columns;
    for (py::handle column : df.attr("columns"))
        if (pyglue::truthy(names::is_datetime64_any_dtype(df[column]))) datetime_columns.append(column);
    // The comparisons draw without their border; a caller's own `border`
    // gives way to it instead of clashing with it.
    py::dict plot_kwargs(kwargs);
    plot_kwargs["border"] = false;
    py::object plot = names::plot;
    if (py::len(datetime_columns) == 1) return plot(df, datetime_columns[0], x, **plot_kwargs);
    py::list column_buttons;
    for (py::handle column : datetime_columns) {
        py::object lazy = names::new_lazy_widget_decorator(plot, df, column, x, **plot_kwargs);
        py::object toggle = names::create_toggle_output(names::builtin_str(column), lazy);
        column_buttons.append(names::widgets.attr("VBox")(toggle));
    }
    py::object function_hint = names::get_function_hint(
        "mvx.over_time(" + pyglue::str(names::DF_OLD) + ", " + pyglue::str(names::string_to_code(x)) + ")", **kwargs);
    return py::make_tuple(function_hint, names::widgets.attr("VBox")(column_buttons));
}

void define_column_views(pyglue::Module &mod) {
    // From column_numeric_distribution to over_time.
    define_column_distributions(mod);
    mod.def("generic_summary", &generic_summary,
            "A new overview view of a column, around the distribution view column_distribution_function.",
            py::arg("column_distribution_function"));
    mod.def("generic_column_summary_tabbed", &generic_column_summary_tabbed,
            "The lazy tabs of a column summary: overview, value counts, missing values, target, time, plots.",
            py::arg("df"), py::arg("series_name"), py::arg("summary_function"), py::arg("target") = py::none(),
            py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
    mod.def("category_count", &category_count, "The number of distinct non-missing values of the Series.",
            py::arg("series"));
    mod.def("series_column_summary", &series_column_summary, "The summary of the Series as a one-column DataFrame.",
            py::arg("series"));
    mod.def("columns_do_not_exist", &columns_do_not_exist, "Whether a column of columns_list is not in df.",
            py::arg("df"), py::arg("columns_list"));
    mod.def("columns_missing_error", &columns_missing_error,
            "The error notification that names the first column of columns_list that df lacks.", py::arg("df"),
            py::arg("columns_list"), py::arg("context") = "Error:");
    define_column_summary_with_tabs(mod);
    define_datetime_column_distribution(mod);
    mod.def("column_summary", &column_summary, "The summary of a column: a DataFrame and its column, or a Series.")
        .decorate(names::embeddable_plain_blocking);
    mod.def("df_column_summary", &df_column_summary, "The summary of a column of a DataFrame.")
        .decorate(names::embeddable_plain_blocking);
    mod.def("_column_summary", &private_column_summary,
            "The summary of a column, given as a DataFrame and its column or as a Series; None for anything else.")
        .decorate(names::high_level_function, names::embeddable_plain_blocking);
    define_columns(mod);
    define_ColumnsList(mod);
    mod.def("over_time", &over_time, "The column against each datetime column of the DataFrame.", py::arg("df"),
            py::arg("x"))
        .decorate(names::high_level_function, names::embeddable_plain_async);
}

}  // namespace trevik_modules
