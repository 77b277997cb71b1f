// Formatted input with the semantics of C's scanf conversions "%s", "%d",
// "%f" and "%[^\n]", over a stream of characters (a file or a string).
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "base/mapped_file.h"

namespace quorvel {

// Where characters come from: an open C stream or an in-memory text.
//
// A stream is read a character at a time (of_file: the console, whose input
// must not be read ahead) or in blocks (of_file_blocks: files read whole;
// a large regular file is mapped into memory instead).
// A source reading in blocks sets the stream back, when it is dropped, to
// just after the last character it handed out, so that the stream's owner
// may go on reading it or rewind it; so it must be dropped before the
// stream is closed. A stream that cannot seek (a pipe) is read a character
// at a time.
class CharSource {
 public:
  static CharSource of_file(std::FILE* fp) {
    CharSource s;
    s.fp_ = fp;
    return s;
  }
  static CharSource of_file_blocks(std::FILE* fp);
  static CharSource of_text(std::string text) {
    CharSource s;
    s.buffer_ = std::move(text);
    s.text_ = s.buffer_.data();
    s.end_ = s.buffer_.size();
    s.at_end_ = true;
    return s;
  }

  // Asked for more input when the text handed over so far is used up: it
  // may give the next line (line), say that the input has ended (end), or
  // leave the reading to the stream (none). Set for a line editor at the
  // terminal; a source without one reads as before.
  enum class Refill { line, none, end };
  using Refiller = std::function<Refill(std::string&)>;
  void set_refill(Refiller refill) { refill_ = std::move(refill); }

  CharSource(CharSource&& other) noexcept { take(other); }
  CharSource& operator=(CharSource&& other) noexcept {
    if (this != &other) {
      give_back();
      take(other);
    }
    return *this;
  }
  CharSource(const CharSource&) = delete;
  CharSource& operator=(const CharSource&) = delete;
  ~CharSource() { give_back(); }

  int get() {
    if (pos_ < end_) return static_cast<unsigned char>(text_[pos_++]);
    return get_more();
  }
  // Puts back the character the last get() returned.
  void unget(int c) {
    if (c == EOF) return;
    if (pos_ > 0) {
      --pos_;
    } else if (fp_ && !blocks_) {
      std::ungetc(c, fp_);
    }
  }
  std::FILE* file() const { return fp_; }
  // The characters not yet handed out of the text in memory (a text, a
  // block, a mapping or a line handed over by the refill); the stream's
  // own buffer is not looked at.
  std::string_view held() const { return std::string_view(text_ + pos_, end_ - pos_); }
  // The characters not yet handed out that are already in memory (here or
  // in the stream's buffer): get() hands them out without waiting for the
  // input. Empty when there are none or it cannot tell.
  std::string_view in_hand() const;

  // The unread characters held in memory, for readers that take a whole
  // number at a time: at least `want` of them unless the input ends sooner.
  // Empty when the source reads a character at a time.
  std::string_view window(std::size_t want) {
    if (blocks_ && end_ - pos_ < want && !at_end_) fill(want);
    return std::string_view(text_ + pos_, end_ - pos_);
  }
  // True when the window holds all the rest of the input.
  bool window_is_rest() const { return at_end_; }
  // Takes `n` characters of the window as read.
  void advance(std::size_t n) {
    assert(n <= end_ - pos_);
    pos_ += n;
  }
  // The characters handed out (or taken by advance) so far: the place in
  // the input of the window's first character.
  std::uint64_t offset() const { return dropped_ + pos_; }
  // The characters from where the source began to the end of its file, when
  // it reads a regular file in blocks; 0 when that cannot be told.
  std::uint64_t length() const;

 private:
  CharSource() = default;
  int get_more();
  void fill(std::size_t want);
  void take(CharSource& other) noexcept;
  void give_back() noexcept;

  std::FILE* fp_ = nullptr;
  bool blocks_ = false;   // fp_ is read in blocks into buffer_
  bool at_end_ = false;   // buffer_ holds all the rest of the input
  bool saw_end_ = false;  // get() has returned EOF
  std::string buffer_;    // the text, or the block read last
  MappedFile map_;        // or the rest of the file, mapped
  const char* text_ = nullptr;  // the characters: buffer_'s or map_'s
  std::size_t pos_ = 0;   // next character of text_
  std::size_t end_ = 0;   // end of the valid characters of text_
  std::uint64_t dropped_ = 0;  // characters read and dropped from the front of buffer_
  std::uint64_t start_ = 0;    // the stream's place where the source began
  Refiller refill_;       // the line editor's next line, at the terminal
};

enum class Scan { ok, mismatch, end };

// ' ', '\t', '\n', '\v', '\f' and '\r'.
inline bool is_blank_char(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Skips white space, newlines included. Returns the first other character
// (left unread) or EOF.
int skip_white(CharSource& in);

// "%s": a maximal run of non-white characters, any length.
Scan scan_word(CharSource& in, std::string& word);

// "%d": an optionally signed decimal integer. The value saturates at the
// range of long long; callers narrow it to their field's type.
Scan scan_integer(CharSource& in, long long& value);

// "%d" into a signed 16-bit field: the value wraps modulo 65536.
Scan scan_int16(CharSource& in, int16_t& value);

// "%f" into a single-precision float (decimal, hexadecimal, inf, nan).
Scan scan_float(CharSource& in, float& value);

// The plain decimal forms of "%f" that the readers take straight from a
// window of text: an optional sign, digits with an optional point, an
// optional exponent, then white space or (when `is_rest`) the end. A short
// decimal (its digits at most 2^24 as one integer, scaled by at most 10^10
// either way) is one exact single-precision division or multiplication;
// other decimals go to from_chars. Both round as strtof does. Gives the value and the length of the number, or `other`
// for every other text (left to the full scanner).
enum class FloatForm { short_decimal, decimal, other };
FloatForm read_plain_float(std::string_view w, bool is_rest, float& value, std::size_t& length);

// The common form of "%d" the readers take straight from a window of
// text: an optional sign and 1 to 18 digits, followed by a character that
// is no digit or (when `is_rest`) by the end. Gives the value and the
// length of the number; false for every other text (left to the full
// scanner, which reads the same numbers to the same values).
bool read_plain_integer(std::string_view w, bool is_rest, long long& value, std::size_t& length);

// Drops the rest of the word a read failed on: reads up to, not including,
// the next white space, so that nothing after the word is lost.
void skip_rest_of_word(CharSource& in);

// "%[^\n]" discarded: reads up to, not including, the next newline.
// Returns end when the stream ended before a newline was seen.
Scan skip_to_newline(CharSource& in);

// Narrowing of a read integer to int16 with wrap-around.
inline int16_t wrap_int16(long long v) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long long>(v) & 0xffffu));
}

// Number reading from a word, as sscanf("%d") / sscanf("%f") would: a
// number at the start of the word. Returns false when none is there.
bool parse_int16_prefix(const std::string& word, int16_t& value);
bool parse_float_prefix(const std::string& word, float& value);
// The same into a 32-bit count, which is not wrapped: false also when the
// number does not fit it.
bool parse_int32_prefix(const std::string& word, int32_t& value);

// A whole word as a number: an optionally signed decimal integer within
// [low, high], or a float in any form "%f" reads, with nothing after it.
// False (value unchanged) for anything else, an integer out of range included.
bool parse_whole_integer(const std::string& word, long long low, long long high, long long& value);
bool parse_whole_float(const std::string& word, float& value);

}  // namespace quorvel
