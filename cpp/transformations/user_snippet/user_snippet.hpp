// morvantis.transformations.user_snippet: a step made of the user's own code,
// run as an expression or as statements on a copy of the step's DataFrame.
//   UserSnippetBase.cpp  the base: validation, result, description, code
//   UserSnippet.cpp      the preset for free pandas code
//   ColumnFormula.cpp    the preset for a new column from a formula
#pragma once

#include "transformations/user_snippet/names.hpp"

namespace user_snippet {

namespace py = pybind11;

void define_UserSnippetBase(pyglue::Module &mod);
void define_UserSnippet(pyglue::Module &mod);
void define_ColumnFormula(pyglue::Module &mod);

// Calls the execute of the step that `step_ref` (a weak reference) points to,
// unless the step is gone: the submit callback of the code inputs.
void execute_step_if_alive(const py::object &step_ref);

}  // namespace user_snippet
