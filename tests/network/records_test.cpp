/*
 * Checks the linked records of a network: layers and nodes keep the order they were made in, while
 * a new edge goes to the front of its lists. An edge stands in two lists at once, the out-list of
 * its source and the in-list of its target, so taking it out needs an unlink on both sides. The
 * tests build small networks, change them, and read the lists back as node numbers through two
 * helpers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/console.h"
#include "network/construction.h"
#include "network/random_weights.h"
#include "network/records.h"
#include "state/simulator.h"

namespace quorvel {
namespace {

// Follows next_out from the head, so the numbers come in list order, and a node without out-edges
// gives an empty vector.
std::vector<int> out_targets(const Node* n) {
  std::vector<int> v;
  for (Edge* e = n->out_edges; e; e = e->next_out) v.push_back(e->target->number);
  return v;
}

std::vector<int> in_sources(const Node* n) {
  std::vector<int> v;
  for (Edge* e = n->in_edges; e; e = e->next_in) v.push_back(e->source->number);
  return v;
}

TEST(Records, LayersAndNodesKeepTheirOrder) {
  Network net;
  make_layers(net, 0);
  EXPECT_EQ(net.first_layer, nullptr);
  make_layers(net, 3);
  ASSERT_EQ(count_layers(net), 3);
  EXPECT_EQ(net.first_layer->prev, nullptr);
  EXPECT_EQ(last_layer(net)->number, 3);
  EXPECT_EQ(last_layer(net)->next, nullptr);
  EXPECT_EQ(last_layer(net)->prev->prev, net.first_layer);
  add_nodes(net, net.first_layer, 3);
  // A second call appends and goes on numbering, so the node added here is number 4.
  add_nodes(net, net.first_layer, 1);
  Node* fourth = find_node(net, 1, 4);
  ASSERT_NE(fourth, nullptr);
  EXPECT_EQ(fourth->next, nullptr);
  EXPECT_EQ(fourth->layer, 1);
  EXPECT_EQ(count_input_nodes(net), 4);
  EXPECT_EQ(count_output_nodes(net), 0);
  // One step outside each range: layer 0, node 0, layer 4 of 3 and node 5 of 4 all give null.
  for (auto [layer, node] : {std::pair{0, 1}, {1, 0}, {4, 1}, {1, 5}}) {
    EXPECT_EQ(find_node(net, layer, node), nullptr) << layer << "," << node;
  }
}

TEST(Records, BuiltNetworkListsEdgesNewestFirst) {
  Console con = Console::for_text("");
  Simulator sim(con);
  sim.rand_seed = 16200.0f;
  make_layers(sim.net, 3);
  int sizes[] = {2, 3, 1};
  int i = 0;
  for (Layer* l = sim.net.first_layer; l; l = l->next) add_nodes(sim.net, l, static_cast<int16_t>(sizes[i++]));
  // Joins neighbouring layers completely, 2 * 3 + 3 * 1 = 9 edges, and takes one draw from the
  // simulator's seed for each weight.
  connect_all(sim.net, [&] { return sim.random_weight(); });
  int edges = 0;
  for (Layer* l = sim.net.first_layer; l; l = l->next)
    for (Node* n = l->first_node; n; n = n->next) edges += static_cast<int>(out_targets(n).size());
  EXPECT_EQ(edges, 9);
  EXPECT_EQ(out_targets(find_node(sim.net, 1, 1)), (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(in_sources(find_node(sim.net, 3, 1)), (std::vector<int>{3, 2, 1}));
  // The first weight drawn belongs to the edge from 1.1 to 2.1, the last on the out-list.
  float seed = 16200.0f;
  float first = random_weight(seed, -1.0f, 1.0f);
  // New edges go to the front, so the tail of the out-list is the edge made first, and its weight
  // must equal the first draw from the same starting seed.
  Edge* e = find_node(sim.net, 1, 1)->out_edges;
  while (e->next_out) e = e->next_out;
  EXPECT_EQ(e->target->number, 1);
  EXPECT_EQ(e->weight, first);
  EXPECT_EQ(e->prev_weight, first);
}

TEST(Records, UnlinkTakesTheNewestOfDuplicateEdges) {
  Network net;
  make_layers(net, 2);
  add_nodes(net, net.first_layer, 2);
  add_nodes(net, net.first_layer->next, 1);
  Node* a = find_node(net, 1, 1);
  Node* b = find_node(net, 1, 2);
  Node* t = find_node(net, 2, 1);
  Edge* older = make_edge(net, a, t);
  make_edge(net, b, t);
  Edge* newer = make_edge(net, a, t);
  EXPECT_EQ(in_sources(t), (std::vector<int>{1, 2, 1}));
  // Each call changes one of the two lists, so both are needed to take the edge from a to t out
  // completely. The search starts at the head, which makes the newer duplicate go first and leaves
  // the older one linked.
  unlink_in_edge(t, a);
  unlink_out_edge(a, t);
  EXPECT_EQ(a->out_edges, older);
  EXPECT_EQ(t->in_edges->source, b);
  EXPECT_EQ(t->in_edges->next_in, older);
  // The unlinked edge keeps its own fields.
  EXPECT_EQ(newer->target, t);
  unlink_in_edge(t, a);
  unlink_out_edge(a, t);
  EXPECT_EQ(a->out_edges, nullptr);
  EXPECT_EQ(in_sources(t), (std::vector<int>{2}));
  unlink_out_edge(a, t);  // nothing left: no change
  EXPECT_EQ(a->out_edges, nullptr);
}

TEST(Records, RemovingANodeLeavesEdgesOfTheOuterLayersInPlace) {
  Network net;
  make_layers(net, 3);
  for (Layer* l = net.first_layer; l; l = l->next) add_nodes(net, l, 1);
  Node* in = find_node(net, 1, 1);
  Node* mid = find_node(net, 2, 1);
  Node* out = find_node(net, 3, 1);
  make_edge(net, in, mid);
  make_edge(net, mid, out);
  Edge* from_last = make_edge(net, out, mid);  // leaves the last layer
  // Looks for edges into mid from the layers before the last, so the edge from in goes and
  // from_last stays in its out-list. The next call does the same for edges out of mid in the
  // in-lists after the first layer.
  unlink_first_out_edge_to_in_layers_but_last(net, mid);
  unlink_first_in_edge_from_in_layers_but_first(net, mid);
  EXPECT_EQ(in->out_edges, nullptr);
  EXPECT_EQ(out->in_edges, nullptr);
  EXPECT_EQ(out->out_edges, from_last);  // the last layer is not visited
}

}  // namespace
}  // namespace quorvel
