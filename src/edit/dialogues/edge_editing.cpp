// Adding, deleting and re-weighting single edges. The ends of an edge are
// named by layer and node number; any two units may be joined, a unit to
// itself included, and an existing edge does not prevent another one.
#include "edit/dialogues/edit.h"
#include "edit/network_edits.h"

#include <string>

#include "base/memory.h"
#include "network/dialogues/network_dialogues.h"
#include "network/footprint.h"
#include "network/records.h"
#include "state/simulator.h"

namespace quorvel {

namespace {

// The four numbers naming the two ends of an edge. Once one reply is not a
// number the remaining prompts are still shown but nothing more is read,
// as a formatted read would fail on the same text; the unread text is left
// for the dialogue to discard with the rest of its line.
struct EdgeEnds {
  int16_t source_layer = 0;
  int16_t source_number = 0;
  int16_t target_layer = 0;
  int16_t target_number = 0;
  bool source_read = false;
  bool target_read = false;
};

class NumberReader {
 public:
  explicit NumberReader(Console& con) : con_(con) {}
  bool read(const char* prompt, int16_t& value) {
    con_.print(prompt);
    if (ok_) ok_ = con_.read_int16(value);
    return ok_;
  }

 private:
  Console& con_;
  bool ok_ = true;
};

EdgeEnds read_edge_ends(Console& con, const char* const prompts[4], int gap_newlines) {
  EdgeEnds ends;
  NumberReader reader(con);
  ends.source_read = reader.read(prompts[0], ends.source_layer);
  ends.source_read = reader.read(prompts[1], ends.source_number);
  con.print_newlines(gap_newlines);
  ends.target_read = reader.read(prompts[2], ends.target_layer);
  ends.target_read = reader.read(prompts[3], ends.target_number);
  return ends;
}

Node* find_source(const Simulator& sim, const EdgeEnds& ends) {
  return ends.source_read ? find_node(sim.net, ends.source_layer, ends.source_number) : nullptr;
}

Node* find_target(const Simulator& sim, const EdgeEnds& ends) {
  return ends.target_read ? find_node(sim.net, ends.target_layer, ends.target_number) : nullptr;
}

}  // namespace

void edit_add_edge(Simulator& sim) {
  Console& con = sim.con;
  con.print("Enter the units that the edge will connect.");
  con.print_newlines(2);
  static const char* const prompts[4] = {
      "Layer number of source unit:   ",
      "Number of source unit:         ",
      "Layer number of target unit:   ",
      "Number of target unit:         ",
  };
  const EdgeEnds ends = read_edge_ends(con, prompts, 1);
  Node* target = find_target(sim, ends);
  Node* source = find_source(sim, ends);
  if (!target || !source) {
    con.print_newlines(6);
    con.print("One of the specified units could not be found.\n");
    con.print("Check the network using the 'view menu.'");
    con.print_newlines(7);
    con.wait_for_enter();
  } else if (const Status room = memory::fits(edge_bytes()); !room) {
    con.print_newlines(6);
    con.print(room.message() + "\n");
    con.print_newlines(8);
    con.wait_for_enter();
  } else {
    Edge* edge = make_edge(sim.net, source, target);
    sim.unsaved_changes = true;
    con.print_newlines(1);
    con.print("Do you want a random weight?");
    // Whether a typed number left its line open.
    bool line_open = false;
    if (con.ask_yes_no()) {
      con.print("Change random weight range? ");
      if (con.ask_yes_no()) {
        ask_random_interval(sim);
        line_open = true;
      }
      edge->weight = sim.random_weight();
      con.print_newlines(2);
      con.printf("The given weight was: %8.5f", static_cast<double>(edge->weight));
    } else {
      con.print_newlines(2);
      con.print("Enter edge's weight:  ");
      con.read_float(edge->weight);  // not a number: the weight stays 0
      line_open = true;
    }
    if (line_open) con.wait_for_enter();
  }
  con.pause(2);
}

void edit_delete_edge(Simulator& sim) {
  Console& con = sim.con;
  con.print("Enter the description of the units to be disconnected.");
  con.print_newlines(2);
  static const char* const prompts[4] = {
      "Enter layer number of source unit:  ",
      "Enter number of source unit:        ",
      "Enter layer number of target unit:  ",
      "Enter number of target unit:        ",
  };
  const EdgeEnds ends = read_edge_ends(con, prompts, 1);
  Node* target = find_target(sim, ends);
  Node* source = find_source(sim, ends);
  if (target && source) {
    delete_edge(source, target);
    sim.unsaved_changes = true;
    return;
  }
  con.print_newlines(4);
  con.print("One of the specified nodes could not be found;\n");
  con.print("Check the network using the 'view menu'.");
  con.pause_after_reply(11);
}

void edit_change_weight(Simulator& sim) {
  Console& con = sim.con;
  con.print("Enter the units the edge is connecting.");
  con.print_newlines(2);
  static const char* const prompts[4] = {
      "Layer number of source unit:  ",
      "Number of source node:        ",
      "Layer number of target unit:  ",
      "Number of target unit:        ",
  };
  const EdgeEnds ends = read_edge_ends(con, prompts, 2);
  Node* source = find_source(sim, ends);
  if (!source) {
    con.print_newlines(2);
    con.print("The source node could not be found.\n");
  } else {
    // Only the source's edges are searched, by the numbers of their targets.
    Edge* edge = ends.target_read ? find_out_edge(source, ends.target_layer, ends.target_number) : nullptr;
    if (edge) {
      con.print_newlines(2);
      con.printf("The current edge's weight is %f", static_cast<double>(edge->weight));
      con.print("\nEnter new weight:             ");
      // A reply that is not a number keeps the weight; it is dropped with
      // its line so that it is not taken as the menu's next command.
      if (!con.read_float(edge->weight)) {
        con.wait_for_enter();
      } else {
        sim.unsaved_changes = true;
      }
      return;
    }
    con.print_newlines(2);
    con.print("There is no edge between the specified units.\n");
  }
  con.print("Check the network and try again.");
  con.pause_after_reply(10);
}

}  // namespace quorvel
