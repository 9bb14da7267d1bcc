// The comparison of two columns: `plot` (overview, one column or two),
// `compare` with its relation views in lazy tabs, the time view of a pair
// with a datetime column, and the two-dropdown view `bivariate_plot`.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

namespace {

// The text of names::DF_OLD, which every code hint in this file writes where the frame goes.
std::string df_old() { return pyglue::str(names::DF_OLD); }
// Turns a column label into the text names::string_to_code gives for it; the hints splice that
// text in as an argument.
std::string code_of(const py::object &value) { return pyglue::str(names::string_to_code(value)); }

// A tab entry in the form lazy_tabs takes here: a dict with the keys "title" and "content".
py::dict tab(py::object title, py::object content) { return py::dict("title"_a = title, "content"_a = content); }

// The tab title of a column: its label as text (the view gets the label itself).
py::object title_of(const py::object &label) { return names::format(label, ""); }

// The type name of the first value of `series` that cannot be hashed (a list,
// a dict, a set), or "" when there is none. Every relation view groups or
// counts the values, which such values do not allow.
std::string unhashable_kind(const py::object &series) {
    // Only a column of object dtype (kind "O") can hold lists, dicts or sets. A column of any
    // other kind is taken as hashable without looking at its values.
    if (pyglue::str(series.attr("dtype").attr("kind")) != "O") return "";
    // Scans the values in order and stops at the first one that cannot be hashed, so a column that
    // holds a list in its first row costs a single hash.
    for (py::handle value : series.attr("to_numpy")()) {
        // PyObject_Hash returns -1 and sets a Python error when a value cannot be hashed.
        if (PyObject_Hash(value.ptr()) != -1) continue;
        // Only a TypeError marks a value as unhashable. Any other error raised by a __hash__ goes
        // on to the caller as a Python exception.
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        // The TypeError is cleared so that no error stays pending when the function returns
        // normally.
        PyErr_Clear();
        // A list value gives "list", and a dict value gives "dict".
        return pyglue::str(py::type::of(value).attr("__name__"));
    }
    return "";
}

// A notice for the first of x and y whose values cannot be compared, or None.
py::object uncomparable_notice(const py::object &df, const py::object &x, const py::object &y) {
    // x is checked before y, so when both columns are unhashable only x is named in the notice.
    for (const py::object &column : {x, y}) {
        std::string kind = unhashable_kind(df[column]);
        if (kind.empty()) continue;
        // Both the label and the type name are escaped, because they are data placed inside HTML.
        return names::notification("<b>Error when trying to show the Bivariate Plot:</b><br>The column '" +
                                       pyglue::html_escape(column) + "' holds values of the type " +
                                       pyglue::html_escape(kind) +
                                       ", which cannot be grouped or counted, so it cannot be compared with "
                                       "another column.",
                                   "type"_a = "error");
    }
    return py::none();
}

}  // namespace

// Dispatches on which labels are given. Given y alone, it shows the same summary as given x alone.
py::object plot(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    // Only None means "not given": the labels 0 and "" are columns too.
    bool has_x = !x.is_none(), has_y = !y.is_none();
    // plot passes no directional flag, so compare uses its default and shows the tabs of both
    // directions.
    if (has_x && has_y) return names::compare(df, x, y, **kwargs);
    if (has_x) return names::_column_summary(df, x, **kwargs);
    if (has_y) return names::_column_summary(df, y, **kwargs);
    return names::overview(df, **kwargs);
}

// Builds four tabs. Each content is names::new_lazy_widget_decorator applied to a view and the
// arguments that view gets.
py::list compare_tab_contents(py::object d, const py::object &x, const py::object &y, const py::object &to_func,
                              const py::object &from_func, const py::dict &kwargs) {
    py::object lazy = names::new_lazy_widget_decorator;
    py::object summary = names::_column_summary;
    py::list contents;
    // to_func gets the columns in the order (x, y).
    contents.append(tab(py::str("A predicts B"), lazy(to_func, d, x, y, **kwargs)));
    // from_func gets them swapped, (y, x). get_compare_functions names it for the classes in the
    // order (b, a), so each view receives its columns in the order its name gives.
    contents.append(tab(py::str("B predicts A"), lazy(from_func, d, y, x, **kwargs)));
    // The title is the label as text, while the summary gets the label itself, so the label 3 is
    // titled "3" but looked up as 3.
    contents.append(tab(title_of(x), lazy(summary, d, x, **kwargs)));
    contents.append(tab(title_of(y), lazy(summary, d, y, **kwargs)));
    return contents;
}

// The checks run in a fixed order: missing columns, then the same column twice, then unhashable
// values. Only after all three does it choose a view by the columns' semantic classes.
py::object compare(py::object df, py::object x, py::object y, py::object directional, py::object x_not_numeric,
                   py::object y_not_numeric, py::kwargs kwargs) {
    py::list columns;
    columns.append(x);
    columns.append(y);
    // Checked first, so a label the frame lacks gives the error widget instead of reaching df[x]
    // below.
    if (pyglue::truthy(names::columns_do_not_exist(df, columns)))
        return names::columns_missing_error(df, columns, "Error when trying to show the Bivariate Plot:");
    // A column compared with itself shows its own summary, not relation views.
    if (x.equal(y)) return names::_column_summary(df, x, **kwargs);
    py::object notice = uncomparable_notice(df, x, y);
    if (!notice.is_none()) return notice;

    // The not-numeric flags reach semantic_column_class as exclude_numeric, so a caller can make a
    // numeric column count as another class.
    py::object x_desc = names::semantic_column_class(df[x], "exclude_numeric"_a = x_not_numeric);
    py::object y_desc = names::semantic_column_class(df[y], "exclude_numeric"_a = y_not_numeric);
    py::object max_rows = names::get_option("plotly.row_limit");
    // The keywords are copied into a dict so they can be bound into the render functions below.
    py::dict kw(kwargs);
    py::object on_render;
    // A datetime class in either column chooses the time view. The relation functions of the pair
    // are then not looked up here.
    if (x_desc.equal(py::str("datetime")) || y_desc.equal(py::str("datetime"))) {
        // The bound values fill the leading parameters. The sample arrives as the last one, named
        // df.
        on_render = pyglue::local_function(
            "compare", "<lambda>",
            [](py::object x, py::object y, py::object x_desc, py::object y_desc, py::dict kw, py::object sample) {
                return names::_datetime_bivariate_plot(sample, x, y, x_desc, y_desc, **kw);
            },
            "The time view of the sample.", pyglue::bound(x, y, x_desc, y_desc, kw), py::arg("df"));
    } else {
        // The views come back as (x to y, y to x) for the classes in the order x, y.
        py::tuple views = names::get_compare_functions(x_desc, y_desc);
        py::object to_func = views[0], from_func = views[1];
        // Directional mode shows only the x-to-y view, without tabs or column summaries.
        if (pyglue::truthy(directional)) {
            on_render = pyglue::local_function(
                "compare", "<lambda>",
                [](py::object to_func, py::object x, py::object y, py::dict kw, py::object sample) {
                    return to_func(sample, x, y, **kw);
                },
                "The relation view from x to y of the sample.", pyglue::bound(to_func, x, y, kw), py::arg("df"));
        } else {
            // Builds the tab list for a given sample. It is bound into the renderer below, so the
            // tabs are built from the sample rather than from the full frame.
            py::object tab_contents = pyglue::local_function(
                "compare", "tab_contents",
                [](py::object x, py::object y, py::object to_func, py::object from_func, py::dict kw, py::object d) {
                    return compare_tab_contents(d, x, y, to_func, from_func, kw);
                },
                "The lazy tabs of both directions and both columns.", pyglue::bound(x, y, to_func, from_func, kw),
                py::arg("df"));
            // On render, the tab list of the sample is wrapped in lazy tabs.
            on_render = pyglue::local_function(
                "compare", "<lambda>",
                [](py::object tab_contents, py::object sample) { return names::lazy_tabs(tab_contents(sample)); },
                "The comparison tabs of the sample.", pyglue::bound(tab_contents), py::arg("df"));
        }
    }
    // The sampler gets the full frame and the row limit from the "plotly.row_limit" option. Each
    // renderer above receives the rows it passes on.
    py::object sampler = names::RowsSampler("df"_a = df, "max_rows"_a = max_rows, "on_render"_a = on_render);
    // Made last: a view that returns another view or a notice above shows no hint.
    std::string call = "mvx.plot(" + df_old() + ", " + code_of(x) + ", " + code_of(y) + ")";
    py::object function_hint = names::get_function_hint(call, **kwargs);
    // This path returns a (hint, sampler) tuple, while the early returns above return a single
    // widget.
    return py::make_tuple(function_hint, sampler);
}

// The relation views of a pair of classes, by name in the module now.
py::tuple get_compare_functions(py::object col_a_desc, py::object col_b_desc) {
    // A column of one of these classes gets views named after its class, not after the pair.
    static const char *const special_functions[] = {"id", "constant", "empty", "only_nans"};
    auto is_special = [](const std::string &desc) {
        for (const char *special : special_functions)
            if (desc == special) return true;
        return false;
    };
    std::string a = pyglue::str(col_a_desc), b = pyglue::str(col_b_desc);
    std::string to_name, from_name;
    // When a is special, b does not matter: a="id" gives "relation_id_to_any" and
    // "relation_any_to_id".
    if (is_special(a)) {
        to_name = "relation_" + a + "_to_any";
        from_name = "relation_any_to_" + a;
    } else if (b == "id" || b == "constant") {
        to_name = "relation_" + b + "_to_id";
        from_name = "relation_" + b + "_to_any";
    } else if (b == "empty" || b == "only_nans") {
        to_name = "relation_any_to_" + b;
        from_name = "relation_" + b + "_to_any";
    } else {
        // Two ordinary classes p and q give "relation_p_to_q" and "relation_q_to_p".
        to_name = "relation_" + a + "_to_" + b;
        from_name = "relation_" + b + "_to_" + a;
    }
    return py::make_tuple(Own(to_name.c_str()).get(), Own(from_name.c_str()).get());
}

py::object datetime_bivariate_plot(py::object df, py::object x, py::object y, py::object x_desc, py::object y_desc,
                                   py::kwargs kwargs) {
    py::str datetime("datetime");
    // After the swap, y holds the datetime column. When both columns are datetime, the swap
    // changes neither class.
    if (x_desc.equal(datetime)) {
        std::swap(x, y);
        std::swap(x_desc, y_desc);
    }
    // The datetime class is passed first, so the to-view takes the datetime column as its first
    // column.
    py::tuple views = names::get_compare_functions(y_desc, x_desc);
    py::object compare_to_func = views[0];
    py::object lazy = names::new_lazy_widget_decorator;
    py::list tab_contents;
    // With two datetime columns, the same to-view is shown twice, once with each column first.
    if (y_desc.equal(datetime) && x_desc.equal(datetime)) {
        tab_contents.append(tab(py::str("A predicts B"), lazy(compare_to_func, df, y, x, **kwargs)));
        tab_contents.append(tab(py::str("B predicts A"), lazy(compare_to_func, df, x, y, **kwargs)));
    } else {
        // With one datetime column, a single tab shows the to-view with the datetime column y
        // first.
        tab_contents.append(tab(py::str("Over time"), lazy(compare_to_func, df, y, x, **kwargs)));
    }
    // The summaries follow the same order, datetime column first, titled by builtin_str of each
    // label.
    tab_contents.append(tab(names::builtin_str(y), lazy(names::_column_summary, df, y, **kwargs)));
    tab_contents.append(tab(names::builtin_str(x), lazy(names::_column_summary, df, x, **kwargs)));
    return names::lazy_tabs(tab_contents);
}

// --- the two-dropdown view ---------------------------------------------------------

namespace {

// The first of `values` that differs from `other`, or None.
py::object first_other(const py::list &values, const py::object &other) {
    // For example, values ["a", "b"] with other "a" give "b". A frame whose only column is other
    // gives None.
    for (py::handle value : values)
        if (pyglue::not_equal(value, other)) return py::reinterpret_borrow<py::object>(value);
    return py::none();
}

// Shows the comparison of the two columns in place of the one shown before,
// which is never shown again and closes once the outlet let go of it.
void update_comparison_outlet(const py::object &df, const py::dict &kwargs, const py::object &comparison_outlet,
                              py::object col_a, py::object col_b) {
    // lazy_widget_old returns a pair. Element 0 becomes the outlet's only child, and element 1 is
    // called only after it has been placed.
    py::tuple lazy = names::lazy_widget_old(names::compare, py::make_tuple(df, col_a, col_b), kwargs);
    py::list children;
    children.append(lazy[0]);
    names::replace_children(comparison_outlet, children);
    lazy[1]();
}

// A name that is no column cannot be chosen in the dropdown: it then shows no
// choice (and no soft value either, which would pretend one).
py::object create_dropdown(py::object values, py::object default_value) {
    // For example, a col_a of "zz" in a frame without that column gives a dropdown with no value,
    // which then reports None.
    if (!pyglue::contains(values, default_value))
        return names::Singleselect("options"_a = values, "placeholder"_a = "Choose column", "width"_a = "md");
    return names::Singleselect("value"_a = default_value, "options"_a = values, "placeholder"_a = "Choose column",
                               "width"_a = "md", "set_soft_value"_a = true);
}

// The dropdown's choice, or the name given for it when that is no column, so
// that the comparison reports the name as the user wrote it.
py::object chosen_or_given(const py::object &dropdown, const py::object &given) {
    // The value is None when the dropdown was created without a choice.
    py::object value = dropdown.attr("value");
    return value.is_none() ? given : value;
}

py::object dropdown_row(const char *text, const py::object &dropdown) {
    // Both rows use a 40px label, so the two dropdowns line up one under the other.
    py::object label = names::widgets.attr("HTML")(text, "layout"_a = names::widgets.attr("Layout")("width"_a = "40px"));
    py::object row = names::widgets.attr("HBox")(py::make_tuple(label, dropdown));
    row.attr("add_class")("morvantis-overflow-visible");
    return row;
}

}  // namespace

py::object bivariate_plot(py::object df, py::object col_a, py::object col_b, py::kwargs kwargs) {
    // The hint repeats the arguments as given, before the defaults below fill them in.
    std::string call = "mvx.bivariate_plot(" + df_old();
    if (!col_a.is_none()) call += ", " + code_of(col_a);
    // A lone col_b is written as a keyword, since a positional argument would land in col_a.
    if (!col_b.is_none()) call += (col_a.is_none() ? ", col_b=" : ", ") + code_of(col_b);
    py::object function_hint = names::get_function_hint(call + ")", **kwargs);

    py::list values = df.attr("columns").attr("tolist")();
    // With columns ["a", "b", "c"] and no labels given, the result is a and b.
    if (col_a.is_none() && col_b.is_none()) {
        // A frame without columns leaves col_a as None, which leads to the notice below.
        if (py::len(values) > 0) col_a = values[0];
        // A frame with a single column leaves col_b as None.
        if (!col_a.is_none()) col_b = first_other(values, col_a);
    } else if (col_a.is_none()) {
        // Only col_b given: col_a becomes the first column unequal to col_b, so with col_b "a" it
        // is "b".
        col_a = first_other(values, col_b);
    } else if (col_b.is_none()) {
        col_b = first_other(values, col_a);
    }
    if (col_a.is_none() || col_b.is_none())
        return py::make_tuple(function_hint, names::notification("The bivariate plot needs at least two columns."));

    py::object comparison_outlet = names::widgets.attr("VBox")(py::list());
    py::object dd_col_a = create_dropdown(values, col_a);
    py::object dd_col_b = create_dropdown(values, col_b);
    py::dict kw(kwargs);
    // The dropdowns keep the handler: it holds them weakly, so that no cycle
    // hides from the garbage collector.
    py::weakref weak_a(dd_col_a), weak_b(dd_col_b);
    py::object dropdown_changed = pyglue::local_function(
        "bivariate_plot", "dropdown_changed",
        [](py::weakref weak_a, py::weakref weak_b, py::object df, py::dict kw, py::object comparison_outlet,
           py::object col_a, py::object col_b, py::object) {
            py::object a = weak_a(), b = weak_b();
            // Once either dropdown has been collected, a late change event does nothing.
            if (a.is_none() || b.is_none()) return;
            // Both dropdowns are read, not just the one that changed, so the comparison always
            // matches what both show.
            update_comparison_outlet(df, kw, comparison_outlet, chosen_or_given(a, col_a),
                                     chosen_or_given(b, col_b));
        },
        "Compare the columns that both dropdowns show now.",
        pyglue::bound(weak_a, weak_b, df, kw, comparison_outlet, col_a, col_b), py::arg("dropdown"));
    // The handler runs on each change of either dropdown's value.
    for (const py::object &dropdown : {dd_col_a, dd_col_b})
        dropdown.attr("observe")(dropdown_changed, "names"_a = "value");
    // The first comparison is shown at once, without waiting for a change.
    update_comparison_outlet(df, kw, comparison_outlet, chosen_or_given(dd_col_a, col_a),
                             chosen_or_given(dd_col_b, col_b));

    py::object spacer = names::widgets.attr("HTML")("<br>");
    // The result is the hint, the two rows, a spacer and the outlet, in the order they are
    // displayed.
    return py::make_tuple(function_hint, dropdown_row("Plot", dd_col_a), dropdown_row("and", dd_col_b), spacer,
                          comparison_outlet);
}

void define_comparison(pyglue::Module &mod) {
    mod.def("plot", &plot, "The overview of df, the summary of one column, or the comparison of x and y.",
            py::arg("df"), py::arg("x") = py::none(), py::arg("y") = py::none())
        .decorate(names::user_exposed_function, names::catch_empty_df, names::embeddable_plain_blocking);
    // Only x and y are required. The three flags default to false, which gives the tabbed view of
    // both directions.
    mod.def("compare", &compare,
            "The comparison of the columns x and y: both relation views and both column summaries in lazy tabs.",
            py::arg("df"), py::arg("x"), py::arg("y"), py::arg("directional") = false,
            py::arg("x_not_numeric") = false, py::arg("y_not_numeric") = false)
        .decorate(names::log_function, names::maybe_show_notifications, names::embeddable_plain_blocking);
    mod.def("get_compare_functions", &get_compare_functions,
            "The relation views (x to y, y to x) for the semantic classes of the first and the second column.",
            py::arg("col_a_desc"), py::arg("col_b_desc"));
    mod.def("_datetime_bivariate_plot", &datetime_bivariate_plot,
            "The comparison of two columns of which one or both are datetime columns, the datetime one first.",
            py::arg("df"), py::arg("x"), py::arg("y"), py::arg("x_desc"), py::arg("y_desc"))
        .decorate(names::embeddable_plain_blocking);
}

void define_bivariate_plot(pyglue::Module &mod) {
    mod.def("bivariate_plot", &bivariate_plot,
            "Two dropdowns of the columns of df and the comparison of the two columns they show.", py::arg("df"),
            py::arg("col_a") = py::none(), py::arg("col_b") = py::none())
        .decorate(names::log_function, names::user_exposed_function, names::catch_empty_df,
                  names::embeddable_plain_blocking);
}

}  // namespace trevik_modules
