// Ctrl-C during an annealing run, outside its trainings (while the log block
// is written) or in the last epoch of one, ends the run before its next
// random changes, and the program goes on.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>

#include "lpci/dialogues/lpci.h"
#include "robustness/fixture.h"
#include "support/harness.h"
#include "training/dialogues/interrupt_window.h"

namespace quorvel {
namespace {

// A log stream whose every write sends this process Ctrl-C.
std::FILE* log_that_presses_ctrl_c() {
  cookie_io_functions_t io{};
  io.write = [](void*, const char*, std::size_t size) -> ssize_t {
    kill(getpid(), SIGINT);
    return static_cast<ssize_t>(size);
  };
  return fopencookie(nullptr, "w", io);
}

TEST(AnnealingInterrupt, CtrlCWhileTheLogIsWrittenEndsTheRunBeforeItsChanges) {
  WithNetwork w("");
  test::give_training_set(w.sim, {{{0, 0}, {0}}});

  w.sim.log_fp.reset(log_that_presses_ctrl_c());
  ASSERT_NE(w.sim.log_fp, nullptr);
  setvbuf(w.sim.log_fp.get(), nullptr, _IONBF, 0);
  CommandLine line;
  line.copy = "set schedule 3 -0.5 0.5;4 -0.5 0.5";
  line.words = WordReader(line.copy);
  line.words.next_word();
  run_set(w.sim, line);

  run_annealing(w.sim);
  const std::string& out = w.con.output();
  EXPECT_NE(out.find("Annealing ended in schedule no 1, before its random changes\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Reaching criteria of annealing scheduling 2"), std::string::npos);
  EXPECT_EQ(w.sim.epochs_run, 3);  // the first triple's training only
  // The random changes were not added: adding them clears every edge's
  // training history, which the training left non-zero.
  const Edge* edge = find_node(w.sim.net, 3, 1)->in_edges;
  ASSERT_NE(edge, nullptr);
  EXPECT_NE(edge->change, 0.0f);
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // Ctrl-C ends the program again outside runs
  EXPECT_EQ(interrupt_requested, 0);
  w.sim.log_fp.reset();
}

// A screen that keeps what is written to it in `shown`, and sends this
// process Ctrl-C when a training's progress line ("error:") is written.
std::string shown;
std::FILE* screen_that_presses_ctrl_c_at_progress() {
  cookie_io_functions_t io{};
  io.write = [](void*, const char* data, std::size_t size) -> ssize_t {
    shown.append(data, size);
    if (std::string(data, size).find("error:") != std::string::npos) kill(getpid(), SIGINT);
    return static_cast<ssize_t>(size);
  };
  return fopencookie(nullptr, "w", io);
}

TEST(AnnealingInterrupt, CtrlCInTheLastEpochOfATriplesTrainingEndsTheRun) {
  std::FILE* screen = screen_that_presses_ctrl_c_at_progress();
  ASSERT_NE(screen, nullptr);
  setvbuf(screen, nullptr, _IONBF, 0);
  {
    Console con(CharSource::of_text(""), screen);
    Simulator sim(con);
    WithNetwork shape("");  // the network and its matrices, moved over
    sim.install_network(std::move(shape.sim.net), "unnamed");
    test::give_training_set(sim, {{{0, 0}, {0}}});
    // The first triple trains 20 epochs: its only progress line, and so
    // the Ctrl-C, comes at the end of its last epoch.
    CommandLine line;
    line.copy = "set schedule 20 -0.5 0.5;4 -0.5 0.5";
    line.words = WordReader(line.copy);
    line.words.next_word();
    run_set(sim, line);
    con.flush();

    run_annealing(sim);
    con.flush();
    EXPECT_NE(shown.find("Annealing ended in schedule no 1, before its random changes\n"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Reaching criteria of annealing scheduling 2"), std::string::npos);
    EXPECT_EQ(sim.epochs_run, 20);  // the first triple's training, complete
    const Edge* edge = find_node(sim.net, 3, 1)->in_edges;
    ASSERT_NE(edge, nullptr);
    EXPECT_NE(edge->change, 0.0f);  // no random changes were added after it
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    EXPECT_EQ(interrupt_requested, 0);
  }
  std::fclose(screen);
}

}  // namespace
}  // namespace quorvel
