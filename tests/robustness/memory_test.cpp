// The edit menu's growth under a memory limit: a node or an edge that does
// not fit is refused with the shortage message, and the network stays as
// it was.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "edit/dialogues/edit.h"
#include "robustness/fixture.h"
#include "shell/main_menu.h"
#include "shell/options.h"
#include "shell/program.h"
#include "support/harness.h"
#include "training/dialogues/training_dialogues.h"

namespace quorvel {
namespace {

// While it lives, this process may map only `room` bytes more.
class AddressSpaceRoom {
 public:
  explicit AddressSpaceRoom(rlim_t room) {
    getrlimit(RLIMIT_AS, &before_);
    std::ifstream status("/proc/self/status");
    std::string key;
    rlim_t size_kb = 0;
    while (status >> key && key != "VmSize:") {
    }
    status >> size_kb;
    rlimit limit = before_;
    limit.rlim_cur = size_kb * 1024 + room;
    setrlimit(RLIMIT_AS, &limit);
  }
  ~AddressSpaceRoom() { setrlimit(RLIMIT_AS, &before_); }
  AddressSpaceRoom(const AddressSpaceRoom&) = delete;
  AddressSpaceRoom& operator=(const AddressSpaceRoom&) = delete;

 private:
  rlimit before_{};
};

int out_edges(const Node* node) {
  int n = 0;
  for (const Edge* e = node->out_edges; e; e = e->next_out) ++n;
  return n;
}

TEST(MemoryRefusals, EditMenuGrowthThatDoesNotFitIsRefused) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  struct Case {
    const char* name;
    void (*dialogue)(Simulator&);
    const char* typed;
  };
  const Case cases[] = {
      {"add node", edit_add_node, "1\ny\nn\n"},
      {"add edge", edit_add_edge, "1\n1\n3\n1\nn\n0.5\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool tight : {true, false}) {
      WithNetwork w(std::string(c.typed) + "\n\n");
      {
        AddressSpaceRoom room(tight ? 4 << 20 : 256 << 20);
        c.dialogue(w.sim);
      }
      const std::string& out = w.con.output();
      EXPECT_EQ(out.find("Not enough memory: this needs ") != std::string::npos, tight) << out;
      EXPECT_EQ(count_nodes(w.sim.net.first_layer->first_node), tight || c.dialogue != edit_add_node ? 2 : 3);
      EXPECT_EQ(out_edges(find_node(w.sim.net, 1, 1)), tight || c.dialogue != edit_add_edge ? 3 : 4);
    }
  }
}

TEST(MemoryRefusals, AFailedAllocationEndsTheCommandNotTheProgram) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  // 32767 layers (1 MB) are made before any node count is asked: with
  // room for a quarter of them, that allocation fails.
  WithNetwork w("b\nn\nn\nn\n32767\n\nq\n");
  {
    AddressSpaceRoom room(256 << 10);
    EXPECT_NO_THROW(main_menu(w.sim));
  }
  const std::string& out = w.con.output();
  EXPECT_NE(out.find("Not enough memory to finish this command; "), std::string::npos) << out.substr(0, 2000);
  // No half-made network is left marked as defined.
  EXPECT_FALSE(w.sim.network_defined());
  EXPECT_EQ(w.sim.net.first_layer, nullptr);
  EXPECT_NE(out.rfind("Network:          EMPTY"), std::string::npos);
}

TEST(MemoryRefusals, AFailedLoadEndsTheSameWayFromTheMenuAndTheCommandLine) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  struct Case {
    const char* name;
    const char* typed;  // after the banner
    StartFiles files;
  };
  // 32767 layers (1 MB) are made as soon as the count is read.
  const Case cases[] = {
      {"b at the menu", "b\ny\nlayers.net\n\nq\n", {}},
      {"a network named on the command line", "\nq\n", {.network = "layers.net", .training = ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    dir.write("layers.net", "32767 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n");
    // A stream, as the program reads, for the command line's answers to
    // go before.
    std::string typed = std::string("\n") + c.typed;
    std::FILE* in = fmemopen(typed.data(), typed.size(), "r");
    Console con(CharSource::of_file(in), nullptr);
    Simulator sim(con);
    int status = -1;
    {
      AddressSpaceRoom room(256 << 10);
      status = run_program(sim, c.files);
    }
    EXPECT_EQ(status, 0);
    const std::string& out = con.output();
    EXPECT_NE(out.find("Not enough memory to finish this command; "), std::string::npos) << out.substr(0, 2000);
    EXPECT_FALSE(sim.network_defined());
    EXPECT_NE(out.rfind("Network:          EMPTY"), std::string::npos);
    std::fclose(in);
  }
}

TEST(MemoryRefusals, ARunThatRunsOutOfMemoryKeepsWhatItTrained) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  // The curve is half full: the run's first sample needs its room doubled.
  auto half_full = [](Simulator& sim) {
    test::give_training_set(sim, {{{0, 0}, {0}}, {{0, 1}, {1}}, {{1, 0}, {1}}, {{1, 1}, {0}}});
    for (std::size_t k = 0; k < ErrorCurve::kMostSamples / 2; ++k) sim.error_curve.add({0, 0.5f, 0.0f, false});
  };
  WithNetwork reference("");
  half_full(reference.sim);
  ASSERT_EQ(train(reference.sim, 20, false), RunEnd::completed);

  WithNetwork w("");
  half_full(w.sim);
  RunEnd end = RunEnd::completed;
  {
    AddressSpaceRoom room(256 << 10);
    EXPECT_NO_THROW(end = train(w.sim, 100, false));
  }
  EXPECT_EQ(end, RunEnd::no_memory);
  EXPECT_NE(w.con.output().find("Training stopped after 20 epochs: not enough memory to go on.\n"),
            std::string::npos);
  // As a run interrupted after its 20th epoch leaves them.
  EXPECT_EQ(w.sim.epochs_run, 20);
  EXPECT_EQ(w.sim.error_curve.epochs(), 20);
  EXPECT_TRUE(w.sim.unsaved_changes);
  EXPECT_EQ(w.sim.rates.eta, reference.sim.rates.eta);
  EXPECT_EQ(w.sim.rates.alpha, reference.sim.rates.alpha);
  EXPECT_EQ(test::record_bits(w.sim.net), test::record_bits(reference.sim.net));
}

}  // namespace
}  // namespace quorvel
