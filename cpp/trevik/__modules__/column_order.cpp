// Column reordering for the previews of the relation and missing-values
// views: the chosen columns first, then the others in their order.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

py::object change_df_column_order(py::object df, py::object top_columns, py::kwargs) {
    py::list other_columns(df.attr("columns"));
    // A label that is not a column (or given more often than it occurs)
    // raises the list's ValueError; a top_columns that is no list fails the
    // concatenation with a TypeError.
    for (py::handle column : top_columns) other_columns.attr("remove")(column);
    return df[top_columns + other_columns];
}

void define_column_order(pyglue::Module &mod) {
    mod.def("change_df_column_order", &change_df_column_order,
            "A new DataFrame whose columns are top_columns, in their order, followed by the others.", py::arg("df"),
            py::arg("top_columns"));
}

}  // namespace trevik_modules
