// The set and show commands: each form with its exact message and the
// state it leaves; the annealing matrices' fill order and listing.
#include <gtest/gtest.h>

#include <filesystem>

#include "lpci/lpci_fixture.h"
#include "network/random_weights.h"

namespace quorvel::test {
namespace {

// Each case is typed into a simulator of its own, so -1 and 1 in the bounds columns, where no
// bound was given, are the values a fresh simulator starts with. The whole console text is
// compared, not a part of it, so an extra or missing message fails the case too.
TEST(SetCommand, EachFormPrintsItsMessageAndLeavesItsState) {
  struct Case {
    // Commands on one line, parted by a semicolon, run without a prompt between them; a second
    // line brings its own "LPCI> ", which the case must then hold in its output.
    std::string lines;  // typed at "LPCI> " before a final exit
    std::string output;
    // Whether a schedule exists afterwards. Messages already printed for a good triple do not
    // count: one bad triple later in the same command leaves the schedule empty.
    bool schedule_defined;
    // Each bound is stored as soon as it is read, even if its triple is refused afterwards. After
    // "2 0.25 0.75 1000 -0.5" the lower bound is -0.5 from the unfinished triple and the upper one
    // still 0.75 from the first.
    float lower, upper;
    int16_t log_on;
  };
  const std::string s1000 =
      "Annealing schedule set to 1000 epochs\n"
      "Annealing weights randomized to values between -1.000000 and 1.000000\n";
  const std::string s2000 =
      "Annealing schedule set to 2000 epochs\n"
      "Annealing weights randomized to values between -0.500000 and 0.500000\n";
  const Case cases[] = {
      {"set\n", " No parameter of 'set' specified\n", 0, -1, 1, 0},
      {"set foo\n", "Unexpected parameter of 'set': foo\n", 0, -1, 1, 0},
      {"set schedule 1000 -1 1;2000 -0.5 0.5\n", s1000 + s2000, 1, -0.5f, 0.5f, 0},
      {"set schedule 1000 -1 1 2000 -0.5 0.5\n", s1000 + s2000, 1, -0.5f, 0.5f, 0},
      {"set schedule\n", "Invalid command string\n", 0, -1, 1, 0},
      {"set schedule 1000\n", "No lower and upper value specified\n", 0, -1, 1, 0},
      {"set schedule 1000 -1\n", "No lower or upper value specified\n", 0, -1, 1, 0},
      {"set schedule 2 0.25 0.75 1000 -0.5\n",
       "Annealing schedule set to 2 epochs\n"
       "Annealing weights randomized to values between 0.250000 and 0.750000\n"
       "No lower or upper value specified\n",
       0, -0.5f, 0.75f, 0},
      // A word that is no number is refused; the complete triple before it stays.
      {"set schedule 1000 -1 1 x 0 0\n", s1000 + "Invalid command string\n", 0, -1, 1, 0},
      {"set schedule 5 low 1\n", "Invalid command string\n", 0, -1, 1, 0},
      {"set schedule 5 0.5 high\n", "Invalid command string\n", 0, 0.5f, 1, 0},
      // Epoch counts are 32-bit, never wrapped: one that does not fit is no number.
      {"set schedule 40000 -1 1\n",
       "Annealing schedule set to 40000 epochs\n"
       "Annealing weights randomized to values between -1.000000 and 1.000000\n",
       1, -1, 1, 0},
      {"set schedule 2147483648 -1 1\n", "Invalid command string\n", 0, -1, 1, 0},
      // A failed set schedule undefines the schedule set before.
      {"set schedule 1000 -1 1\nset schedule 7\n", s1000 + "LPCI> No lower and upper value specified\n",
       0, -1, 1, 0},
      {"set trace\n", "No parameter of 'set trace' specified\n", 0, -1, 1, 0},
      {"set trace ON\n", "Unexpected parameter of 'set trace'\n", 0, -1, 1, 0},
      {"set trace off\n", "Can't close trace file\n", 0, -1, 1, 0},
      {"set log\n", "Can't close log file\n", 0, -1, 1, 0},
      {"set log a.log\n", "Logging annealing performance data to a.log\n", 0, -1, 1, 1},
      {"set log a.log\nset log\n", "Logging annealing performance data to a.log\nLPCI> Log file closed\n", 0, -1, 1, 0},
      // A second log replaces the first, which is closed.
      {"set log a.log; set log b.log\n",
       "Logging annealing performance data to a.log\nLogging annealing performance data to b.log\n", 0,
       -1, 1, 1},
      {"set log a.log; set log no/such/dir.log\n",
       "Logging annealing performance data to a.log\nCan't open logging file: no/such/dir.log\n", 0, -1,
       1, 0},
  };
  for (const Case& c : cases) {
    LpciFixture f(c.lines + "exit\n");
    f.give_xor_set();
    f.lpci();
    // The typed words are not echoed, so a command's output follows its prompt directly. The last
    // "LPCI> " is the one at which the added exit is read.
    EXPECT_EQ(f.con.output(), kLpciBanner + "LPCI> " + c.output + "LPCI> ") << c.lines;
    EXPECT_EQ(!f.sim.schedule.empty(), c.schedule_defined) << c.lines;
    EXPECT_EQ(f.sim.rand_lower, c.lower) << c.lines;
    EXPECT_EQ(f.sim.rand_upper, c.upper) << c.lines;
    EXPECT_EQ(f.sim.log_on(), c.log_on != 0) << c.lines;
    // The flag and the file pointer must agree, also where the second log cannot be opened: by
    // then the first is closed, and logging is off.
    EXPECT_EQ(f.sim.log_fp != nullptr, c.log_on != 0) << c.lines;
  }
}

// Listing the folder takes a descriptor itself, which is counted in each call alike, so only
// differences between two calls mean something.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(SetCommand, ANewLogOrTraceFileClosesTheEarlierOne) {
  LpciFixture f("set log a.log\nset log b.log\nset trace on\nset trace on\nset log c.log\nexit\n");
  f.give_xor_set();
  // Counted once the fixture is built, so that the difference shows just what the interpreter's
  // commands leave open.
  const std::size_t before = open_descriptors();
  f.lpci();
  // Five files are opened by the script, three logs and the trace twice; a replaced one left open
  // would make the difference 3 or more.
  EXPECT_EQ(open_descriptors(), before + 2);  // c.log and trace.cmd
  f.sim.close_open_files();
  EXPECT_EQ(open_descriptors(), before);
  // The second "set trace on" starts the file afresh: neither it nor the commands before it are
  // there, only what was typed afterwards.
  EXPECT_EQ(f.dir.read("trace.cmd"), "set log c.log\nexit\n");
}

// The expected weights are drawn here again with the same generator, from the fixture's seed, and
// compared bit for bit in the order of filling.
TEST(SetCommand, ScheduleKeepsItsTriplesAndDrawsInFillOrder) {
  LpciFixture f("set schedule 3 -1 1;4 -0.5 0.5\nexit\n");
  f.give_xor_set();
  f.lpci();
  EXPECT_EQ(schedule_triples(f.sim), (Triples{{3, -1.0f, 1.0f}, {4, -0.5f, 0.5f}}));
  // Both triples drew a full set; the second one's values are in the matrices:
  // pair 2 first (row 1: threshold, then columns 1..3), then pair 1 row by row.
  float seed = 16200.0f;
  // These draws are thrown away, only to move the seed past the first triple. A 2-3-1 network
  // takes 13 values: 1 * (1 + 3) for layer 3 and 3 * (1 + 2) for layer 2.
  for (int i = 0; i < 13; ++i) random_weight(seed, -1.0f, 1.0f);
  std::vector<float> expected;
  for (int i = 0; i < 13; ++i) expected.push_back(random_weight(seed, -0.5f, 0.5f));
  std::vector<float> filled;
  // The arguments are the layer pair, the row (target node) and the column (0 for the threshold,
  // otherwise the source node).
  for (int c = 0; c <= 3; ++c) filled.push_back(f.sim.annealing.entry(2, 1, c));
  for (int r = 1; r <= 3; ++r)
    for (int c = 0; c <= 2; ++c) filled.push_back(f.sim.annealing.entry(1, r, c));
  EXPECT_EQ(filled, expected);
  // Equal seeds show that the command made exactly 26 draws, none of them for row 0.
  EXPECT_EQ(f.sim.rand_seed, seed);
  // Row 0 is never filled.
  for (int c = 0; c <= 3; ++c) EXPECT_EQ(f.sim.annealing.entry(2, 0, c), 0.0f);
}

TEST(ShowCommand, ListsTheMatricesInTheirOrder) {
  LpciFixture f("show annealingw\nexit\n");
  f.give_xor_set();
  f.lpci();
  // The leading blank stands where a negative value has its minus sign.
  const std::string zero = " 0.0000000\n";
  std::string expected = std::string(kClear) +
                         "----From----   -----To-----\n"
                         "Layer   Unit   Layer   Unit   Weight\n"
                         "------------   ------------   ----------\n";
  for (const char* unit : {"  1", "  2", "  3"}) expected += "  2     " + std::string(unit) + "      3       1   " + zero;
  // The target is the outer loop: both sources of unit 1 are listed before the first of unit 2, as
  // the rows lie in the matrix.
  for (const char* target : {"  1", "  2", "  3"})
    for (const char* source : {"  1", "  2"})
      expected += "  1     " + std::string(source) + "      2     " + target + "   " + zero;
  expected += "----Threshold Value-----\nLayer   Unit   Threshold\n------------   ---------\n";
  // Thresholds come after all weights, last layer first; layer 1 has no line, being no pair's
  // target.
  expected += "  3       1    " + zero;
  for (const char* unit : {"  1", "  2", "  3"}) expected += "  2     " + std::string(unit) + "    " + zero;
  EXPECT_EQ(f.con.output(), kLpciBanner + "LPCI> " + expected + "LPCI> ");
}

TEST(ShowCommand, SignTextLinesUpNegativeAndPositiveValues) {
  LpciFixture f("show annealingw\nexit\n");
  f.give_xor_set();
  f.sim.annealing.entry(2, 1, 1) = -0.25f;
  f.sim.annealing.entry(2, 1, 2) = 0.25f;
  // Column 0 of row 3 in pair 1 is the threshold of node 3 in layer 2, so it is looked for in the
  // second table.
  f.sim.annealing.entry(1, 3, 0) = -0.125f;
  f.lpci();
  const std::string& out = f.con.output();
  // Both lines are sought as one string, which also proves that they follow each other directly.
  EXPECT_NE(out.find("  2       1      3       1   -0.2500000\n"
                     "  2       2      3       1    0.2500000\n"),
            std::string::npos);
  EXPECT_NE(out.find("  2       3    -0.1250000\n"), std::string::npos);
}

TEST(ShowCommand, SingleLayerAndParameterErrors) {
  LpciFixture f("show annealingw\nshow\nshow annealing bps\nexit\n", kNet1);
  // The only layer is first and last at once, so each pair needs two inputs and two targets.
  f.give_training_set({{{0, 0}, {0, 0}}});
  f.lpci();
  EXPECT_EQ(f.con.output(), kLpciBanner + "LPCI> " + kClear +
                                "----From----   -----To-----\n"
                                "Layer   Unit   Layer   Unit   Weight\n"
                                "------------   ------------   ----------\n"
                                "----Threshold Value-----\n"
                                "Layer   Unit   Threshold\n"
                                "------------   ---------\n"
                                "LPCI>  No parameter of 'show' specified\n"
                                "LPCI> Unexpected parameter of 'show': annealing\n" +
                                kClear +  // the word after the parameter runs: "bps"
                                "LPCI> ");
}

}  // namespace
}  // namespace quorvel::test
