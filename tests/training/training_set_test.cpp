// Reading training-set files: pair counting, padding and refused files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "shell/dialogues.h"
#include "training/training_fixture.h"

namespace quorvel::test {
namespace {

// Copies the linked list into plain vectors, inputs in first and outputs in second, keeping list
// order, so comparing with a literal checks the order of pairs as well as their values. An empty
// list gives an empty vector.
std::vector<Pattern> pairs_of(const Simulator& sim) {
  std::vector<Pattern> out;
  for (const TrainingPair* p = sim.training_pairs(); p; p = p->next) {
    Pattern pattern;
    for (const VectorValue* v = p->inputs; v; v = v->next) pattern.first.push_back(v->value);
    for (const VectorValue* v = p->outputs; v; v = v->next) pattern.second.push_back(v->value);
    out.push_back(pattern);
  }
  return out;
}

// The pairs as the set's rows hold them; none when the rows are incomplete.
std::vector<Pattern> rows_of(const Simulator& sim) {
  std::vector<Pattern> out;
  const PairRows* rows = sim.training_view().rows;
  // A null rows pointer ends the loop before it is dereferenced. The values lie flat, pair after
  // pair: with 2 inputs and 1 output, pair 2 has its inputs at offsets 4 and 5 and its target at
  // offset 2.
  for (int p = 0; rows && p < rows->pairs; ++p) {
    const float* in = rows->inputs.data() + p * rows->n_in;
    const float* target = rows->targets.data() + p * rows->n_out;
    out.push_back({{in, in + rows->n_in}, {target, target + rows->n_out}});
  }
  return out;
}

// A 2-2-1 network and the dialogue run on a file of the given contents.
class LoadTrainingSet : public ::testing::Test {
 protected:
  void load(const std::string& contents, const std::string& name = "set.trn") {
    dir.write(name, contents);
    run(name);
  }
  void run(const std::string& name) {
    // The first line answers the file name prompt; the second is there for the 'enter' that a
    // refusal waits for.
    Bench& b = *bench.emplace_back(std::make_unique<Bench>(name + "\n\n"));
    make_network(b.sim, {2, 2, 1});
    // Each run gets a new simulator, so the earlier set is moved in before loading. Without this
    // step a second load would start with no set to replace or drop.
    if (previous) {
      b.sim.training = std::move(previous->sim.training);
    }
    load_training_set(b.sim);
    previous = &b;
  }
  Simulator& sim() { return previous->sim; }
  const std::string& output() { return previous->con.output(); }

  TempDir dir;
  // Held by pointer so that growth of the vector does not move a Bench, since previous keeps a raw
  // pointer to the latest one.
  std::vector<std::unique_ptr<Bench>> bench;
  Bench* previous = nullptr;
};

TEST_F(LoadTrainingSet, CountsPairsWhateverTheLineLayout) {
  const std::vector<Pattern> xor_pairs = {
      {{0, 0}, {0}}, {{0, 1}, {1}}, {{1, 0}, {1}}, {{1, 1}, {0}}};
  // Twelve numbers at three per pair make four pairs, whether split by spaces or newlines; the
  // trailing blank lines must not add a fifth.
  for (const char* text : {"0 0 0 0 1 1 1 0 1 1 1 0", "0 0 0\n0 1 1\n1 0 1\n1 1 0\n\n\n  ",
                           "0\n0\n0\n0\n1\n1\n1\n0\n1\n1\n1\n0"}) {
    load(text);
    EXPECT_EQ(pairs_of(sim()), xor_pairs) << text;
    EXPECT_EQ(rows_of(sim()), xor_pairs) << text;
    EXPECT_EQ(sim().training_loaded(), 1);
    EXPECT_EQ(sim().training_file, "set.trn");
    EXPECT_EQ(output(), std::string(kClear) + "Enter the file name of the training set: ");
  }
}

// Seven numbers fill two pairs and start a third with 7; its missing second input and its target
// both repeat that 7.
TEST_F(LoadTrainingSet, PairCutShortIsFilledWithTheLastNumber) {
  load("1 2 3 4 5 6 7\n");
  EXPECT_EQ(pairs_of(sim()),
            (std::vector<Pattern>{{{1, 2}, {3}}, {{4, 5}, {6}}, {{7, 7}, {7}}}));
  EXPECT_EQ(rows_of(sim()), pairs_of(sim()));
}

TEST_F(LoadTrainingSet, NanAndInfinityReadAsNumbers) {
  load("nan inf -inf");
  ASSERT_EQ(sim().training_loaded(), 1);
  std::vector<Pattern> p = pairs_of(sim());
  ASSERT_EQ(p.size(), 1u);
  // NaN is unequal even to itself, so this pair cannot be compared whole with an expected Pattern.
  EXPECT_TRUE(std::isnan(p[0].first[0]));
  EXPECT_EQ(p[0].first[1], INFINITY);
  EXPECT_EQ(p[0].second[0], -INFINITY);
}

TEST_F(LoadTrainingSet, SecondFileReplacesTheFirstAndLongNamesAreKept) {
  load("0 0 0 0 1 1 1 0 1 1 1 0");
  const std::string long_name = "a-training-set-with-a-long-name.trn";
  load("5 6 7", long_name);
  // One pair, not five: the second file's numbers are not appended to the four pairs carried over
  // from the first.
  EXPECT_EQ(pairs_of(sim()), (std::vector<Pattern>{{{5, 6}, {7}}}));
  EXPECT_EQ(sim().training_file, long_name);
}

struct Refusal {
  const char* contents;
  const char* message;
};

TEST_F(LoadTrainingSet, RefusedFilesLeaveNoSet) {
  // Blank contents and bad words have separate messages. In the last two cases a full pair
  // precedes the bad word, so pairs already read must not survive, and "0 0 0 x" must not be
  // padded into a second pair.
  const Refusal cases[] = {
      {"", "set.trn holds no numbers; no training set was loaded.\n"},
      {" \n\n \n", "set.trn holds no numbers; no training set was loaded.\n"},
      {"abc", "set.trn holds a word that is not a number; no training set was loaded.\n"},
      {"0 0 0 0 1 one 1 0 1", "set.trn holds a word that is not a number; no training set was loaded.\n"},
      {"0 0 0 x", "set.trn holds a word that is not a number; no training set was loaded.\n"},
  };
  for (const Refusal& c : cases) {
    load("1 1 1");  // a good set first: a refused file drops it
    ASSERT_EQ(sim().training_loaded(), 1);
    load(c.contents);
    EXPECT_EQ(sim().training_loaded(), 0) << c.contents;
    EXPECT_EQ(sim().training_pairs(), nullptr);
    EXPECT_EQ(sim().training_view().rows, nullptr);
    EXPECT_EQ(sim().training_file, "empty");
    EXPECT_EQ(output(), std::string(kClear) + "Enter the file name of the training set: " +
                            c.message + std::string(22, '\n') + "Press 'enter' to continue:  ")
        << c.contents;
  }
}

TEST_F(LoadTrainingSet, FileThatCannotBeOpenedDropsTheSet) {
  load("1 1 1");
  // Uses run rather than load, so the file is never written.
  run("missing.trn");
  EXPECT_EQ(sim().training_loaded(), 0);
  EXPECT_EQ(sim().training_file, "empty");
  EXPECT_EQ(output(), std::string(kClear) + "Enter the file name of the training set: " +
                          "Unable to open missing.trn\n" + std::string(22, '\n') +
                          "Press 'enter' to continue:  ");
  run(".");  // a folder is not a training set either
  EXPECT_EQ(sim().training_loaded(), 0);
}

TEST(LoadTrainingSetExample, EncoderSetHasEightOneHotPairs) {
  TempDir dir;
  copy_example("encoder838.trn");
  Bench b("encoder838.trn\n");
  // Eight inputs and eight outputs make each pair 16 numbers long. Pair 2, for example, must hold
  // 0 0 1 0 0 0 0 0 on both sides.
  make_network(b.sim, {8, 3, 8});
  load_training_set(b.sim);
  std::vector<Pattern> pairs = pairs_of(b.sim);
  ASSERT_EQ(pairs.size(), 8u);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    std::vector<float> one_hot(8, 0.0f);
    one_hot[i] = 1.0f;
    EXPECT_EQ(pairs[i], (Pattern{one_hot, one_hot})) << i;
  }
}

TEST(LoadTrainingSetRefusal, WithoutANetworkNothingChanges) {
  TempDir dir;
  // No network is made, so the refusal comes before any file name prompt and the script needs only
  // the closing 'enter'.
  Bench b("\n");
  load_training_set(b.sim);
  EXPECT_EQ(b.con.output(), std::string(kClear) +
                                "A network has to be SPECIFIED before opening a training set." +
                                std::string(20, '\n') + "Press 'enter' to continue:  ");
  EXPECT_EQ(b.sim.training_file, "empty");
}

TEST(LoadTrainingSetRefusal, NetworkWithAnEmptyFirstOrLastLayer) {
  TempDir dir;
  dir.write("set.trn", "1 2 3");
  // The sizes leave first the last layer and then the first layer empty. The file itself holds
  // valid numbers, so the refusal can only come from the network's shape.
  for (const std::vector<int16_t>& sizes : {std::vector<int16_t>{2, 0}, {0, 1}}) {
    Bench b("set.trn\n\n");
    make_network(b.sim, sizes);
    load_training_set(b.sim);
    EXPECT_EQ(b.sim.training_loaded(), 0);
    EXPECT_NE(b.con.output().find(
                  "The network's first or last layer has no nodes; no training set was loaded.\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace quorvel::test
