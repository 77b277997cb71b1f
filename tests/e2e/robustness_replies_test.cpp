// Hostile replies at every prompt: each answer line of the long sessions is
// replaced in turn by each kind of hostile reply, and the real program must
// still end cleanly, whatever dialogues the shifted script then reaches.
// Whole sessions with DOS line ends, tabs and bytes above 127 likewise.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/robustness_support.h"

namespace quorvel::test {
namespace {

// Turns each recorded session into many altered inputs and runs the real program on them. A test
// cuts a session into lines with lines_of, changes one line or the line ends, glues the lines with
// join and stores the text with a label in a ScriptedRun. expect_all_end_cleanly then runs the
// list in parallel and reports bad ends under their labels.
const char* const kSessions[] = {"train", "edit", "productions", "refusals"};

std::vector<std::string> hostile_replies() {
  std::string long_line;
  while (long_line.size() < 100000) long_line += "y 12 abc;bps\t";
  // No reply holds a line feed, so one answer line is replaced by exactly one line. The index here
  // is the number in a failure's label, counted from 0: reply 11 is the empty line, reply 13 the
  // long one of 7693 pieces of 13 bytes, 100009 in all.
  return {"abc", "1x", "-", ".", "99999", "-40000", "2147483648", "1e40", "nan", "inf", "0x10", "",
          std::string(5000, 'w'), long_line, "\t\t", "\xc3\xa9\xff\x80 \x9b", "set log"};
}

// Empty lines are kept, but a final line feed adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

struct ScriptedRun {
  std::string label;
  std::string input;
};

void expect_all_end_cleanly(const std::vector<ScriptedRun>& runs) {
  TempDir dir;
  // Sized before the workers start, so each thread writes its own element and needs no lock.
  std::vector<ProcessResult> results(runs.size());
  for_each_parallel(runs.size(), [&](std::size_t i) {
    const std::string folder = make_run_folder(dir.path(), i);
    results[i] = run_binary_in(folder, runs[i].input, 60.0);
    if (ends_cleanly(results[i])) std::filesystem::remove_all(folder);
  });
  int reported = 0;
  for (std::size_t i = 0; i < runs.size() && reported < 5; ++i) {
    if (ends_cleanly(results[i])) continue;
    ++reported;
    const std::string& out = results[i].output;
    // The size test keeps short output whole: for 300 bytes, 300 - 800 would wrap round and substr
    // would throw.
    ADD_FAILURE() << runs[i].label << ": exit status " << results[i].exit_status
                  << (results[i].timed_out ? " (timed out)" : "") << "\nlast output: "
                  << out.substr(out.size() > 800 ? out.size() - 800 : 0);
  }
}

TEST(HostileReplies, EveryAnswerLineReplacedByEachHostileReplyEndsCleanly) {
  const std::vector<std::string> replies = hostile_replies();
  std::vector<ScriptedRun> runs;
  for (const char* session : kSessions) {
    const std::vector<std::string> lines = lines_of(session_input(session));
    for (std::size_t at = 0; at < lines.size(); ++at) {
      for (std::size_t k = 0; k < replies.size(); ++k) {
        std::vector<std::string> changed = lines;
        changed[at] = replies[k];
        runs.push_back({std::string(session) + " line " + std::to_string(at + 1) + " replaced by reply " +
                            std::to_string(k),
                        join(changed, "\n")});
      }
    }
  }
  expect_all_end_cleanly(runs);
}

TEST(HostileReplies, WholeSessionsWithOtherLineEndsTabsAndHighBytesEndCleanly) {
  std::vector<ScriptedRun> runs;
  for (const char* session : kSessions) {
    const std::vector<std::string> lines = lines_of(session_input(session));
    runs.push_back({std::string(session) + " with CR LF", join(lines, "\r\n")});
    runs.push_back({std::string(session) + " with lone CR", join(lines, "\r")});
    std::string tabbed = "\t";
    // join puts the end after each line, so the first line gets its leading tab separately: "a"
    // and "b" become "\ta\t\n\tb\t\n\t".
    tabbed += join(lines, "\t\n\t");
    runs.push_back({std::string(session) + " with tabs", tabbed});
    runs.push_back({std::string(session) + " with high bytes", join(lines, " \xe9\xff\n")});
    // The length 2 is needed: built from the literal alone, the string would stop at the NUL and
    // be empty.
    runs.push_back({std::string(session) + " with NUL bytes", join(lines, std::string("\0\n", 2))});
    runs.push_back({std::string(session) + " without line ends", join(lines, " ")});
  }
  expect_all_end_cleanly(runs);
}

}  // namespace
}  // namespace quorvel::test
