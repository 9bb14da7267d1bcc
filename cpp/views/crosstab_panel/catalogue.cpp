// The concrete property rows: classes that differ from their kind only by
// settings (and, for Dropna and the aggregation, by their fixed options).
#include "views/crosstab_panel/crosstab_panel.hpp"

#include <utility>
#include <vector>

using namespace pybind11::literals;

namespace crosstab_panel {

namespace {

// (label, value) pairs.
py::list pairs(const std::vector<std::pair<const char *, py::object>> &items) {
    // The tuples keep the order of `items`.
    py::list options;
    for (const auto &[label, value] : items) options.append(py::make_tuple(label, value));
    return options;
}

// Each option's value is the negation of its label: keeping the columns with
// missing values means dropna=False.
py::list dropna_options(py::object) {
    return pairs({{"True", py::bool_(false)}, {"False", py::bool_(true)}});
}

// The argument is the row and goes unused. Each value is a function's name as text; the row is a
// string-choice kind, so the value is written as a literal. For example, "Count (size)" gives
// "size" after ", aggfunc=".
py::list aggregation_options(py::object) {
    const std::vector<std::pair<const char *, const char *>> functions = {
        {"Count (size)", "size"},
        {"Count (excl. missings)", "count"},
        {"Sum", "sum"},
        {"Mean/Average", "mean"},
        {"Median", "median"},
        {"Min", "min"},
        {"Max", "max"},
        {"First value", "first"},
        {"Last value", "last"},
        {"Number of unique values", "nunique"},
        {"Standard deviation - std", "std"},
        {"Variance", "var"},
        {"Standard error of the mean - sem", "sem"},
        {"Mean absolute deviation - mad", "mad"},
        {"Skew", "skew"},
        {"All (boolean operator)", "all"},
        {"Any (boolean operator)", "any"},
        {"Index of max value", "idxmax"},
        {"Index of min value", "idxmin"},
        {"Product of all values", "prod"},
    };
    // A new list is built on each call, so no two rows share one options list.
    py::list options;
    for (const auto &[label, value] : functions) options.append(py::make_tuple(label, value));
    return options;
}

// A method of a row's class, named as if defined in the class body.
template <typename F>
py::object row_method(pyglue::Module &mod, const char *class_name, const char *name, F &&f, const char *doc) {
    // `f` receives the row as its argument, just as a method defined in the class body would.
    return pyglue::method_function(mod.name(), class_name, name, std::forward<F>(f), doc);
}

// Fetches a class already defined by name, so definition order matters. SingleChoiceKwargsItem
// must come before the string-choice kind, and that kind before both the aggregation row and
// SingleColumnNameKwargsItem, which itself precedes the Values row.
py::object kind(const char *name) { return pyglue::Own(name).get(); }

}  // namespace

// MarginsName writes its text as a literal, so "All" is quoted. FillValue leaves
// `has_string_value` off, so its text is written as code.
void define_text_rows(pyglue::Module &mod) {
    pyglue::family(mod, {kind("TextfieldKwargsItem")},
                   {
                       {"MarginsName", "The name of the margins' row and column.",
                        py::dict("name"_a = "Margins - column/row name", "kwarg"_a = "margins_name",
                                 "placeholder"_a = "Name of the margin, e.g. All", "value"_a = "All",
                                 "has_string_value"_a = true)},
                       {"FillValue", "The value that replaces missing values, written as code.",
                        py::dict("name"_a = "Replace missing values", "kwarg"_a = "fill_value",
                                 "placeholder"_a = "Numeric replace value, e.g. 0")},
                   });
}

// With 4 typed into the field, the template gives ".set_precision(4)". The text stays unquoted
// because the kind's `has_string_value` is off.
void define_method_rows(pyglue::Module &mod) {
    pyglue::family(mod, {kind("TextfieldMethodItem")},
                   {
                       {"SetPrecision", "The number of digits that the table shows.",
                        py::dict("name"_a = "Set precision", "code"_a = ".set_precision(%s)",
                                 "placeholder"_a = "Max total number of digits, eg 4")},
                   });
}

// The two rows differ only in their keyword: Rows writes its chosen list after ", index=" and
// Columns after ", columns=".
void define_column_rows(pyglue::Module &mod) {
    pyglue::family(mod, {kind("MultipleColumnsKwargsItem")},
                   {
                       {"Columns", "The columns whose values become the table's columns.",
                        py::dict("name"_a = "Columns", "kwarg"_a = "columns")},
                       {"Rows", "The columns whose values become the table's rows.",
                        py::dict("name"_a = "Rows", "kwarg"_a = "index")},
                   });
}

// Only Dropna brings its own options; Margins and Observed keep those of their kind.
void define_boolean_rows(pyglue::Module &mod) {
    pyglue::family(mod, {kind("BooleanKwargsItem")},
                   {
                       {"Margins", "Whether the table gets row and column totals.",
                        py::dict("name"_a = "Margins", "kwarg"_a = "margins")},
                       {"Dropna", "Whether the columns whose entries are all missing are kept.",
                        py::dict("name"_a = "Keep columns with missing values only", "kwarg"_a = "dropna",
                                 "_get_options"_a = row_method(mod, "Dropna", "_get_options", &dropna_options,
                                                               "(\"True\", False) and (\"False\", True)."))},
                       {"Observed", "Whether only the observed values of categorical groupers are shown.",
                        py::dict("name"_a = "Only show observed categorical values", "kwarg"_a = "observed")},
                   });
}

// Defines a kind rather than a property row: it changes only how the chosen value is written.
void define_string_choice_kind(pyglue::Module &mod) {
    pyglue::family(mod, {kind("SingleChoiceKwargsItem")},
                   {
                       {"SingleStringChoiceKwargsItem", "A single choice whose value is written as a text literal.",
                        py::dict("has_string_value"_a = true)},
                   });
}

// Its options replace the unimplemented ones of SingleChoiceKwargsItem.
void define_aggregation_row(pyglue::Module &mod) {
    pyglue::family(mod, {kind("SingleStringChoiceKwargsItem")},
                   {
                       {"AggFunc_AggregationFunction", "The function that aggregates the values of each cell.",
                        py::dict("name"_a = "Aggregation function", "kwarg"_a = "aggfunc",
                                 "placeholder"_a = "Choose function",
                                 "_get_options"_a = row_method(mod, "AggFunc_AggregationFunction", "_get_options",
                                                               &aggregation_options,
                                                               "The twenty aggregation functions, by label."))},
                   });
}

// Chooses one column, whose label is written as text after ", values=".
void define_values_row(pyglue::Module &mod) {
    pyglue::family(mod, {kind("SingleColumnNameKwargsItem")},
                   {
                       {"Values", "The column whose values are aggregated.",
                        py::dict("name"_a = "Values", "kwarg"_a = "values")},
                   });
}

}  // namespace crosstab_panel
