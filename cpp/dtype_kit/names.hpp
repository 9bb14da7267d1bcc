// The kit's own imports: bound as globals of whichever module links the kit.
// The names the kit reads from the module's own table are in Kit::names.
#pragma once
#include "pyglue/pyglue.hpp"

namespace dtype_kit::names {
using pyglue::Global;

inline Global VBox{"ipywidgets", "VBox"};
inline Global HTML{"ipywidgets", "HTML"};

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
