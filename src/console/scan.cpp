/*
 * Reads words, integers and floats from a character source, much as scanf does. A scanner skips
 * leading blanks, takes characters while they fit, and puts back the first one that does not, so
 * the next call starts there. Only that one character is put back: what a failed scan had already
 * taken stays consumed. The parse functions run the same scanners over a string; the prefix forms
 * ignore what follows the number, while the whole forms require the text to end there.
 */
#include "console/scan.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace quorvel {

// The returned character is still in the source, so callers can test for the end without losing
// the start of the next item.
int skip_white(CharSource& in) {
  int c = in.get();
  while (c != EOF && is_blank_char(c)) c = in.get();
  in.unget(c);
  return c;
}

// At the end of the input `word` keeps its old contents; otherwise it gets at least one character.
Scan scan_word(CharSource& in, std::string& word) {
  if (skip_white(in) == EOF) return Scan::end;
  word.clear();
  int c = in.get();
  while (c != EOF && !is_blank_char(c)) {
    word.push_back(static_cast<char>(c));
    c = in.get();
  }
  in.unget(c);
  return Scan::ok;
}

Scan scan_integer(CharSource& in, long long& value) {
  if (skip_white(in) == EOF) return Scan::end;
  int c = in.get();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = (c == '-');
    c = in.get();
  }
  if (c == EOF || !std::isdigit(c)) {
    // Like scanf, a lone sign is consumed; the offending character stays.
    in.unget(c);
    return c == EOF ? Scan::end : Scan::mismatch;
  }
  unsigned long long magnitude = 0;
  bool overflow = false;
  while (c != EOF && std::isdigit(c)) {
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so magnitude never wraps. After 1844674407370955161 a digit 5
    // still fits and gives ULLONG_MAX, but a 6 sets overflow. The flag stays set, and the
    // remaining digits are still consumed.
    if (magnitude > (ULLONG_MAX - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
    c = in.get();
  }
  in.unget(c);
  if (negative) {
    if (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX) + 1) {
      value = LLONG_MIN;
    } else {
      // Negating as unsigned also covers LLONG_MIN, whose magnitude 2^63 has no positive long
      // long.
      value = static_cast<long long>(0ULL - magnitude);
    }
  } else {
    value = (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX))
                ? LLONG_MAX
                : static_cast<long long>(magnitude);
  }
  return Scan::ok;
}

// A number outside 16 bits is not a mismatch: it goes through wrap_int16 and the scan is ok.
// Otherwise `value` is left alone.
Scan scan_int16(CharSource& in, int16_t& value) {
  long long v = 0;
  Scan r = scan_integer(in, v);
  if (r == Scan::ok) value = wrap_int16(v);
  return r;
}

namespace {

// `letters` must be lower case, since only the input is lowered. The text keeps the letters as
// typed.
bool match_letters(CharSource& in, std::string& text, const char* letters) {
  for (const char* p = letters; *p; ++p) {
    int c = in.get();
    if (c == EOF || std::tolower(c) != *p) {
      in.unget(c);
      return false;
    }
    text.push_back(static_cast<char>(c));
  }
  return true;
}

// Collects the longest prefix of the input that may begin a float and says
// whether the collected text is a complete number.
bool collect_float(CharSource& in, std::string& text) {
  int c = in.get();
  if (c == '+' || c == '-') {
    text.push_back(static_cast<char>(c));
    c = in.get();
  }
  if (c != EOF && std::tolower(c) == 'i') {
    text.push_back(static_cast<char>(c));
    if (!match_letters(in, text, "nf")) return false;
    // "infinity" is taken whole when it is there.
    int n = in.get();
    // Only a look ahead, but an 'i' here commits to the long form: "infix" is a mismatch although
    // "inf" alone is a number.
    in.unget(n);
    if (n != EOF && std::tolower(n) == 'i') {
      if (!match_letters(in, text, "inity")) return false;
    }
    return true;
  }
  if (c != EOF && std::tolower(c) == 'n') {
    text.push_back(static_cast<char>(c));
    if (!match_letters(in, text, "an")) return false;
    int n = in.get();
    if (n == '(') {
      text.push_back('(');
      n = in.get();
      while (n != EOF && (std::isalnum(n) || n == '_')) {
        text.push_back(static_cast<char>(n));
        n = in.get();
      }
      // An opened parenthesis must be closed: "nan(12)" is taken whole, "nan(12" fails.
      if (n != ')') {
        in.unget(n);
        return false;
      }
      text.push_back(')');
    } else {
      in.unget(n);
    }
    return true;
  }
  bool hex = false;
  int digits = 0;
  if (c == '0') {
    text.push_back('0');
    ++digits;
    c = in.get();
    if (c == 'x' || c == 'X') {
      hex = true;
      text.push_back(static_cast<char>(c));
      // The 0 of the prefix does not count as a digit, so "0x" alone fails where "0" is a number.
      digits = 0;
      c = in.get();
    }
  }
  auto is_mantissa_digit = [hex](int ch) {
    return ch != EOF && (hex ? std::isxdigit(ch) : std::isdigit(ch));
  };
  while (is_mantissa_digit(c)) {
    text.push_back(static_cast<char>(c));
    ++digits;
    c = in.get();
  }
  if (c == '.') {
    text.push_back('.');
    c = in.get();
    while (is_mantissa_digit(c)) {
      text.push_back(static_cast<char>(c));
      ++digits;
      c = in.get();
    }
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." and a lone sign do not.
  if (digits == 0) {
    in.unget(c);
    return false;
  }
  // 'e' is itself a hexadecimal digit, so hexadecimal numbers mark the exponent with 'p'.
  int exponent_mark = hex ? 'p' : 'e';
  if (c != EOF && std::tolower(c) == exponent_mark) {
    text.push_back(static_cast<char>(c));
    c = in.get();
    if (c == '+' || c == '-') {
      text.push_back(static_cast<char>(c));
      c = in.get();
    }
    int exponent_digits = 0;
    while (c != EOF && std::isdigit(c)) {
      text.push_back(static_cast<char>(c));
      ++exponent_digits;
      c = in.get();
    }
    in.unget(c);
    // There is no falling back to the part before the mark: "1e+" fails rather than giving 1.
    return exponent_digits > 0;
  }
  in.unget(c);
  return true;
}

}  // namespace

Scan scan_float(CharSource& in, float& value) {
  if (skip_white(in) == EOF) return Scan::end;
  std::string text;
  if (!collect_float(in, text)) return Scan::mismatch;
  // A number too large for a float still scans as ok, because strtof returns an infinity for it.
  value = std::strtof(text.c_str(), nullptr);
  return Scan::ok;
}

// The newline itself stays in the source for the next read.
Scan skip_to_newline(CharSource& in) {
  int c = in.get();
  while (c != EOF && c != '\n') c = in.get();
  if (c == EOF) return Scan::end;
  in.unget(c);
  return Scan::ok;
}

// Unlike scan_word this skips no leading blanks, so it consumes nothing when the word has already
// ended.
void skip_rest_of_word(CharSource& in) {
  int c = in.get();
  while (c != EOF && !is_blank_char(c)) c = in.get();
  in.unget(c);
}

bool parse_int16_prefix(const std::string& word, int16_t& value) {
  CharSource src = CharSource::of_text(word);
  return scan_int16(src, value) == Scan::ok;
}

bool parse_int32_prefix(const std::string& word, int32_t& value) {
  CharSource src = CharSource::of_text(word);
  long long v = 0;
  // Out of range is refused here, not wrapped as in parse_int16_prefix; the saturated results of
  // scan_integer fail the same test.
  if (scan_integer(src, v) != Scan::ok || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool parse_float_prefix(const std::string& word, float& value) {
  CharSource src = CharSource::of_text(word);
  return scan_float(src, value) == Scan::ok;
}

// Leading blanks are accepted but nothing may follow the digits: " 7" passes, "7 " and "7x" fail.
// Both bounds are inclusive, and `value` changes only on success.
bool parse_whole_integer(const std::string& word, long long low, long long high, long long& value) {
  CharSource src = CharSource::of_text(word);
  long long v = 0;
  // scan_integer saturates, so a value beyond long long is out of range too.
  if (scan_integer(src, v) != Scan::ok || src.get() != EOF) return false;
  if (v < low || v > high) return false;
  value = v;
  return true;
}

bool parse_whole_float(const std::string& word, float& value) {
  CharSource src = CharSource::of_text(word);
  std::string text;
  // The order matters: blanks are skipped first because collect_float does not skip them, and the
  // end is tested only after a complete number.
  if (skip_white(src) == EOF || !collect_float(src, text) || src.get() != EOF) return false;
  value = std::strtof(text.c_str(), nullptr);
  return true;
}

}  // namespace quorvel
