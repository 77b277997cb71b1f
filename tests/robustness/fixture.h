// A simulator holding a small fully connected network, for the robustness
// tests that need one.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "network/construction.h"
#include "network/records.h"
#include "state/simulator.h"
#include "support/builders.h"

namespace quorvel {

// A simulator on the typed text `typed`, holding a network of the given
// layer sizes whose edges all weigh 0.5, as a build leaves it.
struct WithNetwork {
  Console con;
  Simulator sim;
  explicit WithNetwork(const std::string& typed, std::vector<int16_t> sizes = {2, 3, 1})
      : con(Console::for_text(typed)), sim(con) {
    Network net = test::layered_network(sizes);
    test::connect_layers(net, 0.5f);
    sim.install_network(std::move(net), "unnamed");
  }
};

}  // namespace quorvel
