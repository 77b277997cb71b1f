// Numbers as text, character for character as printf writes them for
// "%d" and "%W.Pf", without a printf call per number (for files that hold
// hundreds of thousands of numbers).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace quorvel {

// Room enough for any number the functions below write.
constexpr int kNumberRoom = 64;

// Writes `value` as printf("%*d", width, value) writes it at `p` and returns
// the end (width at most kNumberRoom).
char* write_int(char* p, long value, int width = 0);

// Writes `value` as printf("%*.6f", width, (double)value) writes it at `p`
// and returns the end (see append_fixed6). At most max(width, 47) chars.
char* write_fixed6(char* p, float value, int width = 0);

// The same, appended to a string.
void append_int(std::string& out, long value);

// Appends `value` as printf("%*.6f", width, (double)value) writes it:
// rounded to 6 decimals (to nearest, ties to even), right-aligned in
// `width` columns; "inf", "-inf", "nan" and "-nan" for the values that are
// no finite number.
void append_fixed6(std::string& out, float value, int width = 0);

// The same with 1 to 7 decimals: printf("%*.*f", width, decimals, value).
char* write_fixed(char* p, float value, int decimals, int width = 0);
void append_fixed(std::string& out, float value, int decimals, int width = 0);

// printf("%8.5f", (double)value), the production values' form: at most
// 47 characters. Inline for the values below 10 in magnitude, eight
// characters each, the ones productions mostly show.
char* write_fixed5_8_any(char* p, float value);
inline char* write_fixed5_8(char* p, float value) {
  // |value| * 10^5 is exact in double precision (24 bits times 17), and
  // adding and taking away 2^52 rounds it to an integer, to nearest with
  // ties to even, as printf rounds.
  const double scaled = static_cast<double>(std::fabs(value)) * 100000.0;
  if (!(scaled < 999999.5)) return write_fixed5_8_any(p, value);  // 10 or more once rounded, or NaN
  const uint32_t q = static_cast<uint32_t>((scaled + 0x1p52) - 0x1p52);
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const uint32_t part = q % 100000;
  const uint32_t rest = part % 10000;
  uint16_t high = 0;
  uint16_t low = 0;
  std::memcpy(&high, kPairs + 2 * (rest / 100), 2);
  std::memcpy(&low, kPairs + 2 * (rest % 100), 2);
  const uint64_t sign = std::signbit(value) ? '-' : ' ';
  const uint64_t first = '0' + q / 100000;
  const uint64_t tenths = '0' + part / 10000;
  // The eight characters put together in a register and stored at once
  // (stored one by one and read back whole, they would stall the store
  // buffer).
  if constexpr (std::endian::native == std::endian::little) {
    const uint64_t text = sign | first << 8 | uint64_t{'.'} << 16 | tenths << 24 | uint64_t{high} << 32 |
                          uint64_t{low} << 48;
    std::memcpy(p, &text, 8);
  } else {
    p[0] = static_cast<char>(sign);
    p[1] = static_cast<char>(first);
    p[2] = '.';
    p[3] = static_cast<char>(tenths);
    std::memcpy(p + 4, &high, 2);
    std::memcpy(p + 6, &low, 2);
  }
  return p + 8;
}

}  // namespace quorvel
