// Ctrl-C during a long training run and during an annealing run of the
// real program: the run ends at the end of the epoch, the program goes on
// with the network as trained so far, and that network can be saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "support/harness.h"

extern char** environ;

namespace quorvel::test {
namespace {

// The real program as a child whose input is written a piece at a time and
// whose screen is read as it comes.
class Child {
 public:
  Child() {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    char* const argv[] = {const_cast<char*>(QUORVEL_BINARY), nullptr};
    if (posix_spawn(&pid_, QUORVEL_BINARY, &actions, nullptr, argv, environ) != 0) {
      throw std::runtime_error("spawn");
    }
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~Child() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void send(const std::string& text) {
    ASSERT_EQ(write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void interrupt() { kill(pid_, SIGINT); }

  // Reads the screen until `text` shows after position `from`; returns the
  // position just after it, or npos when it did not show in time.
  std::size_t wait_for(const std::string& text, std::size_t from, double seconds = 120) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    for (;;) {
      const std::size_t at = screen_.find(text, from);
      if (at != std::string::npos) return at + text.size();
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return std::string::npos;
    }
  }

  // Ends the input and waits for the program to end; its exit status.
  int finish() {
    close(to_);
    to_ = -1;
    while (read_some(60000)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& screen() const { return screen_; }

 private:
  bool read_some(int timeout_ms) {
    pollfd fd{from_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return false;
    char buffer[65536];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string screen_;
};

// The epochs of "Training interrupted after N epochs." shown after `from`.
int interrupted_epochs(const std::string& screen, std::size_t from) {
  const std::size_t at = screen.find("Training interrupted after ", from);
  if (at == std::string::npos) return -1;
  int epochs = -1;
  std::sscanf(screen.c_str() + at, "Training interrupted after %d epochs.", &epochs);
  return epochs;
}

TEST(CtrlC, EndsTrainingAndAnnealingRunsAndKeepsTheNetwork) {
  TempDir dir;
  // A 40-40-40 network and 40 one-hot pairs: 32000 epochs take far longer
  // than the test waits.
  std::string set;
  for (int p = 0; p < 40; ++p) {
    for (int half = 0; half < 2; ++half) {
      for (int i = 0; i < 40; ++i) set += i == p ? "1 " : "0 ";
    }
    set += "\n";
  }
  dir.write("big.trn", set);

  Child child;
  child.send("\nb\nn\ny\n-0.1 0.1\n3\n40\n40\n40\nt\nbig.trn\nn\n32000\nl\nbps\n");
  // The first progress line of the run (the main menu shows "eta:" too).
  std::size_t at = child.wait_for("LPCI> ", 0);
  ASSERT_NE(at, std::string::npos) << child.screen();
  at = child.wait_for("eta:", at);
  ASSERT_NE(at, std::string::npos) << child.screen();
  child.interrupt();
  at = child.wait_for("Training interrupted after ", at);
  ASSERT_NE(at, std::string::npos) << child.screen();
  const int trained = interrupted_epochs(child.screen(), at - 30);
  EXPECT_GE(trained, 20);
  EXPECT_LT(trained, 32000);
  ASSERT_NE(child.wait_for("LPCI> ", at), std::string::npos);

  // An annealing run: interrupted in its first triple's training, it ends
  // before that triple's random changes and before the second triple.
  child.send("set schedule 32000 -0.1 0.1;20 -1 1\nannealing\n");
  const std::size_t started = child.wait_for("Annealing weights randomized to values between -1.000000", at);
  ASSERT_NE(started, std::string::npos) << child.screen();
  at = child.wait_for("eta:", started);
  ASSERT_NE(at, std::string::npos) << child.screen();
  child.interrupt();
  at = child.wait_for("Annealing ended in schedule no 1, before its random changes\n", at);
  ASSERT_NE(at, std::string::npos) << child.screen();
  const int annealed = interrupted_epochs(child.screen(), started);
  EXPECT_GE(annealed, 20);
  EXPECT_EQ(child.screen().find("Reaching criteria of annealing scheduling", started), std::string::npos);

  child.send("exit\ns\nkept.net\nq\n");
  EXPECT_EQ(child.finish(), 0) << child.screen();
  // The saved network holds every epoch trained.
  int layers = 0;
  float eta = 0, alpha = 0;
  int epochs = -1;
  ASSERT_EQ(std::sscanf(dir.read("kept.net").c_str(), "%d %f %f %d", &layers, &eta, &alpha, &epochs), 4);
  EXPECT_EQ(layers, 3);
  EXPECT_EQ(epochs, trained + annealed);
}

// A program driving the dialogue through pipes answers each question once
// it shows: every question is written out before the program waits for its
// answer, though answers already sent are taken without a write each.
TEST(PipedDialogue, EachQuestionShowsBeforeTheProgramWaitsForItsAnswer) {
  Child child;
  ASSERT_NE(child.wait_for("Press 'enter' to continue:  ", 0, 30), std::string::npos) << child.screen();
  child.send("\n");
  std::size_t at = child.wait_for("Enter command letter:  ", 0, 30);
  ASSERT_NE(at, std::string::npos) << child.screen();
  // Two answers at once: the second question shows only once both are read.
  child.send("n\n12\n");
  at = child.wait_for("Enter command letter:  ", at, 30);
  ASSERT_NE(at, std::string::npos) << child.screen();
  child.send("q\n");
  EXPECT_EQ(child.finish(), 0);
  EXPECT_NE(child.screen().find("12      \n"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
