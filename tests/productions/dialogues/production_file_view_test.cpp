// The production menu's v: the listing of the production input file.
#include <gtest/gtest.h>

#include <sstream>

#include "productions/dialogues/productions.h"
#include "productions/fixture.h"

namespace quorvel::test {
namespace {

const std::string kPause = "Press 'enter' to continue:  ";


// Lists `contents` as the open production file of a network with `inputs`
// input nodes (no network when 0).
std::string list_production_file(const std::string& contents, int16_t inputs,
                                 const std::string& input = std::string(5, '\n')) {
  Session s(input);
  make_network(s.sim, {inputs > 0 ? inputs : int16_t{1}, 1});
  if (inputs <= 0) s.sim.drop_network("empty");
  open_production_file(s.sim, "prod.txt", contents);
  view_production_file(s.sim);
  view_production_file(s.sim);  // each listing starts at the top again
  s.sim.production_fp.reset();
  const std::string& out = s.con.output();
  EXPECT_EQ(out.size() % 2, 0u);
  EXPECT_EQ(out.substr(0, out.size() / 2), out.substr(out.size() / 2));
  return out.substr(0, out.size() / 2);
}

const std::string kEnd = "\n\n" + kPause;

TEST(ViewProductionFile, FortyVectorsOfTwoPauseAfter19And38) {
  std::string file;
  for (int i = 1; i <= 40; ++i) file += std::to_string(i) + " -" + std::to_string(i) + ".5\n";
  std::vector<std::string> screens = split_screens(list_production_file(file, 2, std::string(8, '\n')));
  ASSERT_EQ(screens.size(), 3u);
  const std::string more = "\nMore productions coming, press 'enter':  ";
  EXPECT_EQ(lines_of_width(screens[0], 17), 19);
  EXPECT_EQ(screens[0].substr(0, 36), "   1.000  -1.500 \n   2.000  -2.500 \n");
  EXPECT_EQ(screens[0].substr(screens[0].size() - more.size()), more);
  EXPECT_EQ(lines_of_width(screens[1], 17), 19);
  EXPECT_EQ(screens[1].substr(screens[1].size() - more.size()), more);
  EXPECT_EQ(screens[2], "  39.000 -39.500 \n  40.000 -40.500 \n" + kEnd);
}

TEST(ViewProductionFile, TenValuesShowNineToALine) {
  EXPECT_EQ(list_production_file("1 2 3 4 5 6 7 8 9 10\n0 0 0 0 0 0 0 0 0 -1e3\n", 10),
            "   1.000   2.000   3.000   4.000   5.000   6.000   7.000   8.000   9.000\n"
            "  10.000 \n"
            "   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000\n"
            " -1000.000 \n" + kEnd);
}

TEST(ViewProductionFile, ChoicesForOddFiles) {
  // Without a network a vector is one value.
  EXPECT_EQ(list_production_file("1 2\n3\n", 0), "   1.000 \n   2.000 \n   3.000 \n" + kEnd);
  // Vectors run straight through the lines; a word that is not a number ends
  // its vector, and a vector cut short by the end of the file is shown as read.
  EXPECT_EQ(list_production_file("1 2\n3 x 4\n5 -\n6 7 8", 2),
            "   1.000   2.000 \n   3.000 \n   4.000   5.000 \n   6.000   7.000 \n   8.000 \n" + kEnd);
  EXPECT_EQ(list_production_file("", 2), kEnd);
  EXPECT_EQ(list_production_file("  \n\n nan\n", 2), "     nan \n" + kEnd);
}

TEST(ViewProductionFile, RefusedWithoutAnOpenFile) {
  Session s("\n");
  view_production_file(s.sim);
  EXPECT_EQ(s.con.output(), std::string(5, '\n') + std::string(10, ' ') +
                                "A production FILE has to be OPEN to inspect it." +
                                std::string(18, '\n') + kPause);
}

}  // namespace
}  // namespace quorvel::test
