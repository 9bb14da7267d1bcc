// The kit's own imports: bound as globals of whichever module links the kit.
// The names the kit reads from the module's own table are in Kit::names.
#pragma once
#include "pyglue/pyglue.hpp"

namespace dtype_kit::names {
using pyglue::Global;

inline Global VBox{"ipywidgets", "VBox"};
inline Global HTML{"ipywidgets", "HTML"};
inline Global replace_children{"morvantis.widgets._ownership", "replace_children"};

// The names that the kit, or the module that links it, defines during the
// module's load, read from the module's namespace when used; each module
// checks when it has loaded that all are bound.
using pyglue::OwnName;
inline OwnName NoOptionsEmbeddable{"NoOptionsEmbeddable"};
inline OwnName HTMLEmbeddable{"HTMLEmbeddable"};
inline OwnName DatetimeOptionsEmbeddable{"DatetimeOptionsEmbeddable"};
inline OwnName DatetimeToStringOptionsEmbeddable{"DatetimeToStringOptionsEmbeddable"};
inline OwnName ADVANCED_SECTION_SEPARATOR{"ADVANCED_SECTION_SEPARATOR"};
inline OwnName DTYPE_TRANSFORMATION{"DTYPE_TRANSFORMATION"};
inline OwnName DTYPE_CHOICES{"DTYPE_CHOICES"};
inline OwnName DtypeSelector{"DtypeSelector"};
inline OwnName has_na{"has_na"};
}  // namespace dtype_kit::names

// Attribute names that several files of the kit and of the two modules that
// link it read or set, each written once.
namespace dtype_kit::attrs {
inline constexpr const char *string_format_text = "string_format_text";
inline constexpr const char *has_na = "has_na";
inline constexpr const char *dtype_selector = "dtype_selector";
inline constexpr const char *dtype_selector_wrapper = "dtype_selector_wrapper";
inline constexpr const char *source_dtype = "source_dtype";
inline constexpr const char *embeddable_kwargs = "embeddable_kwargs";
inline constexpr const char *dropdown = "dropdown";
inline constexpr const char *option_section = "option_section";
inline constexpr const char *default_code_template = "default_code_template";
inline constexpr const char *target_dtype = "target_dtype";
inline constexpr const char *_update_dtype_selector = "_update_dtype_selector";
inline constexpr const char *get_kwargs = "get_kwargs";
}  // namespace dtype_kit::attrs
