// Formatted input with the semantics of C's scanf conversions "%s", "%d",
// "%f" and "%[^\n]", over a stream of characters (a file or a string).
#pragma once

#include <cstdint>
#include <cstdio>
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

  int get() {
    if (fp_) return std::getc(fp_);
    if (pos_ < text_.size()) return static_cast<unsigned char>(text_[pos_++]);
    return EOF;
  }
  void unget(int c) {
    if (c == EOF) return;
    if (fp_) {
      std::ungetc(c, fp_);
    } else if (pos_ > 0) {
      --pos_;
    }
  }
  std::FILE* file() const { return fp_; }

 private:
  std::FILE* fp_ = nullptr;
  std::string text_;
  std::size_t pos_ = 0;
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
