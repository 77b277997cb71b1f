// The held-out test set end to end on the digits: the test error of the
// progress lines is the error f shows for the same file, and accuracy fits
// the screen; a session that uses none of the new words writes the bytes it
// wrote before they came.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"

namespace quorvel::test {
namespace {

const std::string kDigits = "\nb\ny\ndigits.net\nt\ndigits.trn\na\nn\nn\ny\n0.05\ny\n0.002\n";

TEST(HeldOutEndToEnd, TestErrorIsTheErrorOfFOnTheSameFile) {
  TempDir dir;
  for (const char* f : {"digits.net", "digits.trn", "digits-test.trn"}) copy_example(f);
  ProcessResult r =
      run_binary(kDigits + "n\n200\nl\nset test digits-test.trn\nbps\nshow accuracy\nexit\nt\ndigits-test.trn\nf\nq\ny\n");
  ASSERT_EQ(r.exit_status, 0) << r.output;
  const std::string& out = r.output;
  const size_t line = out.find("         200   eta: ");
  ASSERT_NE(line, std::string::npos) << out;
  const size_t test = out.find("test: ", line);
  const std::string shown = out.substr(test + 6, out.find('\n', test) - test - 6);
  // The main menu's error line after f, "%-12.9f".
  char menu[64];
  std::snprintf(menu, sizeof menu, "error:                %-12s\n", shown.c_str());
  const std::vector<std::string> screens = split_screens(out);
  ASSERT_GE(screens.size(), 2u);
  EXPECT_NE(screens[screens.size() - 2].find(menu), std::string::npos) << menu << screens[screens.size() - 2];

  const size_t accuracy = out.find("Test set digits-test.trn: 797 pairs\n  right: ");
  ASSERT_NE(accuracy, std::string::npos);
  const std::string report = out.substr(out.find("Training set digits.trn: 1000 pairs"), 2000);
  int rows = 0;
  for (size_t at = 0; at < report.size() && rows < 30; ++rows) {
    const size_t end = report.find('\n', at);
    EXPECT_LE(end - at, 80u);
    at = end + 1;
  }
}

// Today's session: training, the curve, a logged annealing run, a save.
// The expected files were written by the program before the test set came.
TEST(HeldOutEndToEnd, ASessionWithoutTheNewWordsIsUnchanged) {
  TempDir dir;
  copy_example("xor.net");
  copy_example("xor.trn");
  const std::string data = std::string(QUORVEL_TESTDATA) + "/";
  ProcessResult r = run_binary(read_file(data + "sessions/lpci_plain.txt"));
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.output, read_file(data + "lpci_plain.screen"));
  EXPECT_EQ(dir.read("curve.txt"), read_file(data + "lpci_plain.curve"));
  EXPECT_EQ(dir.read("anneal.log"), read_file(data + "lpci_plain.log"));
  EXPECT_EQ(dir.read("saved.net"), read_file(data + "lpci_plain.net"));
}

}  // namespace
}  // namespace quorvel::test
