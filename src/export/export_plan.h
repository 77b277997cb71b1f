// What every export reads of a network: the nodes the forward pass
// computes, layer by layer in list order, each with its in-edges in list
// order (the order of its sum), and what keeps the network from being a
// function of its inputs alone.
//
// Only the in-lists of layers 2 and up are read: they are what the forward
// pass sums. An edge into the first layer is never read by it and appears
// in no export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "network/forward.h"

namespace quorvel {

class Network;

struct PlanNode {
  int layer = 0;   // 1 for the input layer
  int number = 0;  // the node's number, as listings and files show it
  float threshold = 0.0f;
  float activation = 0.0f;  // what the records hold now
};

struct PlanEdge {
  int source = 0;  // index into ExportPlan::nodes
  float weight = 0.0f;
};

struct ExportPlan {
  Transfer tf;
  // The nodes of the layers in list order, layer after layer; after them
  // the removed nodes that an edge still leads from. Removing a node takes
  // out only the first of several edges it has with another node, so a
  // duplicate may stay in an in-list; the forward pass then reads the
  // activation the removed node was left with, a constant.
  std::vector<PlanNode> nodes;
  int live = 0;  // nodes in the layers; the removed ones follow
  // layer_first[l] is the index of the first node of layer l + 1;
  // layer_first[layers()] is `live`.
  std::vector<int> layer_first;
  // The in-edges of live node k are edges[edge_first[k]] to
  // edges[edge_first[k + 1] - 1], in list order; none for the first layer.
  std::vector<std::size_t> edge_first;
  std::vector<PlanEdge> edges;
  // The first edge, in the order of the forward pass, from a live node of
  // the same or a later layer as its target: such an edge reads what the
  // previous input left, and the network is not a function of its inputs.
  std::optional<std::size_t> first_state_edge;

  int layers() const { return static_cast<int>(layer_first.size()) - 1; }
  int layer_size(int l) const { return layer_first[l] - layer_first[l - 1]; }  // l from 1
  int inputs() const { return layer_size(1); }
  int outputs() const { return layer_size(layers()); }
  bool stateful() const { return first_state_edge.has_value(); }
  bool removed(int node) const { return node >= live; }
  // The live node that edge `e` enters.
  int target_of(std::size_t e) const;
};

// The plan of `net` with the transfer function `tf`. The network has at
// least one layer.
ExportPlan plan_export(const Network& net, const Transfer& tf);

// "node 2 of layer 3" (or "removed node 2 of layer 3").
std::string node_name(const ExportPlan& plan, int node);
// "the edge from node 1 of layer 3 to node 2 of layer 2".
std::string edge_name(const ExportPlan& plan, std::size_t e);

// ok when the network is a function of its inputs alone; else a format
// failure saying why: no input or output node, or an edge that reads the
// previous input's activations.
Status as_a_function(const ExportPlan& plan);

}  // namespace quorvel
