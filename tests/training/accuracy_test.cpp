// Accuracy counts on small sets whose answers are known by hand: the
// largest output against the single largest target, ties left out, one
// output node judged against the middle of the transfer function's range.
#include <gtest/gtest.h>

#include <vector>

#include "lpci/accuracy_report.h"
#include "network/records.h"
#include "support/builders.h"
#include "training/accuracy.h"

namespace quorvel {
namespace {

struct AccuracyCase {
  const char* name;
  int n_out;
  Transfer tf;
  std::vector<float> targets;
  std::vector<float> outputs;
  int64_t correct;
  int64_t tied;
  std::vector<int64_t> confusion;  // rows the target's class, columns the answer
};

const AccuracyCase kCases[] = {
    {"three classes, one miss",
     3,
     {},
     {1, 0, 0, /**/ 0, 1, 0, /**/ 0, 0, 1, /**/ 0, 0, 1},
     {.9f, .1f, .1f, /**/ .2f, .7f, .1f, /**/ .1f, .2f, .8f, /**/ .6f, .1f, .3f},
     3,
     0,
     {1, 0, 0, /**/ 0, 1, 0, /**/ 1, 0, 1}},
    // Two equal largest targets: left out. Equal largest outputs: the first.
    {"ties",
     3,
     {},
     {1, 1, 0, /**/ 0, 1, 0, /**/ .5f, .5f, .5f, /**/ 0, 0, 1},
     {.9f, .1f, .1f, /**/ .4f, .4f, .1f, /**/ .1f, .2f, .3f, /**/ .3f, .3f, .3f},
     0,
     2,
     {0, 0, 0, /**/ 1, 0, 0, /**/ 1, 0, 0}},
    // One node, M 1, not symmetric: the middle is 0.5; a target of 0.5 has
    // no class, an output of 0.5 counts as below.
    {"one node, middle 0.5",
     1,
     {1.0f, 1.0f, 0},
     {1, 0, 1, 0, .5f},
     {.8f, .2f, .5f, .6f, .9f},
     2,
     1,
     {1, 1, /**/ 1, 1}},
    // Symmetric with M 2: the range is -1 to 1, the middle 0.
    {"one node, symmetric",
     1,
     {2.0f, 1.0f, 1},
     {1, -1, 1, -1, 0},
     {.1f, -.1f, -.3f, .4f, .5f},
     2,
     1,
     {1, 1, /**/ 1, 1}},
    // Not symmetric with M 4: the middle is 2, so 1.5 is below.
    {"one node, M 4",
     1,
     {4.0f, 1.0f, 0},
     {4, 0, 3},
     {1.5f, 1.5f, 2.5f},
     2,
     0,
     {1, 0, /**/ 1, 1}},
};

TEST(Accuracy, CasesKnownByHand) {
  for (const AccuracyCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int64_t pairs = static_cast<int64_t>(c.targets.size()) / c.n_out;
    const Accuracy a = count_accuracy(c.targets.data(), c.outputs.data(), pairs, c.n_out, c.tf);
    EXPECT_EQ(a.pairs, pairs);
    EXPECT_EQ(a.correct, c.correct);
    EXPECT_EQ(a.tied, c.tied);
    EXPECT_EQ(a.confusion, c.confusion);
    EXPECT_EQ(a.one_node, c.n_out == 1);
  }
}

// The rows of a set made in memory are read from its lists, when each pair
// has the network's sizes.
TEST(Accuracy, RowsFromTheListsOnlyWhenEveryPairFits) {
  const TrainingSet set = test::make_training_set({{{0, 1}, {1}}, {{1, 1}, {0}}});
  PairRows made;
  const PairRows* rows = set_rows(set.first, nullptr, 2, 1, made);
  ASSERT_EQ(rows, &made);
  EXPECT_EQ(made.pairs, 2);
  EXPECT_EQ(made.inputs, (std::vector<float>{0, 1, 1, 1}));
  EXPECT_EQ(made.targets, (std::vector<float>{1, 0}));
  EXPECT_EQ(set_rows(set.first, nullptr, 3, 1, made), nullptr);
  EXPECT_EQ(set_rows(set.first, nullptr, 2, 2, made), nullptr);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

TEST(AccuracyReport, MatrixOfTheTiesCase) {
  const AccuracyCase& c = kCases[1];
  const Accuracy a = count_accuracy(c.targets.data(), c.outputs.data(), 4, 3, c.tf);
  EXPECT_EQ(accuracy_report(a, "Test set t.trn"),
            "Test set t.trn: 4 pairs\n"
            "  right: 0 of 2 (0.00%), the largest output where the largest target is\n"
            "  left out: 2 pairs whose targets have no single largest value\n"
            "  rows: the largest target's node; columns: the largest output's node\n"
            "         1 2 3\n"
            "       1 0 0 0\n"
            "       2 1 0 0\n"
            "       3 1 0 0\n");
  const AccuracyCase& one = kCases[2];
  const std::string text = accuracy_report(count_accuracy(one.targets.data(), one.outputs.data(), 5, 1, one.tf), "T");
  EXPECT_NE(text.find("  right: 2 of 4 (50.00%), the output on the target's side of the middle\n"), std::string::npos);
  EXPECT_NE(text.find("        below above\n   below     1     1\n   above     1     1\n"), std::string::npos) << text;
}

// Ten classes with counts of four digits fit 80 columns as a matrix; forty
// do not, and the largest confusions are listed, the most first.
TEST(AccuracyReport, WideMatricesBecomeAListOfTheLargestConfusions) {
  for (const int classes : {10, 40}) {
    std::vector<float> targets, outputs;
    for (int p = 0; p < 2000 + classes; ++p) {
      const int target = p % classes;
      // Every pair right, but for `target` of class 3 answered as class 5
      // and one of class 7 as class 1.
      int answer = target;
      if (p >= 2000) answer = target == 3 ? 5 : target == 7 ? 1 : target;
      for (int j = 0; j < classes; ++j) {
        targets.push_back(j == target ? 1.0f : 0.0f);
        outputs.push_back(j == answer ? 0.9f : 0.1f);
      }
    }
    for (int extra = 0; extra < 4; ++extra) {
      for (int j = 0; j < classes; ++j) {
        targets.push_back(j == 3 ? 1.0f : 0.0f);
        outputs.push_back(j == 5 ? 0.9f : 0.1f);
      }
    }
    const int64_t pairs = static_cast<int64_t>(targets.size()) / classes;
    const Accuracy a = count_accuracy(targets.data(), outputs.data(), pairs, classes, Transfer{});
    EXPECT_EQ(a.correct, pairs - 6);
    EXPECT_EQ(a.at(3, 5), 5);
    EXPECT_EQ(a.at(7, 1), 1);
    const std::string text = accuracy_report(a, "Training set big.trn");
    for (const std::string& line : lines_of(text)) EXPECT_LE(line.size(), 80u) << line;
    if (classes == 10) {
      EXPECT_EQ(lines_of(text).size(), 4u + 1 + 10);
    } else {
      EXPECT_NE(text.find("  40 classes, too many for a matrix; the largest confusions (2 in all):\n"
                          "    target node     4, largest output node     6: 5 pairs\n"
                          "    target node     8, largest output node     2: 1 pairs\n"),
                std::string::npos)
          << text;
    }
  }
}

}  // namespace
}  // namespace quorvel
