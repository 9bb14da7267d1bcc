// PlotlyFigureCode (alias Code): the record of the code fragments that one
// configuration contributes, with the converter and validator of its fields.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

// Returns a list argument as the same object and wraps a str in a one-item list, so "x" becomes
// ["x"]; any other type raises ValueError naming the value.
py::object str_to_list(py::object value) {
    if (PyList_Check(value.ptr())) return value;
    if (PyUnicode_Check(value.ptr())) return py::list(py::make_tuple(value));
    pyglue::raise(PyExc_ValueError, "Did expect a str or a list but got " + pyglue::str(value) + " instead.");
}

// Has the (instance, attribute, value) shape of an attrs validator; instance and attribute are
// ignored. attrs runs the converter first, so the value arrives as a list, and the first item that
// is not a str raises, naming its type.
void list_of_str(py::object, py::object, py::object value) {
    for (py::handle item : value) {
        if (!PyUnicode_Check(item.ptr())) {
            pyglue::raise(PyExc_ValueError,
                          "All items have to be str but got " + pyglue::str(py::type::of(item)) + " instead");
        }
    }
}

// Builds a new list on each call, so two records never share one list.
py::list create_new_list(py::object) { return py::list(); }

// The order matters: the decorate call below reaches the fields by index 0 to 3.
const char *const FIELDS[] = {"kwargs", "df_adjustments", "figure_adjustments", "imports"};

}  // namespace

void define_code_record_checks(pyglue::Module &mod) {
    mod.def("str_to_list", &str_to_list,
            "Takes a value and returns a list of str: a list is returned as it is, a single str is wrapped into a "
            "list.",
            py::arg("value"));
    mod.def("list_of_str", &list_of_str,
            "Validates if all items in the value list are of type str.\n\nRaises ValueError if not all items in the "
            "value list are of type str.",
            py::arg("instance"), py::arg("attribute"), py::arg("value"));
}

void define_PlotlyFigureCode(pyglue::Module &mod) {
    pyglue::Class<> outline(mod, "PlotlyFigureCode", {},
                            "The source for generating the final code by populating the code template with the "
                            "individual parts `kwargs`, `df_adjustments`, `figure_adjustments` and `imports`.");
    std::vector<py::object> fields;
    for (const char *field : FIELDS) {
        // Each field gets its own attr.ib, with str_to_list as converter and list_of_str as
        // validator.
        py::object ib = names::attr.attr("ib")("converter"_a = mod.get("str_to_list"),
                                               "validator"_a = mod.get("list_of_str"));
        outline.attr(field, ib);
        fields.push_back(ib);
    }
    // Decorating with each field's `default` makes this one method the default factory of all four
    // fields.
    outline.method("_create_new_list", &create_new_list, "A new empty list: the default of every field.")
        .decorate(fields[0].attr("default"), fields[1].attr("default"), fields[2].attr("default"),
                  fields[3].attr("default"));
    // With kw_only=True, fields must be passed by keyword, as in Code(df_adjustments=[...]).
    py::object cls = outline.finish(names::attr.attr("s")("kw_only"_a = true));
    mod.set("Code", cls);
}

}  // namespace chart_maker_settings
