// What the files of morvantis.views.chart_maker_settings share: the tags of
// its classes, the definitions that module.cpp calls in load order, and the
// small helpers of the blocks.
#pragma once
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

// The marker of class attributes that a subclass must set.
inline constexpr const char *TO_BE_OVERRIDEN = "TO BE OVERRIDEN";

// ------------------------------------------------------------ load sequence

void define_constants(pyglue::Module &mod);                 // PLOTLY_LINESTYLE_OPTIONS ... FIGURE
void define_PlotCreatorBlock(pyglue::Module &mod);          // 1
void define_ResultRenderer(pyglue::Module &mod);            // 2
void define_DfOutdatedNote(pyglue::Module &mod);            // 3
void define_ConfigurationSelector(pyglue::Module &mod);     // 4
void define_code_record_checks(pyglue::Module &mod);        // str_to_list, list_of_str
void define_PlotlyFigureCode(pyglue::Module &mod);          // 5 and Code
void define_family_tests(pyglue::Module &mod);              // the two membership tests
void define_config_families(pyglue::Module &mod);           // 6-8
void define_DataframeConfig(pyglue::Module &mod);           // 9
void define_Configuration(pyglue::Module &mod);             // 10
void define_Sampling(pyglue::Module &mod);                  // 11
void define_AnyDimensionMinMaxRangeKwarg(pyglue::Module &mod);  // 57
void define_range_leaves(pyglue::Module &mod);              // 58-61
void define_TextfieldKwarg(pyglue::Module &mod);            // 62
void define_PositiveIntegerKwarg(pyglue::Module &mod);      // 63
void define_positive_integer_leaves(pyglue::Module &mod);   // 64-71
void define_ColorContinuousThemeMidpoint(pyglue::Module &mod);  // 72
void define_FloatBetween0And1Kwarg(pyglue::Module &mod);    // 73
void define_fraction_leaves(pyglue::Module &mod);           // 74-76
void define_StringTextfieldKwarg(pyglue::Module &mod);      // 77
void define_string_leaves(pyglue::Module &mod);             // 78-79
void define_SingleselectKwarg(pyglue::Module &mod);         // 80
void define_color_scale_options(pyglue::Module &mod);      // DISCRETE_COLOR_SCALE, CONTINUOUS_COLOR_SCALE, 81-83
void define_fixed_choice_leaves(pyglue::Module &mod);       // 84-91
void define_BooleanKwarg(pyglue::Module &mod);              // 92
void define_boolean_leaves(pyglue::Module &mod);            // 93-94
void define_SingleselectStringKwarg(pyglue::Module &mod);   // 95
void define_text_choice_leaves(pyglue::Module &mod);        // 96-108
void define_SingleDataframeColumnKwarg(pyglue::Module &mod);  // 109
void define_YAxisWithSingleColumn(pyglue::Module &mod);     // 110
void define_single_column_leaves(pyglue::Module &mod);      // 111-131
void define_MultipleDataframeColumnsKwarg(pyglue::Module &mod);  // 132
void define_YAxisWithMultipleColumns(pyglue::Module &mod);  // 133
void define_multi_column_leaves(pyglue::Module &mod);       // 134-136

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

// A new record of the module's `Code` with the one keyword text.
py::object kwarg_code(py::handle self, const std::string &value_text);

// The module's own names, read when used.
inline pyglue::Own Code{"Code"};
}  // namespace chart_maker_settings
