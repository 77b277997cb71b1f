// The end of standard input anywhere ends the program cleanly: long
// scripted sessions that reach every menu, dialogue and listing are cut
// after every byte, and each cut run of the real program must end at once
// with status 0, its screen cleared, and every file it wrote complete.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/safe_replace.h"
#include "console/console.h"
#include "e2e/robustness_support.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "state/simulator.h"

namespace quorvel::test {
namespace {

namespace fs = std::filesystem;

struct SessionCase {
  const char* name;
  // Texts the whole session must show, so that a script that went astray
  // (and so no longer reaches its dialogues) is noticed.
  std::vector<std::string> shown;
  // Files the whole session leaves behind.
  std::vector<std::string> files;
};

const std::vector<SessionCase>& sessions() {
  static const std::vector<SessionCase> cases = {
      {"train",
       {"Enter new valuse for eta", "Enter the rms error to converge to:", "TRANSFER FUNCTION OPTIONS",
        "eta:  0.", "commands listing", "shell-escape", "Annealing weights randomized",
        "----Threshold Value-----", "Logging annealing performance data to anneal.log",
        "Reaching criteria of annealing scheduling 2", "has been exhausted",
        " No parameter of 'show' specified", " No parameter of 'set' specified", "Log file closed",
        "Learning Paradigms Menu-driven Mode", "====> ", "unknown command: frobnicate",
        "Enter name for file to save network:"},
       {"net1.net", "anneal.log", "trace.cmd"}},
      {"edit",
       {"EDIT and VIEW MENU", "Do you want the node to be fully connected?",
        "There are only 3 layers in the network, try again.", "Enter edge's weight:",
        "The given weight was:", "One of the specified units could not be found.",
        "One of the specified nodes could not be found;", "The current edge's weight is 0.500000",
        "The source node could not be found.", "There is no edge between the specified units.",
        "Layer   Node        Weight      Node   Layer", "Activity      Threshold",
        "A TRAINING SET has to be SPECIFIED to view it.", "Output vector:  0.000",
        "xor2.net is in memory, do you want to save it?", "There should be at least one layer, ABORTED.",
        "Unable to open missing.net, try again."},
       {"xor2.net"}},
      {"productions",
       {"A production FILE has to be OPEN to inspect it.", "   0.000   1.000 \n",
        "To continue press 'Enter': ", "output vector:  ", "Do you want more productions?",
        "no recurrence poossible", "Please enter the number of recurrent cycles to run?", "Unable to open nothere.txt!"},
       {"out.txt", "rec.txt"}},
      {"refusals",
       {"before learning.", "To 'Edit and View' a network has to be SPECIFIED",
        "a network has to be defined before saving it.", "A network has to be SPECIFIED before opening",
        "You need to SPECIFY A TRAINING SET to find the error.",
        "A NETWORK has to be specified before doing productions.",
        "A NETWORK and a PRODUCTION file have to be SPECIFED", "M must be a finite number other than 0",
        "Unable to open nosuch.trn"},
       {}},
  };
  return cases;
}

// A network file left by a run must be whole: it reads back as a network.
bool reads_as_network(const std::string& path) {
  std::FILE* fp = std::fopen(path.c_str(), "r");
  if (!fp) return false;
  Console con = Console::for_text("\n\n");
  Simulator sim(con);
  const bool ok = read_network_file(sim, fp);
  std::fclose(fp);
  return ok;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

class SessionPrefixes : public ::testing::TestWithParam<std::size_t> {
 protected:
  const SessionCase& session() const { return sessions()[GetParam()]; }
};

TEST_P(SessionPrefixes, WholeSessionReachesItsDialoguesAndEndsCleanly) {
  TempDir dir;
  const std::string folder = make_run_folder(dir.path(), 0);
  ProcessResult r = run_binary_in(folder, session_input(session().name), 60.0);
  ASSERT_TRUE(ends_cleanly(r)) << r.output;
  for (const std::string& text : session().shown) {
    EXPECT_NE(r.output.find(text), std::string::npos) << "not shown: " << text;
  }
  for (const std::string& file : session().files) {
    EXPECT_TRUE(fs::exists(fs::path(folder) / file)) << file;
  }
}

TEST_P(SessionPrefixes, InputEndingAfterAnyByteEndsTheProgramCleanly) {
  TempDir dir;
  const std::string input = session_input(session().name);
  ASSERT_FALSE(input.empty());

  // The whole session once, for the files a cut run is compared with.
  const std::string whole = make_run_folder(dir.path(), input.size());
  ASSERT_TRUE(ends_cleanly(run_binary_in(whole, input, 60.0)));
  const std::string whole_trace = read_file(whole + "/trace.cmd");
  const std::string whole_saved = read_file(whole + "/out.txt");

  std::vector<ProcessResult> results(input.size());
  std::vector<std::string> faults(input.size());
  for_each_parallel(input.size(), [&](std::size_t cut) {
    const std::string folder = make_run_folder(dir.path(), cut);
    results[cut] = run_binary_in(folder, input.substr(0, cut), 60.0);
    std::string& fault = faults[cut];
    if (!ends_cleanly(results[cut])) fault += " did not end cleanly;";
    // Files written before the input ended are complete: a network file
    // reads back whole, and what the trace and the production save file
    // hold is the start of what the whole session writes there.
    for (const char* name : {"net1.net", "xor2.net"}) {
      const fs::path file = fs::path(folder) / name;
      if (fs::exists(file) && !reads_as_network(file.string())) fault += std::string(" ") + name + " broken;";
    }
    // A line cut short by the end of the input is read (and traced) as it stands.
    std::string trace = read_file(folder + "/trace.cmd");
    if (!trace.empty() && trace.back() == '\n') trace.pop_back();
    if (!starts_with(whole_trace, trace)) fault += " trace.cmd differs;";
    const std::string saved = read_file(folder + "/out.txt");
    if (!starts_with(whole_saved, saved)) fault += " out.txt differs;";
    if (fault.empty()) fs::remove_all(folder);
  });

  int reported = 0;
  for (std::size_t cut = 0; cut < input.size(); ++cut) {
    if (faults[cut].empty()) continue;
    ADD_FAILURE() << session().name << " cut after " << cut << " bytes:" << faults[cut]
                  << "\nexit status " << results[cut].exit_status
                  << (results[cut].timed_out ? " (timed out)" : "") << "\nlast output: "
                  << results[cut].output.substr(results[cut].output.size() > 600
                                                    ? results[cut].output.size() - 600
                                                    : 0);
    if (++reported == 5) break;
  }
}

// Cut at a line end, the trace holds every line read, and the production
// save file everything produced: nothing is lost in a buffer.
TEST(SessionFiles, FilesHoldEverythingWrittenBeforeTheInputEnded) {
  TempDir dir;
  const std::string train = session_input("train");
  const std::string cut_after = "annealing\n";
  const std::size_t at = train.find(cut_after);
  ASSERT_NE(at, std::string::npos);
  const std::string folder = make_run_folder(dir.path(), 0);
  ASSERT_TRUE(ends_cleanly(run_binary_in(folder, train.substr(0, at + cut_after.size()), 60.0)));
  EXPECT_EQ(read_file(folder + "/trace.cmd"),
            "set schedule 20 -0.1 0.1;20 -0.05 0.05\nshow annealingw\nset log anneal.log\nannealing\n");
  const std::string log = read_file(folder + "/anneal.log");
  EXPECT_NE(log.find("----------- End of Annealing Schedule 2 ----------\n\n\n"), std::string::npos) << log;

  const std::string productions = session_input("productions");
  const std::string keyboard = "k\n0 1\n";  // the input ends inside a keyboard production
  const std::size_t k = productions.find(keyboard);
  ASSERT_NE(k, std::string::npos);
  const std::string folder2 = make_run_folder(dir.path(), 1);
  ASSERT_TRUE(ends_cleanly(run_binary_in(folder2, productions.substr(0, k + keyboard.size()), 60.0)));
  const std::string saved = read_file(folder2 + "/out.txt");
  // The four file productions, then the keyboard production the input ended in.
  const std::string last = "\n  0.00000  1.00000\n  0.58205\n\n";
  EXPECT_NE(saved.find("  1.00000  1.00000\n  0.61916\n\n"), std::string::npos) << saved;
  ASSERT_GT(saved.size(), last.size());
  EXPECT_EQ(saved.substr(saved.size() - last.size()), last) << saved;
}

// The quit command leaves the log and trace files open (the interpreter
// closes nothing when it is left); the end of the program writes them out.
TEST(SessionFiles, QuitWritesOutTheFilesLeftOpen) {
  TempDir dir;
  const std::string folder = make_run_folder(dir.path(), 0);
  const std::string lines =
      "set trace on\nset log anneal.log\nset schedule 5 -0.1 0.1;5 -0.2 0.2\nannealing\nexit\n";
  ProcessResult r = run_binary_in(folder, "\nb\ny\nxor.net\nt\nxor.trn\nl\n" + lines + "q\n", 60.0);
  ASSERT_TRUE(ends_cleanly(r)) << r.output;
  EXPECT_EQ(read_file(folder + "/trace.cmd"), lines.substr(std::string("set trace on\n").size()));
  const std::string log = read_file(folder + "/anneal.log");
  EXPECT_NE(log.find("\t\tAnnealing schedule no 1\n"), std::string::npos) << log;
  const std::string end = "----------- End of Annealing Schedule 2 ----------\n\n\n";
  ASSERT_GT(log.size(), end.size());
  EXPECT_EQ(log.substr(log.size() - end.size()), end);
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionPrefixes, ::testing::Range<std::size_t>(0, 4),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return std::string(sessions()[info.param].name);
                         });

}  // namespace
}  // namespace quorvel::test
