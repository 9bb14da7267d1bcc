// morvantis.transformations.formula_column_op: a column set from a formula
// written over bare column names.
//   tokens.cpp           the scan of a formula: whole names in code, never in text
//   replacement.cpp      the four module functions that rewrite column names
//   FormulaColumnOp.cpp  the step
#pragma once

#include "transformations/formula_column_op/names.hpp"

#include <string>
#include <vector>

namespace formula_column_op {

namespace py = pybind11;

// A text to find in a formula and the text that takes its place.
struct Token {
    std::string text;
    std::string replacement;
};

// `formula` with every occurrence of a token replaced, in one pass from left
// to right.  An occurrence counts only as a whole name in code: outside string
// literals and comments, neither preceded by a letter, digit, "_" or "." nor
// followed by a letter, digit or "_" (any non-ASCII character counts as a
// letter).  Where several tokens start at one place, the first in `tokens`
// wins.  Replacements are never scanned again.  `found`, when given, is set to
// whether each token was replaced at least once.  No text makes it fail.
std::string replace_tokens(const std::string &formula, const std::vector<Token> &tokens,
                           std::vector<bool> *found = nullptr);

// `_replace_column_names`: `formula` with the access to its column in place of
// every column name; sorts `column_names` in place, longest first.
py::str replace_column_names(py::str formula, py::list column_names);

void define_replacement(pyglue::Module &mod);
void define_FormulaColumnOp(pyglue::Module &mod);

}  // namespace formula_column_op
