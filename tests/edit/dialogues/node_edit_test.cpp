// Adding and removing nodes on a 3-4-2 network.
#include <gtest/gtest.h>

#include "base/safe_replace.h"
#include "edit/dialogues/edit.h"
#include "edit/dialogues/edit_support.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "network/random_weights.h"
#include "support/harness.h"

namespace quorvel::test {
namespace {

const std::string kOutOfRange = "\n\n\n\nThere are only 3 layers in the network, try again." +
                                std::string(18, '\n') + "Press 'enter' to continue:  ";

TEST(AddNode, TableOfLayersAndConnections) {
  struct Case {
    const char* input;
    Unit added;
    std::vector<Unit> out;
    std::vector<Unit> in;
    std::vector<int> counts;
    int edges;
  };
  const Case cases[] = {
      // Fully connected: an input node only sends, an output node only receives.
      {"1\ny\nn\n", {1, 4}, {{2, 4}, {2, 3}, {2, 2}, {2, 1}}, {}, {4, 4, 2}, 24},
      {"2\ny\nn\n", {2, 5}, {{3, 2}, {3, 1}}, {{1, 3}, {1, 2}, {1, 1}}, {3, 5, 2}, 25},
      {"3\ny\nn\n", {3, 3}, {}, {{2, 4}, {2, 3}, {2, 2}, {2, 1}}, {3, 4, 3}, 24},
      // Not connected: no edges; answers may share the line.
      {"2 n\n", {2, 5}, {}, {}, {3, 5, 2}, 20},
      {"1\nn\n", {1, 4}, {}, {}, {4, 4, 2}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EditBench b(c.input);
    edit_add_node(b.sim);
    Node* n = b.node(c.added.first, c.added.second);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->next, nullptr);
    EXPECT_EQ(n->layer, c.added.first);
    EXPECT_EQ(out_targets(n), c.out);
    EXPECT_EQ(in_sources(n), c.in);
    EXPECT_EQ(layer_node_counts(b.sim.net), c.counts);
    EXPECT_EQ(edge_counts(b.sim.net), std::make_pair(c.edges, c.edges));
    // The annealing matrices keep the sizes recorded at the build.
    EXPECT_EQ((std::vector<int>{b.sim.annealing.size(1), b.sim.annealing.size(2), b.sim.annealing.size(3)}),
              (std::vector<int>{3, 4, 2}));
  }
}

TEST(AddNode, OutgoingWeightsAreDrawnFirst) {
  EditBench b("2\ny\nn\n");
  float seed = b.sim.rand_seed;  // the state after the build
  float draws[5];
  for (float& d : draws) d = random_weight(seed, -1.0f, 1.0f);
  edit_add_node(b.sim);
  EXPECT_EQ(b.con.output(),
            "Enter layer number for new node:  "
            "\n\nDo you want the node to be fully connected?  (y/n): "
            "\nChange random weights range? (y/n): ");
  Node* n = b.node(2, 5);
  // Out-edges to 3.1 and 3.2, then in-edges from 1.1, 1.2, 1.3.
  Edge* to2 = n->out_edges;
  Edge* to1 = to2->next_out;
  EXPECT_EQ(to1->weight, draws[0]);
  EXPECT_EQ(to2->weight, draws[1]);
  EXPECT_EQ(to1->prev_weight, draws[0]);  // outgoing keep the weight as prev_weight
  Edge* from3 = n->in_edges;
  EXPECT_EQ(from3->next_in->next_in->weight, draws[2]);
  EXPECT_EQ(from3->next_in->weight, draws[3]);
  EXPECT_EQ(from3->weight, draws[4]);
  EXPECT_EQ(from3->prev_weight, 0.0f);  // incoming ones do not
  EXPECT_EQ(b.sim.rand_seed, seed);
}

TEST(AddNode, NewRandomRangeAndNoQuestionWithoutConnection) {
  EditBench b("3\ny\ny\n0.5 0.5 w\n");
  edit_add_node(b.sim);
  for (Edge* e = b.node(3, 3)->in_edges; e; e = e->next_in) EXPECT_EQ(e->weight, 0.5f);
  EXPECT_EQ(b.sim.rand_lower, 0.5f);

  EditBench plain("3\nn\n");
  edit_add_node(plain.sim);
  EXPECT_EQ(plain.con.output(),
            "Enter layer number for new node:  \n\nDo you want the node to be fully connected?  (y/n): ");
}

TEST(NodeDialogues, LayerOutOfRangeChangesNothing) {
  for (const char* input : {"0\n\n", "4 more words\n\n", "-1\n\n", "three\n\n"}) {
    for (bool adding : {true, false}) {
      SCOPED_TRACE(std::string(input) + (adding ? " add" : " remove"));
      EditBench b(input);
      adding ? edit_add_node(b.sim) : edit_remove_node(b.sim);
      const std::string prompt = adding ? "Enter layer number for new node:  "
                                        : "Enter layer from where the node has to be removed:  ";
      EXPECT_EQ(b.con.output(), prompt + kOutOfRange);
      EXPECT_EQ(layer_node_counts(b.sim.net), (std::vector<int>{3, 4, 2}));
      EXPECT_EQ(edge_counts(b.sim.net), std::make_pair(20, 20));
    }
  }
  // The pause first ends the line of the number, then waits for Enter.
  EditBench b("0 x\n");
  EXPECT_THROW(edit_add_node(b.sim), InputEnded);
}

TEST(RemoveNode, UnlinksTheLastNodeOfTheLayer) {
  EditBench b("2\n");
  Node* removed = b.node(2, 4);
  edit_remove_node(b.sim);
  EXPECT_EQ(b.con.output(), "Enter layer from where the node has to be removed:  ");
  EXPECT_EQ(b.node(2, 4), nullptr);
  EXPECT_EQ(b.node(2, 3)->next, nullptr);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(out_targets(b.node(1, i)), (std::vector<Unit>{{2, 3}, {2, 2}, {2, 1}}));
  }
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(in_sources(b.node(3, i)), (std::vector<Unit>{{2, 3}, {2, 2}, {2, 1}}));
  }
  EXPECT_EQ(edge_counts(b.sim.net), std::make_pair(15, 15));
  // The removed node keeps its own lists.
  EXPECT_EQ(in_sources(removed), (std::vector<Unit>{{1, 3}, {1, 2}, {1, 1}}));
  EXPECT_EQ(out_targets(removed), (std::vector<Unit>{{3, 2}, {3, 1}}));
}

TEST(RemoveNode, AddThenRemoveRestoresTheLists) {
  EditBench b("2\ny\nn\n2\n");
  std::vector<std::vector<Unit>> before;
  for (int i = 1; i <= 3; ++i) before.push_back(out_targets(b.node(1, i)));
  edit_add_node(b.sim);
  ASSERT_NE(b.node(2, 5), nullptr);
  edit_remove_node(b.sim);
  EXPECT_EQ(b.node(2, 5), nullptr);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(out_targets(b.node(1, i)), before[i - 1]);
  EXPECT_EQ(edge_counts(b.sim.net), std::make_pair(20, 20));
}

TEST(RemoveNode, DownToAnEmptyLayerAndBack) {
  EditBench b("3\n3\n3\n3\ny\nn\n");
  edit_remove_node(b.sim);
  edit_remove_node(b.sim);
  EXPECT_EQ(b.sim.net.first_layer->next->next->first_node, nullptr);
  EXPECT_EQ(edge_counts(b.sim.net), std::make_pair(12, 12));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(b.node(2, i)->out_edges, nullptr);
  b.con.clear_output();
  edit_remove_node(b.sim);  // nothing left to remove
  EXPECT_EQ(b.con.output(), "Enter layer from where the node has to be removed:  ");
  EXPECT_EQ(edge_counts(b.sim.net), std::make_pair(12, 12));
  edit_add_node(b.sim);
  Node* again = b.node(3, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(in_sources(again), (std::vector<Unit>{{2, 4}, {2, 3}, {2, 2}, {2, 1}}));
}

TEST(RemoveNode, SecondEdgeToTheRemovedNodeStaysAndIsNotSaved) {
  TempDir dir;
  EditBench b("2\n2\nn\n");
  Node* removed = b.node(2, 4);
  Node* source = b.node(1, 1);
  Edge* built = source->out_edges;  // 1.1 -> 2.4 from the build
  ASSERT_EQ(built->target, removed);
  make_edge(b.sim.net, source, removed)->weight = 0.5f;  // a second one, by hand
  edit_remove_node(b.sim);
  // The newer edge is taken out; the built one still leads to the removed node.
  EXPECT_EQ(source->out_edges, built);
  EXPECT_EQ(out_targets(source), (std::vector<Unit>{{2, 4}, {2, 3}, {2, 2}, {2, 1}}));
  EXPECT_EQ(removed->in_edges->weight, 0.5f);  // its own lists are untouched

  // Saved, the left-over edge would name a node that is not there: it is not
  // written, and the file loads again.
  const std::string text = network_file_text(b.sim);
  EXPECT_EQ(text.find("  4  2\n"), std::string::npos);
  dir.write("edited.net", text);
  Console con = Console::for_text("");
  Simulator reloaded(con);
  std::FILE* fp = std::fopen("edited.net", "r");
  ASSERT_TRUE(read_network_file(reloaded, fp));
  std::fclose(fp);
  EXPECT_EQ(edge_counts(reloaded.net), std::make_pair(15, 15));

  // A node added later under the same number does not pick the edge up.
  edit_add_node(b.sim);
  ASSERT_NE(b.node(2, 4), removed);
  EXPECT_EQ(network_file_text(b.sim).find("  4  2\n"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
