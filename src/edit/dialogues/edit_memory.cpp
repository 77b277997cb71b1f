/*
 * Checks whether memory has room for a new node and its edges, and shows the message when it has
 * not.
 */
#include "edit/dialogues/edit_memory.h"

#include <cstdint>

#include "base/memory.h"
#include "network/footprint.h"
#include "network/records.h"
#include "state/simulator.h"

namespace quorvel {

// One edge is counted for each node of the adjacent layers: between layers of 3 and 2 nodes, 5
// edges.
Status node_fits(const Layer* layer) {
  std::uint64_t neighbours = 0;
  if (layer->next) neighbours += static_cast<std::uint64_t>(count_nodes(layer->next->first_node));
  if (layer->prev) neighbours += static_cast<std::uint64_t>(count_nodes(layer->prev->first_node));
  return memory::fits(node_bytes() + neighbours * edge_bytes());
}

void show_edit_refusal(Simulator& sim, const std::string& message) {
  Console& con = sim.con;
  con.print_newlines(4);
  con.print(message);
  con.pause_after_reply(18);
}

}  // namespace quorvel
