#include "base/scan.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace quorvel {

namespace {
constexpr std::size_t kBlock = 1 << 16;
}  // namespace

CharSource CharSource::of_file_blocks(std::FILE* fp) {
  CharSource s;
  s.fp_ = fp;
  // Only a stream that can seek can be given back its unread characters.
  const long at = fp ? std::ftell(fp) : -1;
  if (at < 0) return s;
  s.blocks_ = true;
  s.start_ = static_cast<std::uint64_t>(at);
  // A large file is mapped; the stream is left where it is until the
  // source is dropped.
  constexpr std::size_t kMapAtLeast = 256 << 10;
  s.map_ = MappedFile::map(fileno(fp), static_cast<std::size_t>(at), kMapAtLeast);
  if (s.map_.mapped()) {
    s.text_ = s.map_.data();
    s.end_ = s.map_.size();
    s.at_end_ = true;
  } else {
    s.buffer_.resize(kBlock);
    s.text_ = s.buffer_.data();
  }
  return s;
}

int CharSource::get_more() {
  while (refill_) {
    std::string line;
    const Refill r = refill_(line);
    if (r == Refill::end) return EOF;
    if (r == Refill::none) break;
    if (line.empty()) continue;
    dropped_ += end_;
    buffer_ = std::move(line);
    text_ = buffer_.data();
    pos_ = 0;
    end_ = buffer_.size();
    return static_cast<unsigned char>(text_[pos_++]);
  }
  if (blocks_ && !at_end_) {
    fill(1);
    if (pos_ < end_) return static_cast<unsigned char>(text_[pos_++]);
  }
  if (fp_ && !blocks_) {
    // The lines handed over are used up: drop them, so that unget() puts
    // a character read from the stream back into the stream, not into the
    // last of those lines.
    dropped_ += end_;
    pos_ = end_ = 0;
    return std::getc(fp_);
  }
  saw_end_ = true;
  return EOF;
}

std::uint64_t CharSource::length() const {
  if (map_.mapped()) return map_.size();
  struct stat info {};
  if (!fp_ || !blocks_ || fstat(fileno(fp_), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  return size > start_ ? size - start_ : 0;
}

std::string_view CharSource::in_hand() const {
  if (pos_ < end_) return std::string_view(text_ + pos_, end_ - pos_);
#ifdef __GLIBC__
  // The stream's buffer: glibc's read pointers are public.
  if (fp_ && !blocks_ && fp_->_IO_read_ptr && fp_->_IO_read_ptr < fp_->_IO_read_end) {
    return std::string_view(fp_->_IO_read_ptr, static_cast<std::size_t>(fp_->_IO_read_end - fp_->_IO_read_ptr));
  }
#endif
  return {};
}

void CharSource::fill(std::size_t want) {
  assert(blocks_ && !map_.mapped());
  // Keep the last character handed out, so that it can still be put back.
  const std::size_t keep_from = pos_ > 0 ? pos_ - 1 : 0;
  std::memmove(buffer_.data(), buffer_.data() + keep_from, end_ - keep_from);
  dropped_ += keep_from;
  pos_ -= keep_from;
  end_ -= keep_from;
  if (buffer_.size() < end_ + want + kBlock) buffer_.resize(end_ + want + kBlock);
  text_ = buffer_.data();
  while (end_ - pos_ < want && !at_end_) {
    const std::size_t room = buffer_.size() - end_;
    const std::size_t n = std::fread(buffer_.data() + end_, 1, room, fp_);
    end_ += n;
    if (n < room) at_end_ = true;  // the end of the file, or an error, which reads as the end
  }
}

void CharSource::take(CharSource& other) noexcept {
  fp_ = other.fp_;
  blocks_ = other.blocks_;
  at_end_ = other.at_end_;
  saw_end_ = other.saw_end_;
  // The text's place in the buffer is its offset there (a short string
  // moves with the object).
  const bool in_buffer = other.text_ && !other.map_.mapped();
  buffer_ = std::move(other.buffer_);
  map_ = std::move(other.map_);
  text_ = in_buffer ? buffer_.data() : map_.data();
  start_ = other.start_;
  pos_ = other.pos_;
  end_ = other.end_;
  dropped_ = other.dropped_;
  refill_ = std::move(other.refill_);
  other.fp_ = nullptr;
  other.blocks_ = false;
  other.buffer_.clear();
  other.text_ = nullptr;
  other.pos_ = other.end_ = 0;
}

void CharSource::give_back() noexcept {
  // The stream was read ahead by what is still unread: step back over it.
  // Seeking also clears the stream's end-of-file mark where a block read
  // met the end but get() never returned EOF, as reading a character at a
  // time would have left it.
  if (fp_ && map_.mapped()) {
    // A mapped file was not read through the stream: it is set just after
    // the last character handed out, or at the end with its end-of-file
    // mark when the end was read.
    if (saw_end_) {
      std::fseek(fp_, 0, SEEK_END);
      std::getc(fp_);
    } else {
      std::fseek(fp_, static_cast<long>(start_ + pos_), SEEK_SET);
    }
  } else if (fp_ && blocks_ && !saw_end_) {
    std::fseek(fp_, -static_cast<long>(end_ - pos_), SEEK_CUR);
  }
  map_.unmap();
  fp_ = nullptr;
}

int skip_white(CharSource& in) {
  for (;;) {
    const std::string_view w = in.window(1);
    if (w.empty()) break;  // the end, or a source read a character at a time
    std::size_t i = 0;
    while (i < w.size() && is_blank_char(w[i])) ++i;
    in.advance(i);
    if (i < w.size()) return static_cast<unsigned char>(w[i]);
  }
  int c = in.get();
  while (c != EOF && is_blank_char(c)) c = in.get();
  in.unget(c);
  return c;
}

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

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes the first `length` characters of the window `w` as read by a fast
// path. A number that ends the input is followed by a read of the end, as
// the character-by-character reader does it.
void take_from_window(CharSource& in, std::string_view w, std::size_t length) {
  in.advance(length);
  if (length == w.size()) {
    assert(in.window_is_rest());
    in.get();
  }
}

// Blank characters at the start of the window `w`.
std::size_t blanks_in(std::string_view w) {
  std::size_t i = 0;
  while (i < w.size() && is_blank_char(w[i])) ++i;
  return i;
}

// The common form of "%d" after white space, by read_plain_integer, when
// the number is wholly in the window. False otherwise: the character
// reader then takes it (the white space may already have been taken).
bool fast_integer(CharSource& in, long long& value) {
  const std::string_view window = in.window(64);
  const std::size_t blanks = blanks_in(window);
  in.advance(blanks);
  const std::string_view w = window.substr(blanks);
  std::size_t length = 0;
  if (!read_plain_integer(w, in.window_is_rest(), value, length)) return false;
  take_from_window(in, w, length);
  return true;
}

}  // namespace

bool read_plain_integer(std::string_view w, bool is_rest, long long& value, std::size_t& length) {
  std::size_t i = 0;
  const bool negative = !w.empty() && w[0] == '-';
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) ++i;
  const std::size_t first = i;
  long long magnitude = 0;
  while (i < w.size() && i - first < 18 && is_digit(w[i])) {
    magnitude = magnitude * 10 + (w[i] - '0');
    ++i;
  }
  if (i == first) return false;
  if (i < w.size() ? is_digit(w[i]) : !is_rest) return false;
  value = negative ? -magnitude : magnitude;
  length = i;
  return true;
}

namespace {

// A decimal of at most 18 digits without an exponent, the form "%f" writes:
// the whole of read_plain_float below for it, in one pass without the
// checks that longer digit strings and exponents need. False for any other
// form (nothing is set then).
bool read_short_decimal(std::string_view w, bool is_rest, float& value, std::size_t& length) {
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* const begin = w.data();
  const char* const end = begin + w.size();
  const char* p = begin;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  uint64_t m = 0;
  const char* const whole = p;
  while (p < end && is_digit(*p)) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
  std::size_t digits = static_cast<std::size_t>(p - whole);
  std::size_t decimals = 0;
  if (p < end && *p == '.') {
    const char* const point = ++p;
    while (p < end && is_digit(*p)) m = m * 10 + static_cast<uint64_t>(*p++ - '0');
    decimals = static_cast<std::size_t>(p - point);
    digits += decimals;
  }
  const bool ends = p < end ? is_blank_char(*p) : is_rest;
  if (digits == 0 || digits > 18 || !ends || m > (uint64_t{1} << 24) || decimals > 10) return false;
  length = static_cast<std::size_t>(p - begin);
  const float magnitude = static_cast<float>(m) / kPowers[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

FloatForm read_plain_float(std::string_view w, bool is_rest, float& value, std::size_t& length) {
  if (read_short_decimal(w, is_rest, value, length)) return FloatForm::short_decimal;
  std::size_t i = 0;
  const bool negative = !w.empty() && w[0] == '-';
  if (!w.empty() && (w[0] == '-' || w[0] == '+')) ++i;
  // The digits as one integer m (while it stays small enough to say so
  // exactly), and the number of digits after the point.
  constexpr uint64_t kExactLimit = uint64_t{1} << 24;
  uint64_t m = 0;
  bool m_exact = true;
  std::size_t digits = 0;
  long decimals = 0;
  auto take_digit = [&](char c) {
    m = m_exact ? m * 10 + static_cast<uint64_t>(c - '0') : m;
    m_exact = m_exact && m <= kExactLimit;
    ++digits;
  };
  while (i < w.size() && is_digit(w[i])) take_digit(w[i++]);
  if (i < w.size() && w[i] == '.') {
    ++i;
    while (i < w.size() && is_digit(w[i])) {
      take_digit(w[i++]);
      ++decimals;
    }
  }
  if (digits == 0) return FloatForm::other;
  int exponent = 0;
  bool exponent_small = true;
  if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
    ++i;
    const bool exponent_negative = i < w.size() && w[i] == '-';
    if (i < w.size() && (w[i] == '-' || w[i] == '+')) ++i;
    std::size_t exponent_digits = 0;
    while (i < w.size() && is_digit(w[i])) {
      exponent = exponent_small ? exponent * 10 + (w[i] - '0') : exponent;
      exponent_small = exponent_small && exponent <= 100;
      ++i;
      ++exponent_digits;
    }
    if (exponent_digits == 0) return FloatForm::other;
    if (exponent_negative) exponent = -exponent;
  }
  if (i < w.size() ? !is_blank_char(w[i]) : !is_rest) return FloatForm::other;
  length = i;
  // m / 10^k with both exact in single precision (m at most 2^24, 10^k
  // for k up to 10): one division, correctly rounded, is the nearest float
  // to the decimal, as strtof gives it. So is m * 10^k.
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const long k = decimals - exponent;
  if (m_exact && exponent_small && k >= -10 && k <= 10) {
    const float magnitude = k >= 0 ? static_cast<float>(m) / kPowers[k] : static_cast<float>(m) * kPowers[-k];
    value = negative ? -magnitude : magnitude;
    return FloatForm::short_decimal;
  }
  const char* begin = w.data() + (w[0] == '+' ? 1 : 0);  // from_chars takes no '+'
  float v = 0.0f;
  const std::from_chars_result r = std::from_chars(begin, w.data() + i, v);
  if (r.ec != std::errc() || r.ptr != w.data() + i) return FloatForm::other;
  value = v;
  return FloatForm::decimal;
}

namespace {

// "%f" after white space, by read_plain_float, when the number is wholly
// in the window (the white space may be taken even when it is not).
bool fast_float(CharSource& in, float& value) {
  const std::string_view window = in.window(64);
  const std::size_t blanks = blanks_in(window);
  in.advance(blanks);
  const std::string_view w = window.substr(blanks);
  std::size_t length = 0;
  if (read_plain_float(w, in.window_is_rest(), value, length) == FloatForm::other) return false;
  take_from_window(in, w, length);
  return true;
}

}  // namespace

Scan scan_integer(CharSource& in, long long& value) {
  if (fast_integer(in, value)) return Scan::ok;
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
      value = static_cast<long long>(0ULL - magnitude);
    }
  } else {
    value = (overflow || magnitude > static_cast<unsigned long long>(LLONG_MAX))
                ? LLONG_MAX
                : static_cast<long long>(magnitude);
  }
  return Scan::ok;
}

Scan scan_int16(CharSource& in, int16_t& value) {
  long long v = 0;
  Scan r = scan_integer(in, v);
  if (r == Scan::ok) value = wrap_int16(v);
  return r;
}

namespace {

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
  if (digits == 0) {
    in.unget(c);
    return false;
  }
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
    return exponent_digits > 0;
  }
  in.unget(c);
  return true;
}

}  // namespace

Scan scan_float(CharSource& in, float& value) {
  if (fast_float(in, value)) return Scan::ok;
  if (skip_white(in) == EOF) return Scan::end;
  std::string text;
  if (!collect_float(in, text)) return Scan::mismatch;
  value = std::strtof(text.c_str(), nullptr);
  return Scan::ok;
}

Scan skip_to_newline(CharSource& in) {
  for (;;) {
    const std::string_view w = in.window(1);
    if (w.empty()) break;  // the end, or a source read a character at a time
    if (const void* newline = std::memchr(w.data(), '\n', w.size())) {
      in.advance(static_cast<std::size_t>(static_cast<const char*>(newline) - w.data()));
      return Scan::ok;
    }
    in.advance(w.size());
  }
  int c = in.get();
  while (c != EOF && c != '\n') c = in.get();
  if (c == EOF) return Scan::end;
  in.unget(c);
  return Scan::ok;
}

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
  if (scan_integer(src, v) != Scan::ok || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool parse_float_prefix(const std::string& word, float& value) {
  CharSource src = CharSource::of_text(word);
  return scan_float(src, value) == Scan::ok;
}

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
  if (skip_white(src) == EOF || !collect_float(src, text) || src.get() != EOF) return false;
  value = std::strtof(text.c_str(), nullptr);
  return true;
}

}  // namespace quorvel
