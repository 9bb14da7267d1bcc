// morvantis.setup.notebook_render_hook: what a pandas DataFrame looks like when
// a notebook displays it.
//
// `extend_pandas_notebook_render_hook` installs `morvantis_display_df` as the
// DataFrame's `_ipython_display_`: one output with the static HTML table under
// a ToggleRow, while the interactive interface is built in the background and
// registered in the row when it is ready.  `reset_pandas_notebook_render_hook`
// installs `pandas_display_df`, which shows only the text and the HTML table.
// Loading the module installs nothing.
#include "setup/notebook_render_hook/names.hpp"

#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace render_hook {

void define_ToggleRow(pyglue::Module &mod);  // ToggleRow.cpp

namespace {

// ------------------------------------------------------------ the static bundle

// The DataFrame's HTML table.  pandas escapes labels and values in its table,
// but not in the summary that it shows instead for a large frame when
// "display.large_repr" is "info"; that summary is escaped here.
py::object df_html(py::handle df) {
    py::object info_repr = py::getattr(df, "_info_repr", py::none());
    if (!info_repr.is_none() && pyglue::truthy(info_repr())) {
        py::object buffer = names::StringIO();
        df.attr("info")("buf"_a = buffer);
        std::string summary = pyglue::html_escape(buffer.attr("getvalue")());
        return py::str("<pre>" + summary + "</pre>");
    }
    return df.attr("_repr_html_")();
}

// "text/plain" and "text/html" of the DataFrame, in this order.  A DataFrame
// that offers no HTML (pandas option "display.notebook_repr_html" off) gives
// no "text/html" entry rather than an empty one.
py::dict static_bundle_uncached(py::handle df) {
    py::dict bundle;
    bundle["text/plain"] = df.attr("__repr__")();
    py::object html = df_html(df);
    if (!html.is_none()) bundle["text/html"] = html;
    return bundle;
}

// While one display of a DataFrame runs, its text and HTML are made once and
// serve both the static output and the rich bundle: for a large DataFrame they
// are most of the display's cost, and nothing can change the DataFrame between
// the two uses.
struct DisplayMemo {
    PyObject *df = nullptr;  // borrowed: only set while the display runs
    py::dict bundle;
};
DisplayMemo *current_display = nullptr;

py::dict static_bundle(py::handle df) {
    if (current_display != nullptr && current_display->df == df.ptr()) {
        if (current_display->bundle.size() == 0) current_display->bundle = static_bundle_uncached(df);
        return current_display->bundle.attr("copy")();  // a fresh dict each time
    }
    return static_bundle_uncached(df);
}

// Makes `memo` the memo of the display that runs until the scope ends.
class DisplayScope {
public:
    explicit DisplayScope(DisplayMemo &memo) : outer_(current_display) { current_display = &memo; }
    ~DisplayScope() { current_display = outer_; }
    DisplayScope(const DisplayScope &) = delete;
    DisplayScope &operator=(const DisplayScope &) = delete;

private:
    DisplayMemo *outer_;
};

// ------------------------------------------------------------ the kernel's output streams

// A flush of a kernel's output stream hands the stream's buffer to the
// kernel's IO thread and waits until that thread has run, also when nothing
// was written: each wait costs a round trip through the IO thread, which takes
// the interpreter lock meanwhile.  One hook display flushes both streams eight
// times (the static output's enter and exit, and the two displays).  While the
// hook displays, both streams are flushed once through the IO thread at the
// start, so that what was written before the display goes out ahead of the
// display's messages, as before; after that a flush waits only when something
// was written since, and returns at once when there is nothing to send.

// The stream class of the kernel, when the kernel's IO module is loaded.
py::object kernel_stream_type() {
    py::object module = names::loaded_modules.get().attr("get")("ipykernel.iostream");
    if (module.is_none()) return module;
    return py::getattr(module, "OutStream", py::none());
}

// The IO thread that sends what `stream` holds, when a flush from this
// thread waits for it; None when the stream flushes on this thread.
py::object waiting_io_thread(py::handle stream) {
    py::object pub_thread = py::getattr(stream, "pub_thread", py::none());
    if (pub_thread.is_none()) return pub_thread;
    py::object thread = py::getattr(pub_thread, "thread", py::none());
    if (thread.is_none() || !pyglue::truthy(thread.attr("is_alive")()) ||
        py::object(thread.attr("ident")).equal(names::get_ident()))
        return py::none();
    return pub_thread;
}

// Whether `stream` is a kernel stream whose flushes can be told apart: in the
// kernel's own process, without an echo to a terminal, with its IO thread.
bool quiet_flushes_apply(py::handle stream, py::handle stream_type) {
    if (stream_type.is_none() || !py::isinstance(stream, stream_type)) return false;
    if (!pyglue::truthy(stream.attr("_is_master_process")())) return false;
    if (!py::getattr(stream, "echo", py::none()).is_none()) return false;
    return !waiting_io_thread(stream).is_none();
}

// Nothing written since the stream's last flush: no flush is pending and no
// buffer holds text (a write fills a buffer, then marks the flush pending).
bool nothing_to_flush(py::handle stream) {
    if (pyglue::truthy(stream.attr("_flush_pending"))) return false;
    return py::len(stream.attr("_buffers")) == 0;
}

// Both streams flushed with one wait for the IO thread: their sends are queued
// in the order of two flushes, stdout then stderr, and the wait ends when the
// IO thread has run both.
void flush_both_once(py::handle out, py::handle err) {
    py::object io_thread = waiting_io_thread(out);
    io_thread.attr("schedule")(out.attr("_flush"));
    io_thread.attr("schedule")(err.attr("_flush"));
    py::object done = names::Event();
    io_thread.attr("schedule")(done.attr("set"));
    if (!pyglue::truthy(done.attr("wait")(out.attr("flush_timeout")))) {
        py::print("IOStream.flush timed out", "file"_a = names::original_stderr.get());
    }
}

void flush_if_written(py::handle stream) {
    if (nothing_to_flush(stream)) return;
    py::type::of(stream).attr("flush")(stream);
}

// For the time of one display: the streams' flushes skip the wait when there
// is nothing to send.  The streams get back their own flush at the end.
class QuietFlushes {
public:
    QuietFlushes() {
        py::object out = names::stdout_stream.get();
        py::object err = names::stderr_stream.get();
        py::object stream_type = kernel_stream_type();
        if (!quiet_flushes_apply(out, stream_type) || !quiet_flushes_apply(err, stream_type) ||
            !waiting_io_thread(out).is(waiting_io_thread(err)))
            return;
        flush_both_once(out, err);
        for (const py::object &stream : {out, err}) {
            py::dict attributes = stream.attr("__dict__");
            if (attributes.contains("flush")) continue;  // quiet already, or flushed by someone else's way
            py::object flush = pyglue::local_function(
                "morvantis_display_df", "flush", [](py::object stream) { flush_if_written(stream); },
                "Flushes the stream when something was written since its last flush.", pyglue::bound(stream));
            attributes["flush"] = flush;
            quieted_.emplace_back(stream, flush);
        }
    }
    ~QuietFlushes() {
        for (auto &[stream, flush] : quieted_) {
            try {
                py::dict attributes = stream.attr("__dict__");
                if (attributes.contains("flush") && py::object(attributes["flush"]).is(flush)) attributes.attr("pop")("flush");
            } catch (py::error_already_set &) {
                // Leaving the flush in place is harmless: it flushes whatever was written.
            }
        }
    }
    QuietFlushes(const QuietFlushes &) = delete;
    QuietFlushes &operator=(const QuietFlushes &) = delete;

private:
    std::vector<std::pair<py::object, py::object>> quieted_;
};

// For the time of one display, background work (the interface of a DataFrame
// displayed before, still being built) pauses at its next give-way point, so
// that the display does not share the interpreter with it.
class MainThreadPriority {
public:
    MainThreadPriority() : manager_(names::main_thread_priority()) { manager_.attr("__enter__")(); }
    ~MainThreadPriority() {
        try {
            manager_.attr("__exit__")(py::none(), py::none(), py::none());
        } catch (py::error_already_set &) {
            // Nothing to undo: the background work goes on after its longest pause.
        }
    }
    MainThreadPriority(const MainThreadPriority &) = delete;
    MainThreadPriority &operator=(const MainThreadPriority &) = delete;

private:
    py::object manager_;
};

void display_raw(py::handle bundle) { names::display(bundle, "raw"_a = true); }

using names::close_tree;

// A display's box closes with everything it shows: the row, the static table
// and the interface (built or still being built).
void display_box_closed(py::dict change) {
    if (change["new"].is_none()) close_tree(change["owner"]);
}

// ------------------------------------------------------------ module functions

void pandas_display_df(py::object df, py::args, py::kwargs) {
    names::log_jupyter_action("other", "JupyterCell", "pandas display(df)");
    display_raw(static_bundle(df));
}

py::object get_df_html_output(py::object df) {
    py::dict static_data = static_bundle(df);
    py::object output = names::widgets.attr("Output")();
    // `with output: display(static_data, raw=True)`
    py::object manager_type = py::type::of(output);
    py::object exit = manager_type.attr("__exit__");
    manager_type.attr("__enter__")(output);
    try {
        display_raw(static_data);
    } catch (py::error_already_set &e) {
        if (!pyglue::truthy(exit(output, e.type(), e.value(), e.trace()))) throw;
        return output;
    }
    exit(output, py::none(), py::none(), py::none());
    return output;
}

void display_rich_df(py::object df, py::object app) {
    py::dict app_widget_data;
    app_widget_data["model_id"] = app.attr("_model_id");
    py::dict full_widget_data = static_bundle(df);
    full_widget_data["application/vnd.jupyter.widget-view+json"] = app_widget_data;
    display_raw(full_widget_data);
}

void morvantis_display_df(py::object df, py::args, py::kwargs) {
    DisplayMemo memo;
    memo.df = df.ptr();
    DisplayScope scope(memo);
    MainThreadPriority priority;
    QuietFlushes quiet_flushes;
    py::object get_user_symbols = names::get_user_symbols.get();
    py::object show_morvantis_ui = names::SHOW_MORVANTIS_UI.get();
    if (pyglue::truthy(show_morvantis_ui)) {
        names::log_jupyter_action("other", "JupyterCell", "morvantis display(df) - UI");
    } else {
        names::log_jupyter_action("other", "JupyterCell", "morvantis display(df) - static");
    }
    py::object df_html_output = names::get_df_html_output(df);
    py::object VBox = names::widgets.attr("VBox");
    py::object df_outlet = VBox(py::make_tuple(df_html_output));
    py::object toggle_row =
        names::ToggleRow(df, df_outlet, df_html_output, "show_morvantis_ui"_a = show_morvantis_ui);
    py::object app_outlet = VBox(py::make_tuple(toggle_row, df_outlet));
    app_outlet.attr("observe")(pyglue::local_function("morvantis_display_df", "display_box_closed", &display_box_closed,
                                                      "Closes what the display shows once its box is closed.",
                                                      py::arg("change")),
                               "names"_a = "comm");
    names::display_rich_df(df, app_outlet);

    py::object symbols = get_user_symbols();
    py::object possible_df_names = names::get_dataframe_variable_names(df, symbols);
    py::object df_name =
        py::len(possible_df_names) != 0 ? py::object(possible_df_names[py::int_(0)]) : py::object(py::none());
    names::lazy_load_morvantis_ui(df, toggle_row, symbols, df_name);
}

// The body of lazy_load_morvantis_ui's inner function, run in the background.
void load_morvantis_ui(py::object df, py::object toggle_row, py::object symbols, py::object df_name,
                       py::object create_dataframe_ui) {
    py::object register_ui = toggle_row.attr("register_ui");
    py::object morvantis_ui;
    try {
        morvantis_ui =
            create_dataframe_ui(df, "symbols"_a = symbols, "origin"_a = "notebook_render_hook", "df_name"_a = df_name);
    } catch (py::error_already_set &e) {
        // The display was closed while its interface was built (whose widgets
        // were closed under it): nobody waits for it, nothing to report.
        if (is_closed(toggle_row)) return;
        // An interrupt or the interpreter's end is no failure of the build.
        if (!e.matches(PyExc_Exception)) throw;
        // The row shows the failure instead of loading for good; the error
        // itself still goes to whoever runs the build.
        toggle_row.attr("_show_build_error")(e.value());
        throw;
    }
    register_ui(morvantis_ui);
}

void lazy_load_morvantis_ui(py::object df, py::object toggle_row, py::object symbols, py::object df_name) {
    py::object create_dataframe_ui = names::create_dataframe_ui.get();
    py::object load = pyglue::local_function(
        "lazy_load_morvantis_ui", "load_morvantis_ui",
        [](py::object df, py::object toggle_row, py::object symbols, py::object df_name,
           py::object create_dataframe_ui) { load_morvantis_ui(df, toggle_row, symbols, df_name, create_dataframe_ui); },
        "Builds the interface and registers it in the toggle row.",
        pyglue::bound(df, toggle_row, symbols, df_name, create_dataframe_ui));
    names::execute_asynchronously(load);
}

void extend_pandas_notebook_render_hook() {
    names::pd.attr("DataFrame").attr("_ipython_display_") = names::morvantis_display_df.get();
}

void reset_pandas_notebook_render_hook() {
    names::pd.attr("DataFrame").attr("_ipython_display_") = names::pandas_display_df.get();
}

}  // namespace
}  // namespace render_hook

using namespace render_hook;

PYBIND11_MODULE(notebook_render_hook, m, py::multiple_interpreters::not_supported()) {
    pyglue::Module mod(m);
    mod.def("pandas_display_df", &pandas_display_df,
            "Displays the DataFrame's text and HTML table, without the morvantis interface.", py::arg("df"));
    define_ToggleRow(mod);
    mod.def("get_df_html_output", &get_df_html_output,
            "Returns an Output widget that holds the DataFrame's text and HTML table.", py::arg("df"));
    mod.def("display_rich_df", &display_rich_df,
            "Displays the DataFrame's text, its HTML table and the widget `app` as one output.", py::arg("df"),
            py::arg("app"));
    mod.def("morvantis_display_df", &morvantis_display_df,
            "Displays the DataFrame's table under a toggle row and builds the morvantis interface in the "
            "background.",
            py::arg("df"));
    mod.def("lazy_load_morvantis_ui", &lazy_load_morvantis_ui,
            "Builds the morvantis interface of `df` in the background and registers it in `toggle_row`.",
            py::arg("df"), py::arg("toggle_row"), py::arg("symbols"), py::arg("df_name"));
    mod.def("extend_pandas_notebook_render_hook", &extend_pandas_notebook_render_hook,
            "Shows every DataFrame that the notebook displays with the morvantis toggle row and interface.");
    mod.def("reset_pandas_notebook_render_hook", &reset_pandas_notebook_render_hook,
            "Shows DataFrames again as their text and HTML table only.");
    mod.check_own_names();
}
