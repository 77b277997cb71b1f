// Formatted input with the semantics of C's scanf conversions "%s", "%d",
// "%f" and "%[^\n]", over a stream of characters (a file or a string).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace quorvel {

// Where characters come from: an open C stream or an in-memory text.
class CharSource {
 public:
  static CharSource of_file(std::FILE* fp) { CharSource s; s.fp_ = fp; return s; }
  static CharSource of_text(std::string text) {
    CharSource s;
    s.text_ = std::move(text);
    return s;
  }

  // Asked for more input when the text handed over so far is used up: it
  // may give the next line (line), say that the input has ended (end), or
  // leave the reading to the stream (none). Set for a line editor at the
  // terminal; a source without one reads as before.
  enum class Refill { line, none, end };
  using Refiller = std::function<Refill(std::string&)>;
  void set_refill(Refiller refill) { refill_ = std::move(refill); }

  int get() {
    if (pos_ < text_.size()) return static_cast<unsigned char>(text_[pos_++]);
    if (refill_) {
      std::string line;
      switch (refill_(line)) {
        case Refill::end:
          return EOF;
        case Refill::line:
          if (line.empty()) return get();
          text_ = std::move(line);
          pos_ = 1;
          return static_cast<unsigned char>(text_[0]);
        case Refill::none:
          break;
      }
    }
    if (fp_) return std::getc(fp_);
    return EOF;
  }
  // Gives back the character just read.
  void unget(int c) {
    if (c == EOF) return;
    if (pos_ > 0) {
      --pos_;
    } else if (fp_) {
      std::ungetc(c, fp_);
    }
  }
  std::FILE* file() const { return fp_; }

 private:
  std::FILE* fp_ = nullptr;
  std::string text_;  // an in-memory text, or the line a refill gave
  std::size_t pos_ = 0;
  Refiller refill_;
};

enum class Scan { ok, mismatch, end };

inline bool is_blank_char(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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

// "%[^\n]" discarded: reads up to, not including, the next newline.
// Returns end when the stream ended before a newline was seen.
Scan skip_to_newline(CharSource& in);

// Drops the rest of the word a read failed on: reads up to, not including,
// the next white space, so that nothing after the word is lost.
void skip_rest_of_word(CharSource& in);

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
