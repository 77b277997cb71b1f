// The error curve of the interpreter's training runs: the samples the runs
// print, the chart of show curve and the file of save curve.
#include <gtest/gtest.h>

#include <sstream>

#include "lpci/curve_chart.h"
#include "lpci/lpci_fixture.h"

namespace quorvel::test {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // std::getline drops the newline and adds no empty entry for a final one, so the number of
  // entries is the number of rows. Blank lines inside the text are kept.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ErrorCurve, TwoRunsGiveTheirPrintedErrorsAsAChartAndATable) {
  LpciFixture f("bps\nbps\nshow curve\nsave curve curve.txt\nexit\n");
  f.give_xor_set();
  f.sim.epochs_to_run = 100;
  f.lpci();
  const std::string& out = f.con.output();

  // The errors the runs printed, in order.
  std::vector<std::string> printed;
  // The label "error: " has 7 characters, and an error below 10 printed with nine decimals has 11,
  // as in 0.250000000. Going on from at + 1 finds the next label.
  for (std::size_t at = out.find("error: "); at != std::string::npos; at = out.find("error: ", at + 1)) {
    printed.push_back(out.substr(at + 7, 11));
  }
  const std::vector<ErrorSample>& s = f.sim.error_curve.samples();
  // One sample every 20 epochs gives 5 for each run of 100, so 10 for both.
  ASSERT_EQ(s.size(), 10u);
  ASSERT_EQ(printed.size(), 10u);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Index 5, the first sample of the second run, must be epoch 120 and not 20.
    EXPECT_EQ(s[i].epoch, static_cast<long>(20 * (i + 1)));  // the second run goes on counting
    char text[32];
    std::snprintf(text, sizeof text, "%.9f", static_cast<double>(s[i].error));
    EXPECT_EQ(printed[i], text);
  }
  // The network was never trained: the first judgement resets eta and alpha.
  EXPECT_TRUE(s[0].eta_reset);
  EXPECT_TRUE(f.sim.unsaved_changes);

  const std::string chart = curve_chart(f.sim.error_curve);
  const std::vector<std::string> rows = lines_of(chart);
  EXPECT_LE(rows.size(), 23u);
  for (const std::string& row : rows) EXPECT_LE(row.size(), 80u) << row;
  EXPECT_EQ(rows[0], "Error every 20 epochs, epochs 20 to 200 (10 points)");
  // One star for each sample: no two points may share a place in the chart, and no star may appear
  // in its labels.
  EXPECT_EQ(std::count(chart.begin(), chart.end(), '*'), 10);
  // rfind with position 0 can only match at the start, so this tests a prefix. The mark sits under
  // the first sample, the one with the reset.
  EXPECT_EQ(rows.back().rfind("  eta reset ^", 0), 0u);
  EXPECT_NE(out.find(chart), std::string::npos);

  const std::vector<std::string> table = lines_of(f.dir.read("curve.txt"));
  ASSERT_EQ(table.size(), 11u);
  EXPECT_EQ(table[0], "# epoch error");
  EXPECT_EQ(table[10], "200 " + printed[9]);
  EXPECT_NE(out.find("Error curve written to curve.txt (10 points)"), std::string::npos);
}

TEST(ErrorCurve, EmptyCurveAndWrongSaveForms) {
  // None of these commands trains. In turn they show an empty curve, save without a file name,
  // save without a second word, and save into a folder that doesn't exist.
  LpciFixture f("show curve\nsave curve\nsave\nsave curve /no/such/folder/c.txt\nexit\n");
  f.give_xor_set();
  f.lpci();
  const std::string& out = f.con.output();
  EXPECT_NE(out.find("No error curve yet"), std::string::npos);
  EXPECT_NE(out.find("No file name for 'save curve' specified"), std::string::npos);
  EXPECT_NE(out.find("Synopsis: save curve FILE"), std::string::npos);
  EXPECT_NE(out.find("Can't write the error curve to /no/such/folder/c.txt"), std::string::npos);
  EXPECT_FALSE(f.sim.unsaved_changes);
}

TEST(ErrorCurve, SavingClearsTheUnsavedMarkAndLoadingTheCurveToo) {
  // After the run: b, no save, load from file fixture.net.
  LpciFixture f("bps\nexit\nn\ny\nfixture.net\n");
  f.give_xor_set();
  f.sim.epochs_to_run = 20;
  f.lpci();
  EXPECT_TRUE(f.sim.unsaved_changes);
  write_network_file(f.sim, "saved.net");
  EXPECT_FALSE(f.sim.unsaved_changes);

  // The save above has cleared the mark, so it is set again by hand. Otherwise the check after
  // loading would pass even if loading left the mark alone.
  f.sim.unsaved_changes = true;
  ASSERT_EQ(f.sim.error_curve.samples().size(), 1u);
  // Reads the input lines left over after exit, so it has to follow f.lpci() on the same script.
  build_or_load_network(f.sim);
  ASSERT_TRUE(f.sim.network_defined());
  EXPECT_FALSE(f.sim.unsaved_changes);
  EXPECT_TRUE(f.sim.error_curve.samples().empty());
  // The epoch count goes back as well as the samples, so the next run's curve starts from 0
  // instead of going on from the old network's.
  EXPECT_EQ(f.sim.error_curve.epochs(), 0);
}

}  // namespace
}  // namespace quorvel::test
