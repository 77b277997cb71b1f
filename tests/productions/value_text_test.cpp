// The production values' text against printf's "%8.5f": every float of
// a large sample of bit patterns, the exact ties of the fifth decimal,
// huge and tiny values, infinities and NaNs of both signs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "productions/value_text.h"

namespace quorvel {
namespace {

std::string printf_text(float v) {
  char text[400];
  std::snprintf(text, sizeof text, "%8.5f", static_cast<double>(v));
  return text;
}

float from_bits(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST(ValueText, FormatsAsPrintfDoes) {
  std::vector<float> values;
  uint32_t s = 12345;
  for (int i = 0; i < 1000000; ++i) {
    s = s * 1664525u + 1013904223u;
    values.push_back(from_bits(s));
  }
  // Ties: multiples of 2^-6 .. 2^-12 have exact decimal expansions that
  // end in 5 beyond the fifth decimal.
  for (int k = -100000; k <= 100000; ++k) {
    for (float scale : {1.0f / 64, 1.0f / 128, 1.0f / 4096, 1.0f / 65536, 1.0f / 1048576}) {
      values.push_back(static_cast<float>(k) * scale);
    }
  }
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float v : {0.0f, -0.0f, 0.000005f, -0.000005f, 0.0000049999f, 99999.99999f, 1e38f, -3.4028235e38f,
                  1e-45f, -1e-45f, 1.17549435e-38f, inf, -inf, nan, -nan, from_bits(0x7fc00001u),
                  from_bits(0xffc00000u), from_bits(0x7f800001u), from_bits(0x4f7fffffu), 4294967296.0f,
                  -4294967296.0f}) {
    values.push_back(v);
  }
  std::size_t differing = 0;
  std::string first_difference;
  for (float v : values) {
    std::string ours;
    append_fixed5(ours, v);
    if (ours != printf_text(v)) {
      if (differing++ == 0) first_difference = ours + " against " + printf_text(v);
    }
  }
  EXPECT_EQ(differing, 0u) << first_difference;
}

}  // namespace
}  // namespace quorvel
