// The names morvantis.datasets.toy_tables imports, each once.
#pragma once
#include "pyglue/pyglue.hpp"

namespace toy_tables::names {
using pyglue::AtUse;
using pyglue::Global;
namespace py = pybind11;

inline Global pd{pyglue::whole_module, "pandas", "pd"};
inline Global MORVANTIS_LIBRARY_ROOT_PATH{"morvantis._path", "MORVANTIS_LIBRARY_ROOT_PATH"};

// The two sample files beside the module, joined onto the package folder's path
// object once, when the module loads; nothing on the disk is touched.
inline Global titanic_csv{pyglue::computed, "titanic_csv",
                         [] { return MORVANTIS_LIBRARY_ROOT_PATH.get() / py::str("datasets") / py::str("titanic.csv"); }};
inline Global sales_csv{pyglue::computed, "sales_csv",
                        [] { return MORVANTIS_LIBRARY_ROOT_PATH.get() / py::str("datasets") / py::str("sales.csv"); }};

// The module's own reader, looked up at each call as a module global is.
inline AtUse get_titanic_df{"morvantis.datasets.toy_tables", "get_titanic_df"};
}  // namespace toy_tables::names
