// Fuzz target: the network-file reader, and what a loaded network goes
// through next (annealing matrices, forward pass, a short training, the
// annealing changes, the exports, saving and reading the saved text back).
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "base/safe_replace.h"
#include "export/export.h"
#include "export/export_plan.h"
#include "fuzz/fuzz_support.h"
#include "lpci/dialogues/log_text.h"
#include "lpci/dialogues/lpci.h"
#include "network/dialogues/network_dialogues.h"
#include "network/forward.h"
#include "network/network_file.h"
#include "training/dialogues/training_dialogues.h"

using namespace quorvel;

namespace {

struct Shape {
  long layers = 0;
  long nodes = 0;
  long edges = 0;
};

// Every edge reached from the network joins two nodes of the network.
Shape check_network(const Network& net) {
  Shape shape;
  std::unordered_set<const Node*> nodes;
  for (Layer* l = net.first_layer; l; l = l->next) {
    ++shape.layers;
    for (Node* n = l->first_node; n; n = n->next) {
      nodes.insert(n);
      ++shape.nodes;
    }
  }
  for (Layer* l = net.first_layer; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Edge* e = n->out_edges; e; e = e->next_out) {
        fuzz::require(e->source == n && nodes.count(e->target), "out-edge joins nodes of the network");
        ++shape.edges;
      }
      for (Edge* e = n->in_edges; e; e = e->next_in) {
        fuzz::require(e->target == n && nodes.count(e->source), "in-edge joins nodes of the network");
      }
    }
  }
  return shape;
}

bool read_text(Simulator& sim, const std::string& text) {
  std::FILE* fp = fuzz::open_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const bool ok = read_network_file(sim, fp);
  std::fclose(fp);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Console con = Console::for_text(std::string(4, '\n'));
  Simulator sim(con);
  std::FILE* fp = fuzz::open_bytes(data, size);
  if (!fp) return 0;
  const bool ok = read_network_file(sim, fp);
  std::fclose(fp);
  if (!ok) {
    fuzz::require(sim.net.first_layer == nullptr, "a refused file leaves no network");
    fuzz::require(sim.network_name == "empty", "a refused file leaves the name empty");
    return 0;
  }
  const Shape shape = check_network(sim.net);
  fuzz::require(shape.layers == sim.annealing.pairs() + 1, "one layer per counted layer");

  // The annealing matrices, when they stay of a size the fuzzer's memory
  // can hold.
  double cells = 0;
  for (int i = 1; i <= sim.annealing.pairs(); ++i) {
    cells += static_cast<double>(sim.annealing.rows(i)) * static_cast<double>(sim.annealing.columns(i));
  }
  const bool matrices = cells < 4.0e6;

  forward_pass(sim.net, sim.transfer());
  if (count_input_nodes(sim.net) > 0 && count_output_nodes(sim.net) > 0 && shape.edges < 20000) {
    fuzz::set_training(sim, 3);
    train(sim, 3, false);
    check_network(sim.net);
  }
  if (matrices) {
    randomize_annealing_weights(sim, sim.rand_lower, sim.rand_upper);
    apply_annealing_weights(sim);
    (void)annealing_weights_rows(sim, " ");
  }

  // Every network can be drawn and written as C; ONNX refuses only what is
  // not a function of the inputs. The plan holds every edge the forward
  // pass sums, each from a node it knows.
  if (shape.edges < 20000 && shape.nodes < 2000) {
    const ExportPlan plan = plan_export(sim.net, sim.transfer());
    fuzz::require(plan.edge_first.back() == plan.edges.size(), "the edges of every node");
    for (const PlanEdge& e : plan.edges) {
      fuzz::require(e.source >= 0 && e.source < static_cast<int>(plan.nodes.size()), "a planned source");
    }
    const bool function = as_a_function(plan).ok();
    for (ExportFormat format : {ExportFormat::onnx, ExportFormat::c, ExportFormat::dot}) {
      const ExportOutput out = export_network(format, sim.net, sim.transfer(), "fuzz.out", "fuzz");
      const bool refusable = format == ExportFormat::onnx ? !function
                             : format == ExportFormat::c  ? plan.inputs() == 0 || plan.outputs() == 0
                                                          : false;
      fuzz::require(out.status.ok() != refusable, "refused exactly when it cannot be exported");
      fuzz::require(out.status.ok() == !out.contents.empty(), "contents or a refusal");
    }
  }

  // What is saved reads back as the same layers, nodes and edges, less the
  // edges that leave the last layer (the file does not hold them).
  const std::string text = network_file_text(sim);
  Console con2 = Console::for_text(std::string(4, '\n'));
  Simulator again(con2);
  fuzz::require(read_text(again, text), "a saved network reads back");
  const Shape back = check_network(again.net);
  fuzz::require(back.layers == shape.layers && back.nodes == shape.nodes, "same layers and nodes");
  fuzz::require(back.edges <= shape.edges, "no edge gained");
  fuzz::require(network_file_text(again).size() == text.size(), "saved twice, the same size");
  return 0;
}
