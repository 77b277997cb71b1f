// The real program on a pseudo-terminal, as a user at the keyboard meets
// it: the editing keys, the command history across two runs and two
// sessions, the histories by kind of answer, the line length, Ctrl-C at a
// prompt and at a page of productions, the save file at the pauses, the
// question before unsaved changes are lost, and Ctrl-D.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/harness.h"

namespace quorvel::test {
namespace {

// build/quorvel on a fresh 80x25 pseudo-terminal, started in `folder` with
// its own state folder and home, and the page shown by cat.
class Terminal {
 public:
  Terminal(const std::string& folder, std::vector<std::string> args = {}, const std::string& pager = "cat") {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    args.insert(args.begin(), QUORVEL_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string state = folder + "/state";
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty");
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm", 1);
      setenv("HOME", folder.c_str(), 1);
      setenv("XDG_STATE_HOME", state.c_str(), 1);
      setenv("PAGER", pager.c_str(), 1);
      unsetenv("EDITRC");
      execv(QUORVEL_BINARY, argv.data());
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads the screen until `text` shows after the last thing waited for;
  // false when it does not show in time.
  bool wait_for(const std::string& text, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    for (;;) {
      const std::size_t at = screen_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
    }
  }

  // Waits for the program to end: its exit status, -1 when it was ended by
  // a signal or did not end in time.
  int exit_status(double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      read_some(50);
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        ended_by_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  // Waits until the line editor has drawn `text` as its prompt: from then
  // on the keys typed are its own.
  bool prompt(const std::string& text, double seconds = 20) { return wait_for("\r" + text, seconds); }

  const std::string& screen() const { return screen_; }
  pid_t pid() const { return pid_; }
  // The signal that ended the program (after exit_status), or 0.
  int ended_by() const { return ended_by_; }
  // The terminal goes away, as when its window is closed.
  void hang_up() {
    close(master_);
    master_ = -1;
  }
  // What came after the last thing waited for, read for a moment longer.
  std::string rest(int ms = 300) {
    while (read_some(ms)) {
    }
    return screen_.substr(seen_);
  }

 private:
  bool read_some(int timeout_ms) {
    if (master_ < 0) {
      poll(nullptr, 0, timeout_ms);
      return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int ended_by_ = 0;
  std::string screen_;
  std::size_t seen_ = 0;
};

constexpr const char* kMenuPrompt = "Enter command letter:  ";
constexpr const char* kNoCurve = "No error curve yet";
constexpr const char* kQuestion = "The network xor.net has changes that are not saved. Quit anyway? (y/n): ";

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copy_example("xor.net");
    copy_example("xor.trn");
  }
  // Banner, then the main menu with xor.net and xor.trn loaded from the
  // command line.
  void start(Terminal& t) {
    ASSERT_TRUE(t.prompt("Press 'enter' to continue:  "));
    t.type("\r");
    ASSERT_TRUE(t.prompt(kMenuPrompt));
  }
  void enter_lpci(Terminal& t) {
    t.type("l\r");
    ASSERT_TRUE(t.prompt("LPCI> "));
  }
  void train_20_epochs(Terminal& t) {
    t.type("n\r");
    ASSERT_TRUE(t.prompt("Enter the number of epochs to train network:  "));
    t.type("20\r");
    ASSERT_TRUE(t.prompt(kMenuPrompt));
    enter_lpci(t);
    t.type("bps\r");
    ASSERT_TRUE(t.wait_for("error: "));
    ASSERT_TRUE(t.prompt("LPCI> "));
    t.type("exit\r");
    ASSERT_TRUE(t.prompt(kMenuPrompt));
  }
  TempDir dir;
};

// Each row: keys typed at LPCI> that must come out as "show curve".
TEST_F(TerminalTest, EditingKeysGiveTheLineTheyShow) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case cases[] = {
      {"left arrow", "show cve\x1b[D\x1b[Dur"},
      {"home", "how curve\x1b[Hs"},
      {"ctrl-a", "how curve\x01s"},
      {"ctrl-a then ctrl-e", "show curv\x01\x05" "e"},
      {"ctrl-k", "show curvexyz\x1b[D\x1b[D\x1b[D\x0b"},
      {"ctrl-u", "garbage\x15show curve"},
      {"ctrl-w", "show curve oops\x17"},
      {"up arrow", "\x1b[A"},
      {"tab completes both words", "sh\tcu\t"},
  };
  Terminal t(dir.path(), {"xor.net", "xor.trn"});
  start(t);
  enter_lpci(t);
  for (const Case& c : cases) {
    t.type(std::string(c.keys) + "\r");
    EXPECT_TRUE(t.wait_for(kNoCurve, 5)) << c.name;
    EXPECT_TRUE(t.prompt("LPCI> ", 5)) << c.name;
  }
  t.type("exit\rq\r");
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.screen().find("unknown command"), std::string::npos) << t.screen();
}

TEST_F(TerminalTest, CommandHistoryOutlivesTheRunAndAnswersStayOut) {
  {
    Terminal t(dir.path(), {"xor.net", "xor.trn"});
    start(t);
    enter_lpci(t);
    t.type("show curve\r");
    ASSERT_TRUE(t.wait_for(kNoCurve));
    t.type("exit\rq\r");
    ASSERT_EQ(t.exit_status(), 0);
  }
  const std::string history = read_file(dir.file("state/quorvel/history"));
  EXPECT_NE(history.find("show\\040curve"), std::string::npos) << history;
  // The lines typed are the user's alone.
  EXPECT_EQ(std::filesystem::status(dir.file("state/quorvel/history")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The menu letters and file names typed are no command lines.
  EXPECT_EQ(history.find("xor"), std::string::npos) << history;

  Terminal t(dir.path(), {"xor.net", "xor.trn"});
  start(t);
  enter_lpci(t);
  // The last line was "exit"; the one before it "show curve".
  t.type("\x1b[A\x1b[A\r");
  EXPECT_TRUE(t.wait_for(kNoCurve));
  t.type("exit\rq\r");
  EXPECT_EQ(t.exit_status(), 0);
}

TEST_F(TerminalTest, CtrlCAtAPromptDropsTheLineAndAsksAgain) {
  Terminal t(dir.path(), {"xor.net", "xor.trn"});
  start(t);
  enter_lpci(t);
  t.type("show cur");
  ASSERT_TRUE(t.wait_for("show cur"));
  t.type("\x03");
  ASSERT_TRUE(t.prompt("LPCI> "));
  t.type("ve\r");
  // The line was thrown away: "ve" alone is no command.
  EXPECT_TRUE(t.wait_for("unknown command: ve"));
  t.type("exit\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("\x03");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("q\r");
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.screen().find(kNoCurve), std::string::npos);
}

TEST_F(TerminalTest, QuitWithUnsavedChangesAsksAndNGoesBackToTheMenu) {
  Terminal t(dir.path(), {"xor.net", "xor.trn"});
  start(t);
  train_20_epochs(t);
  t.type("q\r");
  ASSERT_TRUE(t.prompt(kQuestion));
  t.type("n\r");
  ASSERT_TRUE(t.wait_for("MAIN MENU"));
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  // Ctrl-D asks the same; y ends the program.
  t.type("\x04");
  ASSERT_TRUE(t.prompt(kQuestion));
  t.type("y\r");
  EXPECT_EQ(t.exit_status(), 0);
}

// With a long network name the question goes on a line of its own, so
// that no line passes 80 columns.
TEST_F(TerminalTest, TheQuitQuestionFitsEightyColumns) {
  const std::string name = "a-network-with-a-name-of-forty-chars.net";
  Terminal t(dir.path(), {"xor.net", "xor.trn"});
  start(t);
  t.type("s\r");
  ASSERT_TRUE(t.prompt("Enter name for file to save network:  "));
  t.type(name + "\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  train_20_epochs(t);
  t.type("q\r");
  ASSERT_TRUE(t.prompt("Quit anyway? (y/n): "));
  const std::string& screen = t.screen();
  const std::size_t from = screen.rfind("The network " + name);
  ASSERT_NE(from, std::string::npos);
  std::string question = screen.substr(from, screen.find("Quit anyway? (y/n): ", from) + 20 - from);
  question.erase(std::remove(question.begin(), question.end(), '\r'), question.end());
  std::string expected = "The network ";
  expected += name;
  expected += " has changes that are not\nsaved.\nQuit anyway? (y/n): ";
  EXPECT_EQ(question, expected);
  t.type("y\r");
  EXPECT_EQ(t.exit_status(), 0);
}

TEST_F(TerminalTest, AfterSavingOrWithoutChangesQuitAndCtrlDAskNothing) {
  {
    Terminal t(dir.path(), {"xor.net", "xor.trn"});
    start(t);
    train_20_epochs(t);
    t.type("s\r");
    ASSERT_TRUE(t.prompt("Enter name for file to save network:  "));
    t.type("trained.net\r");
    ASSERT_TRUE(t.prompt(kMenuPrompt));
    t.type("q\r");
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_EQ(t.screen().find("Quit anyway?"), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::exists(dir.file("trained.net")));
  // Tab completes a file name at a prompt for one; then Ctrl-D in the
  // middle of a dialogue, nothing unsaved: the program ends.
  Terminal t(dir.path(), {"xor.net"});
  start(t);
  t.type("t\r");
  ASSERT_TRUE(t.prompt("Enter the file name of the training set: "));
  t.type("xor.t\t\r");
  ASSERT_TRUE(t.wait_for("File:             xor.trn"));
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("n\r");
  ASSERT_TRUE(t.prompt("Enter the number of epochs to train network:  "));
  t.type("\x04");
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.screen().find("Quit anyway?"), std::string::npos);
}

TEST_F(TerminalTest, HelpOpensInThePagerOrInTheBuiltInOneWithoutIt) {
  copy_example("lpci.hlp");
  for (const char* pager : {"cat", "no-such-pager-anywhere"}) {
    const bool builtin = std::string(pager) != "cat";
    Terminal t(dir.path(), {"xor.net", "xor.trn"}, pager);
    start(t);
    enter_lpci(t);
    t.type("help\r");
    ASSERT_TRUE(t.wait_for("LPCI: Learning Paradigms Command Interpreter")) << pager;
    if (builtin) {
      // A page of 24 lines (the terminal's 25 rows but one) and Enter for
      // the next, as long as the help page lasts.
      const std::string help = read_file("lpci.hlp");
      const long lines = std::count(help.begin(), help.end(), '\n');
      for (long shown = 24; shown < lines; shown += 24) {
        ASSERT_TRUE(t.prompt("-- More -- (Enter: next page, q: back to LPCI) ")) << pager;
        t.type("\r");
      }
    }
    ASSERT_TRUE(t.wait_for("Tab completes command words.")) << pager;
    ASSERT_TRUE(t.prompt("LPCI> ")) << pager;
    t.type("exit\rq\r");
    EXPECT_EQ(t.exit_status(), 0) << pager;
    EXPECT_EQ(t.screen().find("-- More --") != std::string::npos, builtin) << pager;
  }
}

// A network of 1000, 1000 and 1 nodes, fully connected: about 30 MB, so
// that its save takes a while.
std::string big_network() {
  std::string text = "3 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n";
  const int sizes[] = {1000, 1000, 1};
  for (int layer = 1; layer <= 3; ++layer) {
    text += std::to_string(sizes[layer - 1]) + "\n";
    for (int node = 1; node <= sizes[layer - 1]; ++node) {
      text += std::to_string(layer) + "  " + std::to_string(node) + "    0.000000    0.000000\n";
    }
  }
  for (int layer = 1; layer <= 2; ++layer) {
    for (int from = 1; from <= sizes[layer - 1]; ++from) {
      for (int to = 1; to <= sizes[layer]; ++to) {
        text += std::to_string(layer) + "  " + std::to_string(from) + "  0.250000  " + std::to_string(to) + "  " +
                std::to_string(layer + 1) + "\n";
      }
    }
  }
  return text;
}

std::vector<std::string> save_leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".quorvel-save-", 0) == 0) names.push_back(name);
  }
  return names;
}

// Waits until a file whose name starts with `prefix` is made in `folder`.
bool wait_for_new_file(int watch, const std::string& prefix, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  alignas(inotify_event) char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = read(watch, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

// Signals from outside: whatever ends the program, a save under way is
// finished first, and at the terminal unsaved changes go to a recovery
// file first.
TEST_F(TerminalTest, SignalsLetSavesFinishAndKeepUnsavedWork) {
  enum class When { menu, lpci, run };
  struct Case {
    const char* name;
    int signal;  // 0: the terminal is closed
    bool changes;
    When when;
  };
  const Case cases[] = {
      {"SIGTERM at the menu with changes", SIGTERM, true, When::menu},
      {"SIGTERM without changes", SIGTERM, false, When::menu},
      {"SIGHUP at LPCI> with changes", SIGHUP, true, When::lpci},
      {"the terminal closed with changes", 0, true, When::lpci},
      {"SIGTERM during a run", SIGTERM, false, When::run},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t(dir.path(), {"xor.net", "xor.trn"});
    start(t);
    if (c.changes) train_20_epochs(t);
    if (c.when == When::lpci) enter_lpci(t);
    if (c.when == When::run) {
      t.type("n\r");
      ASSERT_TRUE(t.prompt("Enter the number of epochs to train network:  "));
      t.type("2000000000\r");
      ASSERT_TRUE(t.prompt(kMenuPrompt));
      enter_lpci(t);
      t.type("bps\r");
      ASSERT_TRUE(t.wait_for(" eta: "));  // 20 epochs are done
    }
    if (c.signal) {
      kill(t.pid(), c.signal);
    } else {
      t.hang_up();
    }
    EXPECT_EQ(t.exit_status(), -1);
    EXPECT_EQ(t.ended_by(), c.signal ? c.signal : SIGHUP);
    const std::string recovery = "quorvel-recovered-" + std::to_string(t.pid()) + ".net";
    const bool unsaved = c.changes || c.when == When::run;
    EXPECT_EQ(std::filesystem::exists(dir.file(recovery)), unsaved);
    if (!unsaved || !std::filesystem::exists(dir.file(recovery))) continue;
    // The trained network, its epochs counted.
    const std::string header = read_file(dir.file(recovery)).substr(0, 60);
    EXPECT_EQ(header.find("3 0.010000 0.900000 0 "), std::string::npos) << header;
    if (c.signal) {
      EXPECT_NE(t.rest().find("the unsaved network xor.net was written to " + recovery), std::string::npos)
          << t.screen();
    }
    std::filesystem::remove(dir.file(recovery));
  }

  // Ctrl-C while a network is being saved: the save is finished, then the
  // program ends.
  const std::string big = big_network();
  dir.write("big.net", big);
  Terminal t(dir.path(), {"big.net"});
  start(t);
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  inotify_add_watch(watch, dir.path().c_str(), IN_CREATE);
  t.type("s\r");
  ASSERT_TRUE(t.prompt("Enter name for file to save network:  "));
  t.type("saved.net\r");
  ASSERT_TRUE(wait_for_new_file(watch, ".quorvel-save-", 20));
  kill(t.pid(), SIGINT);
  close(watch);
  EXPECT_EQ(t.exit_status(), -1);
  EXPECT_EQ(t.ended_by(), SIGINT);
  EXPECT_EQ(read_file(dir.file("saved.net")).size(), big.size());
  EXPECT_TRUE(save_leftovers(dir.path()).empty());
}

// The save file holds every production shown, handed to the system, when
// the program waits at a page, after the last page, and after Ctrl-C has
// ended a listing at a page (what was shown stays saved, and no more is).
TEST_F(TerminalTest, SaveFileIsOnDiskAtEveryPauseAndCtrlCEndsTheListing) {
  // A record is the inputs' line, the output's line and an empty line:
  // "  0.00000  1.00000\n  0.58205\n\n"; seven fill a page.
  constexpr std::uintmax_t kRecord = 30;
  std::string many, four;
  for (int i = 0; i < 20; ++i) many += "0 1\n1 1\n";
  for (int i = 0; i < 4; ++i) four += "1 0\n";
  dir.write("many.pro", many);
  dir.write("four.pro", four);
  const std::string saved = dir.file("out.txt");
  auto size = [&] { return std::filesystem::file_size(saved); };

  Terminal t(dir.path(), {"xor.net"});
  start(t);
  t.type("p\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("s\r");
  ASSERT_TRUE(t.prompt("Save productions in a file? (y/n): "));
  t.type("y\r");
  ASSERT_TRUE(t.prompt("Enter file name to save productions:  "));
  t.type("out.txt\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("p\r");
  ASSERT_TRUE(t.prompt("Enter file name:  "));
  t.type("many.pro\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("f\r");
  ASSERT_TRUE(t.prompt("More productions coming, press 'enter':  "));
  EXPECT_EQ(size(), 7 * kRecord);
  t.type("\r");
  ASSERT_TRUE(t.prompt("More productions coming, press 'enter':  "));
  EXPECT_EQ(size(), 14 * kRecord);
  t.type("\x03");
  ASSERT_TRUE(t.prompt("To continue press 'Enter': "));
  EXPECT_EQ(t.screen().find("Input vector", t.screen().rfind("More productions coming")), std::string::npos);
  EXPECT_EQ(size(), 14 * kRecord);
  t.type("\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  // A run that ends before a page is full: all of it is on disk at its end.
  t.type("p\r");
  ASSERT_TRUE(t.prompt("Enter file name:  "));
  t.type("four.pro\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("f\r");
  ASSERT_TRUE(t.prompt("To continue press 'Enter': "));
  EXPECT_EQ(size(), 18 * kRecord);
  t.type("\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  // The listing of the file (v) stops the same way.
  t.type("p\r");
  ASSERT_TRUE(t.prompt("Enter file name:  "));
  t.type("many.pro\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("v\r");
  ASSERT_TRUE(t.prompt("More productions coming, press 'enter':  "));
  t.type("\x03");
  ASSERT_TRUE(t.prompt("Press 'enter' to continue:  "));
  t.type("\rq\rq\r");
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_EQ(size(), 18 * kRecord);
}

// The interpreter reads 79 characters of a line: the editor takes no more
// (each key refused rings the bell), and a full line is one command.
TEST_F(TerminalTest, TheEditorTakesNoMoreCharactersThanTheLineReads) {
  const std::string full = "show curve" + std::string(69, ' ');
  ASSERT_EQ(full.size(), 79u);
  // A longer line in the history (an older version kept what it was given)
  // comes back cut to the length, to be edited, when it is recalled.
  std::string encoded = "show\\040curve";
  for (int i = 0; i < 69; ++i) encoded += "\\040";
  std::filesystem::create_directories(dir.file("state/quorvel"));
  dir.write("state/quorvel/history", "_HiStOrY_V2_\n" + encoded + "xcurve\\040shows\n");
  Terminal t(dir.path(), {"xor.net", "xor.trn"});
  start(t);
  enter_lpci(t);
  t.type("\x1b[A\r");
  ASSERT_TRUE(t.wait_for("\aLPCI> show curve"));
  t.rest();
  t.type("\r");
  EXPECT_TRUE(t.wait_for(kNoCurve));
  ASSERT_TRUE(t.prompt("LPCI> "));
  // 91 keys: the last 12 would have been read as a command of their own.
  t.type(full + "xcurve shows\r");
  EXPECT_TRUE(t.wait_for(kNoCurve));
  ASSERT_TRUE(t.prompt("LPCI> "));
  const std::string after = t.rest();
  EXPECT_EQ(after.find("LPCI> "), std::string::npos) << "an empty line was read after the full one";
  EXPECT_EQ(t.screen().find("unknown command"), std::string::npos);
  EXPECT_EQ(std::count(t.screen().begin(), t.screen().end(), '\a'), 1 + 12);
  t.type("exit\rq\r");
  EXPECT_EQ(t.exit_status(), 0);
}

// Up recalls the last answer of the same kind: a file name at a file
// prompt, a number at a number prompt, never the menu letters between.
TEST_F(TerminalTest, EachKindOfAnswerRecallsItsOwnHistory) {
  Terminal t(dir.path(), {"xor.net"});
  start(t);
  t.type("t\r");
  ASSERT_TRUE(t.prompt("Enter the file name of the training set: "));
  t.type("xor.trn\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("n\r");
  ASSERT_TRUE(t.prompt("Enter the number of epochs to train network:  "));
  t.type("37\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("f\r");
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("t\r");
  ASSERT_TRUE(t.prompt("Enter the file name of the training set: "));
  t.type("\x1b[A\r");
  ASSERT_TRUE(t.wait_for("File:             xor.trn"));
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  t.type("n\r");
  ASSERT_TRUE(t.prompt("Enter the number of epochs to train network:  "));
  t.type("\x1b[A\r");
  ASSERT_TRUE(t.wait_for("Number of epochs to run:                               37"));
  ASSERT_TRUE(t.prompt(kMenuPrompt));
  // The letters have a history of their own: Up gives the last, n.
  t.type("\x1b[A\r");
  ASSERT_TRUE(t.prompt("Enter the number of epochs to train network:  "));
  t.type("5\rq\r");
  EXPECT_EQ(t.exit_status(), 0);
  EXPECT_EQ(t.screen().find("Unable to open"), std::string::npos);
}

// A history file that is not a regular file of bounded size is neither
// read (a pipe would hang the start, /dev/zero never ends) nor replaced.
TEST_F(TerminalTest, AHistoryFileThatIsNoPlainFileIsLeftAlone) {
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    bool (*unchanged)(const std::string& path);
  };
  const Case cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       [](const std::string& p) { return std::filesystem::is_fifo(p); }},
      {"link to /dev/zero", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       [](const std::string& p) { return std::filesystem::is_symlink(p); }},
      {"over a megabyte",
       [](const std::string& p) {
         std::fclose(std::fopen(p.c_str(), "w"));
         std::filesystem::resize_file(p, 2u << 20);
       },
       [](const std::string& p) { return std::filesystem::file_size(p) == (2u << 20); }},
  };
  for (const Case& c : cases) {
    const std::string folder = dir.file("state/quorvel");
    std::filesystem::remove_all(dir.file("state"));
    std::filesystem::create_directories(folder);
    const std::string history = folder + "/history";
    c.make(history);
    Terminal t(dir.path(), {"xor.net", "xor.trn"});
    ASSERT_TRUE(t.prompt("Press 'enter' to continue:  ", 5)) << c.name;
    t.type("\r");
    ASSERT_TRUE(t.prompt(kMenuPrompt)) << c.name;
    enter_lpci(t);
    t.type("show curve\r");
    ASSERT_TRUE(t.wait_for(kNoCurve)) << c.name;
    t.type("exit\rq\r");
    EXPECT_EQ(t.exit_status(), 0) << c.name;
    EXPECT_TRUE(c.unchanged(history)) << c.name;
  }
}

// Two sessions at once: each adds its lines to the file as it is then, so
// neither loses the other's, nor the lines there before.
TEST_F(TerminalTest, TwoSessionsAtOnceKeepEachOthersHistory) {
  std::filesystem::create_directories(dir.file("state/quorvel"));
  dir.write("state/quorvel/history", "_HiStOrY_V2_\nearlier\\040line\n");
  Terminal a(dir.path(), {"xor.net", "xor.trn"});
  Terminal b(dir.path(), {"xor.net", "xor.trn"});
  for (Terminal* t : {&a, &b}) {
    start(*t);
    enter_lpci(*t);
  }
  a.type("alpha-line\r");
  ASSERT_TRUE(a.wait_for("unknown command: alpha-line"));
  ASSERT_TRUE(a.prompt("LPCI> "));
  b.type("beta-line\r");
  ASSERT_TRUE(b.wait_for("unknown command: beta-line"));
  ASSERT_TRUE(b.prompt("LPCI> "));
  a.type("exit\rq\r");
  EXPECT_EQ(a.exit_status(), 0);
  b.type("exit\rq\r");
  EXPECT_EQ(b.exit_status(), 0);
  const std::string history = read_file(dir.file("state/quorvel/history"));
  for (const char* line : {"earlier\\040line", "alpha-line", "beta-line"}) {
    EXPECT_NE(history.find(line), std::string::npos) << line << "\n" << history;
  }
}

}  // namespace
}  // namespace quorvel::test
