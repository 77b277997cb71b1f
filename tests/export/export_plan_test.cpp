// The plan the exports share: which edge makes a network depend on the
// previous input, what is refused, and the C literals and names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "edit/network_edits.h"
#include "export/c_export.h"
#include "export/dot_export.h"
#include "export/export.h"
#include "export/export_plan.h"
#include "support/builders.h"
#include "support/harness.h"

namespace quorvel::test {
namespace {

// 2-2-2 fully connected, then one extra edge.
struct ExtraEdge {
  int from_layer, from_node, to_layer, to_node;
  const char* named;  // the first edge that reads the previous input; null when none
};

TEST(ExportPlan, TheFirstEdgeFromTheSameOrALaterLayerIsNamed) {
  const ExtraEdge cases[] = {
      {1, 2, 3, 1, nullptr},  // skips a layer: still a function of the inputs
      {3, 1, 1, 2, nullptr},  // into the first layer: the forward pass never reads it
      {2, 2, 2, 1, "the edge from node 2 of layer 2 to node 1 of layer 2"},
      {3, 2, 2, 2, "the edge from node 2 of layer 3 to node 2 of layer 2"},
      {3, 1, 3, 1, "the edge from node 1 of layer 3 to node 1 of layer 3"},
  };
  for (const ExtraEdge& c : cases) {
    Network net = layered_network({2, 2, 2});
    connect_layers(net, 0.5f);
    make_edge(net, find_node(net, c.from_layer, c.from_node), find_node(net, c.to_layer, c.to_node));
    const ExportPlan plan = plan_export(net, Transfer{});
    SCOPED_TRACE(c.named ? c.named : "none");
    ASSERT_EQ(plan.stateful(), c.named != nullptr);
    const ExportOutput onnx = export_network(ExportFormat::onnx, net, Transfer{}, "x.onnx", "x");
    if (c.named) {
      EXPECT_EQ(edge_name(plan, *plan.first_state_edge), c.named);
      EXPECT_EQ(onnx.status.kind(), Status::Kind::format);
      EXPECT_EQ(onnx.status.message().rfind(c.named, 0), 0u);
    } else {
      EXPECT_TRUE(onnx.status.ok());
    }
    EXPECT_TRUE(export_network(ExportFormat::c, net, Transfer{}, "x.c", "x").status.ok());
  }
}

TEST(ExportPlan, ASumReadsEveryEdgeInListOrderAndRemovedNodesAfterTheLayers) {
  Network net = layered_network({2, 2, 1});
  connect_layers(net, 0.25f);
  Node* out = find_node(net, 3, 1);
  make_edge(net, find_node(net, 2, 2), out)->weight = 2.0f;  // a second edge to the output
  remove_last_node(net, find_layer(net, 2));  // takes the first of the two out, not the second
  const ExportPlan plan = plan_export(net, Transfer{});
  EXPECT_EQ(plan.live, 4);
  ASSERT_EQ(plan.nodes.size(), 5u);
  EXPECT_TRUE(plan.removed(4));
  EXPECT_EQ(node_name(plan, 4), "removed node 2 of layer 2");
  // The output's sum: the remaining edge from the removed node first (the
  // newer was unlinked), then node 1 of layer 2.
  ASSERT_EQ(plan.edge_first[3], plan.edge_first[2] + 2);
  EXPECT_EQ(plan.edges[plan.edge_first[3]].source, 4);
  EXPECT_EQ(plan.edges[plan.edge_first[3]].weight, 0.25f);
  EXPECT_EQ(plan.edges[plan.edge_first[3] + 1].source, 2);
  EXPECT_FALSE(plan.stateful());
}

// A large network is read and formatted in pieces on the thread pool: the
// same files as on one thread, removed sources and state edges included.
TEST(ExportPlan, ThreadsGiveTheSameFilesAsOneThread) {
  Network net = layered_network({200, 200, 3});
  float w = 0.0f;
  for (Layer* l = net.first_layer; l->next; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Node* t = l->next->first_node; t; t = t->next) make_edge(net, n, t)->weight = (w += 0.001f);
    }
  }
  Node* out = find_node(net, 3, 3);
  make_edge(net, out, find_node(net, 3, 1))->weight = 0.5f;  // a state edge, late in the order
  make_edge(net, out, find_node(net, 3, 2))->weight = 0.25f;
  make_edge(net, find_node(net, 2, 200), find_node(net, 3, 2))->weight = 1.0f;
  remove_last_node(net, find_layer(net, 2));  // leaves the duplicate reading it
  const char* before = std::getenv("QUORVEL_THREADS");
  const std::string saved = before ? before : "";
  std::vector<std::string> files[2];
  for (int i = 0; i < 2; ++i) {
    setenv("QUORVEL_THREADS", i == 0 ? "1" : "4", 1);
    const ExportPlan plan = plan_export(net, Transfer{});
    ASSERT_TRUE(plan.stateful());
    EXPECT_EQ(edge_name(plan, *plan.first_state_edge), "the edge from node 3 of layer 3 to node 1 of layer 3");
    EXPECT_EQ(plan.nodes.size(), 403u);  // 402 live and the removed one
    files[i] = {c_source(plan, "n", "n"), dot_diagram(plan, "n")};
  }
  // The pieces made on the threads are written where they stand.
  const ExportOutput exported = export_network(ExportFormat::c, net, Transfer{}, "n.c", "n");
  EXPECT_FALSE(exported.contents.inserts.empty());
  TempDir dir;
  ASSERT_TRUE(replace_file_with("n.c", [&](int fd) { return exported.contents.write(fd); }));
  EXPECT_TRUE(dir.read("n.c") == files[1][0]);
  if (before) {
    setenv("QUORVEL_THREADS", saved.c_str(), 1);
  } else {
    unsetenv("QUORVEL_THREADS");
  }
  EXPECT_TRUE(files[0] == files[1]);
  EXPECT_NE(files[0][1].find("removed -> layer3 [label=\"1 edge\"]"), std::string::npos);
}

TEST(ExportPlan, ANetworkWithoutInputOrOutputNodesIsRefusedButDrawn) {
  for (const std::vector<int16_t>& sizes : {std::vector<int16_t>{0, 2}, std::vector<int16_t>{2, 0}}) {
    Network net = layered_network(sizes);
    for (ExportFormat format : {ExportFormat::onnx, ExportFormat::c}) {
      const ExportOutput out = export_network(format, net, Transfer{}, "x", "x");
      EXPECT_EQ(out.status.message(), sizes[0] == 0 ? "the network has no input node" : "the network has no output node");
      EXPECT_TRUE(out.contents.empty());
    }
    EXPECT_TRUE(export_network(ExportFormat::dot, net, Transfer{}, "x", "x").status.ok());
  }
}

TEST(ExportPlan, DiagramsAboveTheLimitDrawLayersAndEdgeCounts) {
  Network net = layered_network({kDotNodeLimit - 2, 2});
  connect_layers(net, 1.0f);
  const std::string small = dot_diagram(plan_export(net, Transfer{}), "n");
  EXPECT_NE(small.find("n0 -> n298"), std::string::npos);
  add_nodes(net, find_layer(net, 2), 1);
  const std::string boxes = dot_diagram(plan_export(net, Transfer{}), "n");
  EXPECT_EQ(boxes.find("n0 ->"), std::string::npos);
  EXPECT_NE(boxes.find("layer1 [label=\"layer 1\\n298 nodes\"]"), std::string::npos);
  EXPECT_NE(boxes.find("layer2 [label=\"layer 2\\n3 nodes\"]"), std::string::npos);
  EXPECT_NE(boxes.find("layer1 -> layer2 [label=\"596 edges\"]"), std::string::npos);
}

TEST(CExport, LiteralsReadBackToTheSameFloat) {
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1.0f"},
      {-0.0f, "-0.0f"},
      {0.1f, "0.1f"},
      {1e20f, "1e+20f"},
      {std::numeric_limits<float>::denorm_min(), "1e-45f"},
      {std::numeric_limits<float>::max(), "3.4028235e+38f"},
      {std::numeric_limits<float>::infinity(), "INFINITY"},
      {-std::numeric_limits<float>::infinity(), "-INFINITY"},
      {-std::numeric_limits<float>::quiet_NaN(), "-NAN"},
  };
  for (auto [value, literal] : cases) EXPECT_EQ(c_float_literal(value), literal);
}

TEST(CExport, FunctionNamesComeFromTheFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"digits.c", "digits"},     {"out/my-net.v2.c", "my_net_v2"}, {"2x.c", "net_2x"},
      {".c", "net__c"},           {"plain", "plain"},               {"dir.d/x", "x"},
  };
  for (auto [path, name] : cases) EXPECT_EQ(c_identifier_for(path), name) << path;
}

}  // namespace
}  // namespace quorvel::test
