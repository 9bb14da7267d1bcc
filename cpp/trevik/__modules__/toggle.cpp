// The toggle output: a button that shows and hides a lazily built view; the
// view is built on the first opening only.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

// The qualified name of the click handler, which places it under create_activatable_button within
// create_toggle_output.
const char *const activatable_button_qualname = "create_toggle_output.<locals>.create_activatable_button";

// The click handler of a toggle button: the button's label is its state.
void click_button(py::object button, const py::object &deactive_description, const py::object &deactive_callback,
                  const py::object &active_description, const py::object &active_callback) {
    // The label is the only state. Any label other than the closed one counts as open, so a click
    // closes and relabels. The callback runs before relabelling, so if it raises, the label stays.
    // Trace: "show x" opens and becomes "hide x"; the next click closes and returns to "show x".
    if (pyglue::not_equal(button.attr("description"), deactive_description)) {
        active_callback();
        button.attr("description") = deactive_description;
    } else {
        deactive_callback();
        button.attr("description") = active_description;
    }
}

py::object create_activatable_button(py::object style, py::object deactive_description, py::object deactive_callback,
                                     py::object active_description, py::object active_callback) {
    py::object handler = pyglue::local_function(
        activatable_button_qualname, "click_button",
        [](py::object deactive_description, py::object deactive_callback, py::object active_description,
           py::object active_callback, py::object button) {
            click_button(button, deactive_description, deactive_callback, active_description, active_callback);
        },
        "Open or close the details and relabel the button.",
        pyglue::bound(deactive_description, deactive_callback, active_description, active_callback),
        py::arg("button"));
    // The button starts with the closed label and does not open anything itself.
    return names::Button("description"_a = deactive_description, "style"_a = style, "icon"_a = "search",
                         "layout"_a = names::widgets.attr("Layout")("width"_a = "200px"), "on_click"_a = handler);
}

// Shows the lazily built outlet on every opening, but calls the build callback only on the first.
// already_loaded is a one-element list bound into the closure, so the flag survives between
// clicks.
void open_details(const py::object &toggable_outlet, const py::object &lazy_widget_old_outlet,
                  const py::object &callback, const py::list &already_loaded) {
    toggable_outlet.attr("children") = py::make_tuple(lazy_widget_old_outlet);
    if (pyglue::truthy(already_loaded[0])) return;
    callback();
    // The flag is set only after the callback returns, so a callback that raises is retried at the
    // next opening.
    already_loaded[0] = py::bool_(true);
}

py::tuple create_toggle_output(py::object button_name, py::object lazy_widget_old, py::object style, py::kwargs) {
    // `outlet, callback = lazy_widget_old`, with Python's errors for another length.
    py::tuple pair = py::tuple(py::iter(lazy_widget_old));
    if (py::len(pair) > 2) pyglue::raise(PyExc_ValueError, "too many values to unpack (expected 2)");
    if (py::len(pair) < 2)
        pyglue::raise(PyExc_ValueError, "not enough values to unpack (expected 2, got " +
                                            std::to_string(py::len(pair)) + ")");
    py::object lazy_widget_old_outlet = pair[0], callback = pair[1];
    py::list already_loaded;
    already_loaded.append(py::bool_(false));
    // The box starts empty, so the details stay hidden until the first click.
    py::object toggable_outlet = names::widgets.attr("HBox")("children"_a = py::list());
    // The details are shown in the outlet only while open: the outlet owns
    // them, so that they close with it also while hidden or never built.
    names::own(toggable_outlet, lazy_widget_old_outlet);

    py::object open = pyglue::local_function(
        "create_toggle_output", "open_details",
        [](py::object toggable_outlet, py::object lazy_widget_old_outlet, py::object callback, py::list already_loaded) {
            open_details(toggable_outlet, lazy_widget_old_outlet, callback, already_loaded);
        },
        "Show the details; build them the first time.",
        pyglue::bound(toggable_outlet, lazy_widget_old_outlet, callback, already_loaded));
    py::object close = pyglue::local_function(
        "create_toggle_output", "close_details",
        [](py::object toggable_outlet) { toggable_outlet.attr("children") = py::list(); }, "Hide the details.",
        pyglue::bound(toggable_outlet));
    // Python's format with an empty spec gives the name as text, e.g. "stats" labels the button
    // "show stats" and "hide stats".
    std::string name = pyglue::str(names::format(button_name, ""));
    py::object button = create_activatable_button(style, py::str("show " + name), open, py::str("hide " + name), close);
    // The caller places both widgets itself: the button and the box that holds the details while
    // they are open.
    return py::make_tuple(button, toggable_outlet);
}

void define_toggle_output(pyglue::Module &mod) {
    mod.def("create_toggle_output", &create_toggle_output,
            "A button and a box: the button shows and hides the lazily built widget of lazy_widget_old.",
            py::arg("button_name"), py::arg("lazy_widget_old"), py::arg("style") = "secondary");
}

}  // namespace trevik_modules
