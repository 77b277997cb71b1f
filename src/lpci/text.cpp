/*
 * Formats text onto the end of strings and writes blocks of text to the log.
 */
#include "lpci/text.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "shell/simulator.h"

namespace quorvel {

void appendf(std::string& out, const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up `args`, so a second pass needs its own copy.
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    out.append(small, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    // Taken from 256 characters on, as `small` also needs room for the terminating null.
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    out.append(big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
}

void write_log(Simulator& sim, const std::string& text) {
  if (!sim.log_fp) return;
  std::fwrite(text.data(), 1, text.size(), sim.log_fp);
  std::fflush(sim.log_fp);
}

}  // namespace quorvel
