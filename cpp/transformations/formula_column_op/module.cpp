// morvantis.transformations.formula_column_op: the formula step and the
// replacement of column names in its formula.
#include "transformations/formula_column_op/formula_column_op.hpp"

namespace py = pybind11;

PYBIND11_MODULE(formula_column_op, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    formula_column_op::define_replacement(mod);
    formula_column_op::define_FormulaColumnOp(mod);
}
