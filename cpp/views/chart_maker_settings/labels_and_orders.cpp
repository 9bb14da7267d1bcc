// Column labels and category orders: dictionaries keyed by column name, the
// display label of a column or the exact order of its values.
#include "views/chart_maker_settings/figure_options.hpp"

namespace chart_maker_settings {
namespace {

using namespace figure_options;

// The same settings serve keys, dictionary values and list items. Each text starts empty with
// width "lg", and Enter asks for a figure update. Every call builds its own weakly bound callback.
py::dict key_kwargs(py::object self, const char *placeholder, const std::string &qualname) {
    return py::dict("value"_a = "", "placeholder"_a = placeholder, "width"_a = "lg",
                    "on_submit"_a = request_update_callback(self, qualname));
}

// A label entry needs both a non-empty old name and a non-empty new name. Keys and values are
// plain texts side by side.
void labels_init_configuration(py::object self) {
    // The qualified name makes the helper functions appear as locals of init_configuration.
    const std::string qualname = "FigureColumnLabels.init_configuration";
    self.attr("labels") = names::DictInput(
        "header"_a = names::widgets.attr("HTML")("Add new column names - press ENTER when done"),
        "item_class"_a = names::SideBySideDictItem, "focus_after_init"_a = self.attr(attrs::focus_after_init),
        "key_class"_a = names::Text, "key_kwargs"_a = key_kwargs(self, "Old column value", qualname),
        "key_is_valid"_a = not_empty_test(qualname, "key"), "value_class"_a = names::Text,
        "value_kwargs"_a = key_kwargs(self, "New column name", qualname),
        "value_is_valid"_a = not_empty_test(qualname, "value"));
}

// The input is nested: each column name maps to a ListInput whose items are Texts, one per value,
// in the wanted order.
void orders_init_configuration(py::object self) {
    const std::string qualname = "FigureCategoryOrders.init_configuration";
    // These are the settings of the inner list. Each value item must be non-empty.
    py::dict value_kwargs("add_button_text"_a = "add column value", "item_class"_a = names::Text,
                          "item_kwargs"_a = key_kwargs(self, "Column value", qualname),
                          "item_is_valid"_a = not_empty_test(qualname, "item"));
    self.attr("category_orders") = names::DictInput(
        "header"_a = names::widgets.attr("HTML")("Order for each column - press ENTER when done"),
        "item_class"_a = names::IndentationDictItem, "add_button_text"_a = "add column",
        "focus_after_init"_a = self.attr(attrs::focus_after_init), "key_class"_a = names::Text,
        "key_kwargs"_a = key_kwargs(self, "Column name", qualname), "key_is_valid"_a = not_empty_test(qualname, "key"),
        "value_class"_a = names::ListInput, "value_kwargs"_a = value_kwargs,
        "value_is_valid"_a = accept_all_test(qualname, "value"));
}

// `input` names both the attribute that holds the DictInput and the keyword written into the code.
struct FigureColumnLabels {
    static constexpr const char *input = "labels";
};
struct FigureCategoryOrders {
    static constexpr const char *input = "category_orders";
};

template <typename Option>
void render(py::object self) { self.attr("set_content")(self.attr(Option::input)); }

template <typename Option>
py::object get_code(py::object self) {
    // The input's value is turned into text with str. For example, a value of {'a': 'Alpha'} gives
    // labels={'a': 'Alpha'}.
    return keyword_code(Option::input, pyglue::str(self.attr(Option::input).attr("value")));
}

bool always_valid(py::object) { return true; }

}  // namespace

// Both classes derive from Configuration, so it must be bound before this runs.
void define_labels_and_orders(pyglue::Module &mod) {
    pyglue::Class<>(mod, "FigureColumnLabels", {mod.get("Configuration")},
                    "Renames columns for display: a dictionary of column names and the labels that the figure shows.")
        .attr("name", py::str("Figure: column labels"))
        .attr("description", py::str("Rename column labels"))
        .method("init_configuration", &labels_init_configuration, "Build the entries of column names and labels.")
        .method("render", &render<FigureColumnLabels>, "Show the entries.")
        .method("get_code", &get_code<FigureColumnLabels>, "The keyword with the dictionary of names and labels.")
        .method("is_valid", &always_valid, "Always true, also without entries.")
        .finish();
    pyglue::Class<>(mod, "FigureCategoryOrders", {mod.get("Configuration")},
                    "Fixes the exact order of the values of columns: a dictionary of column names and value lists.")
        .attr("name", py::str("Figure: category orders"))
        .attr("description", py::str("Set *exact* order for column values e.g. in axis or legend"))
        .method("init_configuration", &orders_init_configuration, "Build the entries of column names and value lists.")
        .method("render", &render<FigureCategoryOrders>, "Show the entries.")
        .method("get_code", &get_code<FigureCategoryOrders>, "The keyword with the dictionary of names and orders.")
        .method("is_valid", &always_valid, "Always true, also without entries.")
        .finish();
}

}  // namespace chart_maker_settings
