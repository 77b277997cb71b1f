/*
 * Formats printf-style text onto the end of a string, through a stack buffer when it fits, and
 * wraps long lines at blanks, keeping existing newlines.
 */
#include "base/format.h"

#include <cstdio>
#include <vector>

namespace quorvel {

void vappendf(std::string& out, const char* format, va_list args) {
  char small[256];
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs this copy.
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  // n excludes the closing zero: 255 characters fit, 256 go to the heap, and a negative n (an
  // error) appends nothing.
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    out.append(big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
}

void appendf(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vappendf(out, format, args);
  va_end(args);
}

std::string fit_lines(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (line.size() > width) {
      // A blank at index width still counts: at width 5, "hello world" cuts at 5.
      std::size_t cut = line.rfind(' ', width);  // the part before it fits
      // Cutting at 0 would put out an empty line.
      if (cut == std::string_view::npos || cut == 0) cut = line.find(' ', width + 1);
      if (cut == std::string_view::npos) break;  // one word: kept whole
      out.append(line.substr(0, cut));
      out.push_back('\n');
      line.remove_prefix(cut + 1);
    }
    out.append(line);
    if (end == text.size()) return out;
    out.push_back('\n');
    start = end + 1;
  }
}

}  // namespace quorvel
