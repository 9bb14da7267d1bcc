// ConfigItem: the base of the pivot view's property rows.  A row is a
// horizontal box that shows its content and yields one fragment of the pivot
// code: a keyword argument of the call or a method call on its styler.
#include "views/crosstab_panel/crosstab_panel.hpp"

namespace crosstab_panel {

namespace {

using Self = pyglue::Self<ConfigItem>;

// Class doc naming the two constructor parameters.
const char *const CLASS_DOC =
    "A generic ConfigItem that is used for inheritance\n"
    "\n"
    ":param parent: parent widget\n"
    ":param was_added_automatically: bool if widget was added automatically";

// The remaining positional and keyword arguments go to the HBox; the content list starts empty
// until `set_content` fills it.
void init(Self self, py::object parent, py::args args, bool was_added_automatically, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    self.attr("_content") = py::list();
    self.attr("parent") = parent;
    self.attr("was_added_automatically") = py::bool_(was_added_automatically);
}

// Both must be replaced by subclasses, since `is_valid`, `is_kwarg` and `is_method` call them.
py::object get_code(Self) { not_implemented(); }
py::object get_type(Self) { not_implemented(); }

// A row is valid exactly when its fragment is not the empty text.
bool is_valid(Self self) { return !py::object(self.attr("get_code")()).equal(py::str("")); }
// The type is compared with the module constants, so a row is either a keyword argument or a
// styler method.
bool is_kwarg(Self self) { return py::object(self.attr("get_type")()).equal(names::CONFIG_TYPE_KWARGS.get()); }
bool is_method(Self self) { return py::object(self.attr("get_type")()).equal(names::CONFIG_TYPE_METHOD.get()); }

// The content is replaced rather than added to and shown at once; keyword arguments are ignored.
void set_content(Self self, py::args embeddables, py::kwargs) {
    self.attr("_content") = py::list(embeddables);
    self.attr("render")();
}

// The hook runs before the children are set, so a subclass may change `_content` there and the
// change is shown.
void render(Self self) {
    self.attr("render_again")();
    self.attr("children") = py::list(self.attr("_content"));
}

// Empty by default; subclasses override it to refresh their content.
void render_again(Self) {}

}  // namespace

// Derives from the ipywidgets horizontal box, so the content shows side by side.
void define_ConfigItem(pyglue::Module &mod) {
    pyglue::Class<ConfigItem>(mod, "ConfigItem", {names::widgets.attr("HBox")}, CLASS_DOC)
        .method("__init__", &init, "Create the row of the view `parent`.", py::arg("parent"),
                py::arg("was_added_automatically") = false)
        .method("get_code", &get_code, "The row's code fragment; the empty text while the row has no value.")
        .method("get_type", &get_type, "The row's type: CONFIG_TYPE_KWARGS or CONFIG_TYPE_METHOD.")
        .method("is_valid", &is_valid, "Whether the row has a value, i.e. a non-empty fragment.")
        .method("is_kwarg", &is_kwarg, "Whether the fragment is a keyword argument of the pivot call.")
        .method("is_method", &is_method, "Whether the fragment is a method call on the styler.")
        .method("set_content", &set_content, "Show the given widgets as the row's content.")
        .method("render", &render, "Show the row's content again.")
        .method("render_again", &render_again, "Hook run at the start of every render.")
        .finish();
}

}  // namespace crosstab_panel
