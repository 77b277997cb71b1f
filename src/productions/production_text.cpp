#include "productions/production_text.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "console/number_text.h"

namespace quorvel {

namespace {

// The most characters a value takes: "%8.5f" of the largest float is 46.
constexpr std::size_t kValueRoom = 48;
constexpr std::size_t kWrapRoom = 17;  // "\n" and 16 blanks

// Room for `need` more characters after the first `used` of `buffer`.
char* room(std::string& buffer, std::size_t used, std::size_t need) {
  if (buffer.size() - used < need) buffer.resize(std::max(2 * buffer.size(), used + need));
  return buffer.data() + used;
}

}  // namespace

void ProductionText::clear() {
  screen_used_ = save_used_ = 0;
  screen_ends_.clear();
  save_ends_.clear();
  lines_.clear();
}

std::string_view ProductionText::span(const std::string& text, const std::vector<std::size_t>& ends,
                                      std::size_t from, std::size_t to) {
  if (ends.empty() || from >= to) return {};
  assert(to <= ends.size());
  const std::size_t begin = from == 0 ? 0 : ends[from - 1];
  return std::string_view(text.data() + begin, ends[to - 1] - begin);
}

// One vector by the rule of seven; returns the screen lines it wrapped to.
// Each value is written once on the screen and copied to the save record.
int ProductionText::append_vector(char*& screen, char*& save, const float* values, int n) {
  int wrapped = 0;
  int column = 1;
  char* s = screen;
  char* f = save;
  for (int i = 0; i < n; ++i) {
    char* end = write_fixed5_8(s, values[i]);
    if (saving_) {
      const std::size_t length = static_cast<std::size_t>(end - s);
      *f++ = ' ';
      std::memcpy(f, s, length);
      f += length;
    }
    s = end;
    if (column >= 7 && i + 1 < n) {
      *s++ = '\n';
      std::memset(s, ' ', 16);
      s += 16;
      if (saving_) *f++ = '\n';
      column = 0;
      ++wrapped;
    }
    ++column;
  }
  screen = s;
  save = f;
  return wrapped;
}

void ProductionText::add(const float* inputs, int n_inputs, const float* outputs, int n_outputs) {
  assert(n_inputs >= 0 && n_outputs >= 0);
  const std::size_t values = static_cast<std::size_t>(n_inputs) + static_cast<std::size_t>(n_outputs);
  const std::size_t bound = 64 + values * (kValueRoom + kWrapRoom);
  char* const screen_begin = room(screen_, screen_used_, bound);
  char* const save_begin = saving_ ? room(save_, save_used_, bound) : nullptr;
  char* s = screen_begin;
  char* f = save_begin;
  static constexpr std::string_view kInput = "Input vector:   ";
  static constexpr std::string_view kOutput = "\nOutput vector:  ";
  std::memcpy(s, kInput.data(), kInput.size());
  s += kInput.size();
  int lines = 2 + append_vector(s, f, inputs, n_inputs);
  std::memcpy(s, kOutput.data(), kOutput.size());
  s += kOutput.size();
  if (saving_) *f++ = '\n';
  lines += append_vector(s, f, outputs, n_outputs);
  *s++ = '\n';
  *s++ = '\n';
  if (saving_) {
    *f++ = '\n';
    *f++ = '\n';
  }
  assert(static_cast<std::size_t>(s - screen_begin) <= bound);
  screen_used_ += static_cast<std::size_t>(s - screen_begin);
  screen_ends_.push_back(screen_used_);
  if (saving_) {
    assert(static_cast<std::size_t>(f - save_begin) <= bound);
    save_used_ += static_cast<std::size_t>(f - save_begin);
    save_ends_.push_back(save_used_);
  }
  lines_.push_back(lines);
}

}  // namespace quorvel
