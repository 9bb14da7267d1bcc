// Normalization of awkward DataFrames: every managed DataFrame is a DataFrame
// (not a Series) with one level of unique text column labels and an unnamed
// plain integer row index.  The initial normalization records flags from which
// the export writes its code; the step normalization edits a step's result
// record (frame, code and description).
#include "frame_keeper/frame_keeper.hpp"

#include <string>

namespace py = pybind11;
using namespace pybind11::literals;

namespace frame_keeper {

namespace {

const char *NORMALIZED_SUFFIX = " and, afterwards, normalized dataframe";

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

// The names under which reset_index() would move the index levels into
// columns.  It refuses a name that a column (or an earlier level) already
// bears; such a level is moved as "<name>_index" (then "<name>_index_2", ...).
// Returns None when reset_index() can move the index as it is, otherwise the
// names to give the index before the reset: a text for a single index, a list
// for a multi-level one.
py::object index_names_for_reset(py::handle df) {
    py::object index = df.attr("index");
    py::object columns = df.attr("columns");
    bool multi_level = is_instance(index, pd_MultiIndex.get());
    py::list names;
    if (multi_level) {
        long level = 0;
        for (py::handle name : index.attr("names")) {
            names.append(name.is_none() ? py::object(py::str("level_" + std::to_string(level))) : py::reinterpret_borrow<py::object>(name));
            ++level;
        }
    } else {
        py::object name = index.attr("name");
        if (name.is_none()) name = py::str(contains(columns, py::str("index")) ? "level_0" : "index");
        names.append(name);
    }

    py::list chosen;
    bool renamed = false;
    auto taken = [&](py::handle name) { return contains(columns, name) || contains(chosen, name); };
    for (py::handle name : names) {
        py::object candidate = py::reinterpret_borrow<py::object>(name);
        if (taken(candidate)) {
            renamed = true;
            candidate = py::str("{}_index").format(name);
            for (long counter = 2; taken(candidate); ++counter) candidate = py::str("{}_index_{}").format(name, counter);
        }
        chosen.append(candidate);
    }
    if (!renamed) return py::none();
    return multi_level ? py::object(chosen) : py::object(chosen[0]);
}

py::object reset_index(py::handle df, py::handle index_names) {
    if (index_names.is_none()) return df.attr("reset_index")();
    return df.attr("rename_axis")("index"_a = index_names).attr("reset_index")();
}

// Appends "\n" and the line to the record's code.
void append_code_line(py::handle record, py::handle line) {
    record[py::str("code")] = concat({record[py::str("code")], py::str("\n"), line});
}

}  // namespace

py::object reset_index_code(py::handle name, py::handle index_names) {
    if (index_names.is_none()) return concat({name, py::str(" = "), name, py::str(".reset_index()")});
    return concat({name, py::str(" = "), name, py::str(".rename_axis(index="), string_to_code.get()(index_names),
                   py::str(").reset_index()")});
}

void def_normalization(pyglue::Class<> &cls) {
    // ---------------------------------------------------------- step normalization
    cls.def(
        "_maybe_normalize_transformation",
        [](py::object self, py::object transformation) {
            const char *steps[] = {"_maybe_convert_series_to_frame_new", "_maybe_flatten_columns_new",
                                   "_maybe_reset_index_new", "_maybe_turn_column_names_into_strings_new",
                                   "_maybe_rename_duplicate_column_names_new"};
            bool did_normalize = false;
            for (const char *step : steps) {
                if (truthy(self.attr(step)(transformation))) did_normalize = true;
            }
            if (did_normalize) {
                transformation[py::str("description")] =
                    add(transformation[py::str("description")], py::str(NORMALIZED_SUFFIX));
            }
        },
        py::arg("self"), py::arg("transformation"));

    // ---------------------------------------------------------- need test and initial normalization
    cls.def(
        "_df_needs_normalization",
        [](py::object self, py::object df) {
            if (is_instance(df, pd_Series.get())) return true;
            py::object columns = df.attr("columns");
            if (is_instance(columns, pd_MultiIndex.get())) return true;
            if (!truthy(self.attr("_is_valid_df_index")(df))) return true;
            if (!truthy(self.attr("_all_columns_are_strings")(df))) return true;
            return truthy(self.attr("has_duplicate_list_entries")(df.attr("columns")));
        },
        py::arg("self"), py::arg("df"));
    cls.def(
        "_maybe_perform_normalization",
        [](py::object self, py::object df) {
            const char *steps[] = {"_maybe_convert_series_to_frame", "_maybe_flatten_columns", "_maybe_reset_index",
                                   "_maybe_turn_column_names_into_strings", "_maybe_rename_duplicate_column_names"};
            for (const char *step : steps) df = self.attr(step)(df);
            return df;
        },
        py::arg("self"), py::arg("df"));

    // ---------------------------------------------------------- Series
    cls.def(
        "_maybe_convert_series_to_frame_new",
        [](py::object self, py::object transformation) {
            py::object df = transformation[py::str("result_df")];
            if (!is_instance(df, pd_Series.get())) return false;
            transformation[py::str("result_df")] = df.attr("to_frame")();
            append_code_line(transformation, concat({DF_NEW.get(), py::str(" = "), DF_NEW.get(), py::str(".to_frame()")}));
            return true;
        },
        py::arg("self"), py::arg("transformation"));
    cls.def(
        "_maybe_convert_series_to_frame",
        [](py::object self, py::object df) {
            bool applies = is_instance(df, pd_Series.get());
            self.attr("_converted_to_frame") = py::bool_(applies);
            return applies ? df.attr("to_frame")() : df;
        },
        py::arg("self"), py::arg("df"));

    // ---------------------------------------------------------- multi-level column labels
    cls.def(
        "_maybe_flatten_columns_new",
        [](py::object self, py::object transformation) {
            py::object df = transformation[py::str("result_df")];
            if (!is_instance(df.attr("columns"), pd_MultiIndex.get())) return false;
            py::object new_df = df.attr("copy")();
            new_df.attr("columns") = flattened_labels(new_df.attr("columns"));
            transformation[py::str("result_df")] = new_df;
            append_code_line(transformation,
                             concat({DF_NEW.get(),
                                     py::str(".columns = ['_'.join([str(index) for index in multi_index]) for multi_index in "),
                                     DF_NEW.get(), py::str(".columns.ravel()]")}));
            return true;
        },
        py::arg("self"), py::arg("transformation"));
    cls.def(
        "_maybe_flatten_columns",
        [](py::object self, py::object df) {
            bool applies = is_instance(df.attr("columns"), pd_MultiIndex.get());
            self.attr("_flattened_columns") = py::bool_(applies);
            if (applies) df.attr("columns") = flattened_labels(df.attr("columns"));
            return df;
        },
        py::arg("self"), py::arg("df"));

    // ---------------------------------------------------------- row index
    cls.def(
        "_is_valid_df_index",
        [](py::object self, py::object df) {
            py::object index = df.attr("index");
            bool named = !index.attr("name").is_none();
            bool multi_level = is_instance(index, pd_MultiIndex.get());
            bool datetime = truthy(is_datetime64_any_dtype.get()(index.attr("dtype")));
            bool invalid = named || multi_level || datetime;
            bool range = is_instance(index, pd_RangeIndex.get());
            // A plain index of 64-bit signed integer labels.
            bool integer = !range && !multi_level && py::object(index.attr("dtype")).equal(int64_dtype.obj());
            return (range || integer) && !invalid;
        },
        py::arg("self"), py::arg("df"));
    cls.def(
        "_maybe_reset_index",
        [](py::object self, py::object df) {
            bool applies = !truthy(self.attr("_is_valid_df_index")(df));
            self.attr("_did_reset_index") = py::bool_(applies);
            py::object index_names = applies ? index_names_for_reset(df) : py::object(py::none());
            self.attr("_reset_index_names") = index_names;
            return applies ? reset_index(df, index_names) : df;
        },
        py::arg("self"), py::arg("df"));
    cls.def(
        "_maybe_reset_index_new",
        [](py::object self, py::object transformation) {
            py::object df = transformation[py::str("result_df")];
            if (truthy(self.attr("_is_valid_df_index")(df))) return false;
            py::object index_names = index_names_for_reset(df);
            transformation[py::str("result_df")] = reset_index(df, index_names);
            append_code_line(transformation, reset_index_code(DF_NEW.get(), index_names));
            return true;
        },
        py::arg("self"), py::arg("transformation"));

    // ---------------------------------------------------------- labels that are not texts
    cls.def(
        "_all_columns_are_strings",
        [](py::object self, py::object df) {
            for (py::handle label : df.attr("columns")) {
                if (!PyUnicode_Check(label.ptr())) return false;
            }
            return true;
        },
        py::arg("self"), py::arg("df"));
    cls.def(
        "_maybe_turn_column_names_into_strings_new",
        [](py::object self, py::object transformation) {
            py::object df = transformation[py::str("result_df")];
            if (truthy(self.attr("_all_columns_are_strings")(df))) return false;
            py::object new_df = df.attr("copy")();
            new_df.attr("columns") = labels_as_texts(new_df.attr("columns"));
            transformation[py::str("result_df")] = new_df;
            append_code_line(transformation, concat({DF_NEW.get(), py::str(".columns = [str(column) for column in "),
                                                     DF_NEW.get(), py::str(".columns]")}));
            return true;
        },
        py::arg("self"), py::arg("transformation"));
    cls.def(
        "_maybe_turn_column_names_into_strings",
        [](py::object self, py::object df) {
            bool applies = !truthy(self.attr("_all_columns_are_strings")(df));
            self.attr("_turned_column_names_into_strings") = py::bool_(applies);
            if (applies) df.attr("columns") = labels_as_texts(df.attr("columns"));
            return df;
        },
        py::arg("self"), py::arg("df"));

    // ---------------------------------------------------------- duplicate labels
    cls.def(
        "_maybe_rename_duplicate_column_names_new",
        [](py::object self, py::object transformation) {
            py::object df = transformation[py::str("result_df")];
            if (!truthy(self.attr("has_duplicate_list_entries")(df.attr("columns")))) return false;
            py::object new_df = df.attr("copy")();
            py::object labels = self.attr("create_unique_column_names")(new_df.attr("columns"));
            new_df.attr("columns") = labels;
            transformation[py::str("result_df")] = new_df;
            append_code_line(transformation, concat({DF_NEW.get(), py::str(".columns = "), string_to_code.get()(labels)}));
            return true;
        },
        py::arg("self"), py::arg("transformation"));
    cls.def(
        "_maybe_rename_duplicate_column_names",
        [](py::object self, py::object df) {
            bool applies = truthy(self.attr("has_duplicate_list_entries")(df.attr("columns")));
            self.attr("_renamed_duplicate_columns") = py::bool_(applies);
            if (!applies) {
                self.attr("_renamed_column_names") = py::none();
                return df;
            }
            self.attr("_renamed_column_names") = self.attr("create_unique_column_names")(df.attr("columns"));
            df.attr("columns") = self.attr("_renamed_column_names");
            return df;
        },
        py::arg("self"), py::arg("df"));
    cls.def(
        "has_duplicate_list_entries",
        [](py::object self, py::object list_) {
            py::set distinct(list_);
            return py::len(list_) != py::len(distinct);
        },
        py::arg("self"), py::arg("list_"));
    cls.def(
        "create_unique_column_names",
        [](py::object self, py::object duplicate_columns) {
            py::list unique;
            py::set placed;  // the labels of `unique`, for the equality test
            // The last number tried for the text of a label: every smaller number
            // is taken already, so a later label with the same text goes on from
            // there (this keeps many equal labels from costing quadratic time).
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
        },
        py::arg("self"), py::arg("duplicate_columns"));
    cls.def(
        "_df_was_normalized",
        [](py::object self) {
            const char *flags[] = {"_converted_to_frame", "_flattened_columns", "_did_reset_index",
                                   "_turned_column_names_into_strings", "_renamed_duplicate_columns"};
            for (const char *flag : flags) {
                if (truthy(self.attr(flag))) return true;
            }
            return false;
        },
        py::arg("self"));
}

}  // namespace frame_keeper
