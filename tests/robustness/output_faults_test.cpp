// Output faults: a full disk, a full device, a folder where nothing can be
// created. Each save reports its failure and keeps an earlier file of the
// same name as it was; files that cannot be opened get their own message.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "base/safe_replace.h"
#include "lpci/dialogues/lpci.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "productions/dialogues/productions.h"
#include "robustness/fixture.h"
#include "shell/dialogues.h"
#include "support/harness.h"

namespace quorvel {
namespace {

using test::TempDir;

// While it lives, no regular file may grow beyond `bytes`: writes past that
// fail as on a full disk.
class DiskFull {
 public:
  explicit DiskFull(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~DiskFull() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, old_handler_);
  }
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;

 private:
  rlimit before_{};
  void (*old_handler_)(int) = nullptr;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SaveFaults, FullDiskReportsTheFailureAndKeepsTheEarlierFile) {
  TempDir dir;
  dir.write("kept.net", "earlier network\n");
  WithNetwork w("kept.net\n\n");
  {
    DiskFull full(16);
    save_network(w.sim);
  }
  EXPECT_TRUE(contains(w.con.output(), "Error in writing the file kept.net; it was not saved."))
      << w.con.output();
  EXPECT_EQ(dir.read("kept.net"), "earlier network\n");
  EXPECT_EQ(w.sim.network_name, "kept.net");  // the typed name stays
  // No temporary file is left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++files;
  EXPECT_EQ(files, 1);
}

TEST(SaveFaults, FullDeviceAndUnwritablePlacesAreReported) {
  TempDir dir;
  std::filesystem::create_directory("folder.net");
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"/dev/full", "Error in writing the file /dev/full; it was not saved."},
      {"no-such-folder/x.net", "Error in openning the file, try again"},
      {"/proc/quorvel.net", "Error in openning the file, try again"},
      {"folder.net", "Error in openning the file, try again"},
  };
  for (const Case& c : cases) {
    WithNetwork w(std::string(c.name) + "\n\n");
    save_network(w.sim);
    EXPECT_TRUE(contains(w.con.output(), c.message)) << c.name << ": " << w.con.output();
    EXPECT_TRUE(w.sim.network_defined()) << c.name;  // the network stays in memory
  }
  EXPECT_TRUE(std::filesystem::is_directory("folder.net"));
}

TEST(SaveFaults, FailedSaveBeforeABuildKeepsTheNetwork) {
  TempDir dir;
  // Saved under a name in a folder that does not exist: the network, its
  // name and its unsaved mark stay, and no build follows.
  WithNetwork w("y\n\nn\nn\n1\n2\n");
  w.sim.network_name = "gone/net.net";
  w.sim.unsaved_changes = true;
  build_or_load_network(w.sim);
  EXPECT_TRUE(contains(w.con.output(), "Error in openning the file, try again"));
  EXPECT_FALSE(contains(w.con.output(), "Do you want to load network from file?"));
  EXPECT_TRUE(w.sim.network_defined());
  EXPECT_EQ(w.sim.network_name, "gone/net.net");
  EXPECT_TRUE(w.sim.unsaved_changes);
}

TEST(ProductionSaveFaults, FileThatCannotBeCreatedLeavesSavingOff) {
  TempDir dir;
  std::filesystem::create_directory("folder.txt");
  for (const char* name : {"folder.txt", "no-such-folder/save.txt"}) {
    WithNetwork w(std::string("y\n") + name + "\n\n");
    choose_save_file(w.sim);
    EXPECT_TRUE(contains(w.con.output(), std::string("There are problems opening file ") + name + "."));
    EXPECT_FALSE(w.sim.save_productions());
    EXPECT_EQ(w.sim.production_save_fp, nullptr);
    EXPECT_EQ(w.sim.production_save_file, "empty");
  }
}

TEST(ProductionSaveFaults, ProductionsThatCouldNotBeWrittenAreReportedWhenTheFileCloses) {
  TempDir dir;
  // Productions saved to a full device, then the menu is left.
  WithNetwork w("s\ny\n/dev/full\nk\n0.5 0.5\nn\nq\n\n");
  production_menu(w.sim);
  EXPECT_TRUE(contains(w.con.output(), "The productions could not all be written to /dev/full."))
      << w.con.output();
  EXPECT_EQ(w.sim.production_save_fp, nullptr);

  // Saving to a real file reports nothing, and the file holds the record.
  WithNetwork ok("s\ny\nsaved.txt\nk\n0.5 0.5\nn\nq\n");
  production_menu(ok.sim);
  EXPECT_FALSE(contains(ok.con.output(), "could not all be written"));
  EXPECT_EQ(dir.read("saved.txt").substr(0, 19), "  0.50000  0.50000\n");
}

TEST(LogAndTraceFaults, FilesThatCannotBeOpenedGetTheirMessages) {
  TempDir dir;
  std::filesystem::create_directory("folder.log");
  std::filesystem::create_directory("trace.cmd");  // the trace file's name is taken by a folder
  WithNetwork w("");
  CommandLine line;
  line.words = WordReader("set log folder.log");
  line.words.next_word();
  run_set(w.sim, line);
  EXPECT_TRUE(contains(w.con.output(), "Can't open logging file: folder.log\n"));
  EXPECT_FALSE(w.sim.log_on());
  EXPECT_EQ(w.sim.log_fp, nullptr);

  line.words = WordReader("set trace on");
  line.words.next_word();
  run_set(w.sim, line);
  EXPECT_TRUE(contains(w.con.output(), "Can't create trace file trace.cmd, tracing is off\n"));
  EXPECT_FALSE(w.sim.trace_on());
  EXPECT_EQ(w.sim.trace_fp, nullptr);
}

TEST(LogAndTraceFaults, LogOnAFullDeviceLetsTheAnnealingRunGoOn) {
  TempDir dir;
  WithNetwork w("");
  // A training set of one pair for the run.
  test::give_training_set(w.sim, {{{0, 0}, {0}}});
  CommandLine line;
  line.words = WordReader("set log /dev/full");
  line.words.next_word();
  run_set(w.sim, line);
  ASSERT_TRUE(w.sim.log_on());
  line.copy = "set schedule 2 -0.1 0.1;3 -0.1 0.1";
  line.words = WordReader(line.copy);
  line.words.next_word();
  run_set(w.sim, line);
  run_annealing(w.sim);
  EXPECT_EQ(w.sim.epochs_run, 5);
  EXPECT_TRUE(contains(w.con.output(), "Reaching criteria of annealing scheduling 2"));
}

}  // namespace
}  // namespace quorvel
