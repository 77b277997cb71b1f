// The training-parameter, epoch-count, converge-mode and transfer-function
// dialogues.
#include <gtest/gtest.h>

#include "shell/dialogues.h"
#include "training/dialogues/transfer_menu.h"
#include "training/training_fixture.h"

namespace quorvel::test {
namespace {

// The scripted words pair up with the questions: "y 0.5" for eta, "n" for alpha, "y abc" for the
// bound, "y 0.02" for the increasing rate. An "n" has no value after it, so the next word already
// answers the following question.
TEST(AdjustTrainingParameters, AsksEachValueAndKeepsWhatIsNotANumber) {
  Bench b("y\n0.5\nn\ny\nabc\ny\n0.02\nnext\n");
  adjust_training_parameters(b.sim);
  // The questions quote the values held before the answers are applied, so eta shows as 0.010 here
  // although it ends as 0.5.
  EXPECT_EQ(b.con.output(),
            std::string(kClear) +
                "Do you want to change eta:   0.010 (y/n): Enter new valuse for eta     "
                "\nDo you want to change alpha:   0.900 (y/n): "
                "\nDo you want to change the bound of eta:   0.700 (y/n): "
                "Enter new value for the bound of eta:     "
                "\nDo you want to change the increasing rate of eta:   0.010 (y/n): "
                "Enter new value for increasing rate of eta:         ");
  EXPECT_EQ(b.sim.rates.eta, 0.5f);
  EXPECT_EQ(b.sim.rates.alpha, 0.9f);
  EXPECT_EQ(b.sim.rates.eta_bound, 0.7f);  // "abc" left it as it was, and was dropped
  EXPECT_EQ(b.sim.rates.eta_rate, 0.02f);
  // Getting "next" shows that the dialogue took exactly its seven words: one left over or one too
  // many read would shift whatever reads the console afterwards.
  EXPECT_EQ(b.con.read_word(), "next");
}

// The count goes in and out by reference. It starts at 7, so 250 can only come from the input, and
// the second call must leave that 250 alone when it meets "ten".
TEST(AskEpochsToRun, ReadsTheCountOrKeepsIt) {
  Bench b("250\nten\nq\n");
  int32_t count = 7;
  ask_epochs_to_run(b.sim, count);
  EXPECT_EQ(count, 250);
  EXPECT_EQ(b.con.output(),
            std::string(kClear) + "Enter the number of epochs to train network:  ");
  ask_epochs_to_run(b.sim, count);
  EXPECT_EQ(count, 250);
  // The word that was no number is gone: the menu reads the next one.
  EXPECT_EQ(b.con.read_command_letter(), 'q');
}

// One script serves both calls: the first takes "y" and "0.25", the second only "n". Switching off
// asks for no error, which is why the target survives.
TEST(AskConvergeMode, OnWithTargetThenOffKeepingTheTarget) {
  Bench b("y\n0.25\nn\n");
  ask_converge_mode(b.sim);
  EXPECT_EQ(b.con.output(),
            std::string(kClear) +
                "Do you want to train the network until it converges to an error?   (y/n): "
                "\nEnter the rms error to converge to:  ");
  EXPECT_TRUE(b.sim.converge_mode);
  EXPECT_STREQ(b.sim.converge_label(), "ON");
  EXPECT_EQ(b.sim.target_error, 0.25f);
  ask_converge_mode(b.sim);
  EXPECT_FALSE(b.sim.converge_mode);
  EXPECT_STREQ(b.sim.converge_label(), "OFF");
  EXPECT_EQ(b.sim.target_error, 0.25f);
}

// Expected text of one menu screen. The caller passes the values already padded as the menu prints
// them, "2.50  " with two trailing spaces and "  ON" filled to four characters. `m` appears twice,
// as the status value and as the upper bound in the OFF line, so a change of M must show in both
// places.
std::string transfer_screen(const char* m, const char* t, const char* symmetry) {
  const std::string left(14, ' ');
  return std::string(5, '\n') + std::string(20, ' ') + "TRANSFER FUNCTION OPTIONS\n\n\n" +
         left + "(m)  Set amplitude 'M' of transfer function.\n" + left +
         "(t)  Set temperature 'T' of transfer function.\n" + left +
         "(s)  Switch symmetry about 'x' axis on/off\n" + left + "(q)  Quit.\n\n" + left +
         "     STATUS:    " + "     M:          " + m + "\n" + std::string(30, ' ') +
         "     T:          " + t + "\n" + std::string(30, ' ') + "     Symmetry:  " + symmetry +
         "\n\n" + left + "     OFF:  bounded between f(x) = 0.0, " + m + "\n" + left +
         "     ON:   symmetric about the 'x' axis.\n\n" + std::string(5, '\n') +
         "Enter command letter:  ";
}

TEST(TransferMenu, SetsValuesAndRedrawsAfterEachCommand) {
  Bench b("M\nm\n2.5\nt\n0.5\ns\nq\n");
  transfer_menu(b.sim);
  std::vector<std::string> screens = split_screens(b.con.output());
  // Seven pieces: index 0 is what precedes the first menu, then come four menus (1, 3, 5, 6) and
  // two value prompts (2, 4). Switching symmetry asks nothing, so menus 5 and 6 are adjacent.
  ASSERT_EQ(screens.size(), 7u);
  // The capital "M" is no command: the hint is added to the same screen, and the following "m" is
  // read without a redraw.
  EXPECT_EQ(screens[1], transfer_screen("1.00  ", "1.00  ", " OFF") +
                            "Enter one of these letters (m, s, t, q):  ");
  EXPECT_EQ(screens[2], "Enter new value:  ");
  EXPECT_EQ(screens[3], transfer_screen("2.50  ", "1.00  ", " OFF"));
  EXPECT_EQ(screens[5], transfer_screen("2.50  ", "0.50  ", " OFF"));
  EXPECT_EQ(screens[6], transfer_screen("2.50  ", "0.50  ", "  ON"));
  EXPECT_EQ(b.sim.amplitude, 2.5f);
  EXPECT_EQ(b.sim.temperature, 0.5f);
  EXPECT_EQ(b.sim.symmetric, 1);
  EXPECT_STREQ(b.sim.symmetry_label(), "ON");
}

// Each refused number is followed by an empty line in the script, which answers "Press 'enter'".
// "wide" has none, because a word that is no number brings up no message. -0.0 is refused since it
// compares equal to 0.
TEST(TransferMenu, ZeroOrNoNumberKeepsTheOldValue) {
  Bench b("m\n0\n\nt\n-0.0 more\n\nt\nnan\n\nm\nwide\nq\n");
  transfer_menu(b.sim);
  EXPECT_EQ(b.sim.amplitude, 1.0f);
  EXPECT_EQ(b.sim.temperature, 1.0f);
  std::vector<std::string> screens = split_screens(b.con.output());
  // The count also guards the rest of the "-0.0 more" line: were "more" left unread, its "m" could
  // be taken as a command and add screens.
  ASSERT_EQ(screens.size(), 10u);
  EXPECT_EQ(screens[2], "Enter new value:  \nM must be a finite number other than 0; it stays "
                        "1.00.\nPress 'enter' to continue:  ");
  EXPECT_EQ(screens[4], "Enter new value:  \nT must be a finite number other than 0; it stays "
                        "1.00.\nPress 'enter' to continue:  ");
  EXPECT_NE(screens[6].find("T must be"), std::string::npos);
  EXPECT_EQ(screens[8], "Enter new value:  ");  // "wide" is dropped, not read as a letter
  EXPECT_EQ(screens[9], transfer_screen("1.00  ", "1.00  ", " OFF"));
}

TEST(ToggleSymmetry, TwiceReturnsAndAnyNonZeroTurnsOff) {
  Bench b;
  toggle_symmetry(b.sim);
  toggle_symmetry(b.sim);
  EXPECT_EQ(b.sim.symmetric, 0);
  EXPECT_STREQ(b.sim.symmetry_label(), "OFF");
  b.sim.symmetric = 2;  // as a network file may hold it
  EXPECT_STREQ(b.sim.symmetry_label(), "ON");
  // From 2 the switch must land on 0. A plain 1 - value would give -1, which is still non-zero and
  // so still ON.
  toggle_symmetry(b.sim);
  EXPECT_EQ(b.sim.symmetric, 0);
  EXPECT_STREQ(b.sim.symmetry_label(), "OFF");
}

// The second call gets 3.5 only if the first one consumed "abc" while returning the old value.
TEST(AskNewValue, ReturnsTheOldValueForAWordThatIsNoNumber) {
  Bench b("abc\n3.5\n");
  EXPECT_EQ(ask_new_value(b.sim, 1.25f), 1.25f);
  EXPECT_EQ(ask_new_value(b.sim, 1.25f), 3.5f);
}

}  // namespace
}  // namespace quorvel::test
