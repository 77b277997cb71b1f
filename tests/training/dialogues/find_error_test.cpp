// The error measure and the main menu's find-error command.
#include <gtest/gtest.h>

#include "shell/dialogues.h"
#include "training/dialogues/training_dialogues.h"
#include "training/training_fixture.h"

namespace quorvel::test {
namespace {

// A 1-1 network without weights: every output is transfer(0) = 0.5.
class ErrorMeasure : public ::testing::Test {
 protected:
  void SetUp() override { make_network(b.sim, {1, 1}); }
  Bench b;
};

TEST_F(ErrorMeasure, HalfTheSumOfSquaredErrors) {
  set_pairs(b.sim, {{{0}, {1.0f}}});
  EXPECT_EQ(compute_error(b.sim), 0.125f);
  set_pairs(b.sim, {{{0}, {1.0f}}, {{0}, {1.0f}}});
  EXPECT_EQ(compute_error(b.sim), 0.25f);  // two identical pairs: twice the error
  set_pairs(b.sim, {{{0}, {0.5f}}});
  EXPECT_EQ(compute_error(b.sim), 0.0f);
  EXPECT_EQ(b.con.output(), "");  // nothing is printed when the error can be found
}

TEST_F(ErrorMeasure, ShortTargetVectorComparesOnlyTheFirstNodes) {
  make_network(b.sim, {1, 3});
  set_pairs(b.sim, {{{0}, {1.0f}}});  // one target for three output nodes
  EXPECT_EQ(compute_error(b.sim), 0.125f);
}

TEST_F(ErrorMeasure, EachSquareIsRoundedToSingleBeforeItIsAdded) {
  // A one-layer network puts out its inputs, so d is the target itself.
  // Adding the exact squares in double would give 0x3e8a742f.
  make_network(b.sim, {2});
  set_pairs(b.sim, {{{0, 0}, {from_bits(0x3f3c40f7), from_bits(0x3c0ac418)}}});
  EXPECT_EQ(bits_of(compute_error(b.sim)), 0x3e8a742eu);
}

TEST(FindError, WithoutATrainingSetShowsTheMessageAndStoresZero) {
  Bench b("\n");
  make_network(b.sim, {1, 1});
  b.sim.last_error = 3.0f;
  find_error(b.sim);
  EXPECT_EQ(b.sim.last_error, 0.0f);
  EXPECT_EQ(b.con.output(), std::string(kClear) + "\n\n\n" + std::string(10, ' ') +
                                "You need to SPECIFY A TRAINING SET to find the error.\n" +
                                std::string(20, '\n') + "Press 'enter' to continue: ");
}

TEST(FindError, StoresTheError) {
  Bench b;
  make_network(b.sim, {1, 1});
  set_pairs(b.sim, {{{0}, {1.0f}}});
  find_error(b.sim);
  EXPECT_EQ(b.sim.last_error, 0.125f);
}

}  // namespace
}  // namespace quorvel::test
