// A held-out test set at the interpreter: its error beside the training
// error, the same bits as f gives on the same file; early stopping that
// leaves byte for byte the network of a plain run of the best epoch count;
// files refused as the training-set reader refuses them, nothing lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "lpci/curve_chart.h"
#include "lpci/lpci_fixture.h"
#include "training/dialogues/training_dialogues.h"

namespace quorvel::test {
namespace {

// On xor.net the test targets 0.2 and 0.8 are passed on the way to 0 and
// 1: the test error falls, then turns up.
const char* kTestSet = "0 0 0.2\n0 1 0.8\n1 0 0.8\n1 1 0.2\n";

std::vector<Pattern> xor_pairs(int copies) {
  std::vector<Pattern> pairs;
  for (int k = 0; k < copies; ++k) {
    pairs.insert(pairs.end(), {{{0, 0}, {0}}, {{0, 1}, {1}}, {{1, 0}, {1}}, {{1, 1}, {0}}});
  }
  return pairs;
}

struct XorFixture : LpciFixture {
  // Four pairs are trained by walking the records; 256 copies of them on
  // the compiled engine, with a small eta.
  XorFixture(std::string input, int copies) : LpciFixture(std::move(input), nullptr) {
    load(read_file(std::string(QUORVEL_EXAMPLES) + "/xor.net"));
    give_training_set(xor_pairs(copies));
    if (copies > 1) {
      sim.rates.eta_bound = 0.003f;
      sim.rates.eta_rate = 0.0001f;
    }
    dir.write("xt.trn", kTestSet);
  }
};

struct StopCase {
  int copies;
  bool compiled;
  int best_epoch;
  int stopped_after;
};
const StopCase kStopCases[] = {{1, false, 340, 400}, {256, true, 180, 240}};

TEST(HeldOut, EarlyStopLeavesTheNetworkOfAPlainRunOfTheBestEpochs) {
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.copies);
    XorFixture stopped("set test xt.trn\nset stop 3\nbps\nexit\nxt.trn\n", c.copies);
    EXPECT_EQ(engine::worth_compiling(stopped.sim.net, stopped.sim.training_pairs()), c.compiled);
    stopped.sim.epochs_to_run = 1000;
    stopped.lpci();
    const std::string& out = stopped.con.output();
    const std::vector<ErrorSample>& s = stopped.sim.error_curve.samples();
    ASSERT_EQ(s.size(), static_cast<size_t>(c.stopped_after / 20));
    const ErrorSample& best = s[static_cast<size_t>(c.best_epoch / 20 - 1)];
    char line[400];
    std::snprintf(line, sizeof line,
                  "Stopped early after %d epochs: no lower test error in 3 progress lines.\n"
                  "Lowest test error at epoch %d: error %.9f, test error %.9f.\n"
                  "The network is put back as it was then (epochs run: %d).\n",
                  c.stopped_after, c.best_epoch, static_cast<double>(best.error),
                  static_cast<double>(best.test_error), c.best_epoch);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(stopped.sim.epochs_run, c.best_epoch);
    // The curve keeps every sample the run took.
    EXPECT_EQ(stopped.sim.error_curve.epochs(), c.stopped_after);
    write_network_file(stopped.sim, "stopped.net");

    XorFixture plain("bps\nexit\n", c.copies);
    plain.sim.epochs_to_run = c.best_epoch;
    plain.lpci();
    write_network_file(plain.sim, "plain.net");
    EXPECT_EQ(stopped.dir.read("stopped.net"), plain.dir.read("plain.net"));
    EXPECT_GT(plain.dir.read("plain.net").size(), 100u);
    // Every field of the records, beyond what the file holds.
    EXPECT_EQ(record_bits(stopped.sim.net), record_bits(plain.sim.net));
    EXPECT_EQ(stopped.sim.rates.eta, plain.sim.rates.eta);
    EXPECT_EQ(stopped.sim.rates.alpha, plain.sim.rates.alpha);

    // f on the test file gives the bits the run took at its best epoch,
    // the network now being that epoch's.
    load_training_set(stopped.sim);
    find_error(stopped.sim);
    EXPECT_EQ(stopped.sim.training_file, "xt.trn");
    EXPECT_EQ(std::bit_cast<uint32_t>(stopped.sim.last_error), std::bit_cast<uint32_t>(best.test_error));
  }
}

// A test set changes nothing of the training: the same errors, rates and
// records as without one; also where the training pairs are short of the
// first layer's nodes, whose activations then carry over between pairs.
TEST(HeldOut, TheTestSetLeavesTheTrainingAsItWas) {
  const std::vector<Pattern> short_pairs = {{{0}, {0}}, {{1}, {1}}, {{0.5f}, {1}}};
  for (int copies : {1, 0, 256}) {
    SCOPED_TRACE(copies);
    std::vector<uint32_t> records[2];
    std::vector<float> errors[2];
    for (int k = 0; k < 2; ++k) {
      XorFixture f(k == 0 ? "bps\nexit\n" : "set test xt.trn\nbps\nexit\n", copies ? copies : 1);
      if (copies == 0) f.give_training_set(short_pairs);
      f.sim.epochs_to_run = 130;
      f.lpci();
      records[k] = record_bits(f.sim.net);
      for (const ErrorSample& p : f.sim.error_curve.samples()) errors[k].push_back(p.error);
      errors[k].push_back(f.sim.rates.eta);
      errors[k].push_back(f.sim.rates.alpha);
    }
    EXPECT_EQ(records[0], records[1]);
    EXPECT_EQ(errors[0], errors[1]);
    EXPECT_EQ(errors[0].size(), 8u);
  }
}

// Each progress line carries the test error the run sampled.
TEST(HeldOut, ProgressLinesShowTheTestError) {
  XorFixture f("set test xt.trn\nbps\nexit\n", 1);
  f.sim.epochs_to_run = 40;
  f.lpci();
  const std::vector<ErrorSample>& s = f.sim.error_curve.samples();
  ASSERT_EQ(s.size(), 2u);
  for (const ErrorSample& p : s) {
    EXPECT_TRUE(p.tested);
    char line[120];
    std::snprintf(line, sizeof line, "%12ld   eta: %6.3f  error: %-15.9f  test: %.9f\n", p.epoch,
                  static_cast<double>(p.eta), static_cast<double>(p.error), static_cast<double>(p.test_error));
    EXPECT_NE(f.con.output().find(line), std::string::npos) << line;
  }
  EXPECT_NE(f.con.output().find("Test set xt.trn: 4 pairs, held out from training\n"), std::string::npos);
}

// A file refused says what t would say of it, and leaves the training set
// and the test set held before as they were.
TEST(HeldOut, RefusedFilesLoseNothing) {
  struct Refusal {
    const char* file;
    const char* contents;  // null: no such file
    const char* message;
  };
  const Refusal kRefusals[] = {
      {"none.trn", nullptr, "Unable to open none.trn\n"},
      {"word.trn", "0 1 x 1\n", "word.trn holds a word that is not a number; no test set was loaded.\n"},
      {"blank.trn", " \n\n", "blank.trn holds no numbers; no test set was loaded.\n"},
  };
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.file);
    XorFixture f(std::string("set test xt.trn\nset test ") + r.file + "\nexit\n", 1);
    if (r.contents) f.dir.write(r.file, r.contents);
    const TrainingPair* training = f.sim.training_pairs();
    f.lpci();
    EXPECT_NE(f.con.output().find(std::string("LPCI> ") + r.message + "LPCI> "), std::string::npos) << f.con.output();
    EXPECT_EQ(f.sim.training_pairs(), training);
    ASSERT_TRUE(f.sim.test_set);
    EXPECT_EQ(f.sim.test_file, "xt.trn");
    EXPECT_EQ(f.sim.test_set->rows.targets, (std::vector<float>{0.2f, 0.8f, 0.8f, 0.2f}));
  }
  // The same message as t gives for the training set, naming that set.
  XorFixture t("word.trn\n\n", 1);
  t.dir.write("word.trn", "0 1 x 1\n");
  load_training_set(t.sim);
  EXPECT_NE(t.con.output().find("word.trn holds a word that is not a number; no training set was loaded.\n"),
            std::string::npos);
  EXPECT_FALSE(t.sim.training_loaded());
}

TEST(HeldOut, SetWordsAndTheirMistakes) {
  XorFixture f(
      "set test\nset test off\nset stop 0\nset stop 5\nset test xt.trn\nset stop off\nset test off\nset stop x bps\n"
      "exit\n",
      1);
  f.lpci();
  const std::string& out = f.con.output();
  const std::string expected = "LPCI> No file name for 'set test' specified\n"
                               "LPCI> No test set to drop\n"
                               "LPCI> Synopsis: set stop N (progress lines, 1 or more), or set stop off\n"
                               "LPCI> Early stopping after 5 progress lines without a lower test error\n"
                               "(it needs a test set: set test FILE)\n"
                               "LPCI> Test set xt.trn: 4 pairs, held out from training\n"
                               "LPCI> Early stopping off\n"
                               "LPCI> Test set xt.trn dropped\n"
                               "LPCI> Synopsis: set stop N (progress lines, 1 or more), or set stop off\n"
                               "LPCI> ";
  EXPECT_NE(out.find(expected), std::string::npos) << out;
  EXPECT_FALSE(f.sim.test_set);
  EXPECT_EQ(f.sim.stop_after, 0);
  EXPECT_TRUE(f.sim.error_curve.samples().empty());  // "bps" after the bad word was dropped
}

// A network of the same sizes keeps the test set; one of other sizes
// drops it, and says so.
TEST(HeldOut, ANetworkOfOtherSizesDropsTheTestSet) {
  XorFixture f("set test xt.trn\nexit\n", 1);
  f.lpci();
  f.load(kNet231);  // 2 inputs, 1 output as xor.net
  EXPECT_TRUE(f.sim.test_set);
  f.load(kNet1);
  EXPECT_FALSE(f.sim.test_set);
  // In 80 columns.
  EXPECT_NE(f.con.output().find(
                "The test set xt.trn does not fit the new network's first and last layers; it was\ndropped.\n"),
            std::string::npos);
}

// Annealing with a test set and early stopping: the compiled run and the
// walk write the same screens, logs and network; the log's blocks carry the
// test error.
TEST(HeldOut, AnnealingStopsEachTripleAndLogsTheTestError) {
  std::string logs[2], screens[2];
  std::vector<uint32_t> records[2];
  for (int k = 0; k < 2; ++k) {
    XorFixture f("set test xt.trn\nset stop 3\nset log anneal.log\nset schedule 1000 -0.1 0.1;1000 -0.1 0.1\nexit\n",
                 256);
    f.lpci();
    f.con.clear_output();
    run_annealing(f.sim, k == 0 ? AnnealingEngine::always : AnnealingEngine::never);
    f.sim.log_fp.reset();
    logs[k] = f.dir.read("anneal.log");
    screens[k] = f.con.output();
    records[k] = record_bits(f.sim.net);
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_EQ(records[0], records[1]);
  EXPECT_NE(screens[0].find("Stopped early after 240 epochs"), std::string::npos) << screens[0];
  EXPECT_NE(logs[0].find("  test: "), std::string::npos);
  EXPECT_NE(logs[0].find("Annealing schedule no 2"), std::string::npos);
}

// Both curves in the chart and in the file; the logarithmic chart says so.
TEST(HeldOut, CurvesOfBothErrors) {
  XorFixture f("set test xt.trn\nbps\nshow curve log bps\nshow curve\nshow curve log\nsave curve c.txt\nexit\n", 1);
  f.sim.epochs_to_run = 400;
  f.lpci();
  const std::vector<ErrorSample>& s = f.sim.error_curve.samples();
  ASSERT_EQ(s.size(), 40u);  // "bps" after "show curve log" ran
  for (CurveScale scale : {CurveScale::linear, CurveScale::log}) {
    const std::string chart = curve_chart(f.sim.error_curve, scale);
    EXPECT_NE(f.con.output().find(chart), std::string::npos);
    std::vector<std::string> rows;
    for (size_t at = 0; at < chart.size();) {
      const size_t end = chart.find('\n', at);
      rows.push_back(chart.substr(at, end - at));
      at = end + 1;
    }
    EXPECT_LE(rows.size(), 25u);
    for (const std::string& row : rows) EXPECT_LE(row.size(), 80u) << row;
    EXPECT_EQ(rows.back(), std::string("  * training error   o test error   # both   ") +
                               (scale == CurveScale::log ? "logarithmic scale" : "linear scale"));
    EXPECT_EQ(rows[0].find("logarithmic scale") != std::string::npos, scale == CurveScale::log) << rows[0];
    // Both marks on the plot rows (those with the axis).
    int tests = 0, trainings = 0;
    for (const std::string& row : rows) {
      const size_t axis = row.find('|');
      if (axis == std::string::npos) continue;
      tests += static_cast<int>(std::count(row.begin() + static_cast<long>(axis), row.end(), 'o'));
      trainings += static_cast<int>(std::count(row.begin() + static_cast<long>(axis), row.end(), '*'));
    }
    EXPECT_GT(tests, 10);
    EXPECT_GT(trainings, 10);
  }
  const std::string table = f.dir.read("c.txt");
  EXPECT_EQ(table.rfind("# epoch error test_error\n20 ", 0), 0u);
  char last[80];
  std::snprintf(last, sizeof last, "800 %.9f %.9f\n", static_cast<double>(s.back().error),
                static_cast<double>(s.back().test_error));
  EXPECT_EQ(table.substr(table.size() - std::string(last).size()), last);
}

// show accuracy on both sets; one output node, judged against 0.5.
TEST(HeldOut, ShowAccuracy) {
  XorFixture f("show accuracy\nset test xt.trn\nbps\nshow accuracy\nexit\n", 1);
  f.sim.epochs_to_run = 400;
  f.lpci();
  const std::string& out = f.con.output();
  EXPECT_NE(out.find("Training set empty: 4 pairs\n  right: 2 of 4 (50.00%)"), std::string::npos) << out;
  EXPECT_NE(out.find("No test set (set test FILE)\n"), std::string::npos);
  // Trained 400 epochs: every pair on its side of the middle, in both sets.
  EXPECT_NE(out.find("Test set xt.trn: 4 pairs\n  right: 4 of 4 (100.00%)"), std::string::npos) << out;
  EXPECT_NE(out.find("        below above\n   below     2     0\n   above     0     2\n"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
