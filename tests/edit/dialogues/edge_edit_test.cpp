// Adding, deleting and re-weighting single edges.
#include <gtest/gtest.h>

#include "edit/dialogues/edit.h"
#include "edit/dialogues/edit_support.h"
#include "network/random_weights.h"

namespace quorvel::test {
namespace {

// Runs the dialogues that add, delete and re-weight one edge on scripted input, then compares the
// console text and the edge lists. Each EditBench owns its input and a fully connected 3-4-2
// network, which gives 3*4 + 4*2 = 20 edges to count from. The input must hold every reply,
// including the Enter for a closing pause. When it runs out, InputEnded is thrown, and the tests
// use this to show that a pause really waits.
const std::string kAddPrompts =
    "Enter the units that the edge will connect.\n\n"
    "Layer number of source unit:   Number of source unit:         \n"
    "Layer number of target unit:   Number of target unit:         ";
const std::string kDeletePrompts =
    "Enter the description of the units to be disconnected.\n\n"
    "Enter layer number of source unit:  Enter number of source unit:        \n"
    "Enter layer number of target unit:  Enter number of target unit:        ";
const std::string kChangePrompts =
    "Enter the units the edge is connecting.\n\n"
    "Layer number of source unit:  Number of source node:        \n\n"
    "Layer number of target unit:  Number of target unit:        ";
const std::string kPause = "Press 'enter' to continue:  ";

TEST(AddEdge, TypedWeightAndTheClosingPause) {
  // Source 1.2, target 3.1, no random weight, then 0.25. The rest of that line is dropped, and the
  // empty line answers the pause.
  EditBench b("1\n2\n3\n1\nn\n0.25 rest of line\n\n");
  // The old head of the list, kept to show that the new edge goes in front of it.
  Edge* edge_before = b.node(1, 2)->out_edges;
  edit_add_edge(b.sim);
  EXPECT_EQ(b.con.output(), kAddPrompts +
                                "\nDo you want a random weight? (y/n): "
                                "\n\nEnter edge's weight:  \n\n" + kPause);
  Edge* e = b.node(1, 2)->out_edges;
  ASSERT_NE(e, edge_before);
  EXPECT_EQ(e, b.node(3, 1)->in_edges);  // head of both lists
  EXPECT_EQ(e->next_out, edge_before);
  EXPECT_EQ(e->weight, 0.25f);
  EXPECT_EQ(e->prev_weight, 0.0f);
  // Without a further Enter the pause waits on.
  EditBench waits("1\n2\n3\n1\nn\n0.25\n");
  // The line end after 0.25 belongs to the weight, so it does not count as the Enter for the
  // pause.
  EXPECT_THROW(edit_add_edge(waits.sim), InputEnded);
}

TEST(AddEdge, RandomWeightWithAndWithoutANewRange) {
  EditBench b("1 1 2 1\ny\nn\n\n");
  // Copied after the bench has drawn its 20 weights and before the dialogue draws its own, so both
  // draws start from the same seed.
  float seed = b.sim.rand_seed;
  // -1 to 1 is the range in force when the user declines a new one.
  const float expected = random_weight(seed, -1.0f, 1.0f);
  edit_add_edge(b.sim);
  EXPECT_EQ(b.node(1, 1)->out_edges->weight, expected);
  char shown[64];
  std::snprintf(shown, sizeof shown, "The given weight was: %8.5f", static_cast<double>(expected));
  EXPECT_EQ(b.con.output(), kAddPrompts +
                                "\nDo you want a random weight? (y/n): "
                                "Change random weight range?  (y/n): \n\n" + shown + "\n\n" + kPause);

  // A new range: the line of the upper limit is finished before the pause.
  EditBench ranged("1 1 2 1\ny\ny\n2 2 trailing\n\n");
  edit_add_edge(ranged.sim);
  // With both limits at 2 the draw has one possible result, so no seed is needed to predict it.
  EXPECT_EQ(ranged.node(1, 1)->out_edges->weight, 2.0f);
  EditBench ranged_waits("1 1 2 1\ny\ny\n2 2\n");
  EXPECT_THROW(edit_add_edge(ranged_waits.sim), InputEnded);
}

TEST(AddEdge, SameLayerSelfAndBackwardEdgesAreAccepted) {
  // Three dialogues in a row from one input: 2.1 to 2.2, 2.3 to itself, and 3.1 back to 1.1. Each
  // ends with an empty line for its pause.
  EditBench b("2 1 2 2\nn\n0.5\n\n2 3 2 3\nn\n-1\n\n3 1 1 1\nn\n2\n\n");
  edit_add_edge(b.sim);
  edit_add_edge(b.sim);
  edit_add_edge(b.sim);
  EXPECT_EQ(out_targets(b.node(2, 1)).front(), Unit(2, 2));
  Node* self = b.node(2, 3);
  // A self edge is one record that heads both the out-list and the in-list of the same node.
  EXPECT_EQ(self->out_edges, self->in_edges);
  EXPECT_EQ(self->out_edges->source, self);
  EXPECT_EQ(self->out_edges->weight, -1.0f);
  // Layer 3 is the last and starts without outgoing edges, so the backward edge is the whole list.
  EXPECT_EQ(out_targets(b.node(3, 1)), (std::vector<Unit>{{1, 1}}));
  // 20 edges from the bench plus 3 new ones, each found once in an out-list and once in an
  // in-list.
  EXPECT_EQ(edge_counts(b.sim.net), std::make_pair(23, 23));
}

TEST(EdgeDialogues, UnitsNotFound) {
  const std::string add_missing = std::string(6, '\n') +
                                  "One of the specified units could not be found.\n"
                                  "Check the network using the 'view menu.'" +
                                  std::string(7, '\n') + "\n\n" + kPause;
  const std::string delete_missing = std::string(4, '\n') +
                                     "One of the specified nodes could not be found;\n"
                                     "Check the network using the 'view menu'." +
                                     std::string(11, '\n') + kPause;
  const std::string tail = "Check the network and try again." + std::string(10, '\n') + kPause;
  const std::string source_missing = "\n\nThe source node could not be found.\n" + tail;
  const std::string no_edge = "\n\nThere is no edge between the specified units.\n" + tail;
  struct Case {
    const char* numbers;
    // Changing a weight reports a missing source by itself, but a missing target reads the same as
    // a missing edge. For "1 1 2 5" the source 1.1 exists and layer 2 has four nodes, so the
    // no-edge text is expected.
    bool change_finds_source;
  };
  // Layer 0, a node beyond the layer's count, a layer beyond the last, a
  // reply that is not a number (the rest of its line goes with it).
  const Case cases[] = {
      {"0 1 2 1", false}, {"1 4 2 1", false}, {"4 1 2 1", false}, {"x 1 2 1", false},
      {"1 1 2 5", true},  {"1 1 0 1", true},  {"1 1 2 y", true},  {"1 1 3 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numbers);
    // The extra word must be dropped with its line; the empty line then answers the pause.
    const std::string input = std::string(c.numbers) + " extra\n\n";
    EditBench change(input);
    edit_change_weight(change.sim);
    EXPECT_EQ(change.con.output(), kChangePrompts + (c.change_finds_source ? no_edge : source_missing));
    // With both units present, adding would succeed and deleting would not complain, so the two
    // missing-unit texts below do not apply.
    if (std::string(c.numbers) == "1 1 3 1") continue;  // these units exist: no edge from 1 to 3
    EditBench add(input);
    edit_add_edge(add.sim);
    EXPECT_EQ(add.con.output(), kAddPrompts + add_missing);
    EditBench del(input);
    edit_delete_edge(del.sim);
    EXPECT_EQ(del.con.output(), kDeletePrompts + delete_missing);
    // Pointers, so that the loop looks at the benches the dialogues worked on and not at copies.
    for (EditBench* b : {&change, &add, &del}) {
      EXPECT_EQ(edge_counts(b->sim.net), std::make_pair(20, 20));
    }
  }
  // Each failure pause ends the typed line first, then waits for Enter.
  EditBench add_waits("0 1 2 1\n");
  EXPECT_THROW(edit_add_edge(add_waits.sim), InputEnded);
  EditBench del_waits("0 1 2 1\n");
  EXPECT_THROW(edit_delete_edge(del_waits.sim), InputEnded);
  EditBench change_waits("1 1 3 1\n");
  EXPECT_THROW(edit_change_weight(change_waits.sim), InputEnded);
}

TEST(EdgeDialogues, DuplicateEdgesAreChangedAndDeletedNewestFirst) {
  // Two edges 1.1 -> 3.1 by hand, weights 0.25 then 0.75.
  EditBench b(
      "1 1 3 1\nn\n0.25\n\n1 1 3 1\nn\n0.75\n\n"
      "1 1 3 1\n-2\n"
      "1 1 3 1\n1 1 3 1\n1 1 3 1\n");
  edit_add_edge(b.sim);
  edit_add_edge(b.sim);
  Node* source = b.node(1, 1);
  Node* target = b.node(3, 1);
  // New edges go in at the head, so the list starts with 0.75 and then 0.25.
  Edge* newer = source->out_edges;
  Edge* older = newer->next_out;
  ASSERT_EQ(newer->weight, 0.75f);
  ASSERT_EQ(older->weight, 0.25f);
  // Values the add dialogue does not leave behind, so a reset of these fields during the weight
  // change would show.
  newer->prev_weight = 9.0f;
  newer->grad = 3.0f;

  // Drops the text of the two add dialogues, so the comparison sees the change dialogue alone.
  b.con.clear_output();
  edit_change_weight(b.sim);  // no pause after the new weight
  EXPECT_EQ(b.con.output(), kChangePrompts +
                                "\n\nThe current edge's weight is 0.750000"
                                "\nEnter new weight:             ");
  EXPECT_EQ(newer->weight, -2.0f);
  EXPECT_EQ(newer->prev_weight, 9.0f);  // only the weight changes
  EXPECT_EQ(newer->grad, 3.0f);
  EXPECT_EQ(older->weight, 0.25f);

  b.con.clear_output();
  edit_delete_edge(b.sim);  // takes out the newer edge from both lists, silently
  EXPECT_EQ(b.con.output(), kDeletePrompts);
  EXPECT_EQ(source->out_edges, older);
  EXPECT_EQ(target->in_edges, older);
  // The same numbers now find the older edge, as the newer one is gone; the count goes from 22 to
  // 21 to 20.
  edit_delete_edge(b.sim);
  // The bench's own edges from 1.1 are left, newest first, which is why layer 2 appears from 4
  // down to 1.
  EXPECT_EQ(out_targets(source), (std::vector<Unit>{{2, 4}, {2, 3}, {2, 2}, {2, 1}}));
  EXPECT_EQ(edge_counts(b.sim.net), std::make_pair(20, 20));
  // No edge left between the two: nothing changes, nothing is said, no pause.
  b.con.clear_output();
  // The input ends after these numbers, so a pause here would throw InputEnded. Units that exist
  // without an edge are passed over silently, unlike the missing units tested above.
  edit_delete_edge(b.sim);
  EXPECT_EQ(b.con.output(), kDeletePrompts);
  EXPECT_EQ(edge_counts(b.sim.net), std::make_pair(20, 20));
}

TEST(ChangeWeight, ReplyThatIsNotANumberKeepsTheWeight) {
  EditBench b("1 1 2 3\nabc def\nnext\n");
  // The out-list of 1.1 runs 2.4, 2.3, 2.2, 2.1, so the second entry is the edge to 2.3 named in
  // the input.
  Edge* e = b.node(1, 1)->out_edges->next_out;  // to 2.3
  const float before = e->weight;
  edit_change_weight(b.sim);
  EXPECT_EQ(e->weight, before);
  // The refused line is dropped: the next word read is the one after it.
  EXPECT_EQ(b.con.read_word(), "next");
}

}  // namespace
}  // namespace quorvel::test
