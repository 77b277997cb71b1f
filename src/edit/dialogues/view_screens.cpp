// The listing screens: synaptic weights, activations and thresholds, and
// the training set. None of them changes anything.
#include "console/pager.h"
#include "edit/dialogues/edit.h"
#include "network/records.h"
#include "state/simulator.h"

namespace quorvel {

// Walks layers, their nodes and each node's outgoing edges, printing one row per edge. The loop
// stops before the last layer, so a network with one layer shows only the headings.
void view_weights(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print_spaces(7);
  con.print("Layer   Node        Weight      Node   Layer\n");
  Pager pager(con, "\nMore weights to come, press 'enter':  ", kListingPageLines);
  pager.clearing("       Layers   Node     Weight     Node   Layer\n\n");
  // Edges that leave the last layer are not listed.
  for (Layer* layer = sim.net.first_layer; layer && layer->next; layer = layer->next) {
    con.print("\n");
    for (Node* node = layer->first_node; node; node = node->next) {
      for (Edge* e = node->out_edges; e; e = e->next_out) {
        con.print_spaces(4);
        con.printf("%6d%8d", layer->number, e->source->number);
        con.print_spaces(4);
        // The target's layer is read from the node itself, not taken as the next one, so an edge
        // that skips a layer or leads back is shown correctly.
        con.printf("%11.5f%9d%7d\n", static_cast<double>(e->weight), e->target->number,
                   e->target->layer);
        // The page is checked after a row is printed. The row that finds it full turns the page
        // and is not counted.
        if (pager.page_full()) {
          pager.next_page();
        } else {
          pager.count(1);
        }
      }
    }
    // Accounts for the blank line printed above the layer, even when the layer has no edges to
    // list.
    pager.count(1);
  }
  con.pause(2);
}

// Unlike the weights listing, this one includes the last layer and runs without a pager, so a
// large network scrolls past.
void view_activations(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("  Layer     Node        Activity      Threshold\n\n");
  for (Layer* layer = sim.net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      con.printf("%5d    %5d  --->  %10.6f    %10.6f\n", layer->number, node->number,
                 static_cast<double>(node->activation), static_cast<double>(node->threshold));
    }
    con.print("\n");
  }
  con.pause();
}

namespace {

// One vector of the training-set listing: 8 values to a line, continuation
// lines indented under the first value. Returns the lines added.
int16_t print_training_vector(Console& con, const VectorValue* values) {
  int16_t lines = 0;
  int count = 0;
  for (const VectorValue* v = values; v; v = v->next) {
    con.printf("  %5.3f", static_cast<double>(v->value));
    ++count;
    // The check for a following value avoids an empty continuation line: 16 values break once and
    // return 1, 17 break twice and return 2.
    if (count % 8 == 0 && v->next) {
      ++lines;
      con.print("\n");
      // Both labels, "Input vector: " and "Output vector:", are 14 characters wide.
      con.print_spaces(14);
    }
  }
  return lines;
}

}  // namespace

void view_training_set(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (!sim.training_loaded()) {
    con.print_newlines(7);
    con.print_spaces(10);
    con.print("A TRAINING SET has to be SPECIFIED to view it.\n");
    con.print_spaces(10);
    con.print("Choose 't' in the main menu.");
    con.print_newlines(13);
  } else {
    Pager pager(con, "\nMore training pairs coming, press 'enter':  ", kListingPageLines);
    pager.clearing();
    for (const TrainingPair* pair = sim.training_pairs(); pair; pair = pair->next) {
      // Counts the input line. A pair of 10 inputs and 3 outputs counts 1 + 1 + 1 + 0 + 2 = 5
      // lines before the page check.
      pager.count(1);
      con.print("Input vector: ");
      pager.count(print_training_vector(con, pair->inputs));
      con.print("\nOutput vector:");
      pager.count(1);
      pager.count(print_training_vector(con, pair->outputs));
      con.print("\n\n");
      pager.count(2);
      // The last pair never turns the page, since no more pairs would follow the prompt.
      if (pager.page_full() && pair->next) {
        pager.next_page();
      } else {
        pager.count(1);
      }
    }
  }
  con.pause(2);
}

}  // namespace quorvel
