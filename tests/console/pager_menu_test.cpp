// The shared dialogue parts: the pager and the menu table.
#include <gtest/gtest.h>

#include "console/menu.h"
#include "console/pager.h"
#include "support/harness.h"

namespace quorvel::test {
namespace {

// Lists `lines` lines through `pager` as the help text does: a full page
// asks for the next one before the line that would not fit.
void list(Pager& pager, Console& con, int lines) {
  for (int i = 1; i <= lines; ++i) {
    if (pager.page_full() && !pager.next_page()) return;
    con.printf("%d\n", i);
    pager.count(1);
  }
}

TEST(Pager, PagesEndWithThePromptAndAQEndsTheListing) {
  struct Case {
    const char* input;
    int page_lines;
    bool quits;
    std::string screen;
  };
  const Case cases[] = {
      {"\n\n", 2, false, "1\n2\nMORE3\n4\nMORE5\n"},
      {"\nq\n", 2, true, "1\n2\nMORE3\n4\nMORE"},
      {"quit\n", 2, true, "1\n2\nMORE"},
      {"", 0, false, "1\n2\n3\n4\n5\n"},  // one page: nothing is read
  };
  for (const Case& c : cases) {
    Console con = Console::for_text(c.input);
    Pager pager(con, "MORE", c.page_lines);
    if (c.quits) pager.quits_on_q();
    list(pager, con, 5);
    EXPECT_EQ(con.output(), c.screen) << c.input;
  }
}

TEST(Pager, ClearingStartsEachPageOnAFreshScreenUnderItsHeading) {
  Console con = Console::for_text("\n");
  Pager pager(con, "\nMORE", 2);
  pager.clearing("HEAD\n");
  list(pager, con, 3);
  EXPECT_EQ(con.output(), std::string("1\n2\n\nMORE") + kClear + "HEAD\n3\n");
}

struct Counts {
  int a = 0;
  int r = 0;
};

TEST(Menu, AcceptsTheTableLettersAndNamesOnlyTheListedOnes) {
  static const MenuCommand<Counts> commands[] = {
      {.letter = 'r', .run = [](Counts& c) { ++c.r; }, .listed = false},
      {.letter = 'a', .run = [](Counts& c) { ++c.a; }},
      {.letter = 'h'},
      {.letter = 'q', .leaves = true},
  };
  const Menu<Counts> menu{commands, "\nOne of (", ", "};
  Console con = Console::for_text("x\nr\na\n\nh\nq\nnot read\n");
  Counts counts;
  menu.run(counts, con, [](Counts&) {});
  EXPECT_EQ(counts.r, 1);
  EXPECT_EQ(counts.a, 1);
  EXPECT_EQ(con.output(), "\nOne of (a, h, q):  ");
  EXPECT_EQ(con.read_word(), "not");
}

}  // namespace
}  // namespace quorvel::test
