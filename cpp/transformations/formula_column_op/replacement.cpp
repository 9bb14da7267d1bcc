// The rewrite of a formula over bare column names into code over the columns
// of the input DataFrame.  The longest names are replaced first, each by a
// numbered placeholder; the placeholders then give way to the column accesses.
#include "transformations/formula_column_op/formula_column_op.hpp"

#include <string>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace formula_column_op {

namespace {

std::string placeholder_of(size_t number) { return "MVX_PLACEHOLDER_" + std::to_string(number) + "_"; }

// The code that reads the column `name` of the input DataFrame.
std::string column_access(const py::handle &name) {
    return pyglue::str(names::DF_OLD) + "[" + pyglue::str(names::string_to_code(name)) + "]";
}

py::tuple _first_replacement_step(py::str formula, py::iterable column_names) {
    const std::string typed = formula;
    std::string text = typed;
    py::dict translation_dict;
    // The placeholders written so far stand first and for themselves, so no
    // later name is ever found in them.
    std::vector<Token> tokens;
    size_t counter = 0;
    for (py::handle name : column_names) {
        const std::string token = pyglue::str(name);
        if (token.empty() || text.find(token) == std::string::npos) continue;
        // A placeholder that the typed formula holds already would be taken
        // for the one written here.
        while (typed.find(placeholder_of(counter)) != std::string::npos) ++counter;
        const std::string placeholder = placeholder_of(counter);
        tokens.push_back({token, placeholder});
        std::vector<bool> found;
        std::string replaced = replace_tokens(text, tokens, &found);
        if (!found.back()) {
            tokens.pop_back();  // only in text or inside other names: nothing to number
            continue;
        }
        text = std::move(replaced);
        tokens.back() = {placeholder, placeholder};
        translation_dict[py::str(placeholder)] = py::str(column_access(name));
        ++counter;
    }
    return py::make_tuple(py::str(text), translation_dict);
}

py::str _replace_token_that_is_not_prefixed_with_quotation(py::str string, py::str token, py::str replacement) {
    return py::str(replace_tokens(string, {{token, replacement}}));
}

py::str _second_replacement_step(py::str formula, py::dict translation_dict) {
    std::vector<Token> tokens;
    for (auto item : translation_dict) tokens.push_back({pyglue::str(item.first), pyglue::str(item.second)});
    return py::str(replace_tokens(formula, tokens));
}

}  // namespace

py::str replace_column_names(py::str formula, py::list column_names) {
    // Longest first; the sort is stable, and the caller's list keeps the order.
    column_names.attr("sort")("key"_a = names::len.get(), "reverse"_a = true);
    py::tuple first = _first_replacement_step(formula, column_names);
    return _second_replacement_step(first[0], first[1]);
}

void define_replacement(pyglue::Module &mod) {
    mod.def("_replace_column_names", &replace_column_names,
            "The formula with the access to its column in place of every column name; sorts column_names\n"
            "in place, longest first.",
            py::arg("formula"), py::arg("column_names"));
    mod.def("_first_replacement_step", &_first_replacement_step,
            "The formula with a numbered placeholder in place of each column name, and the table from\n"
            "placeholder to column access.",
            py::arg("formula"), py::arg("column_names"));
    mod.def("_replace_token_that_is_not_prefixed_with_quotation", &_replace_token_that_is_not_prefixed_with_quotation,
            "string with token replaced where it stands as a whole name in code, not in quoted text.",
            py::arg("string"), py::arg("token"), py::arg("replacement"));
    mod.def("_second_replacement_step", &_second_replacement_step,
            "The formula with every placeholder of translation_dict replaced by its column access.",
            py::arg("formula"), py::arg("translation_dict"));
}

}  // namespace formula_column_op
