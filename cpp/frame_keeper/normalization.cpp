// Normalization of awkward DataFrames: every managed DataFrame is a DataFrame
// (not a Series) with one level of unique text column labels and an unnamed
// plain integer row index.  The initial normalization records flags from which
// the export writes its code and the steps view its rows; the step
// normalization edits a step's result record (frame, code and description).
// The five normalizations are the rows of one table, in the order they run.
#include "frame_keeper/frame_keeper.hpp"

#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace frame_keeper {

namespace {

const char *NORMALIZED_SUFFIX = " and, afterwards, normalized dataframe";

// ------------------------------------------------------------ the changes

// For each entry of the multi-level labels (a tuple of level values, in the
// order of columns.ravel()), the values as texts joined by "_".
py::list flattened_labels(py::handle columns) {
    py::list labels;
    py::str underscore("_");
    for (py::handle entry : columns) {
        py::list parts;
        for (py::handle value : entry) parts.append(py::str(value));
        labels.append(underscore.attr("join")(parts));
    }
    return labels;
}

py::list labels_as_texts(py::handle columns) {
    py::list labels;
    for (py::handle label : columns) labels.append(py::str(label));
    return labels;
}

// Whether a column or an index level already chosen bears `name`.
bool is_taken(py::handle name, py::handle columns, py::handle chosen) {
    return contains(columns, name) || contains(chosen, name);
}

// The names under which reset_index() would move the index levels into
// columns.  It refuses a name that a column (or an earlier level) already
// bears; such a level is moved as "<name>_index" (then "<name>_index_2", ...).
// Returns None when reset_index() can move the index as it is, otherwise the
// names to give the index before the reset: a text for a single index, a list
// for a multi-level one.
py::object index_names_for_reset(py::handle df) {
    py::object index = df.attr("index");
    py::object columns = df.attr("columns");
    bool multi_level = is_instance(index, names::pd.attr("MultiIndex"));
    py::list names;
    if (multi_level) {
        long level = 0;
        for (py::handle name : index.attr("names")) {
            names.append(name.is_none() ? py::object(py::str("level_" + std::to_string(level)))
                                        : py::reinterpret_borrow<py::object>(name));
            ++level;
        }
    } else {
        py::object name = index.attr("name");
        if (name.is_none()) name = py::str(contains(columns, py::str("index")) ? "level_0" : "index");
        names.append(name);
    }

    py::list chosen;
    bool renamed = false;
    for (py::handle name : names) {
        py::object candidate = py::reinterpret_borrow<py::object>(name);
        if (is_taken(candidate, columns, chosen)) {
            renamed = true;
            candidate = py::str("{}_index").format(name);
            for (long counter = 2; is_taken(candidate, columns, chosen); ++counter) {
                candidate = py::str("{}_index_{}").format(name, counter);
            }
        }
        chosen.append(candidate);
    }
    if (!renamed) return py::none();
    return multi_level ? py::object(chosen) : py::object(chosen[0]);
}

// ------------------------------------------------------------ the rows
//
// Each normalization: its test; what its change needs to know beforehand (the
// detail, written into its code line too: the index names of the reset, the
// new labels of the renaming); the change itself, on the frame it is given;
// its line of the step code (after DF_NEW) and of the initial export (after
// DF_OLD), given the placeholder and the detail.

bool is_series(py::handle, py::handle df) { return is_instance(df, names::pd.attr("Series")); }
bool has_multi_level_labels(py::handle, py::handle df) {
    return is_instance(df.attr("columns"), names::pd.attr("MultiIndex"));
}
bool has_invalid_index(py::handle self, py::handle df) { return !truthy(self.attr("_is_valid_df_index")(df)); }
bool has_labels_that_are_not_texts(py::handle self, py::handle df) {
    return !truthy(self.attr("_all_columns_are_strings")(df));
}
bool has_duplicate_labels(py::handle self, py::handle df) {
    return truthy(self.attr("has_duplicate_list_entries")(df.attr("columns")));
}

py::object no_detail(py::handle, py::handle) { return py::none(); }
py::object reset_index_detail(py::handle, py::handle df) { return index_names_for_reset(df); }
py::object unique_labels_detail(py::handle self, py::handle df) {
    return self.attr("create_unique_column_names")(df.attr("columns"));
}

py::object to_frame(py::object df, py::handle) { return df.attr("to_frame")(); }
py::object flatten_labels(py::object df, py::handle) {
    df.attr("columns") = flattened_labels(df.attr("columns"));
    return df;
}
py::object reset_index(py::object df, py::handle index_names) {
    if (index_names.is_none()) return df.attr("reset_index")();
    return df.attr("rename_axis")("index"_a = index_names).attr("reset_index")();
}
py::object turn_labels_into_texts(py::object df, py::handle) {
    df.attr("columns") = labels_as_texts(df.attr("columns"));
    return df;
}
py::object set_labels(py::object df, py::handle labels) {
    df.attr("columns") = labels;
    return df;
}

std::string to_frame_line(const std::string &name, py::handle) { return name + " = " + name + ".to_frame()"; }
// The flattening line has two spellings: the step code joins with '_', the
// initial export with "_".  Both are code that notebooks already hold and that
// callers compare as text, so each keeps its own quotes.
std::string flatten_step_line(const std::string &name, py::handle) {
    return name + ".columns = ['_'.join([str(index) for index in multi_index]) for multi_index in " + name +
           ".columns.ravel()]";
}
std::string flatten_initial_line(const std::string &name, py::handle) {
    return name + ".columns = [\"_\".join([str(index) for index in multi_index]) for multi_index in " + name +
           ".columns.ravel()]";
}
// The statement that resets the index, first renaming it to `index_names`
// unless that is None.
std::string reset_index_line(const std::string &name, py::handle index_names) {
    if (index_names.is_none()) return name + " = " + name + ".reset_index()";
    return name + " = " + name + ".rename_axis(index=" + code_text(names::string_to_code(index_names)) +
           ").reset_index()";
}
std::string labels_as_texts_line(const std::string &name, py::handle) {
    return name + ".columns = [str(column) for column in " + name + ".columns]";
}
std::string set_labels_line(const std::string &name, py::handle labels) {
    return name + ".columns = " + code_text(names::string_to_code(labels));
}

struct Normalization {
    const char *initial_method;  // the FrameKeeper method that normalizes the initial frame
    const char *step_method;     // ... and the one that normalizes a step's result record
    const char *flag;            // set by the initial normalization: it applied
    const char *detail_field;    // keeps the initial normalization's detail, or nullptr
    bool (*test)(py::handle self, py::handle df);
    py::object (*detail)(py::handle self, py::handle df);
    bool changes_labels;  // a step's frame is copied first, never changed in place
    py::object (*apply)(py::object df, py::handle detail);
    std::string (*step_code_line)(const std::string &name, py::handle detail);
    std::string (*initial_export_line)(const std::string &name, py::handle detail);
    const char *steps_view_text;
};

// clang-format off
const Normalization NORMALIZATIONS[] = {
    {"_maybe_convert_series_to_frame", "_maybe_convert_series_to_frame_new", "_converted_to_frame", nullptr,
     &is_series, &no_detail, false, &to_frame,
     &to_frame_line, &to_frame_line,
     "Normalize series via converting to dataframe"},
    {"_maybe_flatten_columns", "_maybe_flatten_columns_new", "_flattened_columns", nullptr,
     &has_multi_level_labels, &no_detail, true, &flatten_labels,
     &flatten_step_line, &flatten_initial_line,
     "Normalize columns via flattening multi-index columns"},
    {"_maybe_reset_index", "_maybe_reset_index_new", "_did_reset_index", "_reset_index_names",
     &has_invalid_index, &reset_index_detail, false, &reset_index,
     &reset_index_line, &reset_index_line,
     "Normalize row index via reset"},
    {"_maybe_turn_column_names_into_strings", "_maybe_turn_column_names_into_strings_new",
     "_turned_column_names_into_strings", nullptr,
     &has_labels_that_are_not_texts, &no_detail, true, &turn_labels_into_texts,
     &labels_as_texts_line, &labels_as_texts_line,
     "Normalize column names via converting them into strings"},
    {"_maybe_rename_duplicate_column_names", "_maybe_rename_duplicate_column_names_new",
     "_renamed_duplicate_columns", "_renamed_column_names",
     &has_duplicate_labels, &unique_labels_detail, true, &set_labels,
     &set_labels_line, &set_labels_line,
     "Normalize column names via renaming duplicate names"},
};
// clang-format on

enum Row { SERIES_TO_FRAME, FLATTEN_COLUMNS, RESET_INDEX, LABELS_TO_TEXTS, RENAME_DUPLICATES };

// The initial normalization of one row: sets the flag (and the detail field)
// before changing anything, then changes the frame it was given.
py::object normalize_initial(py::handle self, Row row, py::object df) {
    const Normalization &n = NORMALIZATIONS[row];
    bool applies = n.test(self, df);
    self.attr(n.flag) = py::bool_(applies);
    py::object detail = applies ? n.detail(self, df) : py::object(py::none());
    if (n.detail_field) self.attr(n.detail_field) = detail;
    // The stored detail is the one the change uses.
    return applies ? n.apply(df, n.detail_field ? py::object(self.attr(n.detail_field)) : detail) : df;
}

// The step normalization of one row: replaces the record's frame and appends
// the code line; whether it applied.
bool normalize_step(py::handle self, Row row, py::handle record) {
    const Normalization &n = NORMALIZATIONS[row];
    py::object df = record[step_record::RESULT_DF];
    if (!n.test(self, df)) return false;
    if (n.changes_labels) df = df.attr("copy")();
    py::object detail = n.detail(self, df);
    record[step_record::RESULT_DF] = n.apply(df, detail);
    record[step_record::CODE] = to_str(code_text(record[step_record::CODE]) + "\n" +
                                       n.step_code_line(code_text(names::DF_NEW.get()), detail));
    return true;
}

}  // namespace

// ------------------------------------------------------------ all five

void maybe_normalize_transformation(Self self, py::object transformation) {
    bool did_normalize = false;
    for (const Normalization &n : NORMALIZATIONS) {
        if (truthy(self.attr(n.step_method)(transformation))) did_normalize = true;
    }
    if (did_normalize) {
        transformation[step_record::DESCRIPTION] =
            to_str(code_text(transformation[step_record::DESCRIPTION]) + NORMALIZED_SUFFIX);
    }
}

bool df_needs_normalization(Self self, py::object df) {
    for (const Normalization &n : NORMALIZATIONS) {
        if (n.test(self, df)) return true;
    }
    return false;
}

py::object maybe_perform_normalization(Self self, py::object df) {
    for (const Normalization &n : NORMALIZATIONS) df = self.attr(n.initial_method)(df);
    return df;
}

bool df_was_normalized(Self self) {
    for (const Normalization &n : NORMALIZATIONS) {
        if (truthy(self.attr(n.flag))) return true;
    }
    return false;
}

py::object maybe_add_initial_normalization_code(Self self, py::object code) {
    const std::string df = code_text(names::DF_OLD.get());
    std::string text = code_text(code);
    for (const Normalization &n : NORMALIZATIONS) {
        if (!truthy(self.attr(n.flag))) continue;
        py::object detail = n.detail_field ? py::object(self.attr(n.detail_field)) : py::object(py::none());
        text += n.initial_export_line(df, detail) + "\n";
    }
    return to_str(text);
}

py::object maybe_add_normalization_descriptions(Self self, py::object descriptions) {
    py::object HTML = names::widgets.attr("HTML");
    if (truthy(self.attr("_df_was_normalized")())) {
        descriptions.attr("append")(HTML("<b>Automatic dataframe normalization:</b>"));
    }
    for (const Normalization &n : NORMALIZATIONS) {
        if (truthy(self.attr(n.flag))) descriptions.attr("append")(HTML(n.steps_view_text));
    }
    return descriptions;
}

// ------------------------------------------------------------ one each

py::object maybe_convert_series_to_frame(Self self, py::object df) { return normalize_initial(self, SERIES_TO_FRAME, df); }
bool maybe_convert_series_to_frame_new(Self self, py::object transformation) {
    return normalize_step(self, SERIES_TO_FRAME, transformation);
}
py::object maybe_flatten_columns(Self self, py::object df) { return normalize_initial(self, FLATTEN_COLUMNS, df); }
bool maybe_flatten_columns_new(Self self, py::object transformation) {
    return normalize_step(self, FLATTEN_COLUMNS, transformation);
}
py::object maybe_reset_index(Self self, py::object df) { return normalize_initial(self, RESET_INDEX, df); }
bool maybe_reset_index_new(Self self, py::object transformation) {
    return normalize_step(self, RESET_INDEX, transformation);
}
py::object maybe_turn_column_names_into_strings(Self self, py::object df) {
    return normalize_initial(self, LABELS_TO_TEXTS, df);
}
bool maybe_turn_column_names_into_strings_new(Self self, py::object transformation) {
    return normalize_step(self, LABELS_TO_TEXTS, transformation);
}
py::object maybe_rename_duplicate_column_names(Self self, py::object df) {
    return normalize_initial(self, RENAME_DUPLICATES, df);
}
bool maybe_rename_duplicate_column_names_new(Self self, py::object transformation) {
    return normalize_step(self, RENAME_DUPLICATES, transformation);
}

// ------------------------------------------------------------ the tests and the unique labels

bool is_valid_df_index(Self, py::object df) {
    py::object index = df.attr("index");
    bool named = !index.attr("name").is_none();
    bool multi_level = is_instance(index, names::pd.attr("MultiIndex"));
    bool datetime = truthy(names::is_datetime64_any_dtype(index.attr("dtype")));
    bool invalid = named || multi_level || datetime;
    bool range = is_instance(index, names::pd.attr("RangeIndex"));
    // A plain index of 64-bit signed integer labels.
    bool integer = !range && !multi_level && py::object(index.attr("dtype")).equal(names::INT64_DTYPE.get());
    return (range || integer) && !invalid;
}

bool all_columns_are_strings(Self, py::object df) {
    for (py::handle label : df.attr("columns")) {
        if (!PyUnicode_Check(label.ptr())) return false;
    }
    return true;
}

bool has_duplicate_list_entries(Self, py::object list_) {
    py::set distinct(list_);
    return py::len(list_) != py::len(distinct);
}

py::list create_unique_column_names(Self, py::object duplicate_columns) {
    py::list unique;
    py::set placed;  // the labels of `unique`, for the equality test
    // The last number tried for the text of a label: every smaller number is
    // taken already, so a later label with the same text goes on from there
    // (this keeps many equal labels from costing quadratic time).
    py::dict last_counter;
    for (py::handle label : duplicate_columns) {
        py::object candidate = py::reinterpret_borrow<py::object>(label);
        if (contains(placed, candidate)) {
            py::str text = py::str("{}").format(label);
            long counter = last_counter.contains(text) ? last_counter[text].cast<long>() : 1;
            do {
                ++counter;
                candidate = py::str("{}_{}").format(label, counter);
            } while (contains(placed, candidate));
            last_counter[text] = counter;
        }
        unique.append(candidate);
        placed.add(candidate);
    }
    return unique;
}

}  // namespace frame_keeper
