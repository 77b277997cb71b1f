// The engine's thread count from the CPUs allowed, the quota, the work
// size and QUORVEL_THREADS.
#include <gtest/gtest.h>

#include "base/threads.h"

namespace quorvel::engine {
namespace {

TEST(Threads, SettingParsesOnlyPositiveWholeNumbers) {
  const struct {
    const char* value;
    std::optional<int> expected;
  } cases[] = {
      {nullptr, std::nullopt}, {"", std::nullopt},    {"0", std::nullopt},   {"-2", std::nullopt},
      {"2.5", std::nullopt},   {"four", std::nullopt}, {"4x", std::nullopt}, {" ", std::nullopt},
      {"1", 1},                {" 6 ", 6},             {"0012", 12},         {"99999999999999999999", kMaxThreads},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_thread_setting(c.value), c.expected) << (c.value ? c.value : "(unset)");
  }
}

TEST(Threads, CountFollowsCpusQuotaWorkAndSetting) {
  const double big = 1e12;
  const struct {
    CpuAllowance allowed;
    const char* setting;
    double macs;
    int expected;
  } cases[] = {
      {{15, 0.0}, nullptr, big, 15},   // the whole machine
      {{1, 0.0}, nullptr, big, 1},     // taskset -c 0
      {{2, 0.0}, nullptr, big, 2},     // taskset -c 0,1
      {{15, 2.5}, nullptr, big, 2},    // a quota of 2.5 CPUs
      {{15, 0.5}, nullptr, big, 1},    // a quota below one CPU
      {{4, 8.0}, nullptr, big, 4},     // the mask is the tighter bound
      {{15, 0.0}, nullptr, 1.9e6, 1},  // too little work for a second thread
      {{15, 0.0}, nullptr, 5.5e6, 5},  // one thread per million multiply-adds
      {{1, 0.0}, "4", big, 4},         // the setting wins, even over the mask
      {{15, 0.0}, "3", 10.0, 3},       // and over the work size
      {{2, 0.0}, "zero", big, 2},      // an invalid setting is ignored
      {{2, 0.0}, "0", big, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_threads(c.allowed, c.setting, c.macs), c.expected)
        << c.allowed.cpus << " cpus, quota " << c.allowed.quota << ", setting "
        << (c.setting ? c.setting : "(unset)") << ", " << c.macs << " macs";
  }
}

}  // namespace
}  // namespace quorvel::engine
