// GlimpseTable: one row per column with its datatype, distinct values and
// missing values; a large DataFrame shows a sample's values first.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

struct GlimpseTable;
using GlimpseSelf = pyglue::Self<GlimpseTable>;

// Above this many rows the first pass works on a random sample of this size; each row is also told
// the size.
constexpr long SAMPLE_SIZE = 10000;

py::tuple measure(py::object count, py::object df) {
    py::object total = df.attr("shape")[py::int_(0)];
    py::object percent = pyglue::truthy(total) ? count / total * py::int_(100) : py::float_(0.0);
    return py::make_tuple(count, percent);
}

py::tuple GlimpseTable_missings(GlimpseSelf, py::object df, py::object column) {
    // builtin_int turns the pandas count into a Python int before the percent is taken.
    return measure(names::builtin_int(df[column].attr("isna")().attr("sum")()), df);
}

py::tuple GlimpseTable_uniques(GlimpseSelf, py::object df, py::object column) {
    py::object series = df[column];
    // When the dtype compares equal to "object", the values are cast to their str text before
    // nunique counts them.
    if (!pyglue::not_equal(series.attr("dtype"), py::str("object"))) series = series.attr("astype")(names::builtin_str.get());
    return measure(names::builtin_int(series.attr("nunique")()), df);
}

// Two passes: the first builds every row from init_df and shows it at once; the second runs only
// on large frames, recomputes the counts on the whole df and clears each row's loading flag.
void GlimpseTable_init_embeddable(GlimpseSelf self, py::object df, py::object df_column_indices,
                                  py::object frame_keeper, py::object parent_tabs, py::kwargs) {
    self.attr("add_class")("morvantis-glimpse-table");
    py::list labels(df_column_indices);
    py::list output;
    output.append(names::GlimpseHeader());
    std::vector<py::object> rows;  // by position: equal texts of two labels keep two rows
    // Example: 50 000 rows take the sample path, while exactly 10 000 rows do not.
    bool asymptotic_loading = py::object(df.attr("shape")[py::int_(0)]) > py::int_(SAMPLE_SIZE);
    py::object init_df = df;
    if (asymptotic_loading) {
        // Seeding with the global random seed option gives the same sample for the same DataFrame;
        // numpy's choice draws with replacement by default, so a row may be taken twice.
        py::object random_state = names::np.attr("random").attr("RandomState")(names::get_option("global.random_seed"));
        py::object indices = random_state.attr("choice")(df.attr("shape")[py::int_(0)], "size"_a = SAMPLE_SIZE);
        init_df = df.attr("take")(indices);
    }
    for (py::handle column : labels) {
        pyglue::stopping_point();
        py::object name = py::str(column);
        py::object dtype = py::str(init_df[column].attr("dtype"));
        py::tuple uniques = self.attr("uniques")(init_df, column);
        py::tuple missings = self.attr("missings")(init_df, column);
        py::object row = names::GlimpseRow("name"_a = name, "dtype"_a = dtype, "unique_count"_a = uniques[0],
                                           "unique_percent"_a = uniques[1], "missings_count"_a = missings[0],
                                           "missings_percent"_a = missings[1], "sample_size"_a = SAMPLE_SIZE,
                                           "loading"_a = asymptotic_loading);
        // The label itself, not its text: column 3 and column "3" are different columns.
        row.attr("on_click")(names::open_univariate_summary_callback(column, frame_keeper, parent_tabs));
        output.append(row);
        rows.push_back(row);
        // The content is set again after each row, so rows appear one by one.
        self.attr("set_content")(*output);
    }
    // With no columns the loop never set any content, so the header alone is shown here.
    if (rows.empty()) self.attr("set_content")(*output);
    if (!asymptotic_loading) return;
    size_t position = 0;
    for (py::handle column : labels) {
        pyglue::stopping_point();
        // Both loops walk labels in the same order, so the position pairs each label with the row
        // built for it in the first pass.
        py::object row = rows[position++];
        py::tuple uniques = self.attr("uniques")(df, column);
        py::tuple missings = self.attr("missings")(df, column);
        row.attr("set_unique_and_missings")("unique_count"_a = uniques[0], "unique_percent"_a = uniques[1],
                                            "missings_count"_a = missings[0], "missings_percent"_a = missings[1]);
        // Done on the row only after its full counts are in, so a row still marked loading shows
        // sample figures.
        row.attr("loading") = false;
    }
}

void define_GlimpseTable(pyglue::Module &mod) {
    pyglue::Class<GlimpseTable>(mod, "GlimpseTable", {names::AsyncEmbeddable},
                                "\n    Create a glimpse on a dataset, typically containin column names, data types, "
                                "number of missings\n    and number of unique values.\n    ")
        .method("missings", &GlimpseTable_missings, "The count and percent of the column's missing values.",
                py::arg("df"), py::arg("column"))
        .method("uniques", &GlimpseTable_uniques, "The count and percent of the column's distinct values.",
                py::arg("df"), py::arg("column"))
        .method("init_embeddable", &GlimpseTable_init_embeddable, "Build the header and one row per column.",
                py::arg("df"), py::arg("df_column_indices"), py::arg("frame_keeper") = py::none(),
                py::arg("parent_tabs") = py::none())
        .finish();
}

}  // namespace trevik_modules
