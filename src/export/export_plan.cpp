#include "export/export_plan.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "network/records.h"

namespace quorvel {

namespace {

// Node index by record address: open addressing, the table at least twice
// the nodes, so that the lookup per edge stays a probe or two.
class NodeTable {
 public:
  explicit NodeTable(std::size_t count) { resize(count); }
  void insert(const Node* node, int index) {
    if (2 * (used_ + 1) > slots_.size()) resize(2 * used_ + 2);
    place(node, index);
  }
  // -1 when the node is not there.
  int find(const Node* node) const {
    for (std::size_t at = slot(node); slots_[at].first; at = (at + 1) & mask_) {
      if (slots_[at].first == node) return slots_[at].second;
    }
    return -1;
  }

 private:
  void resize(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    std::vector<std::pair<const Node*, int>> old(size, {nullptr, -1});
    old.swap(slots_);
    mask_ = size - 1;
    used_ = 0;
    for (const auto& [node, index] : old) {
      if (node) place(node, index);
    }
  }
  void place(const Node* node, int index) {
    std::size_t at = slot(node);
    while (slots_[at].first && slots_[at].first != node) at = (at + 1) & mask_;
    if (!slots_[at].first) ++used_;
    slots_[at] = {node, index};
  }
  std::size_t slot(const Node* node) const {
    const auto bits = reinterpret_cast<std::uintptr_t>(node);
    return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask_;
  }
  std::vector<std::pair<const Node*, int>> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

}  // namespace

int ExportPlan::target_of(std::size_t e) const {
  const auto after = std::upper_bound(edge_first.begin(), edge_first.end(), e);
  return static_cast<int>(after - edge_first.begin()) - 1;
}

ExportPlan plan_export(const Network& net, const Transfer& tf) {
  assert(net.first_layer);
  ExportPlan plan;
  plan.tf = tf;
  // The nodes, layer by layer.
  for (const Layer* layer = net.first_layer; layer; layer = layer->next) {
    plan.layer_first.push_back(static_cast<int>(plan.nodes.size()));
    for (const Node* n = layer->first_node; n; n = n->next) {
      plan.nodes.push_back({layer->number, n->number, n->threshold, n->activation});
    }
  }
  plan.live = static_cast<int>(plan.nodes.size());
  plan.layer_first.push_back(plan.live);

  NodeTable table(static_cast<std::size_t>(plan.live));
  std::vector<const Node*> live_nodes;
  live_nodes.reserve(static_cast<std::size_t>(plan.live));
  for (const Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (const Node* n = layer->first_node; n; n = n->next) {
      table.insert(n, static_cast<int>(live_nodes.size()));
      live_nodes.push_back(n);
    }
  }

  // The in-lists of layers 2 and up, in the forward pass's order. A source
  // not in the table is a removed node, added after the live ones (once).
  std::size_t edge_count = 0;
  for (int k = plan.layer_first[std::min(1, plan.layers())]; k < plan.live; ++k) {
    for (const Edge* e = live_nodes[static_cast<std::size_t>(k)]->in_edges; e; e = e->next_in) ++edge_count;
  }
  plan.edges.reserve(edge_count);
  plan.edge_first.assign(static_cast<std::size_t>(plan.live) + 1, 0);
  for (int k = 0; k < plan.live; ++k) {
    plan.edge_first[static_cast<std::size_t>(k)] = plan.edges.size();
    const int layer = plan.nodes[static_cast<std::size_t>(k)].layer;
    if (layer == 1) continue;
    for (const Edge* e = live_nodes[static_cast<std::size_t>(k)]->in_edges; e; e = e->next_in) {
      int source = table.find(e->source);
      if (source < 0) {
        source = static_cast<int>(plan.nodes.size());
        table.insert(e->source, source);
        plan.nodes.push_back({e->source->layer, e->source->number, e->source->threshold, e->source->activation});
      }
      if (!plan.first_state_edge && source < plan.live && plan.nodes[static_cast<std::size_t>(source)].layer >= layer) {
        plan.first_state_edge = plan.edges.size();
      }
      plan.edges.push_back({source, e->weight});
    }
  }
  plan.edge_first[static_cast<std::size_t>(plan.live)] = plan.edges.size();
  return plan;
}

std::string node_name(const ExportPlan& plan, int node) {
  const PlanNode& n = plan.nodes[static_cast<std::size_t>(node)];
  return std::string(plan.removed(node) ? "removed node " : "node ") + std::to_string(n.number) + " of layer " +
         std::to_string(n.layer);
}

std::string edge_name(const ExportPlan& plan, std::size_t e) {
  return "the edge from " + node_name(plan, plan.edges[e].source) + " to " + node_name(plan, plan.target_of(e));
}

std::optional<std::string> not_a_function(const ExportPlan& plan) {
  if (plan.inputs() == 0) return "the network has no input node";
  if (plan.outputs() == 0) return "the network has no output node";
  if (plan.first_state_edge) {
    return edge_name(plan, *plan.first_state_edge) +
           " reads the activation the previous input left: the network is not a function of its inputs";
  }
  return std::nullopt;
}

}  // namespace quorvel
