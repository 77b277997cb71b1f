// A simulator on a scripted input with a network loaded from a network
// file text and a training set built in memory, for calling the
// interpreter's operations directly.
#pragma once

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "base/safe_replace.h"
#include "console/console.h"
#include "lpci/dialogues/lpci.h"
#include "network/construction.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "network/records.h"
#include "shell/dialogues.h"
#include "state/simulator.h"
#include "support/builders.h"
#include "support/harness.h"

namespace quorvel::test {

// 2-3-1, fully connected.
inline const char* kNet231 =
    "3 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n"
    "2\n1  1    0.000000    0.000000\n1  2    0.000000    0.000000\n"
    "3\n2  1    0.000000    0.100000\n2  2    0.000000   -0.200000\n2  3    0.000000    0.300000\n"
    "1\n3  1    0.000000    0.050000\n"
    "1  1  0.500000  1  2\n1  1  -0.250000  2  2\n1  1  0.125000  3  2\n"
    "1  2  -0.750000  1  2\n1  2  0.375000  2  2\n1  2  0.625000  3  2\n"
    "2  1  0.200000  1  3\n2  2  -0.400000  1  3\n2  3  0.600000  1  3\n";

// A single layer of two nodes.
inline const char* kNet1 =
    "1 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n"
    "2\n1  1    0.000000    0.000000\n1  2    0.000000    0.000000\n";

struct LpciFixture {
  TempDir dir;
  Console con;
  Simulator sim;

  explicit LpciFixture(std::string input, const char* net = kNet231)
      : con(Console::for_text(std::move(input))), sim(con) {
    sim.rand_seed = 16200.0f;
    if (net) load(net);
  }

  void load(const std::string& text) {
    dir.write("fixture.net", text);
    install_network_text(sim, text);
  }

  // Pairs of (inputs, targets) in list order.
  void give_training_set(const std::vector<Pattern>& pairs) { test::give_training_set(sim, pairs); }

  void give_xor_set() {
    give_training_set({{{0, 0}, {0}}, {{0, 1}, {1}}, {{1, 0}, {1}}, {{1, 1}, {0}}});
  }

  // Runs the interpreter until it returns or the script ends.
  void lpci() {
    try {
      run_lpci(sim);
    } catch (const InputEnded&) {
    }
  }

  Edge* edge(int source_layer, int source, int target_layer, int target) {
    Node* s = find_node(sim.net, source_layer, source);
    for (Edge* e = s ? s->out_edges : nullptr; e; e = e->next_out) {
      if (e->target->layer == target_layer && e->target->number == target) return e;
    }
    return nullptr;
  }
  Node* node(int layer, int number) { return find_node(sim.net, layer, number); }
};

// The schedule's triples: epochs, lower and upper bound.
using Triples = std::vector<std::tuple<int, float, float>>;
inline Triples schedule_triples(const Simulator& sim) {
  Triples triples;
  for (const Simulator::ScheduleStep& s : sim.schedule) {
    triples.emplace_back(s.epochs, s.lower, s.upper);
  }
  return triples;
}

inline const std::string kLpciBanner =
    std::string(kClear) +
    " Loading Learning Paradigms Command Interpreter (LPCI) \n"
    " loading completely! \n"
    " Type HELP to see the commands listing \n"
    " Type MENU to set menu-driven mode\n"
    " Type EXIT to go back to top menu\n";

}  // namespace quorvel::test
