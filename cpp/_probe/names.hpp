// The names morvantis._probe imports, each once.
#pragma once
#include "pyglue/pyglue.hpp"

namespace probe::names {
using pyglue::AtUse;
using pyglue::Global;

inline Global VBox{"ipywidgets", "VBox"};
inline Global Unicode{"traitlets", "Unicode"};
inline Global lru_cache{"functools", "lru_cache"};
// A module global that callers may rebind: `describe` looks it up at each call.
inline Global show{"builtins", "repr", "show"};
inline Global answer{pyglue::computed, "ANSWER", [] { return pyglue::py::object(pyglue::py::int_(42)); }};
// A switch read from its module at every call.
inline AtUse DEACTIVATE_ASYNC_CALLS{"morvantis._environment", "DEACTIVATE_ASYNC_CALLS"};
// A name the module's body defines, looked up in it when used.
inline pyglue::OwnName Plain{"Plain"};
}  // namespace probe::names
