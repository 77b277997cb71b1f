// printf-style formatting into strings.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace quorvel {

// Appends printf-formatted text to `out`.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void vappendf(std::string& out, const char* format, va_list args);

// `text` with every line longer than `width` broken at its last blanks
// before the width (the blank dropped); a word longer than the width stays
// whole on a line of its own. Lines within the width are kept as they are.
std::string fit_lines(std::string_view text, std::size_t width = 80);

}  // namespace quorvel
