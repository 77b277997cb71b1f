// The real program on a pseudo-terminal, as a user at the keyboard meets
// it: the editing keys, the command history across two runs, Ctrl-C at a
// prompt, the question before unsaved changes are lost, and Ctrl-D.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  // Waits until the line editor has drawn `text` as its prompt: from then
  // on the keys typed are its own.
  bool prompt(const std::string& text, double seconds = 20) { return wait_for("\r" + text, seconds); }

  const std::string& screen() const { return screen_; }
  // What came after the last thing waited for, read for a moment longer.
  std::string rest(int ms = 300) {
    while (read_some(ms)) {
    }
    return screen_.substr(seen_);
  }

 private:
  bool read_some(int timeout_ms) {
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
      ASSERT_TRUE(t.prompt("-- More -- (Enter: next page, q: back to LPCI) ")) << pager;
      t.type("\r");
    }
    ASSERT_TRUE(t.wait_for("Tab completes command words.")) << pager;
    ASSERT_TRUE(t.prompt("LPCI> ")) << pager;
    t.type("exit\rq\r");
    EXPECT_EQ(t.exit_status(), 0) << pager;
    EXPECT_EQ(t.screen().find("-- More --") != std::string::npos, builtin) << pager;
  }
}

}  // namespace
}  // namespace quorvel::test
