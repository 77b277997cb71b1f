// End-to-end transcripts of the banner, the main menu, the build dialogue
// and the network load and save screens.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/harness.h"

namespace quorvel::test {
namespace {

// Types whole sessions into the program and compares what it shows, screen by screen, with exact
// text. run_in_process returns all output, split_screens cuts it up, and tests pick screens by
// position: 0 is empty, 1 the banner, 2 the first menu, and the last is empty again. The expected
// banner and menu are built here and in main_menu, so a change of layout is made in one place. The
// final test starts the real program instead, because it is about exit status and time.
const std::string kBanner =
    "\n\n\n          Quorvel\n\n"
    "                         Version 2.10  01 Nov '90\n"
    "\n\n\n                 An interactive back-propagation network simulator\n" +
    std::string(15, '\n') + "Press 'enter' to continue:  ";

// The defaults describe a program with nothing loaded. epochs_run is placed as given, so a caller
// has to pad it to eight characters, as the default "0" with seven spaces is.
std::string main_menu(const std::string& name = "empty", const std::string& file = "empty",
                      const std::string& epochs_run = "0       ") {
  std::string s = "\n                          MAIN MENU\n\n\n";
  s += "  (b)  Build or load network            Network:          " + name + "\n";
  s += "  (t)  Specify training set file        File:             " + file + "\n";
  s += "  (p)  Productions menu\n  (e)  Edit and view menu\n  (s)  Save network\n  (l)  LEARN\n";
  s += "  (m)  Transfer function menu           Symmetry: OFF     M:  1.00    T:    1.00\n";
  s += "  (c)  Cycle until error converges      OFF          target:  0.100000 \n";
  s += "  (a)  Adjust training parameters       present eta:          0.010000 \n";
  // Forty spaces put these labels under "present eta:", which also starts after 40 characters.
  s += std::string(40, ' ') + "present alpha:        0.900000 \n";
  s += std::string(40, ' ') + "eta bounded by:       0.700000 \n";
  s += std::string(40, ' ') + "eta increasing rate:  0.010000 \n";
  s += "  (f)  Find error                       error:                0.000000000 \n";
  s += "  (n)  Number of epochs to run:                               0       \n";
  s += "       Epochs that have been run:                             " + epochs_run + "\n";
  s += "  (q)  Quit\n\n";
  // Only the exact name "unnamed" brings the hint; "empty" and "EMPTY" do not.
  if (name == "unnamed") s += "To name a network select (s), 'save'.";
  s += "\n\nEnter command letter:  ";
  return s;
}

TEST(MainMenu, BannerMenuAndQuit) {
  // Any text passes the banner, and "quit now" counts as q, so only the first letter of a menu
  // answer matters.
  std::vector<std::string> screens = split_screens(run_in_process("typed text\nquit now\n"));
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(screens[0], "");
  EXPECT_EQ(screens[1], kBanner);
  EXPECT_EQ(screens[2], main_menu());
  EXPECT_EQ(screens[3], "");  // the screen is cleared at the end
}

TEST(MainMenu, RefusedLettersAskAgainWithoutRedrawing) {
  // d, B, Q and 7 are refused, capitals included. Each adds a prompt to the same screen, so the
  // five screens are empty, banner, menu with four prompts, menu, empty.
  std::vector<std::string> screens = split_screens(run_in_process("\nd\nB\nQ\n7\nh\nq\n"));
  ASSERT_EQ(screens.size(), 5u);
  const std::string again = "\nEnter one of (b p m e s l t a f n c h q):  ";
  EXPECT_EQ(screens[2], main_menu() + again + again + again + again);
  EXPECT_EQ(screens[3], main_menu());  // h draws the menu again
}

TEST(BuildDialogue, BuildShowsTheSaveHintAndRetriesNodeCounts) {
  // The answers are: no file, no random weights, 2 layers, then 0 and abc refused for layer 1, 2
  // nodes accepted, and 1 node for layer 2.
  std::string out = run_in_process("\nb\nn\nn\n2\n0\nabc\n2\n1\nq\n", 16200.0f);
  std::vector<std::string> screens = split_screens(out);
  ASSERT_EQ(screens.size(), 7u);
  // Typed answers are not echoed in this output, so the prompts follow one another directly. Text
  // that is no number gets the same refusal as 0.
  EXPECT_EQ(screens[4], "Do you want to load network from file?  (y/n): "
                        "\nDo you want random weights?  (y/n): "
                        "\n\nEnter number of layers:  \n"
                        "Number of nodes for layer No. 1:  "
                        "\nThere must be at least one node.\n\n"
                        "Number of nodes for layer No. 1:  "
                        "\nThere must be at least one node.\n\n"
                        "Number of nodes for layer No. 1:  "
                        "Number of nodes for layer No. 2:  ");
  EXPECT_EQ(screens[5], main_menu("unnamed"));
}

TEST(BuildDialogue, AbortedBuildDropsTheNetwork) {
  TempDir dir;
  // The first build succeeds with one layer of 3 nodes. The second declines saving, loading and
  // random weights, then gives 0 layers; the empty lines answer the pauses after the abort and
  // after the refused save.
  std::string out = run_in_process("\nb\nn\ny\n-1 1\n1\n3\nb\nn\nn\nn\n0\n\ns\n\nq\n", 16200.0f);
  std::vector<std::string> screens = split_screens(out);
  ASSERT_EQ(screens.size(), 12u);
  EXPECT_EQ(screens[6], "unnamed is in memory, do you want to save it?  (y/n): ");
  EXPECT_EQ(screens[7], "Do you want to load network from file?  (y/n): "
                        "\nDo you want random weights?  (y/n): "
                        "\n\nEnter number of layers:  \n"
                        "\nThere should be at least one layer, ABORTED.\n" +
                            std::string(22, '\n') + "Press 'enter' to continue:  ");
  // Capitals tell a dropped network from the "empty" of a fresh start. The save refused on the
  // next screen shows that nothing is left in memory.
  EXPECT_EQ(screens[8], main_menu("EMPTY"));
  EXPECT_EQ(screens[9], "a network has to be defined before saving it.\n" + std::string(20, '\n') +
                            "Press 'enter' to continue:  ");
}

TEST(BuildDialogue, SaveAndLoadBackShowTheFileName) {
  TempDir dir;
  std::string out = run_in_process(
      "\nb\nn\ny\n-1 1\n3\n2\n3\n1\ns\nnet.net extra words\nb\nn\ny\nnet.net\nq\n", 16200.0f);
  std::vector<std::string> screens = split_screens(out);
  ASSERT_EQ(screens.size(), 12u);
  EXPECT_EQ(screens[4],
            "Do you want to load network from file?  (y/n): "
            "\nDo you want random weights?  (y/n): "
            "\nGive lower limit of random interval: Give upper limit of random interval: \n"
            "\n\nEnter number of layers:  \n"
            "Number of nodes for layer No. 1:  Number of nodes for layer No. 2:  "
            "Number of nodes for layer No. 3:  ");
  EXPECT_EQ(screens[6], "Enter name for file to save network:  ");
  EXPECT_EQ(screens[7], main_menu("net.net"));
  // The question comes even though the network was just saved; the n that answers it leads on to
  // the load dialogue.
  EXPECT_EQ(screens[8], "net.net is in memory, do you want to save it?  (y/n): ");
  EXPECT_EQ(screens[9], "Do you want to load network from file?  (y/n): "
                        "\nEnter name of file with the network:  ");
  EXPECT_EQ(screens[10], main_menu("net.net"));
  std::string file = dir.read("net.net");
  // The leading 3 is the number of layers typed above. Comparing the whole line pins the order of
  // the fields and their six decimals.
  EXPECT_EQ(file.substr(0, file.find('\n')), "3 0.010000 0.900000 0 0 1.000000 0.010000 0.700000");
  // The weights follow the generator from seed 16200: the first weight drawn
  // (to node 1) is the last edge line of node 1.1.
  EXPECT_NE(file.find("1  1  -0.746"), std::string::npos);
}

TEST(LoadAndSave, FailureScreens) {
  TempDir dir;
  std::string out = run_in_process("\nb\ny\nmissing.net\n\nb\nn\nn\n1\n1\ns\nno/such/dir.net\n\nq\n");
  std::vector<std::string> screens = split_screens(out);
  ASSERT_EQ(screens.size(), 12u);
  EXPECT_EQ(screens[4], "Do you want to load network from file?  (y/n): "
                        "\nEnter name of file with the network:  "
                        "Unable to open missing.net, try again.\n" +
                            std::string(22, '\n') + "Press 'enter' to continue:  ");
  // A failed load leaves the lower-case "empty", unlike an aborted build.
  EXPECT_EQ(screens[5], main_menu("empty"));
  EXPECT_EQ(screens[9], "Enter name for file to save network:  Error in openning the file, try again" +
                            std::string(22, '\n') + "Press 'enter' to continue:  ");
  // The menu shows the name typed although no file could be opened under it.
  EXPECT_EQ(screens[10], main_menu("no/such/dir.net"));
}

TEST(LoadAndSave, LongFileNamesAreTakenWhole) {
  TempDir dir;
  // These are 35 characters; a name cut short would create a different file, and the check for
  // this one would fail.
  const std::string name = "a-network-file-with-a-long-name.net";
  run_in_process("\nb\nn\nn\n1\n1\ns\n" + name + "\nq\n");
  EXPECT_TRUE(dir.exists(name));
}

// Every prefix of a long session ends the real program with status 0.
TEST(EndOfInput, EveryPrefixOfASessionEndsCleanly) {
  TempDir dir;
  const std::string session =
      "\nh\nx\nb\nn\ny\n-0.5 0.5\n3\n2\nz\n3\n1\ns\nnet.net\nb\ny\nnet.net\ny\nnet.net\n"
      "b\nn\nn\nn\n0\n\nb\nn\ny\nnone.net\n\ns\n\nq\n";
  std::vector<std::future<ProcessResult>> runs;
  // The bound is inclusive, so both the empty input and the complete session are run.
  for (std::size_t n = 0; n <= session.size(); ++n) {
    // n is captured by value because the loop goes on while the thread runs. session is only
    // referred to, which holds because it is declared before the futures and so outlives them.
    runs.push_back(std::async(std::launch::async, [&session, n] {
      return run_binary(session.substr(0, n), 20.0);
    }));
    // Slows the launching down: at 16 runs it waits for run 0, at 32 for run 16, while the others
    // of a group may still be going. wait leaves the result in place for the get below.
    if (runs.size() % 16 == 0) runs[runs.size() - 16].wait();
  }
  for (std::size_t n = 0; n < runs.size(); ++n) {
    // Results are taken in order on the test's own thread, so failures are listed by prefix
    // length.
    ProcessResult r = runs[n].get();
    EXPECT_FALSE(r.timed_out) << "prefix " << n;
    EXPECT_EQ(r.exit_status, 0) << "prefix " << n;
  }
}

}  // namespace
}  // namespace quorvel::test
