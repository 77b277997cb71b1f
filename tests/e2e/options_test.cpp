// The command line of the real program: the options, and the network and
// training set named on it, loaded before the main menu as b and t would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/harness.h"

namespace quorvel::test {
namespace {

TEST(Options, EachFormPrintsItsTextAndExitStatus) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out_starts;  // null: standard output stays empty
    const char* err_has;     // null: standard error stays empty
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: quorvel [OPTION] [NETWORK [TRAINING-SET]]\n", nullptr},
      {{"-h"}, 0, "Usage: quorvel [OPTION] [NETWORK [TRAINING-SET]]\n", nullptr},
      {{"xor.net", "--help"}, 0, "Usage: quorvel", nullptr},
      {{"--version"}, 0, "quorvel 2.10\ntraining kernel: ", nullptr},
      {{"--bogus"}, 2, nullptr, "quorvel: unknown option --bogus\nUsage: quorvel"},
      {{"-x"}, 2, nullptr, "quorvel: unknown option -x\n"},
      {{"a.net", "a.trn", "c"}, 2, nullptr, "quorvel: too many arguments: c\n"},
  };
  for (const Case& c : cases) {
    const std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    const CommandRun run = run_quorvel(c.args, "");
    EXPECT_EQ(run.status, c.status) << name;
    if (c.out_starts) {
      EXPECT_EQ(run.out.rfind(c.out_starts, 0), 0u) << name << ": " << run.out;
    } else {
      EXPECT_EQ(run.out, "") << name;
    }
    if (c.err_has) {
      EXPECT_EQ(run.err.rfind(c.err_has, 0), 0u) << name << ": " << run.err;
    } else {
      EXPECT_EQ(run.err, "") << name;
    }
  }
  // The help names the environment and where the help page is looked for.
  const std::string help = run_quorvel({"--help"}, "").out;
  for (const char* word : {"XDG_STATE_HOME", "PAGER", "HOME", "lpci.hlp", "quorvel(1)"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

TEST(Options, NetworkAndTrainingSetLoadBeforeTheMainMenu) {
  TempDir dir;
  copy_example("xor.net");
  copy_example("xor.trn");
  // After the files, the answers are read as typed: f finds the error, q
  // quits, and what follows q is never read.
  const CommandRun run = run_quorvel({"xor.net", "xor.trn"}, "\nf\n\nq\nf\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("error:                0.513159037"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Enter one of"), std::string::npos) << run.out;
  int menus = 0;
  for (std::size_t at = run.out.find("MAIN MENU"); at != std::string::npos; at = run.out.find("MAIN MENU", at + 1)) {
    ++menus;
  }
  EXPECT_EQ(menus, 2) << "q is obeyed";
  // The b dialogue answered as though typed, then the main menu with both files.
  EXPECT_NE(run.out.find("Do you want to load network from file?  (y/n): y\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Enter name of file with the network:  xor.net\n"), std::string::npos);
  const std::string menu = run.out.substr(run.out.rfind("MAIN MENU"));
  EXPECT_NE(menu.find("Network:          xor.net"), std::string::npos) << menu;
  EXPECT_NE(menu.find("File:             xor.trn"), std::string::npos) << menu;
}

TEST(Options, ARefusedFileShowsTheDialoguesMessageAndItsPause) {
  TempDir dir;
  // The network cannot be opened: its message waits for Enter; the
  // training set then needs a network first, and waits too.
  const CommandRun run = run_quorvel({"missing.net", "xor.trn"}, "\n\n\nq\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Unable to open missing.net, try again."), std::string::npos);
  EXPECT_NE(run.out.find("A network has to be SPECIFIED before opening a training set."), std::string::npos);
  EXPECT_NE(run.out.find("Network:          empty"), std::string::npos);
}

// The faults of the command line: each name is one answer whole, and the
// help and version report when they cannot be written.
TEST(Options, NamesAreWholeAndOutputFailuresAreReported) {
  TempDir dir;
  copy_example("xor.net");
  copy_example("xor.trn");
  std::filesystem::copy_file("xor.net", "my net.net");
  const std::string victim = "keep me\n";
  struct Case {
    std::vector<std::string> args;
    const char* out_path;
    int status;
    const char* out_has;  // null: not looked at
    const char* err_has;  // null: standard error stays empty
  };
  const Case cases[] = {
      // Blanks are part of the name.
      {{"my net.net", "xor.trn"}, "stdout.txt", 0, "Network:          my net.net", nullptr},
      // A blank does not end the name, and the rest is no command.
      {{"xor.net q"}, "stdout.txt", 0, "Unable to open xor.net q, try again.", nullptr},
      // A line end would be further answers (s saves over victim.txt).
      {{"xor.net\ns\nvictim.txt"}, "stdout.txt", 2, nullptr,
       "quorvel: a file name may not hold a line end: xor.net\\ns\\nvictim.txt\n"},
      {{"xor.net", "a\nb"}, "stdout.txt", 2, nullptr, "quorvel: a file name may not hold a line end: a\\nb\n"},
      {{"--help"}, "/dev/full", 1, nullptr, "quorvel: the output could not be written: No space left on device\n"},
      {{"--version"}, "/dev/full", 1, nullptr, "quorvel: the output could not be written: No space left on device\n"},
      {{"--help"}, "", 1, nullptr, "quorvel: the output could not be written: Bad file descriptor\n"},
      {{"--version"}, "", 1, nullptr, "quorvel: the output could not be written: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    dir.write("victim.txt", victim);
    const CommandRun run = run_quorvel(c.args, "\n\nq\n", c.out_path);
    const std::string name = c.args[0] + " > " + (*c.out_path ? c.out_path : "(closed)");
    EXPECT_EQ(run.status, c.status) << name;
    if (c.out_has) {
      EXPECT_NE(run.out.find(c.out_has), std::string::npos) << name << ": " << run.out;
    }
    EXPECT_EQ(run.err, c.err_has ? c.err_has : "") << name;
    EXPECT_EQ(dir.read("victim.txt"), victim) << name;
  }
}

}  // namespace
}  // namespace quorvel::test
