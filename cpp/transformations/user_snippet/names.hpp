// The names morvantis.transformations.user_snippet imports, each once.
#pragma once
#include "pyglue/pyglue.hpp"

namespace user_snippet::names {
using pyglue::Global;

// The entries with whole_module stand for the module itself, bound under the third argument when
// one is given; the trailing comments show the matching Python import.
inline Global pd{pyglue::whole_module, "pandas", "pd"};          // import pandas as pd
inline Global np{pyglue::whole_module, "numpy", "np"};           // import numpy as np
inline Global reprlib{pyglue::whole_module, "reprlib"};           // import reprlib
inline Global weakref{pyglue::whole_module, "weakref"};           // import weakref
// From here on each entry names one attribute of a module, as a from-import would: the first
// argument is the module and the second the attribute.
inline Global dict{"builtins", "dict"};
inline Global compile{"builtins", "compile"};
inline Global eval{"builtins", "eval"};
inline Global exec{"builtins", "exec"};
inline Global HTML{"ipywidgets", "HTML"};
// These names come from the morvantis packages, not from the standard library or third-party
// modules.
inline Global Transformation{"morvantis.helper", "Transformation"};
inline Global notification{"morvantis.helper", "notification"};
inline Global DF_OLD{"morvantis.helper", "DF_OLD"};
inline Global MorvantisError{"morvantis.helper", "MorvantisError"};
inline Global MvxAutocompleteTextV0{"morvantis.widgets", "MvxAutocompleteTextV0"};
inline Global DisplayOutput{"morvantis.views.display_output", "DisplayOutput"};
}  // namespace user_snippet::names
