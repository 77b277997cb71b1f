/*
 * Lays out productions as text in two buffers that only grow, one for the screen and one for the
 * save record, noting where each production ends. A caller clears, reserves, adds productions one
 * by one and then takes views of any range. The views point into the buffers, so they hold only
 * until the next reserve, add or clear.
 */
#include "productions/production_text.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/number_text.h"

namespace quorvel {

namespace {

// The most characters a value takes: "%8.5f" of the largest float is 46.
constexpr std::size_t kValueRoom = 48;
constexpr std::size_t kWrapRoom = 17;  // "\n" and 16 blanks

}  // namespace

// Does not advance `used`: the caller writes first and then adds what it wrote. Growth at least
// doubles, so with 90 of 100 used and 30 needed the capacity becomes 200. Pointers taken earlier
// are then dead.
char* ProductionText::Text::room(std::size_t need) {
  if (capacity - used < need) {
    const std::size_t grown = std::max(2 * capacity, used + need);
    std::unique_ptr<char[]> bigger(new char[grown]);
    if (used > 0) std::memcpy(bigger.get(), data.get(), used);
    data = std::move(bigger);
    capacity = grown;
  }
  return data.get() + used;
}

// Each entry of `ends` is the offset just past a production: with ends 50, 120, 170 the range [1,
// 3) is characters 50 to 170.
std::string_view ProductionText::Text::span(std::size_t from, std::size_t to) const {
  if (ends.empty() || from >= to) return {};  // empty: the save record when not saving
  assert(to <= ends.size());
  const std::size_t begin = from == 0 ? 0 : ends[from - 1];
  return std::string_view(data.get() + begin, ends[to - 1] - begin);
}

// The memory is kept for the next run, which writes over the old text.
void ProductionText::clear() {
  screen_.used = save_.used = 0;
  screen_.ends.clear();
  save_.ends.clear();
  lines_.clear();
}

void ProductionText::reserve(std::size_t productions, int n_inputs, int n_outputs) {
  const std::size_t values = static_cast<std::size_t>(n_inputs) + static_cast<std::size_t>(n_outputs);
  const std::size_t wraps = values / 7 + 2;
  // Only an estimate: longer values cost a regrowth in add, not an overrun.
  screen_.room(productions * (40 + 8 * values + 17 * wraps));
  if (saving_) save_.room(productions * (8 + 9 * values + wraps));
  screen_.ends.reserve(screen_.ends.size() + productions);
  save_.ends.reserve(save_.ends.size() + productions);
  lines_.reserve(lines_.size() + productions);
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
      if (length == 8) {
        std::memcpy(f, s, 8);
      } else {
        std::memcpy(f, s, length);
      }
      f += length;
    }
    s = end;
    // No break follows the last value: 14 values wrap once, 15 twice.
    if (column >= 7 && i + 1 < n) {
      *s++ = '\n';
      std::memset(s, ' ', 16);
      s += 16;
      if (saving_) *f++ = '\n';
      // The increment below makes this 1 for the new line's first value.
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
  // Worst case for both vectors, taken at once because the raw pointers below could not survive a
  // regrowth midway.
  const std::size_t bound = 64 + values * (kValueRoom + kWrapRoom);
  char* const screen_begin = screen_.room(bound);
  char* const save_begin = saving_ ? save_.room(bound) : nullptr;
  char* s = screen_begin;
  char* f = save_begin;
  static constexpr std::string_view kInput = "Input vector:   ";
  static constexpr std::string_view kOutput = "\nOutput vector:  ";
  std::memcpy(s, kInput.data(), kInput.size());
  s += kInput.size();
  // The 2 counts the vectors' own first lines: 3 inputs and 15 outputs give 2 + 0 + 2 = 4.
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
  screen_.used += static_cast<std::size_t>(s - screen_begin);
  screen_.ends.push_back(screen_.used);
  // When not saving, `ends` stays empty, which span answers with an empty view.
  if (saving_) {
    assert(static_cast<std::size_t>(f - save_begin) <= bound);
    save_.used += static_cast<std::size_t>(f - save_begin);
    save_.ends.push_back(save_.used);
  }
  lines_.push_back(lines);
}

}  // namespace quorvel
