#include "console/console.h"

#include "console/format.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

namespace quorvel {

namespace {
constexpr const char* kClearScreen = "\x1b[H\x1b[2J";
constexpr std::size_t kFlushAt = 1 << 16;
}  // namespace

Console::Console(CharSource in, std::FILE* out) : in_(std::move(in)), out_(out) {}

Console::~Console() { flush(); }

void Console::write(const char* data, std::size_t size) {
  if (!out_) {
    captured_.append(data, size);
    return;
  }
  pending_.append(data, size);
  if (pending_.size() >= kFlushAt) flush();
}

void Console::flush() {
  if (!out_ || pending_.empty()) return;
  std::fwrite(pending_.data(), 1, pending_.size(), out_);
  std::fflush(out_);
  pending_.clear();
}

bool Console::interactive() const {
  std::FILE* in = in_.file();
  return in && out_ && isatty(fileno(in)) && isatty(fileno(out_));
}

void Console::print(const std::string& text) { write(text.data(), text.size()); }
void Console::print(const char* text) { write(text, std::char_traits<char>::length(text)); }

void Console::printf(const char* format, ...) {
  std::string text;
  va_list args;
  va_start(args, format);
  vappendf(text, format, args);
  va_end(args);
  write(text.data(), text.size());
}

void Console::print_newlines(int n) {
  for (int i = 0; i < n; ++i) write("\n", 1);
}

void Console::print_spaces(int n) {
  for (int i = 0; i < n; ++i) write(" ", 1);
}

void Console::clear_screen() { print(kClearScreen); }

void Console::ended() {
  flush();
  throw InputEnded();
}

std::string Console::read_word() {
  flush();
  std::string word;
  if (scan_word(in_, word) == Scan::end) ended();
  return word;
}

// A numeric answer is one whole word: a word that is not entirely a number
// that fits the field ("12abc", "1e9" for a count, "40000" for a 16-bit
// field) is refused, and it has been read whole, so no part of it is taken
// as the next answer.
bool Console::read_int16(int16_t& value) {
  long long v = 0;
  if (!parse_whole_integer(read_word(), INT16_MIN, INT16_MAX, v)) return false;
  value = static_cast<int16_t>(v);
  return true;
}

bool Console::read_int32(int32_t& value) {
  long long v = 0;
  if (!parse_whole_integer(read_word(), INT32_MIN, INT32_MAX, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool Console::read_float(float& value) { return parse_whole_float(read_word(), value); }

// Drops the rest of the word at hand. A failed number read has taken its
// whole word already, so the line end follows and nothing is dropped:
// skipping to the next word would swallow the user's next answer.
void Console::discard_word() {
  flush();
  skip_rest_of_word(in_);
}

void Console::wait_for_enter() {
  flush();
  int c = in_.get();
  while (c != EOF && c != '\n') c = in_.get();
  if (c == EOF) ended();
}

std::string Console::read_line(std::size_t max_chars) {
  flush();
  std::string line;
  int c = EOF;
  while (line.size() < max_chars) {
    c = in_.get();
    if (c == EOF || c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (c == EOF && line.empty()) ended();
  // A DOS line end (CR LF) reads as a plain line end.
  if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int16_t Console::ask_yes_no() {
  print(" (y/n): ");
  char answer = read_word()[0];
  while (answer != 'y' && answer != 'n') {
    print("Bad input!  Please enter 'y' or 'n':  ");
    answer = read_word()[0];
    print("\n");
  }
  wait_for_enter();
  return answer == 'y' ? 1 : 0;
}

char Console::read_command_letter() {
  std::string word = read_word();
  wait_for_enter();
  return word[0];
}

}  // namespace quorvel
