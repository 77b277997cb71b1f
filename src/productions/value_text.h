// The text of a production value, " %8.5f" as the screens and the save file
// show it, without a printf call per number.
#pragma once

#include <string>

namespace quorvel {

// Appends the value as "%8.5f" formats it: fixed, five decimals, right
// aligned in eight columns; "inf", "-inf", "nan" and "-nan" likewise.
void append_fixed5(std::string& out, float value);

}  // namespace quorvel
