// Conversion handlers: each writes the pandas expression that reads the column
// from the input DataFrame (DF_OLD) and yields it converted to one target
// datatype, with the options of its panel. Handlers hold no widgets and decide
// from the column label, its current dtype and whether it holds missing values.
#include "column_type_changer.hpp"

#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace column_type_changer {

pyglue::Ref DefaultHandler;
pyglue::Ref ToNullableInt;
pyglue::Ref AdvancedSection;

namespace {

pyglue::Ref ToString;

// The options text of the handler for the panel's current options.
std::string options_text(py::handle self, py::handle option_section) {
    return text(self.attr("kwargs_to_string")(option_section.attr("get_kwargs")()));
}

// A settings class attribute, read through the instance's class.
py::object class_setting(py::handle self, const char *name) { return py::type::of(self).attr(name); }

// template % (column literal, options text), with Python's own formatting (and
// its error for a template without slots).
py::object fill(py::str template_, py::handle self, const std::string &options) {
    return template_.attr("__mod__")(py::make_tuple(code_literal(self.attr("column")), options));
}

bool is_datetime_source(py::handle self) {
    return truthy(global("is_datetime64_any_dtype")(self.attr("source_dtype")));
}

std::string df_old() { return text(global("DF_OLD")); }

}  // namespace

void define_handlers(pyglue::Module &mod, const std::string &df_old_at_load) {
    pyglue::Class base(mod, "DefaultHandler", {}, nullptr);
    base.attr("default_code_template", py::str("TO BE OVERRIDEN"));
    base.def(
        "__init__",
        [](py::object self, py::object column, py::object source_dtype, py::object has_na) {
            self.attr("column") = column;
            self.attr("source_dtype") = source_dtype;
            self.attr("has_na") = has_na;
            self.attr("embeddable_kwargs") = py::dict();
        },
        py::arg("self"), py::arg("column"), py::arg("source_dtype"), py::arg("has_na"));
    // key=value entries joined by ", ": booleans as True/False, texts as code
    // literals (a typed quote cannot end the literal); any other value is left
    // out, key and all.
    base.def(
        "kwargs_to_string",
        [](py::object, py::object kwargs) {
            std::vector<std::string> entries;
            for (py::handle item : kwargs.attr("items")()) {
                py::object key = item[py::int_(0)];
                py::object value = item[py::int_(1)];
                std::string value_text;
                if (py::isinstance<py::bool_>(value)) {
                    value_text = value.ptr() == Py_True ? "True" : "False";
                } else if (py::isinstance<py::str>(value)) {
                    value_text = code_literal(value);
                } else {
                    continue;
                }
                entries.push_back(text(key) + "=" + value_text);
            }
            return pyglue::join(entries, ", ");
        },
        py::arg("self"), py::arg("kwargs"));
    base.def("get_options_embeddable", [](py::object) { return global("NoOptionsEmbeddable"); }, py::arg("self"));
    base.def(
        "get_code",
        [](py::object self, py::object option_section, py::args, py::kwargs) {
            std::string options = options_text(self, option_section);
            return fill(py::str(class_setting(self, "default_code_template")), self, options);
        },
        py::arg("self"), py::arg("option_section"));
    base.finish(&DefaultHandler);

    // Text: astype('string'); a datetime column with a typed format is written
    // with strftime instead.
    pyglue::Class to_string(mod, "ToString", {DefaultHandler.obj()}, nullptr);
    to_string.def(
        "get_options_embeddable",
        [](py::object self) {
            return is_datetime_source(self) ? global("DatetimeToStringOptionsEmbeddable")
                                            : global("NoOptionsEmbeddable");
        },
        py::arg("self"));
    to_string.def(
        "get_code",
        [](py::object self, py::object option_section) -> py::object {
            py::object date_format = option_section.attr("get_kwargs")().attr("get")("date_format", "");
            if (is_datetime_source(self) && date_format.not_equal(py::str(""))) {
                return self.attr("_get_datetime_code")("date_format"_a = date_format);
            }
            return py::str(df_old() + "[" + code_literal(self.attr("column")) + "].astype('string')");
        },
        py::arg("self"), py::arg("option_section"));
    to_string.def(
        "_get_datetime_code",
        [](py::object self, py::object date_format) {
            return df_old() + "[" + code_literal(self.attr("column")) + "].dt.strftime(" + code_literal(date_format) +
                   ")";
        },
        py::arg("self"), py::arg("date_format"));
    to_string.finish(&ToString);

    // Sized integers: the nullable type ('Int<n>') when the column holds a
    // missing value, the plain one ('int<n>') otherwise.
    pyglue::Class nullable_int(mod, "ToNullableInt", {DefaultHandler.obj()}, nullptr);
    nullable_int.attr("bit_size", py::str("TO BE OVERRIDDEN"));
    nullable_int.def(
        "get_code",
        [](py::object self, py::object option_section, py::args, py::kwargs) {
            std::string options = options_text(self, option_section);
            std::string bits = text(class_setting(self, "bit_size"));
            std::string type_name = truthy(self.attr("has_na")) ? "Int" : "int";
            return fill(py::str(df_old() + "[%s].astype('" + type_name + bits + "'%s)"), self, options);
        },
        py::arg("self"), py::arg("option_section"));
    nullable_int.finish(&ToNullableInt);

    // Integer: nullable Int64 with missing values, int for a boolean column,
    // otherwise a numeric parse to the smallest fitting integer type.
    pyglue::Class to_int64(mod, "ToInt64", {DefaultHandler.obj()}, nullptr);
    to_int64.def(
        "get_code",
        [](py::object self, py::object option_section, py::args, py::kwargs) {
            std::string options = options_text(self, option_section);
            std::string template_;
            if (truthy(self.attr("has_na"))) {
                template_ = df_old() + "[%s].astype('Int64'%s)";
            } else if (truthy(global("is_bool_dtype")(self.attr("source_dtype")))) {
                template_ = df_old() + "[%s].astype(int%s)";
            } else {
                template_ = "pd.to_numeric(" + df_old() + "[%s], downcast='integer', errors='coerce'%s)";
            }
            return fill(py::str(template_), self, options);
        },
        py::arg("self"), py::arg("option_section"));
    to_int64.finish();

    for (auto [name, bits] : {std::pair<const char *, int>{"ToInt32", 32}, {"ToInt16", 16}, {"ToInt8", 8}}) {
        pyglue::Class sized(mod, name, {ToNullableInt.obj()}, nullptr);
        sized.attr("bit_size", py::int_(bits));
        sized.finish();
    }

    // Templated handlers: two %s slots, the column literal and the options text.
    const std::string &d = df_old_at_load;
    struct Templated {
        const char *name;
        std::string template_;
    };
    const Templated templated[] = {
        {"ToUnsignedInt64", d + "[%s].astype('uint64'%s)"},
        {"ToUnsignedInt32", d + "[%s].astype('uint32'%s)"},
        {"ToUnsignedInt16", d + "[%s].astype('uint16'%s)"},
        {"ToUnsignedInt8", d + "[%s].astype('uint8'%s)"},
        {"ToFloat64", "pd.to_numeric(" + d + "[%s], downcast='float', errors='coerce'%s)"},
        {"ToFloat32", d + "[%s].astype('float32'%s)"},
        {"ToFloat16", d + "[%s].astype('float16'%s)"},
        {"ToBool", d + "[%s].astype(bool%s)"},
        {"ToCategory", d + "[%s].astype('category'%s)"},
        {"ToObject", d + "[%s].astype('object'%s)"},
    };
    for (const Templated &t : templated) {
        pyglue::Class handler(mod, t.name, {DefaultHandler.obj()}, nullptr);
        handler.attr("default_code_template", py::str(t.template_));
        handler.finish();
    }

    pyglue::Class to_datetime(mod, "ToDatetime", {DefaultHandler.obj()}, nullptr);
    to_datetime.attr("default_code_template", py::str("pd.to_datetime(" + d + "[%s], %s)"));
    to_datetime.def("get_options_embeddable", [](py::object) { return global("DatetimeOptionsEmbeddable"); },
                    py::arg("self"));
    to_datetime.finish();

    pyglue::Class to_timedelta(mod, "ToTimedelta", {DefaultHandler.obj()}, nullptr);
    to_timedelta.attr("default_code_template", py::str("pd.to_timedelta(" + d + "[%s]%s)"));
    to_timedelta.finish();

    // The separator row: writes no code; its panel asks for another choice.
    pyglue::Class advanced(mod, "AdvancedSection", {DefaultHandler.obj()}, nullptr);
    advanced.def(
        "__init__",
        [](py::object self, py::object column, py::object source_dtype, py::args args, py::kwargs kwargs) {
            pyglue::super(AdvancedSection.get(), self).attr("__init__")(column, source_dtype, *args, **kwargs);
            py::dict embeddable_kwargs;
            embeddable_kwargs["html"] = py::str("<b>This is a separator. Please select another data type</b>");
            self.attr("embeddable_kwargs") = embeddable_kwargs;
        },
        py::arg("self"), py::arg("column"), py::arg("source_dtype"));
    advanced.def("get_options_embeddable", [](py::object) { return global("HTMLEmbeddable"); }, py::arg("self"));
    advanced.finish(&AdvancedSection);
}

}  // namespace column_type_changer
