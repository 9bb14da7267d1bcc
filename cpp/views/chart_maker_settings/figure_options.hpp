// What the figure options share: the options that write their own figure
// statements or keyword texts (export, themes, styles, labels, axis and
// layout options, shapes, the candlestick trace and the hints), the
// definitions that module.cpp calls in load order, and their small helpers.
#pragma once
#include "views/chart_maker_settings/chart_maker_settings.hpp"

#include <string>
#include <utility>
#include <vector>

namespace chart_maker_settings {

// ------------------------------------------------------------ load sequence

// In the order in which module.cpp calls them, after define_Sampling (see
// chart_maker_settings.hpp).
void define_figure_export_options(pyglue::Module &mod);
void define_sequence_themes(pyglue::Module &mod);         // COLOR_SEQUENCE_* and their classes
void define_value_styles(pyglue::Module &mod);            // COLOR_MAP_* and their classes
void define_labels_and_orders(pyglue::Module &mod);
void define_x_axis_choices(pyglue::Module &mod);
void define_shapes(pyglue::Module &mod);
void define_axis_options(pyglue::Module &mod);
void define_layout_options(pyglue::Module &mod);
void define_CandlestickProperties(pyglue::Module &mod);
void define_html_hints(pyglue::Module &mod);

namespace figure_options {

// A record of one figure statement; `rest` follows the figure placeholder
// (a method call on the figure) unless `statement` is given whole.
py::object statement_code(const std::string &statement);
std::string on_figure(const std::string &rest);

// A check box "morvantis-checkbox" whose every change asks the plot creator
// of `block` for a figure update.
py::object update_checkbox(py::handle block, bool value, const char *description, const std::string &qualname);

// A `Text` that asks for a figure update on Enter; more keywords in `extra`.
py::object update_text(py::handle block, const std::string &qualname, py::dict extra);

// Item and entry tests of the list and dictionary inputs: everything but the
// empty text, and everything.
py::object not_empty_test(const std::string &outer_qualname, const char *parameter);
py::object accept_all_test(const std::string &outer_qualname, const char *parameter);

// Whether the text of the user's input is a finite number as written in
// generated code (see number_literal); the number itself.
std::optional<double> typed_number(py::handle widget, bool integer_only);

}  // namespace figure_options
}  // namespace chart_maker_settings
