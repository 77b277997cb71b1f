// The interpreter's export words: the network in memory with the transfer
// function the menus set, each format written through the safe replace, and
// the messages of every refusal.
#include <gtest/gtest.h>

#include "export/export.h"
#include "lpci/lpci_fixture.h"
#include "support/harness.h"

namespace quorvel::test {
namespace {

TEST(ExportCommand, WritesEachFormatWithTheTransferFunctionOfTheMenus) {
  LpciFixture f("export onnx net.onnx; export c my-net.c\nexport dot net.dot\nexit\n");
  f.give_xor_set();
  f.sim.amplitude = 2.0f;
  f.sim.temperature = 1.5f;
  f.sim.symmetric = 1;
  f.sim.unsaved_changes = true;
  f.lpci();
  const std::string& out = f.con.output();
  EXPECT_NE(out.find("Network written to net.onnx as an ONNX model\n"), std::string::npos);
  EXPECT_NE(out.find("Network written to my-net.c as C source: my_net_forward\n"), std::string::npos);
  EXPECT_NE(out.find("Network written to net.dot as a DOT diagram\n"), std::string::npos);
  const Transfer tf{2.0f, 1.5f, 1};
  for (auto [format, file] : {std::pair{ExportFormat::onnx, "net.onnx"}, std::pair{ExportFormat::c, "my-net.c"},
                              std::pair{ExportFormat::dot, "net.dot"}}) {
    EXPECT_EQ(f.dir.read(file), export_network(format, f.sim.net, tf, file, "fixture.net").contents.joined()) << file;
  }
  EXPECT_NE(f.dir.read("my-net.c").find("T = 1.5f"), std::string::npos);
  EXPECT_TRUE(f.sim.unsaved_changes);  // an export is not a save
}

TEST(ExportCommand, RefusalsSayWhyAndLeaveAnEarlierFileAsItWas) {
  LpciFixture f(
      "export\nexport pdf net.pdf bps\nexport onnx\n"
      "export onnx loop.onnx\nexport c no-such-folder/net.c\nexport c loop.c\nexit\n");
  f.give_xor_set();
  f.dir.write("loop.onnx", "earlier");
  // Node 1 of layer 2 takes the activation node 3 of layer 2 had.
  make_edge(f.sim.net, f.node(2, 3), f.node(2, 1))->weight = 0.5f;
  f.lpci();
  const std::string& out = f.con.output();
  const char* synopsis = "Synopsis: export onnx FILE, export c FILE or export dot FILE\n";
  EXPECT_EQ(count_of(out, synopsis), 2);
  EXPECT_EQ(out.find("unknown command"), std::string::npos);  // the rest of a wrong line is dropped
  EXPECT_NE(out.find("No file name for 'export onnx' specified\n"), std::string::npos);
  EXPECT_NE(out.find("Can't export the network as ONNX: the edge from node 3 of layer 2 to node 1 of layer 2 "
                     "reads the activation the previous input left: the network is not a function of its inputs\n"),
            std::string::npos);
  EXPECT_EQ(f.dir.read("loop.onnx"), "earlier");
  EXPECT_NE(out.find("Can't export the network: cannot create no-such-folder/net.c: No such file or directory; "
                     "nothing was written\n"),
            std::string::npos);
  // C keeps the state the program keeps.
  EXPECT_NE(out.find("Network written to loop.c as C source: loop_forward\n"), std::string::npos);
  EXPECT_NE(f.dir.read("loop.c").find("STATE: the edge from node 3 of layer 2 to node 1 of layer 2"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::test
