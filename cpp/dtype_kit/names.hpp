// The kit's own imports: bound as globals of whichever module links the kit.
// The names the kit reads from the module's own table are in Kit::names.
#pragma once
#include "pyglue/pyglue.hpp"

namespace dtype_kit::names {
using pyglue::Global;

inline Global VBox{"ipywidgets", "VBox"};
inline Global HTML{"ipywidgets", "HTML"};
inline Global replace_children{"morvantis.widgets._ownership", "replace_children"};
}  // namespace dtype_kit::names
