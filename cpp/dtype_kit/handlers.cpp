// Conversion handlers: each writes the pandas expression that reads the column
// from the input DataFrame (DF_OLD) and yields it converted to one target
// datatype, with the options of its panel. Handlers hold no widgets and decide
// from the column, its current dtype and whether it holds missing values. The
// column is written as its code literal, or in the bulk module as the bare loop
// variable COLUMN_NAME_PLACEHOLDER.
#include "dtype_kit.hpp"

#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace dtype_kit {

namespace {

// The column as the generated code reads it.
std::string column_code(const Kit &k, py::handle self) {
    if (k.options.loop_variable) return text(k.global("COLUMN_NAME_PLACEHOLDER"));
    return k.code_literal(self.attr(k.options.column_parameter));
}

// The options text of the handler for the panel's current options.
std::string options_text(py::handle self, py::handle option_section) {
    return text(self.attr("kwargs_to_string")(option_section.attr("get_kwargs")()));
}

// template % (column, options text), with Python's own formatting (and its
// error for a template without slots).
py::object fill(const Kit &k, py::str template_, py::handle self, const std::string &options) {
    return template_.attr("__mod__")(py::make_tuple(column_code(k, self), options));
}

bool is_datetime_source(const Kit &k, py::handle self) {
    return truthy(k.global("is_datetime64_any_dtype")(self.attr("source_dtype")));
}

// The text DF_OLD holds now, for the handlers that write their code themselves.
std::string df_old(const Kit &k) { return text(k.global("DF_OLD")); }

}  // namespace

void define_handlers(pyglue::Module &mod, Kit &kit, const std::string &d) {
    const Kit *k = &kit;
    const char *column_parameter = kit.options.column_parameter;

    pyglue::Class base(mod, "DefaultHandler", {}, nullptr);
    base.attr("default_code_template", py::str("TO BE OVERRIDEN"));
    base.def(
        "__init__",
        [column_parameter](py::object self, py::object column, py::object source_dtype, py::object has_na) {
            self.attr(column_parameter) = column;
            self.attr("source_dtype") = source_dtype;
            self.attr("has_na") = has_na;
            self.attr("embeddable_kwargs") = py::dict();
        },
        py::arg("self"), py::arg(column_parameter), py::arg("source_dtype"), py::arg("has_na"));
    // key=value entries joined by ", ": booleans as True/False, texts as code
    // literals (a typed quote cannot end the literal); any other value is left
    // out, key and all.
    base.def(
        "kwargs_to_string",
        [k](py::object, py::object kwargs) {
            std::vector<std::string> entries;
            for (py::handle item : kwargs.attr("items")()) {
                py::object key = item[py::int_(0)];
                py::object value = item[py::int_(1)];
                std::string value_text;
                if (py::isinstance<py::bool_>(value)) {
                    value_text = value.ptr() == Py_True ? "True" : "False";
                } else if (py::isinstance<py::str>(value)) {
                    value_text = k->code_literal(value);
                } else {
                    continue;
                }
                entries.push_back(text(key) + "=" + value_text);
            }
            return pyglue::join(entries, ", ");
        },
        py::arg("self"), py::arg("kwargs"));
    base.def("get_options_embeddable", [k](py::object) { return k->global("NoOptionsEmbeddable"); },
             py::arg("self"));
    base.def(
        "get_code",
        [k](py::object self, py::object option_section, py::args, py::kwargs) {
            std::string options = options_text(self, option_section);
            return fill(*k, py::str(class_setting(self, "default_code_template")), self, options);
        },
        py::arg("self"), py::arg("option_section"));
    base.finish(&kit.DefaultHandler);

    // Text: astype('string'); a datetime column with a typed format is written
    // with strftime instead.
    pyglue::Class to_string(mod, "ToString", {kit.DefaultHandler.obj()}, nullptr);
    to_string.def(
        "get_options_embeddable",
        [k](py::object self) {
            return k->global(is_datetime_source(*k, self) ? "DatetimeToStringOptionsEmbeddable"
                                                           : "NoOptionsEmbeddable");
        },
        py::arg("self"));
    to_string.def(
        "get_code",
        [k](py::object self, py::object option_section) -> py::object {
            py::object typed = option_section.attr("get_kwargs")().attr("get")("date_format", "");
            if (k->options.strftime_as_string) {
                py::object literal = k->global("string_to_code")(typed);
                if (is_datetime_source(*k, self) && truthy(typed)) {
                    return self.attr("_get_datetime_code")("date_format"_a = literal);
                }
            } else if (is_datetime_source(*k, self) && typed.not_equal(py::str(""))) {
                return self.attr("_get_datetime_code")("date_format"_a = typed);
            }
            return py::str(df_old(*k) + "[" + column_code(*k, self) + "].astype('string')");
        },
        py::arg("self"), py::arg("option_section"));
    // With strftime_as_string the format arrives already written as a literal.
    to_string.def(
        "_get_datetime_code",
        [k](py::object self, py::object date_format) {
            bool as_string = k->options.strftime_as_string;
            std::string format = as_string ? text(date_format) : k->code_literal(date_format);
            return df_old(*k) + "[" + column_code(*k, self) + "].dt.strftime(" + format + ")" +
                   (as_string ? ".astype('string')" : "");
        },
        py::arg("self"), py::arg("date_format"));
    to_string.finish();

    // Sized integers: the nullable type ('Int<n>') when the column holds a
    // missing value, the plain one ('int<n>') otherwise; without numeric
    // downcast 64 bits are written as the platform integer 'int'.
    pyglue::Class nullable_int(mod, "ToNullableInt", {kit.DefaultHandler.obj()}, nullptr);
    nullable_int.attr("bit_size", py::str("TO BE OVERRIDDEN"));
    nullable_int.def(
        "get_code",
        [k](py::object self, py::object option_section, py::args, py::kwargs) {
            std::string options = options_text(self, option_section);
            py::object bit_size = class_setting(self, "bit_size");
            std::string size = text(bit_size);
            std::string type_name;
            if (truthy(self.attr("has_na"))) {
                type_name = "Int" + size;
            } else if (!k->options.numeric_downcast && bit_size.equal(py::int_(64))) {
                type_name = "int";
            } else {
                type_name = "int" + size;
            }
            return df_old(*k) + "[" + column_code(*k, self) + "].astype('" + type_name + "'" + options + ")";
        },
        py::arg("self"), py::arg("option_section"));
    nullable_int.finish(&kit.ToNullableInt);

    if (kit.options.numeric_downcast) {
        // Integer: nullable Int64 with missing values, int for a boolean column,
        // otherwise a numeric parse to the smallest fitting integer type.
        pyglue::Class to_int64(mod, "ToInt64", {kit.DefaultHandler.obj()}, nullptr);
        to_int64.def(
            "get_code",
            [k](py::object self, py::object option_section, py::args, py::kwargs) {
                std::string options = options_text(self, option_section);
                std::string template_;
                std::string d = df_old(*k);
                if (truthy(self.attr("has_na"))) {
                    template_ = d + "[%s].astype('Int64'%s)";
                } else if (truthy(k->global("is_bool_dtype")(self.attr("source_dtype")))) {
                    template_ = d + "[%s].astype(int%s)";
                } else {
                    template_ = "pd.to_numeric(" + d + "[%s], downcast='integer', errors='coerce'%s)";
                }
                return fill(*k, py::str(template_), self, options);
            },
            py::arg("self"), py::arg("option_section"));
        to_int64.finish();
    }
    const std::pair<const char *, int> sized_ints[] = {{"ToInt64", 64}, {"ToInt32", 32}, {"ToInt16", 16}, {"ToInt8", 8}};
    for (auto [name, bits] : sized_ints) {
        if (bits == 64 && kit.options.numeric_downcast) continue;  // its own rule, above
        pyglue::Class sized(mod, name, {kit.ToNullableInt.obj()}, nullptr);
        sized.attr("bit_size", py::int_(bits));
        sized.finish();
    }

    // Templated handlers: two %s slots, the column and the options text.
    struct Templated {
        const char *name;
        std::string template_;
    };
    const Templated templated[] = {
        {"ToUnsignedInt64", d + "[%s].astype('uint64'%s)"},
        {"ToUnsignedInt32", d + "[%s].astype('uint32'%s)"},
        {"ToUnsignedInt16", d + "[%s].astype('uint16'%s)"},
        {"ToUnsignedInt8", d + "[%s].astype('uint8'%s)"},
        {"ToFloat64", kit.options.numeric_downcast ? "pd.to_numeric(" + d + "[%s], downcast='float', errors='coerce'%s)"
                                                   : d + "[%s].astype('float64'%s)"},
        {"ToFloat32", d + "[%s].astype('float32'%s)"},
        {"ToFloat16", d + "[%s].astype('float16'%s)"},
        {"ToBool", d + "[%s].astype(bool%s)"},
        {"ToCategory", d + "[%s].astype('category'%s)"},
        {"ToObject", d + "[%s].astype('object'%s)"},
    };
    for (const Templated &t : templated) {
        pyglue::Class handler(mod, t.name, {kit.DefaultHandler.obj()}, nullptr);
        handler.attr("default_code_template", py::str(t.template_));
        handler.finish();
    }

    pyglue::Class to_datetime(mod, "ToDatetime", {kit.DefaultHandler.obj()}, nullptr);
    to_datetime.attr("default_code_template", py::str("pd.to_datetime(" + d + "[%s], %s)"));
    to_datetime.def("get_options_embeddable", [k](py::object) { return k->global("DatetimeOptionsEmbeddable"); },
                    py::arg("self"));
    to_datetime.finish();

    pyglue::Class to_timedelta(mod, "ToTimedelta", {kit.DefaultHandler.obj()}, nullptr);
    to_timedelta.attr("default_code_template", py::str("pd.to_timedelta(" + d + "[%s]%s)"));
    to_timedelta.finish();

    // The separator row: writes no code; its panel asks for another choice.
    pyglue::Class advanced(mod, "AdvancedSection", {kit.DefaultHandler.obj()}, nullptr);
    advanced.def(
        "__init__",
        [k](py::object self, py::object column, py::object source_dtype, py::args args, py::kwargs kwargs) {
            pyglue::super(k->AdvancedSection.get(), self).attr("__init__")(column, source_dtype, *args, **kwargs);
            py::dict embeddable_kwargs;
            embeddable_kwargs["html"] = py::str("<b>This is a separator. Please select another data type</b>");
            self.attr("embeddable_kwargs") = embeddable_kwargs;
        },
        py::arg("self"), py::arg(column_parameter), py::arg("source_dtype"));
    advanced.def("get_options_embeddable", [k](py::object) { return k->global("HTMLEmbeddable"); }, py::arg("self"));
    advanced.finish(&kit.AdvancedSection);
}

}  // namespace dtype_kit
