#include "console/console.h"

#include "base/format.h"
#include "console/line_editor.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cassert>

#include <cstdarg>
#include <cstdint>
#include <vector>

namespace quorvel {

namespace {
constexpr const char* kClearScreen = "\x1b[H\x1b[2J";
constexpr std::size_t kFlushAt = 1 << 16;

// Ctrl-C ended an interruptible read at the terminal.
struct ReadInterrupted {};
}  // namespace

Console::Console(CharSource in, std::FILE* out) : in_(std::move(in)), out_(out) {
  if (in_.file()) in_.set_refill([this](std::string& line) { return refill(line); });
}

Console::~Console() { flush(); }

void Console::attach_line_editor(std::unique_ptr<LineEditor> editor) { editor_ = std::move(editor); }

void Console::type_ahead(std::string line) {
  assert(in_.file() && "type-ahead goes before a stream's input");
  typed_ahead_.push_back({std::move(line) + "\n", false});
}

void Console::type_ahead_name(std::string name) {
  assert(in_.file() && "type-ahead goes before a stream's input");
  assert(name.find('\n') == std::string::npos && "a name is one line");
  typed_ahead_.push_back({std::move(name) + "\n", true});
}

CharSource::Refill Console::refill(std::string& line) {
  if (!typed_ahead_.empty()) {
    const bool shown = typed_ahead_.front().shown;
    line = std::move(typed_ahead_.front().line);
    typed_ahead_.pop_front();
    if (!shown) {
      print(line);
      flush();
    }
    return CharSource::Refill::line;
  }
  if (!editor_) return CharSource::Refill::none;
  flush();
  // The editor draws its prompt from the start of the screen row; the text
  // already there is that prompt, so it is simply drawn over.
  std::string prompt = line_tail_;
  winsize size{};
  if (!prompt.empty() && ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    prompt.erase(0, prompt.size() - prompt.size() % size.ws_col);
  }
  if (!line_tail_.empty()) {
    std::fputc('\r', out_);
    std::fflush(out_);
  }
  request_.prompt = std::move(prompt);
  const LineEditor::Result got = editor_->read(request_, line);
  line_tail_.clear();
  in_escape_ = false;
  if (got == LineEditor::Result::interrupted) throw ReadInterrupted{};
  return got == LineEditor::Result::line ? CharSource::Refill::line : CharSource::Refill::end;
}

void Console::expect(LineEditor::Kind kind, std::size_t max_chars, bool interruptible) {
  request_.kind = kind;
  request_.max_chars = max_chars;
  request_.interruptible = interruptible;
}

void Console::track_line_tail(const std::string& written) {
  for (char c : written) {
    if (in_escape_) {
      // A control sequence ends with a letter (or its introducer's end).
      if ((c >= '@' && c <= '~' && c != '[')) in_escape_ = false;
      continue;
    }
    if (c == '\x1b') {
      in_escape_ = true;
      line_tail_.clear();
    } else if (c == '\n' || c == '\r') {
      line_tail_.clear();
    } else if (c == '\b') {
      if (!line_tail_.empty()) line_tail_.pop_back();
    } else if (static_cast<unsigned char>(c) >= ' ' || c == '\t') {
      line_tail_.push_back(c);
    }
  }
}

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
  if (editor_) track_line_tail(pending_);
  pending_.clear();
}

// The output goes out before a read waits for the input, so that whoever
// answers sees the question first. When the whole reply is already in hand
// (a script's lines read ahead from a pipe or a file), nobody waits for
// the question: the output stays pending, and a script's run of answers
// does not cost a write each. The bytes written are the same either way.
void Console::flush_before_read(Reply reply) {
  if (!out_ || pending_.empty()) return;  // nothing to write
  if (!editor_ && typed_ahead_.empty()) {
    const std::string_view hand = in_.in_hand();
    bool whole = false;
    if (reply == Reply::line) {
      whole = hand.find('\n') != std::string_view::npos;
    } else {
      // A word ends at a blank: one must be in hand after it.
      std::size_t i = 0;
      if (reply == Reply::word) {
        while (i < hand.size() && is_blank_char(hand[i])) ++i;
      }
      while (i < hand.size() && !is_blank_char(hand[i])) ++i;
      whole = i < hand.size();
    }
    if (whole) return;
  }
  flush();
}

bool Console::interactive() const {
  std::FILE* in = in_.file();
  return in && out_ && isatty(fileno(in)) && isatty(fileno(out_));
}

void Console::print(const std::string& text) { write(text.data(), text.size()); }
void Console::print(std::string_view text) { write(text.data(), text.size()); }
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

std::string Console::read_word() { return read_word_as(LineEditor::Kind::file_name); }

std::string Console::read_word_as(LineEditor::Kind kind) {
  expect(kind);
  flush_before_read(Reply::word);
  std::string word;
  // A name typed ahead is the next word when only blanks are left before
  // it: it is taken whole, and its line end is left to be read.
  if (!typed_ahead_.empty() && typed_ahead_.front().whole_word &&
      in_.held().find_first_not_of(" \t\n\v\f\r") == std::string_view::npos) {
    in_.advance(in_.held().size());
    std::string line = std::move(typed_ahead_.front().line);
    typed_ahead_.front() = {"\n", false, true};
    print(line);
    flush();
    line.pop_back();
    return line;
  }
  if (scan_word(in_, word) == Scan::end) ended();
  return word;
}

// A numeric answer is one whole word: a word that is not entirely a number
// that fits the field ("12abc", "1e9" for a count, "40000" for a 16-bit
// field) is refused, and it has been read whole, so no part of it is taken
// as the next answer.
bool Console::read_int16(int16_t& value) {
  long long v = 0;
  if (!parse_whole_integer(read_word_as(LineEditor::Kind::number), INT16_MIN, INT16_MAX, v)) return false;
  value = static_cast<int16_t>(v);
  return true;
}

bool Console::read_int32(int32_t& value) {
  long long v = 0;
  if (!parse_whole_integer(read_word_as(LineEditor::Kind::number), INT32_MIN, INT32_MAX, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool Console::read_float(float& value) { return parse_whole_float(read_word_as(LineEditor::Kind::number), value); }

// Drops the rest of the word at hand. A failed number read has taken its
// whole word already, so the line end follows and nothing is dropped:
// skipping to the next word would swallow the user's next answer.
void Console::discard_word() {
  expect(request_.kind);  // the kind of the word a read failed on
  flush_before_read(Reply::word_end);
  skip_rest_of_word(in_);
}

void Console::read_through_line_end() {
  flush_before_read(Reply::line);
  int c = in_.get();
  while (c != EOF && c != '\n') c = in_.get();
  if (c == EOF) ended();
}

void Console::wait_for_enter() {
  expect(LineEditor::Kind::letter);
  read_through_line_end();
}

bool Console::wait_for_enter_unless_interrupted() {
  expect(LineEditor::Kind::letter, std::string::npos, /*interruptible=*/true);
  try {
    read_through_line_end();
  } catch (const ReadInterrupted&) {
    return false;
  }
  return true;
}

std::string Console::read_line(std::size_t max_chars) { return read_line_as(LineEditor::Kind::letter, max_chars); }

std::string Console::read_line_as(LineEditor::Kind kind, std::size_t max_chars) {
  expect(kind, max_chars);
  flush_before_read(Reply::line);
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
  // The editor hands over whole lines of at most max_chars: the line end
  // of a full one is that line's, not an empty line of its own.
  if (editor_ && c != '\n' && line.size() == max_chars) {
    const std::string_view hand = in_.in_hand();
    if (!hand.empty() && hand[0] == '\n') in_.get();
  }
  return line;
}

std::string Console::read_command_line(std::size_t max_chars) {
  return read_line_as(LineEditor::Kind::command, max_chars);
}

int16_t Console::ask_yes_no() {
  print(" (y/n): ");
  char answer = read_word_as(LineEditor::Kind::letter)[0];
  while (answer != 'y' && answer != 'n') {
    print("Bad input!  Please enter 'y' or 'n':  ");
    answer = read_word_as(LineEditor::Kind::letter)[0];
    print("\n");
  }
  wait_for_enter();
  return answer == 'y' ? 1 : 0;
}

char Console::read_command_letter() {
  std::string word = read_word_as(LineEditor::Kind::letter);
  wait_for_enter();
  return word[0];
}

}  // namespace quorvel
