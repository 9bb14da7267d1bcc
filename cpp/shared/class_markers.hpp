// The marker text of a class attribute that every subclass must set: a class
// that still shows it has not been finished.
#pragma once

inline constexpr const char *TO_BE_OVERRIDEN = "TO BE OVERRIDEN";
