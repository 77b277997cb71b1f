// End-to-end runs of the interpreter on the sample network and training set:
// training lines, the shell escape and a logged annealing run.
#include <gtest/gtest.h>

#include <future>

#include "support/harness.h"

namespace quorvel::test {
namespace {

// The empty first line answers the opening pause, b with y and a name loads the network from a
// file, and t loads the training set. The program is then at the main menu, so each test appends
// its own commands directly.
const std::string kLoadXor = "\nb\ny\nxor.net\nt\nxor.trn\n";

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The label brings its own blanks up to the colon's padding. The number is left-aligned in eight
// columns, so 135 is followed by five blanks before the line end.
std::string epochs_line(const char* label, int n) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s                      %-8d\n", label, n);
  return buffer;
}

TEST(LpciTraining, EachBpsWordIsOneRun) {
  TempDir dir;
  copy_example("xor.net");
  copy_example("xor.trn");
  // Two runs on one line, none after an unknown word, one after exit.
  const std::string out =
      run_in_process(kLoadXor + "n\n45\nl\nbps;bps\nnope bps\nexit bps\nq\n", 16200.0f);
  EXPECT_EQ(count_of(out, "unknown command: nope\n"), 1u);
  // A run of 45 epochs reports at 20 and 40 and stops short of 60. The three runs come from
  // bps;bps and from the bps behind exit, which still runs before the interpreter is left.
  EXPECT_EQ(count_of(out, "          20   eta:"), 3u);
  EXPECT_EQ(count_of(out, "          40   eta:"), 3u);
  EXPECT_EQ(count_of(out, "          60   eta:"), 0u);
  std::vector<std::string> screens = split_screens(out);
  ASSERT_GE(screens.size(), 2u);
  // The count adds up over the runs: 3 times 45 is 135.
  EXPECT_NE(screens[screens.size() - 2].find(epochs_line("       Epochs that have been run:       ", 135)),
            std::string::npos);
}

TEST(LpciTraining, ShellEscapeRunsBeforeTheNextCommand) {
  TempDir dir;
  copy_example("xor.net");
  copy_example("xor.trn");
  ProcessResult r = run_binary(kLoadXor + "n\n20\nl\n! echo hello from sh; bps\nexit\nq\n");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 0);
  // One unbroken match fixes the order: the prompt, the shell's text, then the cleared screen and
  // the first progress line of bps.
  EXPECT_NE(r.output.find(std::string("LPCI> hello from sh\n\n\n\n") + kClear + "          20   eta:"),
            std::string::npos);
}

TEST(LpciAnnealing, LoggedTwoTripleRun) {
  TempDir dir;
  copy_example("xor.net");
  copy_example("xor.trn");
  const std::string out = run_in_process(
      kLoadXor + "l\nset log anneal.log\nset schedule 25 -1 1;30 -0.5 0.5\nannealing\nexit\n"
                 "s\nonce.net\nl\nannealing\n\nshow annealingw\nexit\ns\ntwice.net\nq\n",
      16200.0f);
  // The log holds one block per triple, numbers drawn as the generator defines them.
  const std::string expected = read_file(std::string(QUORVEL_TESTDATA) + "/../lpci/xor_anneal.log");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(read_file("anneal.log"), expected);

  EXPECT_EQ(count_of(out, "\n\n\n Reaching criteria of annealing scheduling 1\n\n"), 1u);
  EXPECT_EQ(count_of(out, "\n\n\n Reaching criteria of annealing scheduling 2\n\n"), 1u);
  EXPECT_NE(out.find("Annealing schedule set to 30 epochs\n\n"
                     "Annealing weights randomized to values between -0.500000 and 0.500000\n"),
            std::string::npos);
  // The second annealing finds no triple left. The empty line after it in the script answers this
  // pause, so that show is still read as a command.
  EXPECT_NE(out.find("LPCI> Annealing schedule has been exhausted, please redefine again!\n"
                     "Press RETURN to continue!LPCI> "),
            std::string::npos);
  // The main menu after the run: the last triple's epochs, and every epoch counted.
  std::vector<std::string> screens = split_screens(out);
  std::size_t menu = 0;
  while (menu < screens.size() && screens[menu].find("Enter name for file to save") == std::string::npos) ++menu;
  ASSERT_LT(menu, screens.size());
  EXPECT_NE(screens[menu - 1].find(epochs_line("  (n)  Number of epochs to run:         ", 30)),
            std::string::npos);
  // 25 epochs of the first triple plus 30 of the second.
  EXPECT_NE(screens[menu - 1].find(epochs_line("       Epochs that have been run:       ", 55)),
            std::string::npos);
  // The exhausted schedule changed nothing.
  EXPECT_EQ(read_file("twice.net"), read_file("once.net"));
  // show lists the changes last added: the second block's listing.
  const std::size_t from = expected.rfind(" ----From----");
  const std::size_t to = expected.rfind("----------- End of Annealing Schedule 2");
  std::string listing;
  // Each pass takes one line of the log, drops its first character and keeps its line end, so "
  // ----From----" becomes "----From----". Both bounds come from rfind, which leaves the first
  // block out.
  for (std::size_t at = from; at < to;) {
    const std::size_t end = expected.find('\n', at) + 1;
    listing += expected.substr(at + 1, end - at - 1);
    at = end;
  }
  EXPECT_NE(out.find(std::string(kClear) + listing + "LPCI> "), std::string::npos);
}

TEST(LpciAnnealing, TheLogIsCompleteWhenTheInputEnds) {
  TempDir dir;
  copy_example("xor.net");
  copy_example("xor.trn");
  // The program is seeded from the clock here: compare the block structure.
  ProcessResult r = run_binary(kLoadXor + "l\nset log a.log\nset schedule 25 -1 1;30 -0.5 0.5\nannealing\n");
  EXPECT_EQ(r.exit_status, 0);
  const std::string log = read_file("a.log");
  EXPECT_EQ(count_of(log, "\t\tAnnealing schedule no "), 2u);
  const std::string last_line = "----------- End of Annealing Schedule 2 ----------\n\n\n";
  // With a log shorter than last_line the unsigned subtraction below would wrap round and substr
  // would throw.
  ASSERT_GE(log.size(), last_line.size());
  EXPECT_EQ(log.substr(log.size() - last_line.size()), last_line);
}

TEST(LpciEndOfInput, EveryPrefixOfASessionEndsCleanly) {
  TempDir dir;
  copy_example("xor.net");
  copy_example("xor.trn");
  const std::string session = kLoadXor +
                              "n\n3\nl\nset trace on\nbps;menu\nX\nb\ns\nset log a.log\n\na\nq\n"
                              "annealing\n\nset schedule 2 -1 1\nannealing show annealingw\nexit\nq\n";
  std::vector<std::future<ProcessResult>> runs;
  // The loading lines are always sent whole, and the last pass sends the uncut session. Run i
  // therefore gets i + kLoadXor.size() bytes, the number the failure messages print.
  for (std::size_t n = kLoadXor.size(); n <= session.size(); ++n) {
    // n is copied because the loop goes on changing it; session can be a reference because it
    // outlives the futures.
    runs.push_back(std::async(std::launch::async, [&session, n] {
      return run_binary(session.substr(0, n), 20.0);
    }));
    // Slows the launching: after 16 launches it waits for run 0, after 32 for run 16. Only that
    // one run is waited for, so more than 16 can still overlap.
    if (runs.size() % 16 == 0) runs[runs.size() - 16].wait();
  }
  for (std::size_t n = 0; n < runs.size(); ++n) {
    ProcessResult r = runs[n].get();
    EXPECT_FALSE(r.timed_out) << "prefix " << n + kLoadXor.size();
    EXPECT_EQ(r.exit_status, 0) << "prefix " << n + kLoadXor.size();
  }
}

}  // namespace
}  // namespace quorvel::test
