#include "base/number_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorvel {

namespace {

// Writes the digits of `value`, at least `min_digits` of them.
char* write_digits(char* p, uint64_t value, int min_digits) {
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
// characters): the exact conversion for every value.
char* fixed_exact(char* p, float value, int decimals) {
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
    const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1u))) ++q;
  }  // else below 2^-20: rounds to 0
  if (negative) *p++ = '-';
  p = write_digits(p, q / scale, 1);
  *p++ = '.';
  return write_digits(p, q % scale, decimals);
}

// The same right-aligned in `width` columns.
char* fixed_exact_padded(char* p, float value, int decimals, int width) {
  char* end = fixed_exact(p, value, decimals);
  const long length = end - p;
  if (length >= width) return end;
  const long pad = width - length;
  std::memmove(p + pad, p, static_cast<std::size_t>(length));
  std::memset(p, ' ', static_cast<std::size_t>(pad));
  return p + width;
}

// Values below 2^32 in magnitude (2^28 for 7 decimals), the numbers a
// network usually holds: |value| * 10^D is exact in double precision (24
// bits times at most 24 bits), and adding and taking away 2^52 rounds it
// to an integer, to nearest with ties to even, as printf rounds; below
// 2^32 * 10^6 (2^28 * 10^7) < 2^52 that integer is exact too. Then the
// digits. False for other values (larger, infinite or NaN), which the
// exact conversion writes.
template <int D>
inline bool fixed_fast(char*& out, float value, int width) {
  static_assert(D >= 1 && D <= 7);
  constexpr uint64_t scale = kPowersOf10[D];
  constexpr float kBelow = D <= 6 ? 4294967296.0f : 268435456.0f;
  const float magnitude = std::fabs(value);
  if (!(magnitude < kBelow)) return false;
  const double x = static_cast<double>(magnitude) * static_cast<double>(scale);
  const uint64_t q = static_cast<uint64_t>((x + 0x1p52) - 0x1p52);
  uint64_t whole = q / scale;
  uint64_t part = q % scale;
  int whole_digits = 1;
  for (uint64_t w = whole; w >= 10; w /= 10) ++whole_digits;
  const bool negative = std::signbit(value);
  const int length = (negative ? 1 : 0) + whole_digits + 1 + D;
  char* p = out;
  if (length < width) {
    std::memset(p, ' ', static_cast<std::size_t>(width - length));
    p += width - length;
  }
  if (negative) *p++ = '-';
  for (int i = whole_digits - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  }
  p += whole_digits;
  *p++ = '.';
  for (int i = D - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + part % 10);
    part /= 10;
  }
  out = p + D;
  return true;
}

template <int D>
char* fixed_padded(char* p, float value, int width) {
  if (fixed_fast<D>(p, value, width)) return p;
  return fixed_exact_padded(p, value, D, width);
}

}  // namespace

char* write_int(char* p, long value, int width) {
  const std::to_chars_result r = std::to_chars(p, p + kNumberRoom, value);
  assert(r.ec == std::errc());
  const std::size_t length = static_cast<std::size_t>(r.ptr - p);
  if (width <= 0 || length >= static_cast<std::size_t>(width)) return r.ptr;
  assert(width <= kNumberRoom);
  const std::size_t pad = static_cast<std::size_t>(width) - length;
  std::memmove(p + pad, p, length);
  std::memset(p, ' ', pad);
  return p + width;
}

char* write_fixed6(char* p, float value, int width) { return write_fixed(p, value, 6, width); }

char* write_fixed(char* p, float value, int decimals, int width) {
  switch (decimals) {
    case 1: return fixed_padded<1>(p, value, width);
    case 2: return fixed_padded<2>(p, value, width);
    case 3: return fixed_padded<3>(p, value, width);
    case 4: return fixed_padded<4>(p, value, width);
    case 5: return fixed_padded<5>(p, value, width);
    case 6: return fixed_padded<6>(p, value, width);
    default: assert(decimals == 7); return fixed_padded<7>(p, value, width);
  }
}

char* write_fixed5_8_any(char* p, float value) { return fixed_padded<5>(p, value, 8); }

void append_int(std::string& out, long value) {
  char text[kNumberRoom];
  out.append(text, static_cast<std::size_t>(write_int(text, value) - text));
}

void append_fixed6(std::string& out, float value, int width) { append_fixed(out, value, 6, width); }

void append_fixed(std::string& out, float value, int decimals, int width) {
  char text[kNumberRoom];
  if (width > kNumberRoom) {
    char* end = fixed_exact(text, value, decimals);
    const long length = end - text;
    out.append(static_cast<std::size_t>(width - length), ' ');
    out.append(text, static_cast<std::size_t>(length));
    return;
  }
  out.append(text, static_cast<std::size_t>(write_fixed(text, value, decimals, width) - text));
}

}  // namespace quorvel
