// The text of a production value, " %8.5f" as the screens and the save file
// show it, without a printf call per number.
#pragma once

#include <string>

#include "base/number_text.h"

namespace quorvel {

// Appends the value as "%8.5f" formats it: fixed, five decimals, right
// aligned in eight columns; "inf", "-inf", "nan" and "-nan" likewise.
inline void append_fixed5(std::string& out, float value) { append_fixed(out, value, 5, 8); }

}  // namespace quorvel
