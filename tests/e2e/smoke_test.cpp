#include <gtest/gtest.h>

#include "support/harness.h"

namespace quorvel::test {
namespace {

TEST(Smoke, QuitAndEndOfInputBothExitCleanly) {
  TempDir dir;
  for (const char* input : {"\nq\n", "", "\n", "\nb\n"}) {
    ProcessResult r = run_binary(input);
    EXPECT_FALSE(r.timed_out) << input;
    EXPECT_EQ(r.exit_status, 0) << input;
    // The program always ends on a cleared screen.
    EXPECT_GE(r.output.size(), std::string(kClear).size());
    EXPECT_EQ(r.output.substr(r.output.size() - 7), kClear) << input;
  }
}

}  // namespace
}  // namespace quorvel::test
