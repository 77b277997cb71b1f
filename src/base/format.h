// printf-style formatting into strings.
#pragma once

#include <cstdarg>
#include <string>

namespace quorvel {

// Appends printf-formatted text to `out`.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vappendf(std::string& out, const char* format, va_list args);

}  // namespace quorvel
