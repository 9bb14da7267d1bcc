// Transformation: the form with its code preview, the execution of the step's
// code on a copy of its input DataFrame, the result record and the hand-over to
// the FrameKeeper.
#include "helper/panel_kinds/panel_kinds.hpp"

#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds {

namespace {

pyglue::Ref refresh_preview_after_render;

const char *INVALID_NAME_LINES[] = {
    "</b> is invalid because it is not a valid name for a Python variable.<br>",
    "<br>",
    "Please adjust the name and ensure the following:",
    "<ul>",
    "<li>The name contains no whitespace</li>",
    "<li>The name does not start with a number</li>",
    "<li>The name contains no special characters like !,#,@,%,$</li>",
    "</ul>",
    "<br>",
    "The following examples are valid names:",
    "<ul>",
    "<li>result</li>",
    "<li>dataframe_cleaned_2014</li>",
    "<li>df_IMPORTANT</li>",
    "</ul>",
    "",
};

std::string invalid_name_message(const std::string &name) {
    std::string message = "The name of the new dataframe <b>" + name;
    const size_t count = sizeof(INVALID_NAME_LINES) / sizeof(INVALID_NAME_LINES[0]);
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) message += "\n        ";
        message += INVALID_NAME_LINES[i];
    }
    return message;
}

void replace_all(std::string &text, const std::string &from, const std::string &to) {
    if (from.empty()) return;
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

bool ends_with_line_break(const std::string &text) { return !text.empty() && text.back() == '\n'; }

py::object old_df_name_of(py::handle self) { return self.attr("_get_old_df_name")(); }
py::object new_df_name_of(py::handle self) { return self.attr("_get_new_df_name")(); }

// The namespace in which a step's code runs: a shallow copy of the user's
// namespace with pandas and numpy added.
py::dict execution_namespace(py::handle self) {
    py::dict ns = builtin_dict.get()(self.attr("frame_keeper").attr("symbols"));
    ns["pd"] = pd_module.get();
    ns["np"] = np_module.get();
    return ns;
}

// Whether the step is one of its FrameKeeper's steps (by identity).
bool stands_in_history(py::handle self) {
    if (self.attr("result").is_none()) return false;
    for (py::handle step : self.attr("frame_keeper").attr("transformations")) {
        if (step.is(self)) return true;
    }
    return false;
}

}  // namespace

void raise_if_invalid_df_name(py::handle name) {
    // Reserved words pass isidentifier() but cannot be bound as variables.
    bool valid = truthy(name.attr("isidentifier")()) && !truthy(iskeyword.get()(name));
    if (!valid) pyglue::raise(MorvantisError.get(), invalid_name_message(pyglue::html_escape(name)));
}

// The step's code as it runs and as the record keeps it for the export.
//
// It is dedented: the export writes the record's code into the notebook cell as
// it stands, so code written as an indented block would not run there.
//
// A renamed result must be bound under its new name.  Most generated code only
// changes DF_OLD in place and never names DF_NEW; under a new name it would
// then read an unrelated user variable or none at all.  Such code is turned
// into code that binds DF_NEW, for the run and for the record alike, so the two
// always agree:
//   - code that works on DF_OLD works on a copy bound to DF_NEW instead, so the
//     input DataFrame stays as it was also when the exported code runs;
//   - code without placeholders (written with the DataFrame's own name) is
//     followed by the binding DF_NEW = DF_OLD.
// Code that names DF_NEW, or a step that keeps the name, binds it already.
py::object step_code(py::handle code, py::handle old_df_name, py::handle new_df_name) {
    if (!PyUnicode_Check(code.ptr())) return py::reinterpret_borrow<py::object>(code);
    py::object dedented = dedent.get()(code);
    if (!not_equal(old_df_name, new_df_name)) return dedented;
    const std::string df_old = pyglue::str(DF_OLD.get());
    const std::string df_new = pyglue::str(DF_NEW.get());
    std::string text = pyglue::str(dedented);
    if (text.find(df_new) != std::string::npos) return dedented;
    if (text.find(df_old) != std::string::npos) {
        replace_all(text, df_old, df_new);
        return py::str(df_new + " = " + df_old + ".copy()\n" + text);
    }
    if (!text.empty() && !ends_with_line_break(text)) text += "\n";
    return py::str(text + df_new + " = " + df_old);
}

void make_transformation_callbacks(pyglue::Module &mod) {
    // Registered with every transformation: refreshes the code preview of the
    // view that just rendered.  It holds no view itself.
    py::cpp_function callback([](py::object view) { view.attr("_maybe_update_code_preview")(); },
                              py::name("refresh_code_preview_after_render"), py::arg("view"));
    refresh_preview_after_render.set(pyglue::wrap_function(callback, "_refresh_code_preview_after_render",
                                                           "_refresh_code_preview_after_render", mod.name(),
                                                           nullptr));
}

void def_transformation(pyglue::Class<> &cls) {
    // ------------------------------------------------------------ form
    cls.def(
        "__init__",
        [](py::object self, py::args args, py::kwargs kwargs) {
            pyglue::super(TransformationClass.get(), self).attr("__init__")(*args, **kwargs);
            py::object spacer = self.attr("spacer");

            self.attr("result") = py::none();
            self.attr("_mvx_transformation_insight_outlet") = VBox.get()();
            self.attr("code_preview_outlet") = HTML.get()();
            self.attr("code_preview_update_button") =
                Button.get()("icon"_a = "refresh", "on_click"_a = deferred_call(self, "update_code_preview"));
            py::object preview_header =
                HBox.get()(list_of({self.attr("code_preview_update_button"), HTML.get()("value"_a = "<b>Code preview:</b>")}));
            self.attr("code_preview_group") =
                VBox.get()(list_of({spacer, preview_header, self.attr("code_preview_outlet")}));
            self.attr("new_df_name_input") =
                Text.get()("value"_a = self.attr("get_name_of_df")(), "description"_a = "New dataframe name",
                           "on_change"_a = self.attr("_maybe_update_code_preview"), "width"_a = "lg",
                           "execute"_a = self);
            self.attr("rename_df_group") = VBox.get()(list_of({spacer, self.attr("new_df_name_input")}));
            self.attr("new_column_name_input") =
                Text.get()("description"_a = "New column name", "on_change"_a = self.attr("_maybe_update_code_preview"),
                           "width"_a = "lg", "execute"_a = self);
            self.attr("rename_column_group") = VBox.get()(list_of({spacer, self.attr("new_column_name_input")}));
            self.attr("execute_button") = Button.get()("description"_a = "Execute", "style"_a = "primary",
                                                       "on_click"_a = deferred_call(self, "execute"));

            self.attr("on_did_render")(refresh_preview_after_render.get());
        },
        py::arg("self"));

    cls.def(
        "set_column",
        [](py::object self, py::object column) {
            self.attr("column") = column;
            self.attr("new_column_name_input").attr("value") = column;
        },
        py::arg("self"), py::arg("column"));

    cls.def("get_name_of_df", [](py::object self) { return old_df_name_of(self); }, py::arg("self"));

    cls.def(
        "_get_code_preview_value",
        [](py::object self) {
            // The code holds typed names and column names: it is shown as text.
            return py::str("<code>" + pyglue::html_escape(self.attr("get_final_code")()) + "</code>");
        },
        py::arg("self"));

    cls.def(
        "update_code_preview",
        [](py::object self, py::args, py::kwargs) {
            self.attr("code_preview_outlet").attr("value") = self.attr("_get_code_preview_value")();
        },
        py::arg("self"));

    cls.def(
        "_maybe_update_code_preview",
        [](py::object self, py::args, py::kwargs) {
            try {
                self.attr("update_code_preview")();
            } catch (py::error_already_set &e) {
                // An incomplete form cannot give code yet; the preview keeps its text.
                if (!e.matches(PyExc_Exception)) throw;
            }
        },
        py::arg("self"));

    cls.def(
        "set_content",
        [](py::object self, py::args embeddables, py::kwargs) {
            py::list content = builtin_list.get()(embeddables);
            content.append(self.attr("spacer"));
            content.append(self.attr("execute_button"));
            py::object box = VBox.get()(content);
            py::object FocusBox = pyglue::attr_now("morvantis.widgets.focus_box", "FocusBox");
            self.attr("outlet").attr("set_content")(FocusBox(list_of({box})));
        },
        py::arg("self"));

    // ------------------------------------------------------------ execution
    def_execute_paths(cls);

    cls.def(
        "_execute_internal",
        [](py::object self, py::args, py::kwargs) -> py::object {
            self.attr("_if_new_df_name_is_invalid_raise_error")();
            if (!truthy(self.attr("is_valid_transformation")())) return py::bool_(false);
            py::object is_update = self.attr("_is_update")();
            if (!truthy(is_update) && stands_in_history(self)) {
                // Its record is the record of that earlier step: running it
                // again would overwrite the earlier step's result and code.
                pyglue::raise(MorvantisError.get(),
                              "<b>This step already stands earlier in the history</b>, and other steps came "
                              "after it. Please open the transformation again to add it as a new step.");
            }

            py::dict record;
            record["result_df"] = self.attr("get_result_df")();
            record["description"] = self.attr("get_description")();
            py::object code = self.attr("get_code")();
            py::object type = self.attr("_get_type")();
            py::object old_df_name = old_df_name_of(self);
            py::object new_df_name = new_df_name_of(self);
            record["code"] = step_code(code, old_df_name, new_df_name);
            record["type"] = type;
            record["old_df_name"] = old_df_name;
            record["new_df_name"] = new_df_name;
            record["preview_columns_selection"] = self.attr("get_preview_columns_selection")();

            self.attr("result") = record;
            self.attr("_log_metainfos")("is_update"_a = is_update);
            self.attr("frame_keeper").attr("update_transformation")(self);
            self.attr("_mvx_transformation_insight_outlet").attr("children") =
                list_of({self.attr("get_transformation_insight")()});
            return py::bool_(true);
        },
        py::arg("self"));

    cls.def(
        "_log_metainfos",
        [](py::object self, py::object is_update) {
            py::object action = py::str(truthy(is_update) ? "execute update" : "execute first time");
            py::object details = self.attr("get_metainfos")();
            py::object record = self.attr("result");
            details["renamed_df"] = py::bool_(not_equal(record["new_df_name"], record["old_df_name"]));
            py::dict keywords = builtin_dict.get()(details);
            log_action.get()("transformation", record["type"], action, **keywords);
        },
        py::arg("self"), py::arg("is_update") = false);

    cls.def("get_metainfos", [](py::object) { return py::dict(); }, py::arg("self"));

    cls.def(
        "_is_update",
        [](py::object self) {
            // Only the newest step of the history is edited in place; a step
            // that was undone, or whose hand-over failed, runs as a new step.
            if (self.attr("result").is_none()) return false;
            return !truthy(self.attr("frame_keeper").attr("is_new_transformation")(self));
        },
        py::arg("self"));

    cls.def(
        "_get_old_df_name",
        [](py::object self) {
            py::object frame_keeper = self.attr("frame_keeper");
            if (truthy(self.attr("_is_update")())) return frame_keeper.attr("get_penultimate_df_name")();
            return frame_keeper.attr("get_current_df_name")();
        },
        py::arg("self"));

    cls.def(
        "_get_new_df_name", [](py::object self) { return self.attr("new_df_name_input").attr("value").attr("strip")(); },
        py::arg("self"));

    cls.def(
        "df_was_renamed", [](py::object self) { return not_equal(old_df_name_of(self), new_df_name_of(self)); },
        py::arg("self"));

    cls.def("is_valid_transformation", [](py::object) { return true; }, py::arg("self"));

    cls.def(
        "_if_new_df_name_is_invalid_raise_error", [](py::object self) { raise_if_invalid_df_name(new_df_name_of(self)); },
        py::arg("self"));

    cls.def(
        "get_df",
        [](py::object self) {
            py::object frame_keeper = self.attr("frame_keeper");
            if (truthy(self.attr("_is_update")())) return frame_keeper.attr("get_penultimate_df")();
            return frame_keeper.attr("get_current_df")();
        },
        py::arg("self"));

    cls.def(
        "get_final_code",
        [](py::object self) {
            py::object old_df_name = old_df_name_of(self);
            py::object new_df_name = new_df_name_of(self);
            py::object code = step_code(self.attr("get_code")(), old_df_name, new_df_name);
            return replace_code_placeholder.get()(code, "old_df_name"_a = old_df_name, "new_df_name"_a = new_df_name);
        },
        py::arg("self"));

    cls.def(
        "eval_code",
        [](py::object self, py::object code) {
            py::dict ns = execution_namespace(self);
            py::object old_df_name = old_df_name_of(self);
            ns[old_df_name] = self.attr("get_df")();
            py::object expression = replace_code_placeholder.get()(code, "old_df_name"_a = old_df_name);
            return builtin_eval.get()(expression, ns, ns);
        },
        py::arg("self"), py::arg("code"));

    cls.def(
        "get_result_df",
        [](py::object self) {
            py::dict ns = execution_namespace(self);
            ns[old_df_name_of(self)] = self.attr("get_df")().attr("copy")();
            py::object code = self.attr("get_final_code")();
            if (truthy(module_global("DEBUG_CODE"))) module_global("display")(code);
            builtin_exec.get()(code, ns, ns);
            return py::object(ns[new_df_name_of(self)]);
        },
        py::arg("self"));

    cls.def("get_description", [](py::object) -> py::object { raise_bare(PyExc_NotImplementedError); }, py::arg("self"));
    cls.def("get_code", [](py::object) -> py::object { raise_bare(PyExc_NotImplementedError); }, py::arg("self"));
    cls.def("get_transformation_insight", [](py::object) { return VBox.get()(); }, py::arg("self"));

    cls.def(
        "get_preview_columns_selection",
        [](py::object self) -> py::object {
            if (truthy(self.attr("reset_preview_columns_selection")())) return py::none();
            return self.attr("frame_keeper").attr("get_preview_columns_selection")();
        },
        py::arg("self"));

    cls.def("reset_preview_columns_selection", [](py::object) { return false; }, py::arg("self"));

    cls.def("_get_type", [](py::object self) { return py::type::of(self).attr("__name__"); }, py::arg("self"));

    // ------------------------------------------------------------ display on its own
    cls.def(
        "_ipython_display_",
        [](py::object self, py::args, py::kwargs) {
            py::object wrangler;
            py::object section = section_with_main_tab(self.attr("frame_keeper"), wrangler);
            wrangler.attr("display_transformation")(self);
            module_global("display")(section);
        },
        py::arg("self"));
}

}  // namespace panel_kinds
