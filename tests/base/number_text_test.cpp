#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/number_text.h"

namespace quorvel {
namespace {

float from_bits(uint32_t u) {
  float f = 0.0f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// The writer against printf: "%.6f" and (when `padded`) "%10.6f" of the
// value as a double.
void expect_as_printf(float v, bool padded = true) {
  char expected[128];
  std::snprintf(expected, sizeof expected, "%.6f", static_cast<double>(v));
  std::string got;
  append_fixed6(got, v);
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  ASSERT_EQ(got, expected) << std::hex << bits;
  if (!padded) return;
  std::snprintf(expected, sizeof expected, "%10.6f", static_cast<double>(v));
  got.clear();
  append_fixed6(got, v, 10);
  ASSERT_EQ(got, expected) << std::hex << bits;
}

TEST(NumberText, FixedSixDecimalsAsPrintf) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[] = {0.0f, -0.0f, inf, -inf, nan, -nan, from_bits(0x7fc12345u), from_bits(0xffa00001u),
                            std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                            -1e-9f, 5e-7f, 4.9999997e-7f, 0.5f, 1.0f, 0.1f, 123.456789f, 1e7f, 16777216.0f,
                            // Either side of 2^43 and 2^44, where the exact integer path ends.
                            8796093022208.0f, from_bits(0x54ffffffu), 17592186044416.0f, from_bits(0x557fffffu),
                            // Either side of 2^32, where the double product's path ends.
                            from_bits(0x4f7fffffu), 4294967296.0f, from_bits(0xcf7fffffu), -4294967296.0f};
  for (float v : specials) expect_as_printf(v);

  // Exact ties at the sixth decimal, the odd multiples of 2^-7 (0.0078125
  // and so on), round to even as printf does.
  for (int j = 1; j < (1 << 16); j += 2) {
    expect_as_printf(static_cast<float>(j) / 128.0f, false);
    expect_as_printf(-static_cast<float>(j) / 128.0f, false);
  }
  // Every exponent, with the smallest, largest and random fractions.
  std::mt19937 rng(20240607u);
  for (uint32_t exponent = 0; exponent < 256; ++exponent) {
    for (uint32_t fraction : {0u, 1u, 0x7fffffu, 0x400000u, static_cast<uint32_t>(rng()) & 0x7fffffu}) {
      expect_as_printf(from_bits((exponent << 23) | fraction));
      expect_as_printf(from_bits(0x80000000u | (exponent << 23) | fraction));
    }
  }
  // Random bit patterns, weighted to the magnitudes weights take.
  for (int i = 0; i < 1000000; ++i) {
    uint32_t u = static_cast<uint32_t>(rng());
    if (i % 4 != 0) u = (u & 0x807fffffu) | ((100u + (u >> 23) % 60u) << 23);  // about 1e-8 to 1e10
    expect_as_printf(from_bits(u), i % 8 == 0);
  }
}

// Seven decimals (the annealing listing's "%-9.7f"): the scaled value
// needs 4 bits more, so the exact path ends 4 binades sooner.
TEST(NumberText, FixedSevenDecimalsAsPrintf) {
  auto expect7 = [](float v) {
    char expected[128];
    std::snprintf(expected, sizeof expected, "%.7f", static_cast<double>(v));
    char got[kNumberRoom];
    const std::string text(got, write_fixed(got, v, 7));
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    ASSERT_EQ(text, expected) << std::hex << bits;
  };
  for (float v : {0.0f, -0.0f, 5e-8f, -5e-8f, 0.00000005f, 1.0f, -0.0041067f, std::numeric_limits<float>::max(),
                  std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN(), from_bits(0x537fffffu), from_bits(0x53800000u),
                  from_bits(0x547fffffu), from_bits(0x54800000u)}) {
    expect7(v);
  }
  for (int j = 1; j < (1 << 12); j += 2) expect7(static_cast<float>(j) / 256.0f);  // ties at the 7th decimal
  std::mt19937 rng(20261222u);
  for (int i = 0; i < 300000; ++i) expect7(from_bits(static_cast<uint32_t>(rng())));
}

TEST(NumberText, IntegersAsPrintf) {
  for (long v : {0L, 1L, -1L, 32767L, -32768L, 65535L, 2147483647L, -2147483648L}) {
    std::string got;
    append_int(got, v);
    EXPECT_EQ(got, std::to_string(v));
    for (int width : {0, 3, 6, 12}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%*ld", width, v);
      char text[kNumberRoom];
      EXPECT_EQ(std::string(text, write_int(text, v, width)), expected) << v << " in " << width;
    }
  }
}

}  // namespace
}  // namespace quorvel
