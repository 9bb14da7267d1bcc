// The relation views: one view per ordered pair of semantic column classes,
// found by its name "relation_<first class>_to_<second class>".  A score view
// shows the predictive-power sentence above its pair's tab set; a datetime
// view the time plot of the pair; a forwarding view one of the messages for
// pairs that no plot can show.  The messages and the top-value downsampling
// follow.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

// ------------------------------------------------------------ entry points

// The tab sets the score views open, by name (looked up when the view runs).
constexpr char numeric_to_numeric[] = "_relation_numeric_to_numeric";
constexpr char numeric_to_cat2[] = "_relation_numeric_to_cat2";
constexpr char numeric_to_cat10[] = "_relation_numeric_to_cat10";
constexpr char numeric_to_cat300[] = "_relation_numeric_to_cat300";
constexpr char cat2_to_numeric[] = "_relation_cat2_to_numeric";
constexpr char cat2_to_cat2[] = "_relation_cat2_to_cat2";
constexpr char cat2_to_cat10[] = "_relation_cat2_to_cat10";
constexpr char cat2_to_cat300[] = "_relation_cat2_to_cat300";
constexpr char cat10_to_numeric[] = "_relation_cat10_to_numeric";
constexpr char cat10_to_cat2[] = "_relation_cat10_to_cat2";
constexpr char cat10_to_cat10[] = "_relation_cat10_to_cat10";
constexpr char cat10_to_cat300[] = "_relation_cat10_to_cat300";
constexpr char cat300_to_numeric[] = "_relation_cat300_to_numeric";
constexpr char cat300_to_cat2[] = "_relation_cat300_to_cat2";
constexpr char cat300_to_cat10[] = "_relation_cat300_to_cat10";
constexpr char cat300_to_cat300[] = "_relation_cat300_to_cat300";

// The sentence on `feature` predicting `target`, above the tab set of the pair.
template <const char *TabSet>
py::object score_view(py::object df, py::object feature, py::object target, py::object outlet,
                      py::object /*loading*/, py::kwargs kwargs) {
    // The sentence is computed for target, with feature passed by keyword as its predictor.
    py::object header = names::_model_score_html_statement(df, target, "feature"_a = feature);
    // The tab set named by the template argument is called with feature as x and target as y, and
    // the caller's keyword arguments are passed on.
    py::object tabs = Own(TabSet)(df, feature, target, **kwargs);
    // The outlet shows the sentence and, under it, the tabs.
    outlet.attr("children") = py::make_tuple(header, tabs);
    return outlet;
}

py::object datetime_view(py::object df, py::object x, py::object y, py::object outlet, py::object /*loading*/,
                         py::kwargs kwargs) {
    // x is the datetime column, and all extra keyword arguments go to the plot.
    py::object plot = names::BivariateTimeseriesPlot(df, x, y, **kwargs);
    outlet.attr("children") = py::make_tuple(plot);
    return outlet;
}

// The message views the forwarders hand their pair to.
constexpr char id_to_any[] = "_relation_id_to_any";
constexpr char any_to_id[] = "_relation_any_to_id";
constexpr char constant_to_any[] = "_relation_constant_to_any";
constexpr char empty_to_any[] = "_relation_empty_to_any";
constexpr char only_nans_to_any[] = "_relation_only_nans_to_any";
constexpr char no_visualization_yet[] = "_relation_has_no_visualization_yet";

// The message of `Message` for the pair, the columns swapped when `Swapped`.
template <const char *Message, bool Swapped>
py::object forwarding_view(py::object df, py::object x, py::object y, py::kwargs kwargs) {
    // Swapped is fixed at compile time, so each instantiation takes one branch; a swapped
    // forwarder hands y to the message view as its first column, the one the message is about.
    if (Swapped) return Own(Message)(df, y, x, **kwargs);
    return Own(Message)(df, x, y, **kwargs);
}

using ScoreView = py::object (*)(py::object, py::object, py::object, py::object, py::object, py::kwargs);
using ForwardingView = py::object (*)(py::object, py::object, py::object, py::kwargs);

// name is the module name and first and second are the parameter names of the two columns, which
// differ from pair to pair.
struct ScoreRow {
    const char *name, *first, *second;
    ScoreView view;
};
// view is a forwarding_view instantiation, and doc is the docstring of the registered function.
struct ForwardingRow {
    const char *name;
    ForwardingView view;
    const char *doc;
};

void define_score_view(pyglue::Module &mod, const ScoreRow &row) {
    // Each score view takes the pair under that row's own names, plus outlet and loading, both
    // defaulting to None.
    mod.def(row.name, row.view,
            "The predictive power of the first column for the second, above the tab set of the pair.",
            py::arg("df"), py::arg(row.first), py::arg(row.second), py::arg("outlet") = py::none(),
            py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
}

// Forwarders take only df, x and y, so their callers name the columns x and y.
void define_forwarding_view(pyglue::Module &mod, const ForwardingRow &row) {
    mod.def(row.name, row.view, row.doc, py::arg("df"), py::arg("x"), py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
}

void define_datetime_view(pyglue::Module &mod, const char *name) {
    mod.def(name, &datetime_view, "The second column over the datetime column x.", py::arg("df"), py::arg("x"),
            py::arg("y"), py::arg("outlet") = py::none(), py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
}

void define_relation_entry_points(pyglue::Module &mod) {
    const char *const reports_x = "The message on the first column of the pair.";
    const char *const reports_y = "The message on the second column of the pair.";
    const char *const no_plot = "The notice that the pair has no visualization yet.";
    // Each row pairs a public name with the message it forwards to. For relation_any_to_id, the
    // swap hands y to _relation_id_to_any as id_col; relation_id_to_id passes x as any_col and y
    // as id_col, so there the second column gets the ID note.
    for (const ForwardingRow &row : {
             ForwardingRow{"relation_id_to_id", &forwarding_view<any_to_id, false>, reports_y},
             ForwardingRow{"relation_id_to_any", &forwarding_view<id_to_any, false>, reports_x},
             ForwardingRow{"relation_any_to_id", &forwarding_view<id_to_any, true>, reports_y},
             ForwardingRow{"relation_constant_to_any", &forwarding_view<constant_to_any, false>, reports_x},
             ForwardingRow{"relation_constant_to_id", &forwarding_view<constant_to_any, true>, reports_y},
             ForwardingRow{"relation_any_to_constant", &forwarding_view<constant_to_any, true>, reports_y},
             ForwardingRow{"relation_empty_to_any", &forwarding_view<empty_to_any, false>, reports_x},
             ForwardingRow{"relation_any_to_empty", &forwarding_view<empty_to_any, true>, reports_y},
             ForwardingRow{"relation_only_nans_to_any", &forwarding_view<only_nans_to_any, false>, reports_x},
             ForwardingRow{"relation_any_to_only_nans", &forwarding_view<only_nans_to_any, true>, reports_y},
         })
        define_forwarding_view(mod, row);
    // Pairs of the same class use _a and _b suffixes, because a function cannot take two
    // parameters with one name.
    for (const ScoreRow &row : {
             ScoreRow{"relation_numeric_to_numeric", "numeric_a", "numeric_b", &score_view<numeric_to_numeric>},
             ScoreRow{"relation_numeric_to_cat2", "numeric", "cat2", &score_view<numeric_to_cat2>},
             ScoreRow{"relation_numeric_to_cat10", "numeric", "cat10", &score_view<numeric_to_cat10>},
             ScoreRow{"relation_numeric_to_cat300", "numeric", "cat300", &score_view<numeric_to_cat300>},
             ScoreRow{"relation_cat2_to_numeric", "cat2", "numeric", &score_view<cat2_to_numeric>},
             ScoreRow{"relation_cat2_to_cat2", "cat2_a", "cat2_b", &score_view<cat2_to_cat2>},
             ScoreRow{"relation_cat2_to_cat10", "cat2", "cat10", &score_view<cat2_to_cat10>},
             ScoreRow{"relation_cat2_to_cat300", "cat2", "cat300", &score_view<cat2_to_cat300>},
             ScoreRow{"relation_cat10_to_numeric", "cat10", "numeric", &score_view<cat10_to_numeric>},
             ScoreRow{"relation_cat10_to_cat2", "cat10", "cat2", &score_view<cat10_to_cat2>},
             ScoreRow{"relation_cat10_to_cat10", "cat10_a", "cat10_b", &score_view<cat10_to_cat10>},
             ScoreRow{"relation_cat10_to_cat300", "cat10", "cat300", &score_view<cat10_to_cat300>},
             ScoreRow{"relation_cat300_to_numeric", "cat300", "numeric", &score_view<cat300_to_numeric>},
             ScoreRow{"relation_cat300_to_cat2", "cat300", "cat2", &score_view<cat300_to_cat2>},
             ScoreRow{"relation_cat300_to_cat10", "cat300", "cat10", &score_view<cat300_to_cat10>},
             ScoreRow{"relation_cat300_to_cat300", "cat300_a", "cat300_b", &score_view<cat300_to_cat300>},
         })
        define_score_view(mod, row);
    // Every pair with a datetime first column uses the same time plot, the datetime pair included.
    for (const char *name : {"relation_datetime_to_numeric", "relation_datetime_to_cat2",
                             "relation_datetime_to_cat10", "relation_datetime_to_cat300",
                             "relation_datetime_to_datetime"})
        define_datetime_view(mod, name);
    // A datetime second column with any other first class gets the notice that there is no
    // visualization yet.
    for (const char *name : {"relation_numeric_to_datetime", "relation_cat2_to_datetime",
                             "relation_cat10_to_datetime", "relation_cat300_to_datetime"})
        define_forwarding_view(mod, ForwardingRow{name, &forwarding_view<no_visualization_yet, false>, no_plot});
}

// ------------------------------------------------------------ messages

std::string quoted(py::handle label) { return "'" + pyglue::html_escape(label) + "'"; }

// The ID note above the data, the ID column first and the other second.
py::object id_message(py::object df, py::object id_col, py::object any_col, py::object outlet) {
    // The note concerns only the ID column; the other column affects only the column order of the
    // preview.
    py::object note = names::_user_info_when_one_column_is_id(id_col);
    py::list top_columns;
    top_columns.append(id_col);
    top_columns.append(any_col);
    // The two columns are moved to the front, so the preview shows them first.
    py::object reordered = names::change_df_column_order(df, top_columns);
    py::object grid = names::preview(reordered);
    outlet.attr("children") = py::make_tuple(note, grid);
    return outlet;
}

py::object relation_id_to_any(py::object df, py::object id_col, py::object any_col, py::object outlet,
                              py::object /*loading*/, py::kwargs) {
    // The ID column is passed first, as id_message expects.
    return id_message(df, id_col, any_col, outlet);
}

py::object relation_any_to_id(py::object df, py::object any_col, py::object id_col, py::object outlet,
                              py::object /*loading*/, py::kwargs) {
    // The parameters come in the other order, but the call still hands over the ID column first,
    // so the keyword names decide which column gets the note.
    return id_message(df, id_col, any_col, outlet);
}

py::object show_html(py::object outlet, const std::string &text) {
    // Replaces whatever the outlet showed before with one HTML block.
    outlet.attr("children") = py::make_tuple(names::widgets.attr("HTML")(text));
    return outlet;
}

// The column's value: its first non-missing entry (a constant column may
// also hold missing entries, and the first row may be one of them).
py::object constant_value(const py::object &column) {
    py::object values = column.attr("dropna")();
    // When every entry is missing, dropna leaves nothing, so the whole column is used and its
    // first entry, a missing one, is shown. [NaN, 5, 5] gives 5; an empty column makes iloc[0]
    // raise.
    if (py::len(values) == 0) values = column;
    return values.attr("iloc")[py::int_(0)];
}

py::object relation_constant_to_any(py::object df, py::object constant_col, py::object /*any_col*/,
                                    py::object outlet, py::object /*loading*/, py::kwargs) {
    py::object value = constant_value(df[constant_col]);
    // The value is escaped before it goes into the HTML text, the column name through quoted.
    return show_html(outlet, "There are no reasonable visualizations because the column " + quoted(constant_col) +
                                 " only has a single, constant value:<br>" + pyglue::html_escape(value) + "<br>");
}

py::object relation_empty_to_any(py::object /*df*/, py::object empty_col, py::object /*any_col*/, py::object outlet,
                                 py::object /*loading*/, py::kwargs) {
    return show_html(outlet, "There are no reasonable visualizations because the column " + quoted(empty_col) +
                                 " is empty. It contains no values.");
}

py::object relation_only_nans_to_any(py::object /*df*/, py::object only_nans_col, py::object /*any_col*/,
                                     py::object outlet, py::object /*loading*/, py::kwargs) {
    return show_html(outlet, "There are no reasonable visualizations because the column " + quoted(only_nans_col) +
                                 " only contains missing values.");
}

py::object relation_has_no_visualization_yet(py::object /*df*/, py::object x, py::object y, py::kwargs) {
    // The contact address is escaped like the column names before joining.
    std::string text = "So far, we don't provide a visualization of " + quoted(x) + " and " + quoted(y) +
                       " yet. If you need this kind of visualization, please contact us via " +
                       pyglue::html_escape(names::CONTACT_ADDRESS.get());
    // Unlike the other messages, this returns a notification widget rather than filling an outlet.
    return names::notification(text, "type"_a = "info");
}

void define_message_view(pyglue::Module &mod, const char *name, ScoreView view, const char *column,
                         const char *other, const char *doc) {
    // The message views share the six-parameter ScoreView signature, so one helper registers them
    // all with outlet and loading defaulting to None.
    mod.def(name, view, doc, py::arg("df"), py::arg(column), py::arg(other), py::arg("outlet") = py::none(),
            py::arg("loading") = py::none())
        .decorate(names::embeddable_with_outlet_blocking);
}

void define_relation_messages(pyglue::Module &mod) {
    define_message_view(mod, "_relation_id_to_any", &relation_id_to_any, "id_col", "any_col",
                        "The ID note and the data with id_col and any_col first.");
    define_message_view(mod, "_relation_any_to_id", &relation_any_to_id, "any_col", "id_col",
                        "The ID note and the data with id_col and any_col first.");
    define_message_view(mod, "_relation_constant_to_any", &relation_constant_to_any, "constant_col", "any_col",
                        "The message that constant_col holds a single value, and the value.");
    define_message_view(mod, "_relation_empty_to_any", &relation_empty_to_any, "empty_col", "any_col",
                        "The message that empty_col is empty.");
    define_message_view(mod, "_relation_only_nans_to_any", &relation_only_nans_to_any, "only_nans_col", "any_col",
                        "The message that only_nans_col holds only missing values.");
    mod.def("_relation_has_no_visualization_yet", &relation_has_no_visualization_yet,
            "The notice that the pair of x and y has no visualization yet.", py::arg("df"), py::arg("x"),
            py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
}

// ------------------------------------------------------------ downsampling

// The rows whose x is among its N commonest values, shown by base_plot
// under a warning.
py::tuple cat300_downsample_cat10_plot(py::object base_plot, py::object df, py::object x, py::object y,
                                       py::kwargs kwargs) {
    // The same constant fills the {n} of the tab titles.
    py::object top_n = names::CATEGORICAL_WITH_HIGH_CARDINALITY_BREAKPOINT;
    std::string n_text = pyglue::str(names::builtin_str(top_n));
    std::string text = "The column " + quoted(x) +
                       " has many unique values. In order to provide a suitable analysis, we filtered the " +
                       n_text + " most common values of " + quoted(x);
    py::object warning = names::notification(text, "type"_a = "warning");
    // value_counts drops missing values and lists the commonest first, so the slice keeps the
    // top_n most frequent values. Rows whose x is missing are left out of the reduced rows.
    py::object kept = df[x].attr("value_counts")().attr("index").attr("tolist")();
    kept = kept[py::slice(py::none(), top_n, py::none())];
    py::object reduced = df[df[x].attr("isin")(kept)];
    // A category column keeps its unused categories: drop them, so that the
    // plot lists only the kept values.
    if (py::isinstance(reduced[x].attr("dtype"), names::pd.attr("CategoricalDtype"))) {
        // A copy is made first, so the category change goes into a frame of its own and leaves df
        // as it was.
        reduced = reduced.attr("copy")();
        reduced[x] = reduced[x].attr("cat").attr("remove_unused_categories")();
    }
    // The caller receives the warning and base_plot's result on the reduced rows, with the keyword
    // arguments passed on.
    return py::make_tuple(warning, base_plot(reduced, x, y, **kwargs));
}

void define_downsampling(pyglue::Module &mod) {
    mod.def("cat300_downsample_cat10_plot", &cat300_downsample_cat10_plot,
            "The warning and base_plot of the rows whose x is among its most common values.",
            py::arg("base_plot"), py::arg("df"), py::arg("x"), py::arg("y"))
        .decorate(names::embeddable_plain_blocking);
}

// ------------------------------------------------------------ the section

void define_relation_views(pyglue::Module &mod) {
    // Registers the whole relation section in this order: entry points, messages, heatmaps,
    // scatter, downsampling, then the tab sets.
    define_relation_entry_points(mod);
    define_relation_messages(mod);
    define_relation_heatmaps(mod);
    define_scatter(mod);
    define_downsampling(mod);
    define_relation_tab_sets(mod);
}

}  // namespace trevik_modules
