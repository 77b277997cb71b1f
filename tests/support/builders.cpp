/*
 * Builds networks and training sets straight from vectors or file text, and flattens a network's
 * records for comparison. The layers and nodes have to exist before connect_layers can add edges
 * between them. Networks and training sets are linked lists, walked from their first element, so
 * list order follows the order of the given data.
 */
#include "support/builders.h"

#include <bit>

#include "base/scan.h"
#include "network/dialogues/network_dialogues.h"
#include "state/simulator.h"

namespace quorvel::test {

Network layered_network(const std::vector<int16_t>& sizes) {
  Network net;
  make_layers(net, static_cast<int16_t>(sizes.size()));
  std::size_t k = 0;
  for (Layer* layer = net.first_layer; layer; layer = layer->next) add_nodes(net, layer, sizes[k++]);
  return net;
}

void install_layered(Simulator& sim, const std::vector<int16_t>& sizes, const std::string& name) {
  sim.install_network(layered_network(sizes), name);
}

void connect_layers(Network& net, float weight) {
  // A 2-2-1 network gets 4 + 2 = 6 edges; the last layer has no next one and ends the loop.
  for (Layer* l = net.first_layer; l && l->next; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Node* t = l->next->first_node; t; t = t->next) make_edge(net, n, t)->weight = weight;
    }
  }
}

bool install_network_text(Simulator& sim, const std::string& text, const std::string& name) {
  sim.network_name = name;
  CharSource in = CharSource::of_text(text);
  return read_network(sim, in);
}

std::vector<uint32_t> record_bits(const Network& net) {
  std::vector<uint32_t> out;
  // Comparing bits lets identical NaNs match and tells -0.0 from 0.0, which comparing floats would
  // not.
  auto add = [&](float v) { out.push_back(std::bit_cast<uint32_t>(v)); };
  for (const Layer* l = net.first_layer; l; l = l->next) {
    for (const Node* n = l->first_node; n; n = n->next) {
      for (float v : {n->threshold, n->activation, n->delta, n->threshold_grad}) add(v);
      for (const Edge* e = n->in_edges; e; e = e->next_in) {
        for (float v : {e->weight, e->prev_weight, e->change, e->prev_change, e->grad}) add(v);
      }
    }
  }
  return out;
}

TrainingSet make_training_set(const std::vector<Pattern>& pairs) {
  TrainingSet set;
  TrainingPair* last = nullptr;
  for (const Pattern& p : pairs) {
    TrainingPair* pair = set.new_training_pair();
    (last ? last->next : set.first) = pair;
    last = pair;
    for (int side = 0; side < 2; ++side) {
      // The tail is the link to fill next: first the pair's own head, then the next field of each
      // new cell. Values are thus appended in order, and an empty side leaves its head as it was.
      VectorValue** tail = side == 0 ? &pair->inputs : &pair->outputs;
      for (float v : side == 0 ? p.first : p.second) {
        VectorValue* cell = set.new_vector_value();
        cell->value = v;
        *tail = cell;
        tail = &cell->next;
      }
    }
  }
  return set;
}

void give_training_set(Simulator& sim, const std::vector<Pattern>& pairs) {
  sim.training = make_training_set(pairs);
}

}  // namespace quorvel::test
