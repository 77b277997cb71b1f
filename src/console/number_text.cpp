/*
 * Turns integers and floats into text in a caller's buffer or at the end of a string. The float
 * path takes the bits of the value apart, scales it to a whole number of the last decimal place in
 * 64-bit integers, and leaves only large values to std::to_chars. The write functions put the
 * number at the start of the buffer and then shift it right to pad it; the append functions go
 * through a local buffer of kNumberRoom characters.
 */
#include "console/number_text.h"

#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace quorvel {

namespace {

// Writes the digits of `value`, at least `min_digits` of them.
char* write_digits(char* p, uint64_t value, int min_digits) {
  // A 64-bit value has at most 20 digits. They come out lowest first, so they are stored backwards
  // and copied out in reverse; the do loop makes 0 give one digit.
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n < min_digits) digits[n++] = '0';
  while (n > 0) *p++ = digits[--n];
  return p;
}

constexpr uint64_t kPowersOf10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Writes `value` with `decimals` decimals into `p` (room for kNumberRoom
// characters).
char* fixed(char* p, float value, int decimals) {
  assert(decimals >= 1 && decimals <= 7);
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 31) != 0;
  const uint32_t biased = (bits >> 23) & 0xffu;
  const uint32_t fraction = bits & 0x7fffffu;
  if (biased == 0xffu) {
    const char* word = fraction ? (negative ? "-nan" : "nan") : (negative ? "-inf" : "inf");
    const std::size_t n = std::strlen(word);
    std::memcpy(p, word, n);
    return p + n;
  }
  // value = m * 2^e exactly, and value * 10^d = m * 10^d * 2^e, with
  // m * 10^d below 2^44 (2^48 for 7 decimals).
  const uint64_t m = biased ? (fraction | 0x800000u) : fraction;
  // 150 is the exponent bias 127 plus the 23 fraction bits that m holds as an integer: 1.0 has m =
  // 2^23 and e = -23. Subnormals have no implicit leading bit and a fixed exponent.
  const int e = biased ? static_cast<int>(biased) - 150 : -149;
  if (e > (decimals == 7 ? 15 : 19)) {
    // Past 2^43 (2^39) the scaled value leaves 64 bits: the library's
    // conversion, which is exact as printf's is.
    const std::to_chars_result r = std::to_chars(p, p + kNumberRoom, static_cast<double>(value), std::chars_format::fixed, decimals);
    assert(r.ec == std::errc());
    return r.ptr;
  }
  const uint64_t scale = kPowersOf10[decimals];
  const uint64_t scaled = m * scale;
  uint64_t q = 0;  // value * 10^d rounded to nearest, ties to even
  if (e >= 0) {
    q = scaled << e;
  } else if (-e < 64) {
    const int shift = -e;
    q = scaled >> shift;
    // The bits shifted out decide the rounding. With 3 decimals, 0.0625 scales to 62.5, a tie, and
    // stays at the even 62 (0.062); 0.1875 scales to 187.5 and goes up to 188 (0.188).
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1u))) ++q;
  }  // else below 2^-20: rounds to 0
  // The sign comes from the sign bit, so -0.0 and small negatives that round to zero keep their
  // minus, as with printf.
  if (negative) *p++ = '-';
  p = write_digits(p, q / scale, 1);
  *p++ = '.';
  return write_digits(p, q % scale, decimals);
}

}  // namespace

char* write_int(char* p, long value, int width) {
  const std::to_chars_result r = std::to_chars(p, p + kNumberRoom, value);
  assert(r.ec == std::errc());
  const std::size_t length = static_cast<std::size_t>(r.ptr - p);
  if (width <= 0 || length >= static_cast<std::size_t>(width)) return r.ptr;
  assert(width <= kNumberRoom);
  const std::size_t pad = static_cast<std::size_t>(width) - length;
  // The ranges may overlap, hence memmove: 42 in width 5 moves two characters by three, then the
  // gap is filled with blanks.
  std::memmove(p + pad, p, length);
  std::memset(p, ' ', pad);
  return p + width;
}

char* write_fixed6(char* p, float value, int width) { return write_fixed(p, value, 6, width); }

char* write_fixed(char* p, float value, int decimals, int width) {
  char* end = fixed(p, value, decimals);
  const long length = end - p;
  if (length >= width) return end;
  const long pad = width - length;
  std::memmove(p + pad, p, static_cast<std::size_t>(length));
  std::memset(p, ' ', static_cast<std::size_t>(pad));
  return p + width;
}

void append_int(std::string& out, long value) {
  char text[kNumberRoom];
  out.append(text, static_cast<std::size_t>(write_int(text, value) - text));
}

void append_fixed6(std::string& out, float value, int width) { append_fixed(out, value, 6, width); }

void append_fixed(std::string& out, float value, int decimals, int width) {
  char text[kNumberRoom];
  // Such a width would not fit in the local buffer, so the padding goes straight to the string.
  if (width > kNumberRoom) {
    char* end = fixed(text, value, decimals);
    const long length = end - text;
    out.append(static_cast<std::size_t>(width - length), ' ');
    out.append(text, static_cast<std::size_t>(length));
    return;
  }
  out.append(text, static_cast<std::size_t>(write_fixed(text, value, decimals, width) - text));
}

}  // namespace quorvel
