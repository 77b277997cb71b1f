// A simulator on a scripted input, in a fresh folder, with small networks
// built by hand for the production tests.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "network/records.h"
#include "state/simulator.h"
#include "support/builders.h"
#include "support/harness.h"

namespace quorvel::test {

struct Session {
  explicit Session(std::string input) : con(Console::for_text(std::move(input))), sim(con) {}
  TempDir dir;
  Console con;
  Simulator sim;
};

// A network of the given layer sizes without edges: every node after the
// first layer then outputs the transfer of 0, exactly 0.5.
inline void make_network(Simulator& sim, const std::vector<int16_t>& sizes) {
  install_layered(sim, sizes);
}

inline void connect(Simulator& sim, int from_layer, int from_node, int to_node, float weight) {
  Edge* e = make_edge(sim.net, find_node(sim.net, from_layer, from_node),
                      find_node(sim.net, from_layer + 1, to_node));
  e->weight = weight;
}

// Opens `name` (written with `contents`) as the production input file.
inline void open_production_file(Simulator& sim, const std::string& name, const std::string& contents) {
  std::FILE* out = std::fopen(name.c_str(), "w");
  std::fputs(contents.c_str(), out);
  std::fclose(out);
  sim.production_fp.reset(std::fopen(name.c_str(), "r"));
  sim.production_file = name;
}

// Switches saving on into `name`, as the menu's s does.
inline void open_save_file(Simulator& sim, const std::string& name) {
  sim.production_save_fp.reset(std::fopen(name.c_str(), "w"));
  sim.production_save_file = name;
}

// Closes the save file so that its text can be read.
inline std::string close_and_read_save_file(Simulator& sim, const std::string& name) {
  sim.production_save_fp.reset();
  return read_file(name);
}

// A value as the screen shows it ("%8.5f") and as the save file holds it.
inline std::string f85(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.5f", v);
  return text;
}
inline std::string saved(double v) {
  char text[32];
  std::snprintf(text, sizeof text, " %8.5f", v);
  return text;
}

// The logistic function computed apart from the simulator, shown "%8.5f".
inline std::string logistic_8_5(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.5f", 1.0 / (1.0 + std::exp(-x)));
  return text;
}

}  // namespace quorvel::test
