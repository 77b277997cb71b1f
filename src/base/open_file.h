// Opening a file the user named, for reading.
#pragma once

#include <cstdio>
#include <string>

namespace quorvel {

// Opens `name` for reading; a folder counts as a file that cannot be
// opened. Null when it cannot be opened.
std::FILE* open_for_reading(const std::string& name);

}  // namespace quorvel
