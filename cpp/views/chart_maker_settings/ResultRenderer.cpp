// ResultRenderer: runs the figure code of the latest request in the
// background against a copy of the user's namespace and shows the figure, or
// an error output, under the code controls.
//
// The renderer keeps one set of widgets however often it renders: the code
// controls, the loading text and the spacer are made once and updated; a
// figure or error output is closed once a later result has taken its place
// (a figure once the page is done with it, see _replaced_figures).
#include "views/chart_maker_settings/chart_maker_settings.hpp"

namespace chart_maker_settings {
namespace {

using Self = pyglue::Self<ResultRenderer>;
pyglue::Own SHOW_CODE{"SHOW_CODE"};
constexpr pyglue::AtUse close_tree{"morvantis.widgets._ownership", "close_tree"};
constexpr pyglue::AtUse own{"morvantis.widgets._ownership", "own"};
constexpr pyglue::AtUse ReplacedFigures{"morvantis.views._replaced_figures", "ReplacedFigures"};
constexpr pyglue::AtUse closes_what_it_shows{"morvantis.trevik.base", "closes_what_it_shows"};
const char *const RULE = "-----------------------------\n";

void toggle_hide_or_show(py::object renderer) {
    py::module_ module = py::module_::import(pyglue::current_module_name().c_str());
    module.attr("SHOW_CODE") = py::bool_(!pyglue::truthy(SHOW_CODE.get()));
    renderer.attr("_render_code_outlet")();
}

// The copy button, the show/hide button and the output that shows the code:
// made once, brought up to date by every render of the code outlet.
void build_code_controls(Self self) {
    py::weakref ref(self);
    py::object toggle_clicked = pyglue::local_function(
        "ResultRenderer.__init__", "toggle_hide_or_show",
        [](py::weakref ref, py::object) {
            py::object renderer = ref();
            if (!renderer.is_none()) toggle_hide_or_show(renderer);
        },
        nullptr, pyglue::bound(ref), py::arg("button"));
    py::object copy_button = names::CopyButton("copy_string"_a = "", "style"_a = "primary");
    py::object toggle = names::Button("description"_a = "Show code", "on_click"_a = toggle_clicked);
    self.attr("copy_button") = copy_button;
    self.attr("code_toggle") = toggle;
    self.attr("code_buttons") = names::widgets.attr("HBox")(py::make_tuple(copy_button, toggle));
    py::object code_view = names::widgets.attr("Output")();
    code_view.attr("add_class")("morvantis-output-wrap-text");
    self.attr("code_view") = code_view;
}

void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    self.attr("final_code") = py::str("");
    self.attr("result_name") = py::str("");
    self.attr("result_object") = py::none();
    self.attr("_current_render_id") = py::int_(0);
    // A figure made in the background after the renderer closed is shown in
    // the closed result area, which closes it at once.
    self.attr("result_outlet") = closes_what_it_shows(names::widgets.attr("VBox")());
    self.attr("code_outlet") = names::widgets.attr("VBox")();
    py::list breaks;
    for (int i = 0; i < 20; ++i) breaks.append(names::widgets.attr("HTML")("<br>"));
    self.attr("big_spacer") = names::widgets.attr("VBox")(breaks);
    self.attr("loading_note") = names::widgets.attr("HTML")("Loading ...");
    build_code_controls(self);
    // Closing the renderer closes the figures still waiting there.
    self.attr("_replaced_figures") = own(self, ReplacedFigures());
}

bool among(py::handle widget, py::handle widgets) {
    for (py::handle item : widgets) {
        if (item.is(widget)) return true;
    }
    return false;
}

// Shows `children` in the result area. What it showed before and shows no
// more is closed, after the area let go of it (a figure once the page drew
// it and dropped its view); the loading text and the spacer are the
// renderer's own and stay open.
void show_result(Self self, py::tuple children) {
    py::object outlet = self.attr("result_outlet");
    py::object loading = self.attr("loading_note");
    py::object spacer = self.attr("big_spacer");
    py::object figures = self.attr("_replaced_figures");
    py::list leaving;
    for (py::handle widget : py::tuple(outlet.attr("children"))) {
        if (widget.is(loading) || widget.is(spacer) || among(widget, children)) continue;
        leaving.append(widget);
    }
    // Before the page takes them out: it reports dropping a figure's view.
    for (py::handle widget : leaving) figures.attr("will_retire")(widget);
    outlet.attr("children") = children;
    for (py::handle widget : leaving) figures.attr("retire")(widget);
}

void render(Self self) {
    self.attr("set_content")(self.attr("code_outlet"), self.attr("result_outlet"), "width"_a = "100%");
}

void show_embeddable(Self self, py::object embeddable) { show_result(self, py::make_tuple(embeddable)); }

// Makes `exception` the one being handled while it is alive, as an `except`
// clause does, so that traceback.format_exc sees it; restores the previous one.
class Handling {
public:
    explicit Handling(py::handle exception) : previous_(py::reinterpret_steal<py::object>(PyErr_GetHandledException())) {
        PyErr_SetHandledException(exception.ptr());
    }
    ~Handling() { PyErr_SetHandledException(previous_.is_none() ? nullptr : previous_.ptr()); }
    Handling(const Handling &) = delete;
    Handling &operator=(const Handling &) = delete;

private:
    py::object previous_;
};

// The exception that `e` carries, with its traceback attached, as an
// `except ... as exception` clause sees it.
py::object caught(py::error_already_set &e) {
    py::object exception = e.value();
    if (e.trace()) PyException_SetTraceback(exception.ptr(), e.trace().ptr());
    return exception;
}

py::object figure_of_latest_request(Self self) {
    py::object frame_keeper = self.attr("plot_creator").attr("frame_keeper");
    py::dict symbols = py::dict(frame_keeper.attr("symbols").attr("copy")());
    py::object df = frame_keeper.attr("get_current_df")();
    symbols[frame_keeper.attr("get_current_df_name")()] = df;
    py::object figure = names::exec_code("code"_a = self.attr("final_code"), "symbols"_a = symbols,
                                         "result_name"_a = self.attr("result_name"), "manipulate_symbols"_a = false);
    py::object widget = py::isinstance(figure, names::go.attr("Figure")) ? widget_taking_over(figure)
                                                                         : names::go.attr("FigureWidget")(figure);
    self.attr("_replaced_figures").attr("watch")(widget);
    return widget;
}

// What the result area shows for a failed request.
py::object failure_view(Self self, py::object exception, py::object on_exception) {
    Handling handling(exception);
    py::object result;
    try {
        result = on_exception(exception);
    } catch (py::error_already_set &failure) {
        // The failure of on_exception is the exception being handled now.
        Handling inner(caught(failure));
        result = self.attr("_get_stacktrace")(exception);
    }
    if (result.is_none() || pyglue::truthy(names::env.attr("SHOW_RAW_EXCEPTIONS"))) {
        result = self.attr("_get_stacktrace")(exception);
    }
    return result;
}

void try_to_render_code(Self self, py::object render_id, py::object on_exception) {
    py::object result = py::none();
    if (!pyglue::not_equal(self.attr("_current_render_id"), render_id)) {
        try {
            result = figure_of_latest_request(self);
        } catch (py::error_already_set &e) {
            if (!e.matches(PyExc_Exception)) throw;
            result = failure_view(self, caught(e), on_exception);
        }
    }
    if (!pyglue::not_equal(self.attr("_current_render_id"), render_id)) {
        show_result(self, py::make_tuple(result));
    } else if (!result.is_none()) {
        close_tree(result);  // overtaken while it was made: never shown
    }
}

py::object no_exception_view(py::object) { return py::none(); }

void show_code_result(Self self, py::object code, py::object result_name, py::object on_exception) {
    py::object render_id = py::int_(py::cast<long long>(self.attr("_current_render_id")) + 1);
    self.attr("_current_render_id") = render_id;
    self.attr("final_code") = names::textwrap.attr("dedent")(code).attr("strip")();
    self.attr("result_name") = result_name;
    show_result(self, py::make_tuple(self.attr("loading_note"), self.attr("big_spacer")));
    self.attr("_render_code_outlet")();
    names::execute_asynchronously(self.attr("_try_to_render_code"), render_id, on_exception);
}

py::object get_stacktrace(Self self, py::object exception) {
    py::object output = names::widgets.attr("Output")();
    output.attr("add_class")("morvantis-output-wrap-text");
    py::object append = output.attr("append_stderr");
    append(py::str(py::type::of(exception).attr("__name__")) + py::str(": ") + py::str(exception));
    append("\n\n\n\n");
    append("Code that produced the error:\n");
    append(RULE);
    append(self.attr("_get_full_code")());
    append("\n\n\n\n");
    append("Full stack trace:\n");
    append(RULE);
    append(names::traceback.attr("format_exc")());
    return output;
}

py::object get_full_code(Self self) { return self.attr("final_code"); }

void render_code_outlet(Self self) {
    py::object code_string = self.attr("_get_full_code")();
    const bool show_code = pyglue::truthy(SHOW_CODE.get());
    self.attr("copy_button").attr("copy_string") = code_string;
    self.attr("code_toggle").attr("description") = show_code ? "Hide code" : "Show code";
    py::list children;
    children.append(self.attr("code_buttons"));
    if (show_code) children.append(self.attr("_get_code_widget")(code_string));
    self.attr("code_outlet").attr("children") = children;
}

// The renderer's one code output, showing `code_string` now.
py::object get_code_widget(Self self, py::object code_string) {
    py::object markdown = names::Markdown(py::str("```python\n") + py::str(code_string) + py::str("\n```"));
    py::object output = self.attr("code_view");
    output.attr("outputs") = py::tuple();
    names::append_display_data(output, markdown);
    return output;
}

}  // namespace

void define_ResultRenderer(pyglue::Module &mod) {
    py::object no_exception_view_fn = pyglue::local_function("ResultRenderer", "<lambda>", &no_exception_view,
                                                             nullptr, py::arg("exception"));
    pyglue::Class<ResultRenderer>(mod, "ResultRenderer", {mod.get("PlotCreatorBlock")},
                                  "Shows the code of the figure and runs it in the background: the figure, or the "
                                  "error output when running it failed.")
        .method("__init__", &init, "Set up the empty outlets and the spacer under the loading text.")
        .method("render", &render, "Show the code controls above the result area.")
        .method("show_embeddable", &show_embeddable, "Show `embeddable` in the result area.", py::arg("embeddable"))
        .method("_try_to_render_code", &try_to_render_code,
                "Run the latest request's code and show its figure or error, unless a newer request began.",
                py::arg("render_id"), py::arg("on_exception"))
        .method("show_code_result", &show_code_result,
                "Start a render request: show the loading state and the code, then run the code in the background; "
                "`on_exception` may turn a failure into a widget of its own.",
                py::arg("code"), py::arg("result_name"), py::arg("on_exception") = no_exception_view_fn)
        .method("_get_stacktrace", &get_stacktrace, "The error output for `exception`.", py::arg("exception"))
        .method("_get_full_code", &get_full_code, "The code of the latest request.")
        .method("_render_code_outlet", &render_code_outlet,
                "Bring the copy button, the show/hide button and the code up to date.")
        .method("_get_code_widget", &get_code_widget, "The code output, showing `code_string`.",
                py::arg("code_string"))
        .finish();
}

}  // namespace chart_maker_settings
