// Conversion handlers: each writes the pandas expression that converts the
// column named by the loop variable (COLUMN_NAME_PLACEHOLDER, written bare) to
// one target datatype, with the options of its panel.
#include "retype.hpp"

#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace retype {

// Each Ref is filled by the matching finish(&...) below. DefaultHandler and ToNullableInt then
// serve as bases of later classes, and AdvancedSection is the class passed to super().
pyglue::Ref DefaultHandler;
pyglue::Ref ToString;
pyglue::Ref ToNullableInt;
pyglue::Ref AdvancedSection;

namespace {

// The loop variable as text, read from the module global at each call; with the computed global
// this is column_name.
std::string loop_variable() { return text(global("COLUMN_NAME_PLACEHOLDER")); }

// The options text of the handler for the panel's current options.
std::string options_text(py::handle self, py::handle option_section) {
    // Asks the panel for its keyword arguments and renders them with the handler's
    // kwargs_to_string, so a panel that returns an empty dict yields the empty text.
    return text(self.attr("kwargs_to_string")(option_section.attr("get_kwargs")()));
}

// A settings class attribute, read through the instance's class.
py::object class_setting(py::handle self, const char *name) { return py::type::of(self).attr(name); }

}  // namespace

void define_handlers(pyglue::Module &mod, const std::string &df_old) {
    // Base of every handler in this file. Its template is only a placeholder; subclasses that keep
    // the inherited get_code set their own template with two %s slots.
    pyglue::Class base(mod, "DefaultHandler", {}, nullptr);
    base.attr("default_code_template", py::str("TO BE OVERRIDEN"));
    base.def(
        "__init__",
        [](py::object self, py::object columns, py::object source_dtype, py::object has_na) {
            // The chosen columns, their shared source dtype and whether any of them holds a
            // missing value. ToNullableInt reads has_na to choose between the nullable and the
            // plain integer type.
            self.attr("columns") = columns;
            self.attr("source_dtype") = source_dtype;
            self.attr("has_na") = has_na;
            // Extra keywords handed to the option panel's constructor. The dict stays empty unless
            // a subclass replaces it, as AdvancedSection does.
            self.attr("embeddable_kwargs") = py::dict();
        },
        py::arg("self"), py::arg("columns"), py::arg("source_dtype"), py::arg("has_na"));
    // key=value entries joined by ", ": booleans as True/False, texts as code
    // literals; values of any other type are left out.
    base.def(
        "kwargs_to_string",
        [](py::object, py::object kwargs) {
            std::vector<std::string> entries;
            for (py::handle item : kwargs.attr("items")()) {
                py::object key = item[py::int_(0)];
                py::object value = item[py::int_(1)];
                std::string value_text;
                // Booleans are tested first and written as Python literals. Example:
                // {'infer_datetime_format': True} gives infer_datetime_format=True, and a text
                // value gives key= followed by the literal that string_to_code returns. An int
                // value would be skipped.
                if (py::isinstance<py::bool_>(value)) {
                    value_text = value.ptr() == Py_True ? "True" : "False";
                } else if (py::isinstance<py::str>(value)) {
                    value_text = text(string_to_code.get()(value));
                } else {
                    continue;
                }
                entries.push_back(text(key) + "=" + value_text);
            }
            // No entries give the empty text; otherwise the entries keep the dict's order.
            return pyglue::join(entries, ", ");
        },
        py::arg("self"), py::arg("kwargs"));
    // Handlers without options show the empty panel, whose get_kwargs is an empty dict.
    base.def("get_options_embeddable", [](py::object) { return NoOptionsEmbeddable.obj(); }, py::arg("self"));
    base.def(
        "get_code",
        [](py::object self, py::object option_section, py::args, py::kwargs) {
            // The template is read through the class so that each subclass's own template is used.
            // Example: for ToFloat64 with no options, the template becomes
            // <df_old>[column_name].astype('float64').
            py::str template_(class_setting(self, "default_code_template"));
            return template_.attr("__mod__")(py::make_tuple(loop_variable(), options_text(self, option_section)));
        },
        py::arg("self"), py::arg("option_section"));
    base.finish(&DefaultHandler);

    pyglue::Class to_string(mod, "ToString", {DefaultHandler.obj()}, nullptr);
    to_string.def(
        "get_options_embeddable",
        [](py::object self) {
            // A datetime source gets the format panel and any other source gets the empty one, so
            // date_format can only arrive for datetime columns.
            bool datetime_source = truthy(is_datetime64_any_dtype.get()(self.attr("source_dtype")));
            return datetime_source ? DatetimeToStringOptionsEmbeddable.obj() : NoOptionsEmbeddable.obj();
        },
        py::arg("self"));
    to_string.def(
        "get_code",
        [](py::object self, py::object option_section) {
            // The format as typed, or the empty text when the panel sent none.
            py::object typed = option_section.attr("get_kwargs")().attr("get")("date_format", "");
            py::object date_format = string_to_code.get()(typed);
            bool datetime_source = truthy(is_datetime64_any_dtype.get()(self.attr("source_dtype")));
            // Both tests are needed: the format applies only to a datetime source with a non-empty
            // format. Example: a datetime column with a typed format gives
            // ...dt.strftime(<literal>).astype('string'); with the box left empty it gives
            // ...astype('string').
            if (datetime_source && truthy(typed)) {
                return self.attr("_get_datetime_code")("date_format"_a = date_format);
            }
            // DF_OLD is read at call time here, whereas the templated handlers fix df_old when the
            // module is defined.
            return py::object(py::str(text(global("DF_OLD")) + "[" + loop_variable() + "].astype('string')"));
        },
        py::arg("self"), py::arg("option_section"));
    // The format arrives already written as a code literal.
    to_string.def(
        "_get_datetime_code",
        [](py::object, py::object date_format) {
            return text(global("DF_OLD")) + "[" + loop_variable() + "].dt.strftime(" + text(date_format) +
                   ").astype('string')";
        },
        py::arg("self"), py::arg("date_format"));
    to_string.finish(&ToString);

    // Integer targets: the nullable type ('Int<n>') when any chosen column holds
    // a missing value, the plain type otherwise ('int' for 64 bits).
    pyglue::Class nullable_int(mod, "ToNullableInt", {DefaultHandler.obj()}, nullptr);
    nullable_int.attr("bit_size", py::str("TO BE OVERRIDDEN"));
    nullable_int.def(
        "get_code",
        [](py::object self, py::object option_section, py::args, py::kwargs) {
            std::string options = options_text(self, option_section);
            py::object bit_size = class_setting(self, "bit_size");
            std::string size_text = text(bit_size);
            // The plain 64-bit type is written without its width; the other sizes keep theirs.
            std::string width_text = bit_size.equal(py::int_(64)) ? "" : size_text;
            std::string head = text(global("DF_OLD")) + "[" + loop_variable() + "].astype('";
            // Examples: 32 bits with a missing value gives astype('Int32') and 64 gives
            // astype('Int64'). Without missing values, 32 gives astype('int32') and 64 gives
            // astype('int').
            if (truthy(self.attr("has_na"))) return head + "Int" + size_text + "'" + options + ")";
            return head + "int" + width_text + "'" + options + ")";
        },
        py::arg("self"), py::arg("option_section"));
    nullable_int.finish(&ToNullableInt);

    // Each sized class only sets bit_size and inherits get_code from ToNullableInt; no Ref is
    // filled for these.
    for (auto [name, bits] : {std::pair<const char *, int>{"ToInt64", 64}, {"ToInt32", 32}, {"ToInt16", 16}, {"ToInt8", 8}}) {
        pyglue::Class sized(mod, name, {ToNullableInt.obj()}, nullptr);
        sized.attr("bit_size", py::int_(bits));
        sized.finish();
    }

    // Templated handlers: two %s slots, the column expression and the options.
    struct Templated {
        const char *name;
        std::string template_;
    };
    const Templated templated[] = {
        {"ToUnsignedInt64", df_old + "[%s].astype('uint64'%s)"},
        {"ToUnsignedInt32", df_old + "[%s].astype('uint32'%s)"},
        {"ToUnsignedInt16", df_old + "[%s].astype('uint16'%s)"},
        {"ToUnsignedInt8", df_old + "[%s].astype('uint8'%s)"},
        {"ToFloat64", df_old + "[%s].astype('float64'%s)"},
        {"ToFloat32", df_old + "[%s].astype('float32'%s)"},
        {"ToFloat16", df_old + "[%s].astype('float16'%s)"},
        {"ToBool", df_old + "[%s].astype(bool%s)"},
        {"ToCategory", df_old + "[%s].astype('category'%s)"},
        {"ToObject", df_old + "[%s].astype('object'%s)"},
    };
    // Each template has df_old fixed into it, and the inherited get_code fills both slots. These
    // handlers keep the empty panel from DefaultHandler, so their options slot stays empty.
    for (const Templated &t : templated) {
        pyglue::Class handler(mod, t.name, {DefaultHandler.obj()}, nullptr);
        handler.attr("default_code_template", py::str(t.template_));
        handler.finish();
    }

    pyglue::Class to_datetime(mod, "ToDatetime", {DefaultHandler.obj()}, nullptr);
    // Its panel always returns one keyword, so the options slot is never empty here. For example,
    // an empty format gives pd.to_datetime(<df_old>[column_name], infer_datetime_format=True).
    to_datetime.attr("default_code_template", py::str("pd.to_datetime(" + df_old + "[%s], %s)"));
    to_datetime.def("get_options_embeddable", [](py::object) { return DatetimeOptionsEmbeddable.obj(); },
                    py::arg("self"));
    to_datetime.finish();

    pyglue::Class to_timedelta(mod, "ToTimedelta", {DefaultHandler.obj()}, nullptr);
    // No panel override, so the options stay empty and the code is
    // pd.to_timedelta(<df_old>[column_name]).
    to_timedelta.attr("default_code_template", py::str("pd.to_timedelta(" + df_old + "[%s]%s)"));
    to_timedelta.finish();

    // The separator row: writes no code; its panel asks for another choice.
    pyglue::Class advanced(mod, "AdvancedSection", {DefaultHandler.obj()}, nullptr);
    advanced.def(
        "__init__",
        [](py::object self, py::object columns, py::object source_dtype, py::args args, py::kwargs kwargs) {
            // has_na is not a named parameter here, so it must arrive through args or kwargs; the
            // base constructor requires it.
            pyglue::super(AdvancedSection.get(), self).attr("__init__")(columns, source_dtype, *args, **kwargs);
            py::dict embeddable_kwargs;
            // Replaces the base's empty dict so that the HTML panel receives this message as its
            // html keyword.
            embeddable_kwargs["html"] = py::str("<b>This is a separator. Please select another data type</b>");
            self.attr("embeddable_kwargs") = embeddable_kwargs;
        },
        py::arg("self"), py::arg("columns"), py::arg("source_dtype"));
    advanced.def("get_options_embeddable", [](py::object) { return HTMLEmbeddable.obj(); }, py::arg("self"));
    advanced.finish(&AdvancedSection);
}

}  // namespace retype
