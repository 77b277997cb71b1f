#include "base/format.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(FitLines, BreaksOnlyTheLinesLongerThanTheWidthAtTheirLastBlanks) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* fitted;
  };
  const Case cases[] = {
      {"short line\nand another\n", 20, "short line\nand another\n"},
      {"exactly ten", 11, "exactly ten"},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"\nThe file a-long-name.txt; it was not saved.", 24,
       "\nThe file\na-long-name.txt; it was\nnot saved."},
      // A word longer than the width stays whole, on a line of its own.
      {"see /a/very/long/folder/name here", 10, "see\n/a/very/long/folder/name\nhere"},
      {"nameless-and-endless", 5, "nameless-and-endless"},
      {"", 5, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fit_lines(c.text, c.width), c.fitted) << c.text;
}

}  // namespace
}  // namespace quorvel
