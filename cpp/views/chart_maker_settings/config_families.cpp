// Configuration families: interchangeable versions of one property that hand
// the user's choice to each other when the figure type changes, and the two
// tests of membership.
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using FamilySelf = pyglue::Self<ConfigFamily>;

// Both attributes must exist and the key must not be None. ConfigFamilyInterface and ConfigFamily
// keep the interface's None key, so neither of them counts as a member.
bool config_class_belongs_to_any_family(py::object config_class) {
    if (!py::hasattr(config_class, attrs::apply_family_state)) return false;
    if (!py::hasattr(config_class, attrs::config_family)) return false;
    return !config_class.attr(attrs::config_family).is_none();
}

// Both classes must be members, and their keys must compare equal under Python's !=, negated.
// Example: the keys "xaxis" and "color" never match, while both yAxis members carry the
// YAxisConfigFamily key and do match.
bool config_classes_belong_to_same_family(py::object class_a, py::object class_b) {
    if (!config_class_belongs_to_any_family(class_a)) return false;
    if (!config_class_belongs_to_any_family(class_b)) return false;
    return !pyglue::not_equal(class_a.attr(attrs::config_family), class_b.attr(attrs::config_family));
}

// The interface's default always raises, so each member must supply its own apply_family_state.
void apply_family_state(py::object, py::object) { raise_not_implemented(); }

void member_init_subclass(py::object, py::kwargs) {}

// The hook of a family class: its key, and a hook of its own that keeps every
// member quiet.
void family_init_subclass(FamilySelf cls, py::kwargs) {
    // This runs for each direct subclass of ConfigFamily. Example: YAxisConfigFamily defined in a
    // module named m gets the key "m.YAxisConfigFamily".
    cls.attr(attrs::config_family) = py::str(cls.attr("__module__")) + py::str(".") + py::str(cls.attr("__name__"));
    // The family then installs a do-nothing hook as its own __init_subclass__. Its members and
    // their subclasses therefore never reach this hook and inherit the family's key unchanged,
    // whereas without it each member would get a key of its own and no two members would match.
    py::object keep_quiet = pyglue::local_function("ConfigFamily.__init_subclass__", "__init_subclass__",
                                                   &member_init_subclass, "Members keep the family's key.",
                                                   py::arg("cls"));
    // PyClassMethod_New returns a new reference, or null with a Python error set, and
    // reinterpret_steal takes over that reference without adding another.
    PyObject *hook = PyClassMethod_New(keep_quiet.ptr());
    if (hook == nullptr) throw py::error_already_set();
    cls.attr("__init_subclass__") = py::reinterpret_steal<py::object>(hook);
}

}  // namespace

void define_family_tests(pyglue::Module &mod) {
    mod.def("config_class_belongs_to_any_family", &config_class_belongs_to_any_family,
            "Whether the class belongs to a family.", py::arg("config_class"));
    mod.def("config_classes_belong_to_same_family", &config_classes_belong_to_same_family,
            "Whether the two classes belong to the same family.", py::arg("class_a"), py::arg("class_b"));
}

void define_config_families(pyglue::Module &mod) {
    pyglue::Class<>(mod, "ConfigFamilyInterface", {},
                    "The interface required by a class that wants to belong to a configuration family: "
                    "`config_family` needs to be a valid str and `apply_family_state` needs to be implemented.")
        .attr(attrs::config_family, py::none())
        .method("apply_family_state", &apply_family_state,
                "Apply the state of `config`, another configuration of the same family, to this one.",
                py::arg("config"))
        .finish();
    pyglue::Class<ConfigFamily>(mod, "ConfigFamily", {mod.get("ConfigFamilyInterface")},
                                "Base class of a configuration family, an alternative to setting `config_family` by "
                                "hand:\n\n    class MyFamily(ConfigFamily): ...\n    class MemberA(MyFamily, ...): ...\n"
                                "    class MemberB(MyFamily, ...): ...")
        .class_method("__init_subclass__", &family_init_subclass,
                      "Give the family class its key: the module's name, a dot and the class's name.")
        .finish();
    pyglue::Class<>(mod, "YAxisConfigFamily", {mod.get("ConfigFamily")},
                    "The family for setting the yAxis value. Every member must implement or inherit `get_columns`, "
                    "which returns the list of column names.")
        .finish();
}

}  // namespace chart_maker_settings
