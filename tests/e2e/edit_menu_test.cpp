// The edit and view menu run from the main menu, and an edited network
// carried through training, the network file and the forward pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "edit/dialogues/edit_support.h"
#include "base/safe_replace.h"
#include "network/dialogues/network_dialogues.h"
#include "network/forward.h"
#include "network/network_file.h"
#include "shell/dialogues.h"
#include "support/harness.h"
#include "training/dialogues/training_dialogues.h"

namespace quorvel::test {
namespace {

const std::string kEditMenu =
    "\n\n\n\n\n                      EDIT and VIEW MENU\n\n\n"
    "       (n)  Add a node                  (w)  View synaptic weights\n"
    "       (r)  Remove a node               (a)  View activations and thresholds\n"
    "       (e)  Add an edge                 (t)  View training set\n"
    "       (d)  Delete an edge\n"
    "       (c)  Change edge's weight\n"
    "       (q)  Quit\n" +
    std::string(9, '\n') + "Enter command letter:  ";

// Banner, then a 2-3-1 network built without edges.
const std::string kBuild = "\nb\nn\nn\n3\n2\n3\n1\n";

TEST(EditMenu, RefusedWithoutANetwork) {
  std::vector<std::string> screens = split_screens(run_in_process("\ne\n\nq\n"));
  ASSERT_EQ(screens.size(), 6u);
  EXPECT_EQ(screens[3], std::string(7, '\n') + std::string(10, ' ') +
                            "To 'Edit and View' a network has to be SPECIFIED in advance.\n" +
                            std::string(10, ' ') +
                            "Choose 'b' in the main menu to specify a network." +
                            std::string(15, '\n') + "Press 'enter' to continue:  ");
  EXPECT_NE(screens[4].find("MAIN MENU"), std::string::npos);
}

TEST(EditMenu, ScreenRefusedLettersAndDialoguesUnderTheMenu) {
  std::vector<std::string> screens =
      split_screens(run_in_process(kBuild + "e\nx\nQ\nn\n2\nn\nw\n\nquit\nq\n"));
  ASSERT_EQ(screens.size(), 12u);
  const std::string again = "Enter one of (n r e d c w a t q):  ";
  EXPECT_EQ(screens[6], kEditMenu + again + again +
                            "Enter layer number for new node:  "
                            "\n\nDo you want the node to be fully connected?  (y/n): ");
  EXPECT_EQ(screens[7], kEditMenu);
  EXPECT_EQ(screens[8].substr(0, 12), "       Layer");  // the listings clear the screen
  EXPECT_EQ(screens[9], kEditMenu);
  EXPECT_NE(screens[10].find("MAIN MENU"), std::string::npos);
}

// Every prefix of an editing session ends the program cleanly, wherever the
// input stops.
TEST(EditMenu, EveryPrefixOfAnEditSessionEnds) {
  const std::string session = kBuild +
                              "e\nn\n2\ny\ny\n-1 1\ne\n1 1 3 1\nn\n0.5\n\nd\n1 1 9 9\n\n"
                              "c\n1 1 3 1\n2\nr\n2\nr\n5\n\nw\n\na\n\nt\n\nq\nq\n";
  for (std::size_t n = kBuild.size(); n <= session.size(); ++n) {
    const std::string out = run_in_process(session.substr(0, n), 16200.0f);
    ASSERT_GE(out.size(), 7u) << n;
    EXPECT_EQ(out.substr(out.size() - 7), kClear) << "prefix " << n;
  }
}

// The production menu's v lists the open production file; the productions
// from that file still start at its top afterwards.
TEST(ProductionFileListing, FromTheProductionMenu) {
  TempDir dir;
  dir.write("prod.txt", "1 2\n3 4\n");
  std::vector<std::string> screens = split_screens(
      run_in_process("\nb\nn\nn\n2\n2\n1\np\nv\n\np\nprod.txt\nv\n\nf\n\nq\nq\n"));
  const std::string refused = std::string(5, '\n') + std::string(10, ' ') +
                              "A production FILE has to be OPEN to inspect it." +
                              std::string(18, '\n') + "Press 'enter' to continue:  ";
  const std::string listing = "   1.000   2.000 \n   3.000   4.000 \n\n\nPress 'enter' to continue:  ";
  int refusals = 0, listings = 0, productions = 0;
  for (const std::string& screen : screens) {
    refusals += screen == refused;
    listings += screen == listing;
    productions += screen.rfind("Input vector:    1.00000 2.00000\nOutput vector:", 0) == 0;
  }
  EXPECT_EQ(refusals, 1);
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(productions, 1);
}

using EdgeLine = std::tuple<int, int, std::string, int, int>;

// The edges a saved file holds: those leaving the nodes of every layer but
// the last for a node of the network, with their weights as the file writes them, in sorted order.
std::vector<EdgeLine> saved_edges(const Network& net) {
  std::vector<EdgeLine> v;
  for (Layer* l = net.first_layer; l && l->next; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Edge* e = n->out_edges; e; e = e->next_out) {
        if (find_node(net, e->target->layer, e->target->number) != e->target) continue;
        char w[32];
        std::snprintf(w, sizeof w, "%f", static_cast<double>(e->weight));
        v.emplace_back(l->number, n->number, w, e->target->number, e->target->layer);
      }
    }
  }
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<float> outputs_for(Simulator& sim, float a, float b) {
  sim.net.first_layer->first_node->activation = a;
  sim.net.first_layer->first_node->next->activation = b;
  forward_pass(sim.net, sim.transfer());
  std::vector<float> out;
  for (Node* n = last_layer(sim.net)->first_node; n; n = n->next) out.push_back(n->activation);
  return out;
}

// The four pairs of exclusive or.
void load_xor_pairs(Simulator& sim) {
  std::vector<Pattern> pairs;
  for (int p = 0; p < 4; ++p) pairs.push_back({{float(p / 2), float(p % 2)}, {float((p / 2) ^ (p % 2))}});
  give_training_set(sim, pairs);
  sim.training_file = "xor.trn";
}

// Edit, train, save and load again: the network that comes back is the one
// trained, but for the edges that a network file does not hold.
TEST(EditedNetwork, TrainedSavedAndReloaded) {
  TempDir dir;
  EditBench b(
      // Two fully connected nodes in layer 2; a second edge 1.1 -> 2.5 by
      // hand; 2.5 removed again, which leaves one of the two edges to it.
      "n\n2\ny\nn\nn\n2\ny\nn\ne\n1 1 2 5\nn\n3\n\nr\n2\n"
      // A skip-layer edge, a same-layer edge, an edge from the output layer.
      "e\n1 1 3 1\nn\n0.5\n\ne\n2 2 2 3\nn\n-0.25\n\ne\n3 1 1 1\nn\n9\n\n"
      // Two edges 1.2 -> 3.1, the newer deleted; a changed weight.
      "e\n1 2 3 1\nn\n1.5\n\ne\n1 2 3 1\nn\n-1.5\n\nd\n1 2 3 1\nc\n2 4 3 1\n0.125\n"
      "q\n",
      {2, 3, 1});
  edit_menu(b.sim);
  Simulator& sim = b.sim;
  EXPECT_EQ(layer_node_counts(sim.net), (std::vector<int>{2, 4, 1}));
  EXPECT_EQ(out_targets(find_node(sim.net, 1, 2)),
            (std::vector<Unit>{{3, 1}, {2, 4}, {2, 3}, {2, 2}, {2, 1}}));
  EXPECT_EQ(out_targets(find_node(sim.net, 1, 1)),
            (std::vector<Unit>{{3, 1}, {2, 5}, {2, 4}, {2, 3}, {2, 2}, {2, 1}}));
  EXPECT_EQ(find_node(sim.net, 1, 2)->out_edges->weight, 1.5f);
  EXPECT_EQ(find_node(sim.net, 2, 4)->out_edges->weight, 0.125f);
  // In the lists of the network's nodes: 15 edges that a file holds, the one
  // from the output layer, and the one left leading to the removed node.
  EXPECT_EQ(edge_counts(sim.net), std::make_pair(17, 16));

  load_xor_pairs(sim);
  const std::vector<EdgeLine> untrained = saved_edges(sim.net);
  EXPECT_EQ(train(sim, 60, 0), RunEnd::completed);
  EXPECT_EQ(sim.epochs_run, 60);
  EXPECT_NE(saved_edges(sim.net), untrained);

  write_network_file(sim, "edited.net");
  Console con = Console::for_text("");
  Simulator reloaded(con);
  std::FILE* fp = std::fopen("edited.net", "r");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(read_network_file(reloaded, fp));
  std::fclose(fp);

  EXPECT_EQ(reloaded.epochs_run, 60);
  EXPECT_EQ(reloaded.rates.eta, sim.rates.eta);
  EXPECT_EQ(layer_node_counts(reloaded.net), (std::vector<int>{2, 4, 1}));
  EXPECT_EQ(saved_edges(reloaded.net), saved_edges(sim.net));
  EXPECT_EQ(edge_counts(reloaded.net), std::make_pair(15, 15));
  EXPECT_EQ(find_node(reloaded.net, 3, 1)->out_edges, nullptr);
  // The edges not saved enter the input layer or the removed node, so the
  // forward pass is the same, up to the six decimals of the weights and
  // thresholds and the reversed summation order.
  for (auto [x, y] : {std::pair{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}) {
    const std::vector<float> before = outputs_for(sim, x, y);
    const std::vector<float> after = outputs_for(reloaded, x, y);
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(before[i], after[i], 1e-5);
  }
  // The reloaded network trains on.
  load_xor_pairs(reloaded);
  EXPECT_EQ(train(reloaded, 20, 0), RunEnd::completed);
  EXPECT_EQ(reloaded.epochs_run, 80);
}

}  // namespace
}  // namespace quorvel::test
