// Shared declarations of morvantis.views.crosstab_panel: the pivot table view
// and its property rows.
//   module.cpp                    load order: constants, rows, catalogue, view
//   ConfigItem.cpp                the row base; row_parts.cpp its shared pieces
//   TextfieldKwargsItem.cpp, TextfieldMethodItem.cpp, MultipleColumnsKwargsItem.cpp,
//   SingleChoiceKwargsItem.cpp, BooleanKwargsItem.cpp, SingleColumnNameKwargsItem.cpp
//                                 the row kinds
//   catalogue.cpp                 the concrete rows, from rows of settings
//   CrosstabPanel.cpp             the view: form, rows, notice, reset
//   evaluation.cpp                the pivot code, its trial and its background evaluation
//   error_output.cpp              guidance and stack-trace panel of a failed evaluation
//   code_panel.cpp                the code panel beside the result
#pragma once

#include "shared/class_markers.hpp"
#include "views/crosstab_panel/names.hpp"

#include <string>

namespace crosstab_panel {

namespace py = pybind11;

// Class tags, for Self<...> and for reading a finished class.
struct ConfigItem;
struct TextfieldKwargsItem;
struct TextfieldMethodItem;
struct MultipleColumnsKwargsItem;
struct SingleChoiceKwargsItem;
struct BooleanKwargsItem;
struct SingleColumnNameKwargsItem;
struct CrosstabPanel;

// ---- row_parts.cpp

// A class setting of a row, read through its class.
py::object setting(py::handle row, const char *name);
// The row's label widget, stored as its `name`.
void build_label(py::handle row);
// The row's close button, stored as its `delete_button`.
void build_close_button(py::handle row, const std::string &outer_qualname);
// ", kwarg=" + text.
py::str keyword_fragment(py::handle row, const std::string &value_text);
// The value written as code: a literal when the class setting
// `has_string_value` is true, else the text of the value as it is.
std::string value_text(py::handle row, py::handle value);
// Raises the not-implemented error, without message.
[[noreturn]] void not_implemented();
// A click handler, the function `name` defined inside `outer_qualname`: it
// ignores the clicked button and runs `action` with `target`, which it holds
// weakly (a widget that keeps the handler must not keep its owner alive
// through a reference the garbage collector cannot see).
py::object weak_click_handler(py::handle target, const std::string &outer_qualname, const char *name,
                              const char *doc, void (*action)(py::object target));

// ---- the row kinds and the catalogue
void define_ConfigItem(pyglue::Module &mod);
void define_TextfieldKwargsItem(pyglue::Module &mod);
void define_TextfieldMethodItem(pyglue::Module &mod);
void define_MultipleColumnsKwargsItem(pyglue::Module &mod);
void define_SingleChoiceKwargsItem(pyglue::Module &mod);
void define_BooleanKwargsItem(pyglue::Module &mod);
void define_SingleColumnNameKwargsItem(pyglue::Module &mod);
// catalogue.cpp, each after its kind
void define_text_rows(pyglue::Module &mod);
void define_method_rows(pyglue::Module &mod);
void define_column_rows(pyglue::Module &mod);
void define_boolean_rows(pyglue::Module &mod);
void define_string_choice_kind(pyglue::Module &mod);
void define_aggregation_row(pyglue::Module &mod);
void define_values_row(pyglue::Module &mod);

// ---- the view
using ViewSelf = pyglue::Self<CrosstabPanel>;
void define_CrosstabPanel(pyglue::Module &mod);

// evaluation.cpp
py::str pivot_code(ViewSelf self);
bool returns_a_series(ViewSelf self, std::string df_name, std::string kwargs_code);
void refresh_output(ViewSelf self, py::args, py::kwargs);
// The loading text and the notice that asks for rows or columns: made with
// the outlets, shown again by every evaluation.
void build_pivot_notes(ViewSelf self);
// error_output.cpp
py::object error_output(ViewSelf self, py::object exception);
py::object stacktrace_panel(ViewSelf self, py::object exception);
// code_panel.cpp
// The copy button, the show or hide button and the code output: made with the
// outlets, brought up to date by every render of the panel.
void build_code_panel(ViewSelf self);
void render_code_panel(ViewSelf self);
py::object code_block_widget(ViewSelf self, std::string code_string);

}  // namespace crosstab_panel
