// The training dialogues of the main menu, end to end in the real program.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/harness.h"

namespace quorvel::test {
namespace {

// Feeds the real program a whole session of typed lines, cuts its output into screens and compares
// chosen screens with the expected text. One session loads a network, changes the training
// settings and saves, so the same values must turn up on the menu and in the file. The other has
// the training set dialogue refuse twice. Both scripts must answer every prompt and pause in
// order, as each line goes to whichever dialogue is waiting.
TEST(TrainingMenus, SettingsShowOnTheMenuAndGoIntoTheSavedFile) {
  TempDir dir;
  std::filesystem::copy_file(std::string(QUORVEL_TESTDATA) + "/golden_221.net", "start.net");
  copy_example("xor.trn");
  const std::string input =
      "\n"                                  // banner
      "b\ny\nstart.net\n"                    // load the network
      "t\nxor.trn\n"                         // the training set
      "f\n"                                  // find the error
      "a\ny\n0.5\nn\nn\ny\n0.02\n"           // eta and its rate
      "c\ny\n0.2\n"                          // converge mode
      "n\n45\n"                              // epochs to run
      "m\nt\n0.5\ns\nq\n"                    // T and symmetry
      "s\ntrained.net\n"                     // save
      "q\n";
  ProcessResult r = run_binary(input);
  // Checked with ASSERT, since the exit status and screens of a run that was cut off would say
  // nothing.
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0);
  std::vector<std::string> screens = split_screens(r.output);
  // Keeps the index below in range: size() is unsigned, so size() - 2 would wrap round for fewer
  // than two screens.
  ASSERT_GE(screens.size(), 3u);
  const std::string& menu = screens[screens.size() - 2];
  // Each piece may stand anywhere in the menu. The network name is trained.net and not start.net,
  // so saving renames it.
  for (const char* line : {
           "Network:          trained.net\n",
           "File:             xor.trn\n",
           "Symmetry: ON      M:  1.00    T:    0.50\n",
           "ON           target:  0.200000 \n",
           "present eta:          0.500000 \n",
           "present alpha:        0.900000 \n",
           "eta increasing rate:  0.020000 \n",
           "error:                0.512334943 \n",  // derived independently
           "  (n)  Number of epochs to run:                               45      \n",
       }) {
    EXPECT_NE(menu.find(line), std::string::npos) << line << "\n" << menu;
  }
  const std::string saved = read_file("trained.net");
  // 0.5 and 0.02 from the script come back here; the target 0.2 and the 45 epochs do not.
  EXPECT_EQ(saved.substr(0, saved.find('\n')),
            "3 0.500000 0.900000 0 1 1.000000 0.020000 0.700000");
}

TEST(TrainingMenus, RefusedTrainingSetLeavesTheMenuShowingEmpty) {
  TempDir dir;
  dir.write("words.trn", "0 0 zero\n");
  std::filesystem::copy_file(std::string(QUORVEL_TESTDATA) + "/golden_221.net", "start.net");
  // The first t comes before b, while there is no network; the empty line after it answers that
  // refusal's pause.
  ProcessResult r = run_binary("\nt\n\nb\ny\nstart.net\nt\nwords.trn\n\nq\n");
  ASSERT_FALSE(r.timed_out);
  std::vector<std::string> screens = split_screens(r.output);
  // An exact count, because the fixed indices 3, 8 and 9 would point at other screens if one were
  // added or dropped.
  ASSERT_EQ(screens.size(), 11u);
  EXPECT_EQ(screens[3], "A network has to be SPECIFIED before opening a training set." +
                            std::string(20, '\n') + "Press 'enter' to continue:  ");
  // The typed name is not echoed, so words.trn here is the start of the message, straight after
  // the prompt.
  EXPECT_EQ(screens[8], "Enter the file name of the training set: words.trn holds a word that "
                        "is not a number; no training set was loaded.\n" +
                            std::string(22, '\n') + "Press 'enter' to continue:  ");
  EXPECT_NE(screens[9].find("File:             empty\n"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
