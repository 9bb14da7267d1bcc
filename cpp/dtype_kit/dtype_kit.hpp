// dtype_kit: the datatype-change machinery that two modules define, the
// single-column change (morvantis.transformations.column_type_changer) and the
// bulk one (morvantis.transformation_plugins.multi_column_retype). A static
// library linked into both: each module defines `dtype_kit::kit` (its options
// and the names of its own table the kit reads) and calls
// define_datatype_change with its pyglue::Module, so each gets its own classes
// (its own __module__, the same names) from this one source.
//   names.hpp                      the kit's own imports (globals of either module)
//   kit.cpp                        load order, the separator key, the datatype table
//   <ClassName>.cpp                one class outline each: the option panels,
//                                  the handlers with methods, DtypeSelector's methods
//   handler_code.hpp               what the handlers share to write their expressions
//   handlers.cpp                   the handler classes in load order; the families
//                                  of handlers that differ by settings only
//   steps.cpp                      what the two steps that own a selector share
#pragma once

#include "dtype_kit/names.hpp"

#include <string>

namespace dtype_kit {

namespace py = pybind11;

// What the bulk module does differently in the classes made here.
struct Options {
    // The keyword under which the handlers take what they convert, and the
    // attribute under which handlers and selector keep it: "column" (one label)
    // or "columns" (a list of labels).
    const char *column_parameter;
    // ToInt64 has a rule of its own (Int64 with missing values, int for a
    // boolean column, else a numeric parse with integer downcast) and ToFloat64
    // parses with float downcast (true); or ToInt64 is the ToNullableInt of 64
    // bits, written 'int' without missing values, and ToFloat64 a plain astype
    // (false).
    bool numeric_downcast;
    // ToString hands _get_datetime_code the date format already written as a
    // literal, and casts the strftime result to 'string' (true); or
    // _get_datetime_code writes the literal itself and adds no cast (false).
    bool strftime_as_string;
    // The selector takes a preset target, shown as its label in bold in place
    // of the dropdown.
    bool preset_target;
};

// The names of the module's own table that the kit reads: each module imports
// them itself, in its own load order and from its own source.
struct ModuleNames {
    const pyglue::Global &DF_OLD;
    const pyglue::Global &string_to_code;
    const pyglue::Global &log_error;
    const pyglue::Global &Singleselect;
    const pyglue::Global &Text;
    const pyglue::Global &is_datetime64_any_dtype;
    const pyglue::Global &DATETIME_FORMAT_HELP_TEXT;
    // Read only with Options::numeric_downcast.
    const pyglue::Global *is_bool_dtype;
    // The loop variable of the generated code, which then reads the column as
    // this bare name; without it the column is written as its code literal.
    const pyglue::Global *COLUMN_NAME_PLACEHOLDER;
};

// One module's share of the machinery.
struct Kit {
    Options options;
    ModuleNames names;
};

// Defined by each module that links the kit; the kit's code reads the one of
// the module it is linked into.
extern const Kit kit;

// The tags of the classes whose methods call super.
struct NoOptionsEmbeddable;
struct HTMLEmbeddable;
struct DatetimeOptionsEmbeddable;
struct AdvancedSection;
struct DtypeSelector;  // each module gives its own __init__ to define_DtypeSelector_outline

// ---------------------------------------------------------------- helpers

// The text form of a value: str(value).
inline std::string text(py::handle value) { return pyglue::str(value); }

using pyglue::truthy;

// A settings class attribute, read through the instance's class.
inline py::object class_setting(py::handle self, const char *name) { return py::type::of(self).attr(name); }

// The source literal of a value for generated code (string_to_code).
std::string code_literal(py::handle value);

// str(value) as text between HTML tags: &, < and > escaped.
std::string escape_html_text(py::handle value);

// ---------------------------------------------------------------- load

// The option panels, ADVANCED_SECTION_SEPARATOR, the handlers (whose templates
// embed the text DF_OLD holds now), DTYPE_TRANSFORMATION and DTYPE_CHOICES, in
// this order: the part of a module's load that both modules share.
void define_datatype_change(pyglue::Module &mod);

void define_NoOptionsEmbeddable(pyglue::Module &mod);
void define_HTMLEmbeddable(pyglue::Module &mod);
void define_DatetimeOptionsEmbeddable(pyglue::Module &mod);
void define_DatetimeToStringOptionsEmbeddable(pyglue::Module &mod);
void define_handlers(pyglue::Module &mod, const std::string &df_old);
void define_DefaultHandler(pyglue::Module &mod);
void define_ToString(pyglue::Module &mod);
void define_ToNullableInt(pyglue::Module &mod);
void define_ToInt64(pyglue::Module &mod);
void define_ToDatetime(pyglue::Module &mod, const std::string &df_old);
void define_AdvancedSection(pyglue::Module &mod);

// ---------------------------------------------------------------- DtypeSelector

using SelectorSelf = pyglue::Self<DtypeSelector>;

// For the module's DtypeSelector.__init__, after it stored what it converts,
// has_na and old_column_dtype: check_source_dtype reports a source datatype
// that the table lacks, as a usage event, and goes on; make_dropdown builds the
// target dropdown, on `value` when given (None: the first row).
void check_source_dtype(py::handle selector, py::handle source_dtype);
void make_dropdown(py::handle selector, py::object focus_after_init, py::object value = py::none());
// For a selector that replaces `previous` (a selector of the same module, or
// None) when the chosen columns change: the target `previous` has chosen while
// the datatype table still offers it (else None), and, once the new selector
// has built its panel, the options typed into a panel of the same kind.
py::object kept_target(py::handle previous);
void keep_options(py::handle selector, py::handle previous);

// The methods both modules' DtypeSelector share (DtypeSelector.cpp).
void DtypeSelector_dropdown_did_change(SelectorSelf self, py::object dropdown);
void DtypeSelector_update_options_section(SelectorSelf self, py::object focus_after_init);
std::string DtypeSelector_get_description(SelectorSelf self);
py::object DtypeSelector_get_code(SelectorSelf self);
py::dict DtypeSelector_get_metainfos(SelectorSelf self);

// The class outline of a module's DtypeSelector: the module's own __init__
// (its function, docstring and parameters), then the shared methods.  `doc`
// and `get_code_doc` say what the module's selector converts.
template <typename Init, typename... Params>
void define_DtypeSelector_outline(pyglue::Module &mod, const char *doc, const char *get_code_doc, Init init,
                                  const char *init_doc, const Params &...params) {
    pyglue::Class<DtypeSelector>(mod, "DtypeSelector", {names::VBox}, doc)
        .method("__init__", init, init_doc, params...)
        .method("_dropdown_did_change", &DtypeSelector_dropdown_did_change, "Rebuild the panel for the new choice.",
                py::arg("dropdown"))
        .method("_update_options_section", &DtypeSelector_update_options_section,
                "Build the handler and the option panel of the chosen target.",
                py::arg("focus_after_init") = py::none())
        .method("get_description", &DtypeSelector_get_description, "The step's description, as HTML.")
        .method("get_code", &DtypeSelector_get_code, get_code_doc)
        .method("get_metainfos", &DtypeSelector_get_metainfos, "The usage-log details: source and target datatype.")
        .weak_attribute("df")
        .finish();
}

// ---------------------------------------------------------------- steps

// For the step that owns a DtypeSelector (dtype_selector, shown inside
// dtype_selector_wrapper).
void show_selector(py::handle step, py::object selector);
bool separator_chosen(py::handle step);
// The step's methods that hand over to its selector, and its test hooks.
py::object step_get_description(py::object self);
py::object step_get_metainfos(py::object self);
void step_test_set_target_dtype(py::object self, py::object target_dtype);
void step_test_set_string_format(py::object self, py::object string_format);

}  // namespace dtype_kit
