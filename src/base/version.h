// The program's version, as --version and the exported files name it.
#pragma once

namespace quorvel {

inline constexpr const char* kVersion = "2.10";

}  // namespace quorvel
