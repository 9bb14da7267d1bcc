// The lazy tab and accordion containers: a page's content is built when the
// page is selected for the first time.
#include "trevik/__modules__/modules.hpp"

namespace trevik_modules {

// Runs the loader of page `index` unless the page is loaded; a loader that
// raises leaves the page unloaded, so the next selection tries again.
void maybe_load_content(const py::object &loaded_contents, const py::object &callbacks, py::object index) {
    if (!loaded_contents[index].is_none()) return;
    callbacks[index]();
    loaded_contents[index] = py::bool_(true);
}

py::object lazy_collection(py::object collection_object, py::object contents, py::object render_first_content,
                           py::kwargs) {
    py::list initial_contents, loaded_contents, callbacks;
    for (py::handle entry : contents) {
        py::object content = entry["content"];
        initial_contents.append(content[py::int_(0)]);
        callbacks.append(content[py::int_(1)]);
        loaded_contents.append(py::none());
    }
    py::object load = pyglue::local_function(
        "lazy_collection", "maybe_load_content",
        [](py::object loaded_contents, py::object callbacks, py::object index) {
            maybe_load_content(loaded_contents, callbacks, index);
        },
        "Load page index unless it is loaded.", pyglue::bound(loaded_contents, callbacks), py::arg("index"));
    py::object selected_index_change = pyglue::local_function(
        "lazy_collection", "selected_index_change",
        [](py::object load, py::object change) {
            py::object index = change["new"];
            if (!index.is_none()) load(index);  // no page selected: nothing to load
        },
        "Load the newly selected page.", pyglue::bound(load), py::arg("change"));

    py::object collection = collection_object();
    // A Tab selects its first page when its pages are set: set them first,
    // then clear the selection, and only then listen, so that no page loads
    // before it is asked for.
    collection.attr("children") = initial_contents;
    collection.attr("selected_index") = py::none();
    collection.attr("observe")(selected_index_change, "names"_a = "selected_index");
    size_t index = 0;
    for (py::handle entry : contents) collection.attr("set_title")(index++, entry["title"]);
    if (pyglue::truthy(render_first_content) && py::len(initial_contents) > 0)
        collection.attr("selected_index") = py::int_(0);
    return collection;
}

py::object lazy_accordion(py::object contents, py::kwargs kwargs) {
    return names::lazy_collection(names::widgets.attr("Accordion"), contents, "render_first_content"_a = false,
                                  **kwargs);
}

py::object lazy_tabs(py::object contents, py::object render_first_content, py::kwargs kwargs) {
    return names::lazy_collection(names::widgets.attr("Tab"), contents,
                                  "render_first_content"_a = render_first_content, **kwargs);
}

void define_lazy_containers(pyglue::Module &mod) {
    mod.def("lazy_collection", &lazy_collection,
            "Make a selection container of collection_object whose pages load on their first selection.",
            py::arg("collection_object"), py::arg("contents"), py::arg("render_first_content"));
    mod.def("lazy_accordion", &lazy_accordion, "An accordion of lazily loaded sections, none opened.",
            py::arg("contents"));
    mod.def("lazy_tabs", &lazy_tabs, "Tabs of lazily loaded pages; the first is loaded at once by default.",
            py::arg("contents"), py::arg("render_first_content") = true);
}

}  // namespace trevik_modules
