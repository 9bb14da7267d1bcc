// Step history, undo and redo.  The newest step's result is the current
// DataFrame; only the newest "undo_levels" + 1 steps keep their result
// DataFrames, older steps release theirs, and so do undone steps that a new
// step drops from the redo list.
#include "frame_keeper/frame_keeper.hpp"

#include <climits>

namespace py = pybind11;
using namespace pybind11::literals;

namespace frame_keeper {

namespace {

py::object steps(py::handle self) { return self.attr("transformations"); }
py::object undone_steps(py::handle self) { return self.attr("redo_transformations"); }

// The size of the undo window (a very large value counts as unlimited).
long undo_levels(py::handle self) {
    py::object value = self.attr("undo_levels");
    int overflow = 0;
    long levels = PyLong_AsLongAndOverflow(value.ptr(), &overflow);
    if (levels == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (overflow != 0) return overflow > 0 ? LONG_MAX : LONG_MIN;
    return levels;
}

// Whether the step at `position` appears again further on, or is `incoming`.
// Such a step shares its result record with a step inside the undo window.
bool appears_later(py::handle list_, long position, py::handle incoming) {
    py::object step = item(list_, position);
    if (step.is(incoming)) return true;
    long length = static_cast<long>(py::len(list_));
    for (long i = position + 1; i < length; ++i) {
        if (item(list_, i).is(step)) return true;
    }
    return false;
}

// Whether removing the newest step leaves a newest step with a DataFrame.
bool newest_after_undo_holds_a_dataframe(py::handle self) {
    py::object list_ = steps(self);
    return py::len(list_) < 2 || !is_released(item(list_, -2));
}

// A field of the newest step's record, or `fallback` while there is no step.
py::object newest_record_field(py::handle self, const char *key, const char *fallback) {
    py::object list_ = steps(self);
    if (py::len(list_) == 0) return self.attr(fallback);
    return record_of(item(list_, LAST_LIST_ITEM))[key];
}

// A field of the record of the step before the newest, or `fallback` while
// there are fewer than two steps.
py::object penultimate_record_field(py::handle self, const char *key, const char *fallback) {
    py::object list_ = steps(self);
    if (py::len(list_) < 2) return self.attr(fallback);
    return record_of(item(list_, -2))[key];
}

// Whether `step` stands anywhere in `list_`.
bool stands_in(py::handle list_, py::handle step) {
    for (py::handle entry : list_) {
        if (entry.is(step)) return true;
    }
    return false;
}

// Drops the undone steps: none of them can come back, so their results are
// released, whoever still holds the step objects (an open form does).  A step
// that stands in the history too, or that is being recorded now, shares its
// record with that place and keeps it.
void drop_undone_steps(py::handle self, py::handle incoming) {
    py::object dropped = undone_steps(self);
    self.attr("redo_transformations") = py::list();
    py::object history = steps(self);
    for (py::handle step : dropped) {
        if (step.is(incoming) || stands_in(history, step)) continue;
        py::object record = record_of(step);
        if (!record.is_none()) record[step_record::RESULT_DF] = py::none();
    }
}

}  // namespace

bool last_step_is_editable(py::handle self) {
    return py::len(steps(self)) > 0 && newest_after_undo_holds_a_dataframe(self);
}

// ------------------------------------------------------------ readers

bool user_added_transformations(Self self) { return py::len(steps(self)) > 0; }

bool undo_is_possible(Self self) {
    if (py::len(steps(self)) == 0) return false;
    // The step that an undo makes the newest (and the input of an edit of the
    // newest step) must still hold its DataFrame.
    return undo_levels(self) > static_cast<long>(py::len(undone_steps(self))) &&
           newest_after_undo_holds_a_dataframe(self);
}

bool redo_is_possible(Self self) { return py::len(undone_steps(self)) > 0; }

py::object get_current_df(Self self) { return newest_record_field(self, step_record::RESULT_DF, "df"); }

py::object get_penultimate_df(Self self) { return penultimate_record_field(self, step_record::RESULT_DF, "df"); }

// ------------------------------------------------------------ changes

void notify_df_did_change(Self self) {
    py::object wrangler = self.attr("wrangler");
    if (!wrangler.is_none()) wrangler.attr("df_did_change")();
    py::object tab_section = self.attr("tab_section");
    if (!tab_section.is_none()) tab_section.attr("df_did_change")();
}

void update_transformation(Self self, py::object transformation) {
    drop_undone_steps(self, transformation);
    self.attr("_maybe_normalize_transformation")(transformation.attr("result"));
    if (truthy(self.attr("is_new_transformation")(transformation))) {
        py::object list_ = steps(self);
        long count = static_cast<long>(py::len(list_));
        long levels = undo_levels(self);
        if (count > levels) {
            long position = count - (levels + 1);
            // A step that stands in the list twice shares its record with its
            // later place: releasing it would release a newer step.
            if (!appears_later(list_, position, transformation)) {
                record_of(item(list_, position))[step_record::RESULT_DF] = py::none();
            }
        }
        list_.attr("append")(transformation);
    }
    self.attr("_notify_df_did_change")();
}

bool is_new_transformation(Self self, py::object transformation) {
    py::object list_ = steps(self);
    if (py::len(list_) == 0) return true;
    return !item(list_, LAST_LIST_ITEM).is(transformation);
}

void undo(Self self) {
    // An undo never makes a released step the newest one: the current
    // DataFrame is always a DataFrame.
    if (newest_after_undo_holds_a_dataframe(self)) {
        self.attr("_try_to_move_last_item_to_another_list")("origin"_a = steps(self), "target"_a = undone_steps(self));
    }
    self.attr("_notify_df_did_change")();
}

void redo(Self self) {
    self.attr("_try_to_move_last_item_to_another_list")("origin"_a = undone_steps(self), "target"_a = steps(self));
    self.attr("_notify_df_did_change")();
}

void try_to_move_last_item_to_another_list(Self, py::object origin, py::object target) {
    try {
        py::object last = item(origin, LAST_LIST_ITEM);
        origin.attr("__delitem__")(LAST_LIST_ITEM);
        target.attr("append")(last);
    } catch (py::error_already_set &error) {
        // Nothing to move (or a list that refuses): the move is skipped.
        if (!error.matches(PyExc_Exception)) throw;
    }
}

// ------------------------------------------------------------ accessors

void set_initial_user_code(Self self, py::object code) { self.attr("_initial_user_code") = code; }

py::object get_initial_user_code(Self self) { return self.attr("_initial_user_code"); }

void set_preview_columns_selection(Self self, py::object selection) {
    py::object list_ = steps(self);
    if (py::len(list_) == 0) {
        self.attr("original_df_preview_columns_selection") = selection;
    } else {
        record_of(item(list_, LAST_LIST_ITEM))[step_record::PREVIEW_COLUMNS_SELECTION] = selection;
    }
}

py::object get_preview_columns_selection(Self self) {
    return newest_record_field(self, step_record::PREVIEW_COLUMNS_SELECTION, "original_df_preview_columns_selection");
}

py::object get_current_df_name(Self self) {
    return newest_record_field(self, step_record::NEW_DF_NAME, "_original_df_name");
}

py::object get_penultimate_df_name(Self self) {
    return penultimate_record_field(self, step_record::NEW_DF_NAME, "_original_df_name");
}

}  // namespace frame_keeper
