/*
 * Runs the real program on a tiny network whose outputs can be worked out by hand, and checks both
 * the screen and the save file. One scripted session loads the network, runs the productions of a
 * file and then a recurrent production typed at the keyboard. The input stops without a quit
 * command, so the save file also shows that nothing written is lost at that point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/harness.h"

namespace quorvel::test {
namespace {

std::string f85(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.5f", v);
  return text;
}

// The save file puts one more blank before each number than the screen does: 0.5 becomes two
// blanks and 0.50000.
std::string saved(double v) {
  char text[32];
  std::snprintf(text, sizeof text, " %8.5f", v);
  return text;
}

// A 2-2 network whose only edge, of weight 1, runs from input 1 to output 1.
const char* kNetwork =
    "2 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n"
    "2\n"
    "1  1    0.000000    0.000000\n"
    "1  2    0.000000    0.000000\n"
    "2\n"
    "2  1    0.000000    0.000000\n"
    "2  2    0.000000    0.000000\n"
    "1  1  1.000000  1  2\n";

TEST(ProductionsEndToEnd, FileAndRecurrentProductionsAreSavedWhenInputEnds) {
  TempDir dir;
  dir.write("net.net", kNetwork);
  // The words behind the first two numbers of line one must not count as inputs: the listing
  // expects just 1 0 and 0 1.
  dir.write("prod.txt", "1 0 target 1\n0 1\n");
  // Load the network, open the files, run the file, then a recurrent run of
  // two cycles from the keyboard; the input ends inside the menu.
  ProcessResult r = run_binary(
      "\nb\ny\nnet.net\np\np\nprod.txt\ns\ny\nsave.txt\nf\n\nr\nk\n2\n1 0\n\n");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0);

  // Output 1 sees input 1 times weight 1, giving about 0.73106. The second cycle feeds that output
  // back as input, giving about 0.67504. Output 2 has no edge and stays at 0.5.
  const double s1 = 1.0 / (1.0 + std::exp(-1.0));
  const double s2 = 1.0 / (1.0 + std::exp(-s1));
  const std::string half = f85(0.5);
  const std::string listing = "Input vector:   " + f85(1) + f85(0) + "\nOutput vector:  " + f85(s1) + half +
                              "\n\nInput vector:   " + f85(0) + f85(1) + "\nOutput vector:  " + half + half +
                              "\n\n\nTo continue press 'Enter': ";
  bool listing_shown = false;
  bool menu_shows_files = false;
  for (const std::string& screen : split_screens(r.output)) {
    if (screen == listing) listing_shown = true;
    if (screen.find("(on/off):  ON             Save file:     save.txt\n") != std::string::npos &&
        screen.find("Current file:  prod.txt\n") != std::string::npos) {
      menu_shows_files = true;
    }
  }
  EXPECT_TRUE(listing_shown) << r.output;
  EXPECT_TRUE(menu_shows_files);

  EXPECT_EQ(dir.read("save.txt"),
            saved(1) + saved(0) + "\n" + saved(s1) + saved(0.5) + "\n\n" +
            saved(0) + saved(1) + "\n" + saved(0.5) + saved(0.5) + "\n\n" +
            "Total recurrent cycles is 2\n" + saved(1) + saved(0) + "\n" + saved(s1) + saved(0.5) + "\n" +
            saved(s2) + saved(0.5) + "\n\n");
}

}  // namespace
}  // namespace quorvel::test
