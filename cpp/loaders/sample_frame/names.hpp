// The names morvantis.loaders.sample_frame imports, each once.
#pragma once
#include "pyglue/pyglue.hpp"

namespace sample_frame::names {
using pyglue::Global;

inline Global HTML{"ipywidgets", "HTML"};
inline Global LoaderPlugin{"morvantis.plugins", "LoaderPlugin"};
inline Global Singleselect{"morvantis.plugins", "Singleselect"};
inline Global DF_NEW{"morvantis.plugins", "DF_NEW"};
}  // namespace sample_frame::names
