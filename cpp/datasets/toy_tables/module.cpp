// morvantis.datasets.toy_tables: the two sample tables that ship with the
// package, as paths and as DataFrames, for trying the interface out.
#include "datasets/toy_tables/names.hpp"

#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace toy_tables {

// How often the large table repeats the passenger table.
constexpr int TITANIC_COPIES = 1211;

// The readers take keywords only, and ignore them; a positional argument gets
// the interpreter's own complaint.
void refuse_positional(const char *function, const py::args &args) {
    size_t given = py::len(args);
    if (given == 0) return;
    pyglue::raise(PyExc_TypeError, std::string(function) + "() takes 0 positional arguments but " +
                                       std::to_string(given) + (given == 1 ? " was given" : " were given"));
}

py::object get_sales_df(py::args args, py::kwargs) {
    refuse_positional("get_sales_df", args);
    return names::pd.attr("read_csv")(names::sales_csv.get());
}

py::object get_titanic_df(py::args args, py::kwargs) {
    refuse_positional("get_titanic_df", args);
    return names::pd.attr("read_csv")(names::titanic_csv.get());
}

// One read, the same DataFrame repeated in the list, one concatenation.  The
// repeated row labels that concat keeps become the column "index" on the way
// to a fresh index, and that column goes.
py::object get_1mio_rows_titanic_df(py::args args, py::kwargs) {
    refuse_positional("get_1mio_rows_titanic_df", args);
    py::object df = names::get_titanic_df();
    py::list copies;
    for (int i = 0; i < TITANIC_COPIES; ++i) copies.append(df);
    py::list index_column;
    index_column.append(py::str("index"));
    return names::pd.attr("concat")(copies).attr("reset_index")().attr("drop")("columns"_a = index_column);
}

}  // namespace toy_tables

using namespace toy_tables;

PYBIND11_MODULE(toy_tables, m, py::multiple_interpreters::not_supported()) {
    m.doc() =
        "The sample tables that ship with the package: `titanic_csv` (passengers of the Titanic, often used "
        "for classifications) and `sales_csv` (monthly sales figures of several products), and functions "
        "that read them as DataFrames.";
    pyglue::Module mod(m);
    mod.def("get_sales_df", &get_sales_df, "The sales table as pandas reads `sales_csv`; keywords are ignored.");
    mod.def("get_titanic_df", &get_titanic_df,
            "The Titanic table as pandas reads `titanic_csv`; keywords are ignored.");
    mod.def("get_1mio_rows_titanic_df", &get_1mio_rows_titanic_df,
            "The Titanic table repeated 1211 times (about a million rows) with a fresh index; keywords are "
            "ignored.");
}
