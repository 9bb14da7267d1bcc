// Transformation: the form with its code preview, the execution of the step's
// code on a copy of its input DataFrame, the result record and the hand-over to
// the FrameKeeper.
#include "helper/panel_kinds/panel_kinds.hpp"

namespace py = pybind11;
using namespace pybind11::literals;

namespace panel_kinds::transformation {

using Self = pyglue::Self<Transformation>;
namespace key = step_record;

constexpr pyglue::AtUse close_shown_no_more{"morvantis.widgets._ownership", "close_shown_no_more"};
constexpr pyglue::AtUse tree_ids{"morvantis.widgets._ownership", "tree_ids"};

// Each subclass (a plug-in) is marked with the run of the statement that made
// it: the registry tells a cell run again from one class statement run in a loop.
void init_subclass(Self cls, py::kwargs kwargs) {
    cls.super().attr("__init_subclass__")(**kwargs);
    names::mark_definition(cls);
}

py::object old_df_name_of(py::handle self) { return self.attr("_get_old_df_name")(); }
py::object new_df_name_of(py::handle self) { return self.attr("_get_new_df_name")(); }

// The namespace in which a step's code runs: a shallow copy of the user's
// namespace with pandas and numpy added.
py::dict execution_namespace(py::handle self) {
    py::dict ns = names::builtin_dict(self.attr("frame_keeper").attr("symbols"));
    ns["pd"] = names::pd.get();
    ns["np"] = names::np.get();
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

// ------------------------------------------------------------ form

// Registered with every transformation: refreshes the code preview of the view
// that just rendered.  It holds no view itself.
void refresh_code_preview_after_render(py::object view) { view.attr("_maybe_update_code_preview")(); }

void init(Self self, py::args args, py::kwargs kwargs) {
    self.super().attr("__init__")(*args, **kwargs);
    MakingFor form(self);
    py::object spacer = self.attr("spacer");

    self.attr("result") = py::none();
    self.attr("_mvx_transformation_insight_outlet") = names::VBox();
    self.attr("code_preview_outlet") = names::HTML();
    self.attr("code_preview_update_button") =
        names::Button("icon"_a = "refresh", "on_click"_a = deferred_call(self, "update_code_preview"));
    py::object preview_header = names::HBox(
        list_of({self.attr("code_preview_update_button"), names::HTML("value"_a = "<b>Code preview:</b>")}));
    self.attr("code_preview_group") = names::VBox(list_of({spacer, preview_header, self.attr("code_preview_outlet")}));
    self.attr("new_df_name_input") =
        names::Text("value"_a = self.attr("get_name_of_df")(), "description"_a = "New dataframe name",
                    "on_change"_a = self.attr("_maybe_update_code_preview"), "width"_a = "lg", "execute"_a = self);
    self.attr("rename_df_group") = names::VBox(list_of({spacer, self.attr("new_df_name_input")}));
    self.attr("new_column_name_input") =
        names::Text("description"_a = "New column name", "on_change"_a = self.attr("_maybe_update_code_preview"),
                    "width"_a = "lg", "execute"_a = self);
    self.attr("rename_column_group") = names::VBox(list_of({spacer, self.attr("new_column_name_input")}));
    self.attr("execute_button") = names::Button("description"_a = "Execute", "style"_a = "primary",
                                                "on_click"_a = deferred_call(self, "execute"));

    self.attr("on_did_render")(Self::defining_class().attr("_refresh_code_preview_after_render"));
}

void set_column(Self self, py::object column) {
    self.attr("column") = column;
    self.attr("new_column_name_input").attr("value") = column;
}

py::object get_name_of_df(Self self) { return old_df_name_of(self); }

py::str get_code_preview_value(Self self) {
    // The code holds typed names and column names: it is shown as text.
    return py::str("<code>" + pyglue::html_escape(self.attr("get_final_code")()) + "</code>");
}

void update_code_preview(Self self, py::args, py::kwargs) {
    MakingFor form(self);  // the form's code gives the preview
    self.attr("code_preview_outlet").attr("value") = self.attr("_get_code_preview_value")();
}

void maybe_update_code_preview(Self self, py::args, py::kwargs) {
    try {
        self.attr("update_code_preview")();
    } catch (py::error_already_set &e) {
        // An incomplete form cannot give code yet; the preview keeps its text.
        if (!e.matches(PyExc_Exception)) throw;
    }
}

void set_content(Self self, py::args embeddables, py::kwargs) {
    py::list content = names::builtin_list(embeddables);
    content.append(self.attr("spacer"));
    content.append(self.attr("execute_button"));
    py::object box = names::VBox(content);
    py::object focus = names::FocusBox(list_of({box}));
    names::shown_by_its_outlet(self, box, focus);
    self.attr("outlet").attr("set_content")(focus);
}

// ------------------------------------------------------------ execution

py::object execute_internal(Self self, py::args, py::kwargs) {
    py::dict record;
    py::object updating;
    {
        // The form's code gives the step; the hand-over below is the interface's.
        MakingFor form(self);
        self.attr("_if_new_df_name_is_invalid_raise_error")();
        if (!truthy(self.attr("is_valid_transformation")())) return py::bool_(false);
        updating = self.attr("_is_update")();
        if (!truthy(updating) && stands_in_history(self)) {
            // Its record is the record of that earlier step: running it again would
            // overwrite the earlier step's result and code.
            pyglue::raise(names::MorvantisError.get(),
                          "<b>This step already stands earlier in the history</b>, and other steps came "
                          "after it. Please open the transformation again to add it as a new step.");
        }
        record[key::RESULT_DF] = self.attr("get_result_df")();
        record[key::DESCRIPTION] = self.attr("get_description")();
        py::object code = self.attr("get_code")();
        py::object type = self.attr("_get_type")();
        py::object old_df_name = old_df_name_of(self);
        py::object new_df_name = new_df_name_of(self);
        record[key::CODE] = step_code(code, old_df_name, new_df_name);
        record[key::TYPE] = type;
        record[key::OLD_DF_NAME] = old_df_name;
        record[key::NEW_DF_NAME] = new_df_name;
        record[key::PREVIEW_COLUMNS_SELECTION] = self.attr("get_preview_columns_selection")();
    }

    py::object previous = self.attr("result");
    self.attr("result") = record;
    try {
        self.attr("_log_metainfos")("is_update"_a = updating);
        self.attr("frame_keeper").attr("update_transformation")(self);
    } catch (py::error_already_set &) {
        // An edit of the newest step shares its record with the history: a
        // failed hand-over leaves the history's record, and so the current
        // DataFrame and its code, as they were.
        if (truthy(updating)) self.attr("result") = previous;
        throw;
    }
    py::object insight_outlet = self.attr("_mvx_transformation_insight_outlet");
    py::tuple replaced = insight_outlet.attr("children");
    py::object insight;
    {
        // The insight is shown in the form: it is the form's.
        MakingFor form(self);
        insight = self.attr("get_transformation_insight")();
    }
    insight_outlet.attr("children") = list_of({insight});
    // The insight of the run before is shown no more (an edit runs the step
    // again); what the step still holds stays open, and so does what the
    // form handed over without making it (a widget of the notebook's).
    if (py::len(replaced) > 0) {
        py::object keep = tree_ids(insight, self);
        for (py::handle old : replaced) {
            if (!old.is(insight)) close_shown_no_more(self, old, "keep"_a = keep);
        }
    }
    return py::bool_(true);
}

void log_metainfos(Self self, py::object updating) {
    py::object action = py::str(truthy(updating) ? "execute update" : "execute first time");
    py::dict details;
    {
        MakingFor form(self);
        details = names::builtin_dict(self.attr("get_metainfos")());
    }
    py::object record = self.attr("result");
    details["renamed_df"] = py::bool_(not_equal(record[key::NEW_DF_NAME], record[key::OLD_DF_NAME]));
    names::log_action("transformation", record[key::TYPE], action, **details);
}

py::dict get_metainfos(Self) { return py::dict(); }

bool is_update(Self self) {
    // Only the newest step of the history is edited in place; a step that was
    // undone, or whose hand-over failed, runs as a new step.
    if (self.attr("result").is_none()) return false;
    return !truthy(self.attr("frame_keeper").attr("is_new_transformation")(self));
}

py::object get_old_df_name(Self self) {
    py::object frame_keeper = self.attr("frame_keeper");
    if (truthy(self.attr("_is_update")())) return frame_keeper.attr("get_penultimate_df_name")();
    return frame_keeper.attr("get_current_df_name")();
}

py::object get_new_df_name(Self self) { return self.attr("new_df_name_input").attr("value").attr("strip")(); }

bool df_was_renamed(Self self) { return not_equal(old_df_name_of(self), new_df_name_of(self)); }

bool is_valid_transformation(Self) { return true; }

void if_new_df_name_is_invalid_raise_error(Self self) { raise_if_invalid_df_name(new_df_name_of(self)); }

py::object get_df(Self self) {
    py::object frame_keeper = self.attr("frame_keeper");
    if (truthy(self.attr("_is_update")())) return frame_keeper.attr("get_penultimate_df")();
    return frame_keeper.attr("get_current_df")();
}

py::object get_final_code(Self self) {
    py::object old_df_name = old_df_name_of(self);
    py::object new_df_name = new_df_name_of(self);
    py::object code = step_code(self.attr("get_code")(), old_df_name, new_df_name);
    return names::replace_code_placeholder(code, "old_df_name"_a = old_df_name, "new_df_name"_a = new_df_name);
}

py::object eval_code(Self self, py::object code) {
    py::dict ns = execution_namespace(self);
    py::object old_df_name = old_df_name_of(self);
    ns[old_df_name] = self.attr("get_df")();
    py::object expression = names::replace_code_placeholder(code, "old_df_name"_a = old_df_name);
    return names::builtin_eval(expression, ns, ns);
}

py::object get_result_df(Self self) {
    py::dict ns = execution_namespace(self);
    ns[old_df_name_of(self)] = self.attr("get_df")().attr("copy")();
    py::object code = self.attr("get_final_code")();
    if (truthy(names::DEBUG_CODE.get())) names::display(code);
    names::builtin_exec(code, ns, ns);
    return py::object(ns[new_df_name_of(self)]);
}

py::object get_description(Self) { raise_bare(PyExc_NotImplementedError); }
py::object get_code(Self) { raise_bare(PyExc_NotImplementedError); }
py::object get_transformation_insight(Self) { return names::VBox(); }

py::object get_preview_columns_selection(Self self) {
    if (truthy(self.attr("reset_preview_columns_selection")())) return py::none();
    return self.attr("frame_keeper").attr("get_preview_columns_selection")();
}

bool reset_preview_columns_selection(Self) { return false; }

py::object get_type(Self self) { return py::type::of(self).attr("__name__"); }

// ------------------------------------------------------------ display on its own

constexpr pyglue::AtUse show_kept_form{"morvantis._ui_builder", "show_kept_form"};

void ipython_display(Self self, py::args, py::kwargs) {
    py::object wrangler;
    py::object section = section_with_main_tab(self.attr("frame_keeper"), wrangler);
    // A form kept in a variable opens again if its window closed it; where it
    // cannot, or its render fails, the side window says why, as when the form
    // is opened from the list.
    wrangler.attr("_run_safely")(py::cpp_function([wrangler, self]() { show_kept_form(wrangler, self); }),
                                 "source"_a = self);
    names::display(section);
}

}  // namespace panel_kinds::transformation

namespace panel_kinds {

void define_Transformation(pyglue::Module &mod) {
    using namespace transformation;
    pyglue::Class<Transformation>(mod, "Transformation", {class_object<Viewable>()},
                                  "The base class of every DataFrame transformation step and of its plug-ins.\n\n"
                                  "A subclass implements render (calling set_title and set_content), get_description\n"
                                  "and get_code.  Execute runs the code on a copy of the current DataFrame and adds\n"
                                  "the result to the DataFrame's history as a new step.")
        .class_method("__init_subclass__", &init_subclass,
                      "Mark each subclass with the run of the statement that made it, for the plug-in registry.")
        .static_method("_refresh_code_preview_after_render", &refresh_code_preview_after_render,
                       "Refresh the code preview of a view that just rendered.", py::arg("view"))
        .method("__init__", &init, "Create the form's shared widgets; arguments as for Viewable.")
        .method("set_column", &set_column, "Set the column the step works on (also the new column name).",
                py::arg("column"))
        .method("get_name_of_df", &get_name_of_df, "The name of the DataFrame the step works on.")
        .method("_get_code_preview_value", &get_code_preview_value, "The code preview, as HTML.")
        .method("update_code_preview", &update_code_preview, "Show the step's current code in the code preview.")
        .method("_maybe_update_code_preview", &maybe_update_code_preview, "Update the preview if the form gives code.")
        .method("set_content", &set_content, "Show the widgets given as arguments, then Execute, as the form.")
        .method("execute", &execute, EXECUTE_DOC)
        .method("_execute_asynchronously_and_with_error_catching", &execute_asynchronously_and_with_error_catching,
                EXECUTE_IN_BACKGROUND_DOC)
        .decorate(names::show_loader_and_maybe_error_modal)
        .method("_execute_internal", &execute_internal, "Run the step now, hand it to the FrameKeeper; whether it ran.")
        .method("_log_metainfos", &log_metainfos, "Log the run of the step.", py::arg("is_update") = false)
        .method("get_metainfos", &get_metainfos, "Facts about the step for the usage log, as a dict (none by default).")
        .method("_is_update", &is_update, "Whether running the step edits the newest step of the history in place.")
        .method("_get_old_df_name", &get_old_df_name, "The name of the step's input DataFrame.")
        .method("_get_new_df_name", &get_new_df_name, "The name typed for the result.")
        .method("df_was_renamed", &df_was_renamed, "Whether the result gets another name than the input DataFrame.")
        .method("is_valid_transformation", &is_valid_transformation,
                "Whether the form is complete enough to run; while False, Execute does nothing.")
        .method("_if_new_df_name_is_invalid_raise_error", &if_new_df_name_is_invalid_raise_error,
                "Raise MorvantisError if the new name cannot be a Python variable.")
        .method("get_df", &get_df, "Return the step's input DataFrame (for an edited step, the one before it).")
        .method("get_final_code", &get_final_code, "The step's code with the DataFrame names filled in, as it runs.")
        .method("eval_code", &eval_code,
                "Evaluate the expression code (DF_OLD stands for the input DataFrame) and return its value.",
                py::arg("code"))
        .method("get_result_df", &get_result_df, "Run the code on a copy of the input DataFrame; return the result.")
        .method("get_description", &get_description,
                "A short description of the step (HTML) for the steps view; a subclass implements it.")
        .method("get_code", &get_code,
                "The step's code, with the placeholders DF_OLD and DF_NEW; a subclass implements it.")
        .method("get_transformation_insight", &get_transformation_insight,
                "A widget shown below the form after the step ran (empty by default).")
        .method("get_preview_columns_selection", &get_preview_columns_selection,
                "The columns the preview shows after the step, or None for every column.")
        .method("reset_preview_columns_selection", &reset_preview_columns_selection,
                "Whether the step resets the preview's selection of columns (False by default).")
        .method("_get_type", &get_type, "The step's type for its record: the name of its class.")
        .method("_ipython_display_", &ipython_display, "Display the form in a new TabSection next to the main tab.")
        .finish();
}

}  // namespace panel_kinds
