// The listing screens: weights, activations, training set.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "base/safe_replace.h"
#include "edit/dialogues/edit.h"
#include "edit/dialogues/edit_support.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "shell/dialogues.h"
#include "support/harness.h"

namespace quorvel::test {
namespace {

// The prompt that closes each listing. Exact comparisons end with it, and the paged tests use it
// to tell the last screen from one that has more to follow.
const std::string kPause = "Press 'enter' to continue:  ";


// The example network, loaded from its file.
void load_xor(Simulator& sim) {
  // The file is opened by relative name, so callers set up a TempDir before calling this.
  copy_example("xor.net");
  std::FILE* fp = std::fopen("xor.net", "r");
  // ASSERT_TRUE needs a function returning void. A failure here leaves only this helper, and the
  // calling test goes on.
  ASSERT_TRUE(read_network_file(sim, fp));
  std::fclose(fp);
}

TEST(ViewWeights, LoadedNetworkExactly) {
  TempDir dir;
  Console con = Console::for_text("\n");
  Simulator sim(con);
  load_xor(sim);
  // An edge from the output layer is not listed.
  make_edge(sim.net, find_node(sim.net, 3, 1), find_node(sim.net, 1, 1))->weight = 7.0f;
  view_weights(sim);
  EXPECT_EQ(con.output(),
            std::string(kClear) +
                "       Layer   Node        Weight      Node   Layer\n"
                "\n"
                "         1       1       -0.61211        1      2\n"
                "         1       1        0.42730        2      2\n"
                "         1       2        0.24027        1      2\n"
                "         1       2        0.78339        2      2\n"
                "\n"
                "         2       1       -0.51881        1      3\n"
                "         2       2        0.90561        1      3\n"
                "\n\n" + kPause);

  // Built without edges, so no rows appear. Of the four newlines after the heading line, one
  // belongs to layer 1, one to layer 2, and two stand before the prompt.
  EditBench bare("\n", {2, 2, 1}, false);
  view_weights(bare.sim);  // each layer block opens with its empty line
  EXPECT_EQ(bare.con.output(), std::string(kClear) +
                                   "       Layer   Node        Weight      Node   Layer\n"
                                   "\n\n\n\n" + kPause);
}

TEST(ViewWeights, PausesAfterEachScreenful) {
  struct Case {
    std::vector<int16_t> sizes;
    // Edge rows only; headings and the empty lines between layers are not included.
    std::vector<int> lines_per_screen;
  };
  // The empty line between layer blocks takes up room on a screen too. For 3-10-5 there are 30 +
  // 50 edges: the first screen shows 20, the second the other 10, the empty line and 9 of the next
  // layer, hence 19 rows. The remaining 41 split into 20, 20 and 1.
  const Case cases[] = {
      {{5, 4, 1}, {20, 4}},              // a first layer of exactly 20 edges
      {{2, 9, 1}, {19, 8}},              // its block ends as the counter reaches 19
      {{3, 10, 5}, {20, 19, 20, 20, 1}}, // and the listing keeps pausing
  };
  for (const Case& c : cases) {
    // Each screen consumes one Enter. The longest case needs five, so eight leave some to spare.
    EditBench b(std::string(8, '\n'), c.sizes);
    view_weights(b.sim);
    std::vector<std::string> screens = split_screens(b.con.output());
    // One more piece than there are screens: screen i is read from element i + 1.
    ASSERT_EQ(screens.size(), c.lines_per_screen.size() + 1);
    for (std::size_t i = 0; i < c.lines_per_screen.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string& s = screens[i + 1];
      // An edge row is 49 characters wide, while the two headings are 51 and 48, so the width
      // alone picks out the rows.
      EXPECT_EQ(lines_of_width(s, 49), c.lines_per_screen[i]);
      const bool last = i + 1 == c.lines_per_screen.size();
      const std::string end = last ? "\n\n" + kPause : "\nMore weights to come, press 'enter':  ";
      EXPECT_EQ(s.substr(s.size() - end.size()), end);
      if (i > 0) {
        // Later screens carry a heading of their own, spaced differently from the first. Searching
        // backwards from position 0 makes this a prefix test.
        EXPECT_EQ(s.rfind("       Layers   Node     Weight     Node   Layer\n\n", 0), 0u);
      }
    }
  }
}

TEST(ViewActivations, EveryLayerAndNode) {
  TempDir dir;
  Console con = Console::for_text("\n");
  Simulator sim(con);
  load_xor(sim);
  Node* n = find_node(sim.net, 2, 1);
  n->activation = 0.25f;
  n->threshold = -0.5f;
  // The nearest float prints as 123.456787 with six decimals, so the expected text shows the
  // stored value and not the literal's digits.
  find_node(sim.net, 3, 1)->activation = 123.4567891f;
  view_activations(sim);
  EXPECT_EQ(con.output(), std::string(kClear) +
                              "  Layer     Node        Activity      Threshold\n\n"
                              "    1        1  --->    0.000000      0.000000\n"
                              "    1        2  --->    0.000000      0.000000\n"
                              "\n"
                              "    2        1  --->    0.250000     -0.500000\n"
                              "    2        2  --->    0.000000      0.000000\n"
                              "\n"
                              "    3        1  --->  123.456787      0.000000\n"
                              "\n" + kPause);
}

// A training set of `pairs` pairs with `inputs` input values 0.1, 0.2, ...
// and one output value 1.
void make_training_set(Simulator& sim, int pairs, int inputs) {
  std::vector<Pattern> patterns;
  for (int p = 0; p < pairs; ++p) {
    std::vector<float> values;
    for (int i = 1; i <= inputs; ++i) values.push_back(static_cast<float>(i) / 10.0f);
    patterns.push_back({values, {1.0f}});
  }
  give_training_set(sim, patterns);
}

TEST(ViewTrainingSet, NineValuesWrapAfterTheEighth) {
  EditBench b("\n");
  make_training_set(b.sim, 1, 9);
  view_training_set(b.sim);
  // The continuation line is indented 16 columns, which puts the ninth value under the first.
  EXPECT_EQ(b.con.output(),
            std::string(kClear) +
                "Input vector:   0.100  0.200  0.300  0.400  0.500  0.600  0.700  0.800\n"
                "                0.900\n"
                "Output vector:  1.000\n\n"
                "\n\n" + kPause);
}

TEST(ViewTrainingSet, PausesBetweenScreenfulsOfPairs) {
  struct Case {
    int pairs, inputs;
    std::vector<int> pairs_per_screen;
  };
  // Eight values fill a line: 17 inputs take 8 + 8 + 1, and 113 take fourteen full lines and one
  // more.
  const Case cases[] = {
      {4, 2, {4}},         // no pause when no pair follows
      {9, 2, {4, 4, 1}},   // up to 8 values: every 4th pair
      {5, 9, {4, 1}},      // one continuation line: still every 4th
      {4, 17, {3, 1}},     // two continuation lines: every 3rd
      {2, 113, {2}},       // a pair that brings the counter to just 18: no pause
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs);
    EditBench b(std::string(5, '\n'));
    make_training_set(b.sim, c.pairs, c.inputs);
    view_training_set(b.sim);
    std::vector<std::string> screens = split_screens(b.con.output());
    ASSERT_EQ(screens.size(), c.pairs_per_screen.size() + 1);
    for (std::size_t i = 0; i < c.pairs_per_screen.size(); ++i) {
      const std::string& s = screens[i + 1];
      int pairs = 0;
      // Pairs are counted by their label because the number of lines per pair varies with the
      // inputs. Starting at + 1 moves past the match just found.
      for (std::size_t at = s.find("Input vector: "); at != std::string::npos;
           at = s.find("Input vector: ", at + 1)) {
        ++pairs;
      }
      EXPECT_EQ(pairs, c.pairs_per_screen[i]);
      const bool last = i + 1 == c.pairs_per_screen.size();
      // Only the tail is compared. The last screen has four newlines before its prompt, as the
      // nine-value test shows, and still matches these three.
      const std::string end = last ? "\n\n\n" + kPause : "\n\n\nMore training pairs coming, press 'enter':  ";
      EXPECT_EQ(s.substr(s.size() - end.size()), end);
    }
  }
}

TEST(ViewTrainingSet, RefusedWithoutATrainingSet) {
  // The bench has a network but no training set. The refusal also waits for Enter, which the
  // single newline supplies.
  EditBench b("\n");
  view_training_set(b.sim);
  EXPECT_EQ(b.con.output(), std::string(kClear) + std::string(7, '\n') + std::string(10, ' ') +
                                "A TRAINING SET has to be SPECIFIED to view it.\n" +
                                std::string(10, ' ') + "Choose 't' in the main menu." +
                                std::string(13, '\n') + "\n\n" + kPause);
}

}  // namespace
}  // namespace quorvel::test
