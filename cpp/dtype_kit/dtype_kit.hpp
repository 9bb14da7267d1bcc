// dtype_kit: the datatype-change machinery that two modules define, the
// single-column change (morvantis.transformations.column_type_changer) and the
// bulk one (morvantis.transformation_plugins.multi_column_retype). Each module
// calls these functions with its own pyglue::Module and Kit, so each gets its
// own classes (its own __module__, the same names) from this one source; the
// Options say where the bulk module's classes behave differently.
//   kit.cpp       the Kit, the separator key and the datatype table
//   panels.cpp    option panels under the target dropdown
//   handlers.cpp  conversion handlers: one pandas expression per target datatype
//   selector.cpp  DtypeSelector's shared methods and what its owners share
// A static library linked into both modules; it is no module of its own.
#pragma once

#include "pyglue/pyglue.hpp"

#include <string>

namespace dtype_kit {

namespace py = pybind11;

// What the bulk module does differently in the classes made here.
struct Options {
    // The keyword under which the handlers take what they convert, and the
    // attribute under which handlers and selector keep it: "column" (one label)
    // or "columns" (a list of labels).
    const char *column_parameter;
    // The column as the generated code reads it: the bare loop variable
    // COLUMN_NAME_PLACEHOLDER (true) or the code literal of the column (false).
    bool loop_variable;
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

// One module's share of the machinery: its options, its names and its classes.
struct Kit {
    explicit Kit(const Options &options) : options(options) {}

    // Binds the kit to the module being loaded: the module (for the globals read
    // at use) and the ipywidgets classes the widgets derive from.
    void load(pyglue::Module &mod, py::handle widgets);

    // A global of the module as it stands now, as a name read inside a function
    // body of the module would be.
    py::object global(const char *name) const { return module.obj().attr(name); }

    // The source literal of a value for generated code (string_to_code).
    std::string code_literal(py::handle value) const;

    // str(value) as text between HTML tags: &, < and > escaped.
    std::string escape_html_text(py::handle value) const;

    const Options options;
    pyglue::Ref module;
    pyglue::Ref VBox;
    pyglue::Ref HTML;
    // Classes, set when each is created.
    pyglue::Ref NoOptionsEmbeddable;
    pyglue::Ref HTMLEmbeddable;
    pyglue::Ref DatetimeOptionsEmbeddable;
    pyglue::Ref DefaultHandler;
    pyglue::Ref ToNullableInt;
    pyglue::Ref AdvancedSection;
    pyglue::Ref DtypeSelector;
};

// The text form of a value: str(value).
inline std::string text(py::handle value) { return pyglue::str(value); }

// Python truth of a value: bool(value).
using pyglue::truthy;

// A settings class attribute, read through the instance's class.
inline py::object class_setting(py::handle self, const char *name) { return py::type::of(self).attr(name); }

// `from module import name`, also bound as a global of the module being loaded.
py::object import_global(pyglue::Module &mod, const char *module, const char *name);

// The option panels, ADVANCED_SECTION_SEPARATOR, the handlers (whose templates
// embed df_old), DTYPE_TRANSFORMATION and DTYPE_CHOICES, in this order: the
// part of a module's load that both modules share. Its steps:
void define_datatype_change(pyglue::Module &mod, Kit &kit, const std::string &df_old);
// The four option panel classes.
void define_panels(pyglue::Module &mod, Kit &kit);
// ADVANCED_SECTION_SEPARATOR, the key of the separator row.
void define_separator_key(pyglue::Module &mod);
// DefaultHandler and its nineteen subclasses.
void define_handlers(pyglue::Module &mod, Kit &kit, const std::string &df_old);
// DTYPE_TRANSFORMATION in dropdown order, and DTYPE_CHOICES from it.
void define_table(pyglue::Module &mod);

// DtypeSelector: the module defines the class and its __init__, which stores
// what it converts, has_na and old_column_dtype, then calls check_source_dtype
// and make_dropdown; define_selector_methods adds everything else.
// check_source_dtype reports a source datatype that the table lacks, as a
// usage event, and goes on.
void check_source_dtype(const Kit &kit, py::handle selector, py::handle source_dtype);
void make_dropdown(const Kit &kit, py::handle selector, py::object focus_after_init);
void define_selector_methods(pyglue::Class<> &cls, const Kit &kit);

// For the step that owns a DtypeSelector (dtype_selector, inside
// dtype_selector_wrapper).
void show_selector(py::handle owner, py::object selector);
bool separator_chosen(const Kit &kit, py::handle owner);
// A method `name` that returns dtype_selector.name().
void delegate_to_selector(pyglue::Class<> &cls, const char *name);
// test_set_target_dtype and test_set_string_format.
void define_selector_test_hooks(pyglue::Class<> &cls);

}  // namespace dtype_kit
