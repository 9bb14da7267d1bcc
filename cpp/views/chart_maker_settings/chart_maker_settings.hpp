// What the files of morvantis.views.chart_maker_settings share: the tags of
// its classes, the definitions that module.cpp calls in load order, and the
// small helpers of the blocks.
#pragma once
#include "shared/class_markers.hpp"
#include "views/chart_maker_settings/names.hpp"

#include <optional>
#include <string>

namespace chart_maker_settings {
namespace py = pybind11;
using namespace pybind11::literals;

// The tags of the classes whose methods call their base.
struct PlotCreatorBlock;
struct ResultRenderer;
struct DfOutdatedNote;
struct ConfigurationSelector;
struct ConfigFamily;
struct Configuration;
struct Sampling;
struct AnyDimensionMinMaxRangeKwarg;
struct TextfieldKwarg;
struct SingleselectKwarg;
struct SingleDataframeColumnKwarg;
struct MultipleDataframeColumnsKwarg;
struct YAxisWithSingleColumn;
struct YAxisWithMultipleColumns;

// ------------------------------------------------------------ load sequence

// The definitions in the order in which module.cpp calls them, which is the
// order of the module body: each defines its classes (and constants) after
// every name it relies on, a family of leaf classes right after its base.  The
// figure options (figure_options.hpp) come between define_Sampling and
// define_AnyDimensionMinMaxRangeKwarg.

void define_constants(pyglue::Module &mod);                 // PLOTLY_LINESTYLE_OPTIONS ... FIGURE
void define_PlotCreatorBlock(pyglue::Module &mod);
void define_ResultRenderer(pyglue::Module &mod);

// A FigureWidget that shows `figure` by taking over its traces and layout
// (library_internals.cpp).
py::object widget_taking_over(py::object figure);
void define_DfOutdatedNote(pyglue::Module &mod);
void define_ConfigurationSelector(pyglue::Module &mod);
void define_code_record_checks(pyglue::Module &mod);        // str_to_list, list_of_str
void define_PlotlyFigureCode(pyglue::Module &mod);          // PlotlyFigureCode and Code
void define_family_tests(pyglue::Module &mod);              // the two membership tests
void define_config_families(pyglue::Module &mod);           // ConfigFamilyInterface, ConfigFamily, YAxisConfigFamily
void define_DataframeConfig(pyglue::Module &mod);
void define_Configuration(pyglue::Module &mod);
void define_Sampling(pyglue::Module &mod);
void define_AnyDimensionMinMaxRangeKwarg(pyglue::Module &mod);
void define_range_leaves(pyglue::Module &mod);
void define_TextfieldKwarg(pyglue::Module &mod);
void define_PositiveIntegerKwarg(pyglue::Module &mod);
void define_positive_integer_leaves(pyglue::Module &mod);
void define_ColorContinuousThemeMidpoint(pyglue::Module &mod);
void define_FloatBetween0And1Kwarg(pyglue::Module &mod);
void define_fraction_leaves(pyglue::Module &mod);
void define_StringTextfieldKwarg(pyglue::Module &mod);
void define_string_leaves(pyglue::Module &mod);
void define_SingleselectKwarg(pyglue::Module &mod);
void define_color_scale_options(pyglue::Module &mod);      // DISCRETE_COLOR_SCALE, CONTINUOUS_COLOR_SCALE and their classes
void define_fixed_choice_leaves(pyglue::Module &mod);
void define_BooleanKwarg(pyglue::Module &mod);
void define_boolean_leaves(pyglue::Module &mod);
void define_SingleselectStringKwarg(pyglue::Module &mod);
void define_text_choice_leaves(pyglue::Module &mod);
void define_SingleDataframeColumnKwarg(pyglue::Module &mod);
void define_YAxisWithSingleColumn(pyglue::Module &mod);
void define_single_column_leaves(pyglue::Module &mod);
void define_MultipleDataframeColumnsKwarg(pyglue::Module &mod);
void define_YAxisWithMultipleColumns(pyglue::Module &mod);
void define_multi_column_leaves(pyglue::Module &mod);

// ------------------------------------------------------------ helpers

// A widget callback of one ignored argument that asks the plot creator of
// `block` for a figure update.  It holds the block weakly, so the widget that
// keeps it does not keep the block alive behind the collector's back.
py::object request_update_callback(py::handle block, const std::string &outer_qualname);

// The number a typed text stands for when, stripped, it is a signed int or
// float literal of a finite number (so that it also reads back as that number
// in the generated code); `integer_only` refuses float literals.
std::optional<double> number_literal(py::handle text, bool integer_only);

// Raises NotImplementedError without a message.
[[noreturn]] void raise_not_implemented();

// A new record of the module's `Code` with the one keyword text
// `keyword` "=" `value_text`.
py::object keyword_code(const std::string &keyword, const std::string &value_text);
// The keyword a block's class writes (its class attribute `kwarg`).
std::string kwarg_of(py::handle block);
}  // namespace chart_maker_settings
