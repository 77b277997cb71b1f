#include "productions/value_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quorvel {

void append_fixed5(std::string& out, float value) {
  char text[64];
  std::size_t length;
  const double v = static_cast<double>(value);
  if (std::isnan(v)) {
    const char* word = std::signbit(v) ? "-nan" : "nan";
    length = std::strlen(word);
    std::memcpy(text, word, length);
  } else {
    // Fixed with a precision rounds as printf does: the exact binary value,
    // ties to even.
    length = static_cast<std::size_t>(std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 5).ptr - text);
  }
  if (length < 8) out.append(8 - length, ' ');
  out.append(text, length);
}

}  // namespace quorvel
