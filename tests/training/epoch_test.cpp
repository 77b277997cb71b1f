// The back-propagation epoch: update, adaptation, convergence check, run
// control, divergence, interruption and the golden trajectories.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

#include "network/forward.h"
#include "shell/dialogues.h"
#include "training/dialogues/interrupt_window.h"
#include "training/dialogues/training_dialogues.h"
#include "training/epoch.h"
#include "training/training_fixture.h"

namespace quorvel::test {
namespace {

// A 1-1 network with one edge: the smallest thing the update walks over.
class OneEdge : public ::testing::Test {
 protected:
  void SetUp() override {
    make_network(b.sim, {1, 1});
    node = b.sim.net.first_layer->next->first_node;
    edge = make_edge(b.sim.net, b.sim.net.first_layer->first_node, node);
  }
  Bench b;
  Node* node = nullptr;
  Edge* edge = nullptr;
};

struct AdaptCase {
  const char* what;
  float change, prev_change, prev_product_sum;
  float eta, alpha, eta_bound;
  uint32_t eta_after, alpha_after;
};

TEST_F(OneEdge, AdaptationRule) {
  const AdaptCase cases[] = {
      {"no step yet resets", 0.0f, 0.0f, 5.0f, 0.5f, 0.9f, 0.7f, bits_of(0.01f), 0},
      {"steps disagree resets", 1.0f, -1.0f, 5.0f, 0.5f, 0.9f, 0.7f, bits_of(0.01f), 0},
      // eta + eta_rate in single, alpha + 0.01 in double: 0.04 rises to
      // different bit patterns.
      {"agreeing, shrinking steps rise", 1.0f, 1.0f, 10.0f, 0.04f, 0.04f, 0.7f, 0x3d4ccccc,
       0x3d4ccccd},
      {"growth of 5 % or more holds", 1.1f, 1.0f, 1.0f, 0.3f, 0.5f, 0.7f, bits_of(0.3f),
       bits_of(0.5f)},
      // Both tests are made in double: 1 + 1 * 0.05 is above 1.05f, and
      // 0.095f is below 0.1f - 0.005 (neither holds in single precision).
      {"growth test in double", 1.05f, 1.0f, 1.0f, 0.3f, 0.5f, 0.7f, bits_of(0.3f + 0.01f),
       bits_of(0.51f)},
      {"bound test in double", 1.0f, 1.0f, 10.0f, 0.095f, 0.5f, 0.1f, bits_of(0.095f + 0.01f),
       bits_of(0.51f)},
      {"just below the bound rises", 1.0f, 1.0f, 10.0f, 0.69f, 0.5f, 0.7f, bits_of(0.69f + 0.01f),
       bits_of(0.51f)},
      {"0.696 is not below 0.695", 1.0f, 1.0f, 10.0f, 0.696f, 0.5f, 0.7f, bits_of(0.696f),
       bits_of(0.5f)},
  };
  for (const AdaptCase& c : cases) {
    edge->change = c.change;
    edge->prev_change = c.prev_change;
    edge->grad = 3.0f;
    node->threshold_grad = 3.0f;
    LearningRates rates{c.eta, c.alpha, c.eta_bound, 0.01f};
    float prev = c.prev_product_sum;
    adapt_learning_rate(b.sim.net, rates, prev);
    EXPECT_EQ(bits_of(rates.eta), c.eta_after) << c.what;
    EXPECT_EQ(bits_of(rates.alpha), c.alpha_after) << c.what;
    EXPECT_EQ(prev, c.change * c.prev_change) << c.what;
    EXPECT_EQ(edge->grad, 0.0f);
    EXPECT_EQ(node->threshold_grad, 0.0f);
  }
}

TEST_F(OneEdge, UpdateAddsMomentumToWeightsOnly) {
  edge->weight = 1.0f;
  edge->prev_weight = 0.5f;
  edge->change = 0.125f;
  edge->grad = 2.0f;
  node->threshold = 1.0f;
  node->threshold_grad = 4.0f;
  EXPECT_TRUE(update_weights(b.sim.net, LearningRates{0.25f, 0.5f, 0.7f, 0.01f}));
  EXPECT_EQ(edge->weight, 1.75f);  // 0.25 * 2 + (1 - 0.5) * 0.5
  EXPECT_EQ(edge->prev_weight, 1.0f);
  EXPECT_EQ(edge->change, 0.75f);
  EXPECT_EQ(edge->prev_change, 0.125f);
  EXPECT_EQ(node->threshold, 2.0f);  // 0.25 * 4 + 1, no momentum

  edge->grad = 3e38f;
  EXPECT_FALSE(update_weights(b.sim.net, LearningRates{10.0f, 0.0f, 0.7f, 0.01f}));
}

struct BarCase {
  float error, prev, target;
  int blanks;
  const char* end;
  bool go_on;
};

TEST(CheckConvergence, BarLengthDirectionAndStop) {
  const BarCase cases[] = {
      {0.5f, 100.0f, 0.1f, 39, "<\n", true},  // 79 columns per unit of error
      {1.0f, 100.0f, 0.1f, 79, "<\n", true},
      {250.0f, 100.0f, 0.1f, 79, ">\n", true},  // at most a full line
      {0.3f, 0.3f, 0.1f, 23, ">\n", true},      // an equal error is no fall
      {0.1f, 0.3f, 0.1f, 7, "<\n", true},       // an error equal to the target goes on
      {0.05f, 0.3f, 0.1f, 3, "<\n", false},      // below the target: stop
  };
  for (const BarCase& c : cases) {
    Bench b;
    float prev = c.prev;
    EXPECT_EQ(check_convergence(b.con, c.error, c.target, prev), c.go_on) << c.error;
    EXPECT_EQ(b.con.output(), std::string(static_cast<std::size_t>(c.blanks), ' ') + c.end);
    EXPECT_EQ(prev, c.go_on ? c.error : c.prev);
  }
}

// The fixed 2-2-1 network of the golden runs, on the XOR set.
class XorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    load_network_text(b.sim, read_file(std::string(QUORVEL_TESTDATA) + "/golden_221.net"));
    set_pairs(b.sim, kXor);
  }
  std::vector<std::string> screen_lines() const {
    std::vector<std::string> screens = split_screens(b.con.output());
    std::vector<std::string> lines;
    std::string text = screens.back();
    for (std::size_t at = 0; at < text.size();) {
      std::size_t nl = text.find('\n', at);
      lines.push_back(text.substr(at, nl - at));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
  }
  void train_for(int16_t count) {
    b.con.clear_output();
    train(b.sim, count, b.sim.converge_mode);
  }

  TempDir dir;
  Bench b;
};

TEST_F(XorRun, FirstRunStartsFromTheResetRateEvenAfterTheDialogue) {
  Bench dialogue("y\n0.5\ny\n0.9\nn\nn\n");
  adjust_training_parameters(dialogue.sim);
  b.sim.rates.eta = dialogue.sim.rates.eta;
  b.sim.rates.alpha = dialogue.sim.rates.alpha;
  ASSERT_EQ(b.sim.rates.eta, 0.5f);
  ASSERT_EQ(b.sim.rates.alpha, 0.9f);
  train_for(0);  // no epoch, and yet the start-of-run adaptation resets them
  EXPECT_EQ(b.sim.rates.eta, 0.01f);
  EXPECT_EQ(b.sim.rates.alpha, 0.0f);
  EXPECT_EQ(b.sim.epochs_run, 0);
  EXPECT_EQ(b.con.output(), kClear);
  train_for(-5);  // a negative count behaves like 0
  EXPECT_EQ(b.sim.epochs_run, 0);
  b.sim.rates.eta = 0.5f;
  b.sim.rates.alpha = 0.9f;
  train_for(2);  // the first two adaptations see no previous product
  EXPECT_EQ(b.sim.rates.eta, 0.01f);
  EXPECT_EQ(b.sim.rates.alpha, 0.0f);
  EXPECT_EQ(b.sim.epochs_run, 2);
}

TEST_F(XorRun, ProgressLinesEveryTwentyEpochs) {
  train_for(45);
  // The lines of epochs 20 and 40 of the golden 100-epoch run, and no more.
  EXPECT_EQ(b.con.output(), std::string(kClear) +
                                "          20   eta:  0.070  error: 0.506682277    \n"
                                "          40   eta:  0.210  error: 0.500786960    \n");
  EXPECT_EQ(b.sim.epochs_run, 45);
  train_for(100);
  EXPECT_EQ(b.sim.epochs_run, 145);  // each run adds its epochs
}

TEST_F(XorRun, ConvergeModeStopsAtTheFirstCheckBelowTheTarget) {
  b.sim.converge_mode = true;
  b.sim.target_error = 10.0f;  // above the first error measured
  train_for(100);
  EXPECT_EQ(b.sim.epochs_run, 20);
  std::vector<std::string> lines = screen_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], std::string(40, ' ') + "<");  // error 0.5067 of the golden run

  b.sim.target_error = 0.0f;  // never reached: one bar, then the count ends the run
  train_for(30);
  EXPECT_EQ(b.sim.epochs_run, 50);
  EXPECT_EQ(screen_lines().size(), 1u);
}

// Runs the golden network files and compares the saved file byte for byte
// with the one derived independently (tests/training/golden_trajectory.py).
struct GoldenCase {
  const char* start;  // a file of tests/data, or with "examples/" one of the samples
  const char* expected;
  int16_t epochs;
  int16_t converge;
  float target_error;
  float temperature;
};

TEST(GoldenTrajectory, SavedNetworkAndScreenMatchTheDerivedOnes) {
  const GoldenCase cases[] = {
      {"golden_221", "golden_221_xor_100", 100, 0, 0.099999994f, 1.0f},
      {"golden_221_symmetric", "golden_221_symmetric_converge", 400, 1, 0.05f, 0.5f},
      // The sample network of the README's tour, trained as the tour does.
      {"examples/xor", "xor_example_1000", 1000, 0, 0.099999994f, 1.0f},
  };
  for (const GoldenCase& c : cases) {
    TempDir dir;
    const std::string data = std::string(QUORVEL_TESTDATA) + "/";
    copy_example("xor.trn");
    Bench b("xor.trn\n");
    const std::string start = c.start;
    const std::string start_file =
        start.starts_with("examples/") ? std::string(QUORVEL_EXAMPLES) + start.substr(8) + ".net"
                                       : data + start + ".net";
    load_network_text(b.sim, read_file(start_file));
    load_training_set(b.sim);
    ASSERT_EQ(b.sim.training_loaded(), 1);
    b.sim.temperature = c.temperature;
    b.sim.target_error = c.target_error;
    b.con.clear_output();
    train(b.sim, c.epochs, c.converge);
    EXPECT_EQ(b.con.output(), std::string(kClear) + read_file(data + c.expected + ".screen"))
        << c.expected;
    write_network_file(b.sim, "trained.net");
    EXPECT_EQ(read_file("trained.net"), read_file(data + c.expected + ".net")) << c.expected;
  }
}

TEST_F(XorRun, NanTargetStopsTheRunAsDiverged) {
  set_pairs(b.sim, {{{0, 0}, {NAN}}, {{1, 1}, {0}}});
  train_for(100);
  EXPECT_EQ(b.sim.epochs_run, 1);
  EXPECT_EQ(b.con.output(), std::string(kClear) +
                                "Training diverged after 1 epochs: weights or error are no "
                                "longer finite.\n");
}

TEST_F(XorRun, InfiniteErrorIsNeverDrawn) {
  // Huge targets saturate the output: the weights stay finite, but the
  // squared error is past the single range at the first check.
  set_pairs(b.sim, {{{0, 0}, {1e30f}}, {{1, 1}, {-1e30f}}});
  b.sim.converge_mode = true;
  train_for(100);
  EXPECT_EQ(b.sim.epochs_run, 20);
  EXPECT_EQ(b.con.output(), std::string(kClear) +
                                "Training diverged after 20 epochs: weights or error are no "
                                "longer finite.\n");
}

TEST_F(XorRun, RaisedInterruptFlagEndsTheRunAfterOneEpoch) {
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  interrupt_requested = 1;
  train_for(100);
  EXPECT_EQ(b.sim.epochs_run, 1);
  EXPECT_EQ(b.con.output(), std::string(kClear) + "Training interrupted after 1 epochs.\n");
  EXPECT_EQ(interrupt_requested, 0);
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);  // the old handler is back
}

TEST(TrainInterrupt, CtrlCDuringARunEndsItAndKeepsTheProgram) {
  // A child process trains a network large enough to run for a long time,
  // its screen going to a pipe; Ctrl-C is sent once the first progress
  // line shows that the run is under way.
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipe_fds[0]);
    std::FILE* out = fdopen(pipe_fds[1], "w");
    Console con(CharSource::of_text(""), out);
    Simulator sim(con);
    make_network(sim, {40, 40, 40});
    for (Layer* l = sim.net.first_layer; l->next; l = l->next) {
      for (Node* n = l->first_node; n; n = n->next) {
        for (Node* t = l->next->first_node; t; t = t->next) {
          make_edge(sim.net, n, t)->weight = 0.01f * static_cast<float>(n->number - t->number);
        }
      }
    }
    std::vector<Pattern> pairs;
    for (int p = 0; p < 40; ++p) {
      Pattern pattern{std::vector<float>(40, 0.0f), std::vector<float>(40, 0.0f)};
      pattern.first[static_cast<std::size_t>(p)] = 1.0f;
      pattern.second[static_cast<std::size_t>(p)] = 1.0f;
      pairs.push_back(pattern);
    }
    set_pairs(sim, pairs);
    train(sim, 32000, 0);
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    con.printf("done %d %s\n", sim.epochs_run, now.sa_handler == SIG_DFL ? "default" : "other");
    con.flush();
    _exit(0);
  }
  close(pipe_fds[1]);
  std::string seen;
  char buffer[4096];
  bool sent = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (!sent && seen.find("eta:") != std::string::npos) {
      kill(pid, SIGINT);
      sent = true;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(sent) << seen;
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(seen.find("Training interrupted after "), std::string::npos) << seen;
  // The program went on after the run, with fewer epochs than asked for
  // and the default Ctrl-C handler back.
  int epochs = 0;
  char handler[16] = "";
  std::size_t done = seen.find("done ");
  ASSERT_NE(done, std::string::npos) << seen;
  ASSERT_EQ(std::sscanf(seen.c_str() + done, "done %d %15s", &epochs, handler), 2);
  EXPECT_GE(epochs, 20);
  EXPECT_LT(epochs, 32000);
  EXPECT_STREQ(handler, "default");
}

}  // namespace
}  // namespace quorvel::test
