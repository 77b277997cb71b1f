// quorvel --export FORMAT NETWORK-FILE OUTPUT-FILE on the real program: the
// file each format writes, and the status and message of every refusal.
#include <gtest/gtest.h>


#include <cstdio>
#include <sstream>

#include "base/scan.h"
#include "export/export.h"
#include "network/network_file.h"
#include "support/harness.h"

namespace quorvel::test {
namespace {

// build/quorvel with the blank-separated words of `args`.
CommandRun run_export(const std::string& args) {
  std::vector<std::string> words;
  std::istringstream in(args);
  for (std::string w; in >> w;) words.push_back(w);
  return run_quorvel(words);
}

// 2-2-1 with symmetry on and M 2 in its header; node 1 of layer 2 reads
// node 2 of layer 2 in the looped one.
const char* kNet =
    "3 0.010000 0.900000 0 1 2.000000 0.010000 0.700000\n"
    "2\n1  1    0.000000    0.000000\n1  2    0.000000    0.000000\n"
    "2\n2  1    0.000000    0.100000\n2  2    0.000000   -0.200000\n"
    "1\n3  1    0.000000    0.050000\n"
    "1  1  0.500000  1  2\n1  1  -0.250000  2  2\n1  2  -0.750000  1  2\n1  2  0.375000  2  2\n"
    "2  1  0.200000  1  3\n2  2  -0.400000  1  3\n";
const char* kLoop = "2  2  0.300000  1  2\n";

TEST(CommandLineExport, WritesEachFormatOfTheFilesNetwork) {
  TempDir dir;
  dir.write("net.net", kNet);
  CharSource in = CharSource::of_text(kNet);
  NetworkFile file = parse_network(in, NetworkHeader{});
  ASSERT_TRUE(file.status.ok());
  const Transfer tf{2.0f, 1.0f, 1};  // T is not in the file
  for (const char* format : {"onnx", "c", "dot"}) {
    SCOPED_TRACE(format);
    const std::string output = std::string("out.") + format;
    const CommandRun o = run_export(std::string("--export ") + format + " net.net " + output);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_EQ(dir.read(output), export_network(*export_format(format), file.net, tf, output, "net.net").contents.joined());
  }
}

TEST(CommandLineExport, RefusalsEndWithStatusAndMessage) {
  TempDir dir;
  dir.write("net.net", kNet);
  dir.write("loop.net", std::string(kNet) + kLoop);
  dir.write("bad.net", "3 0.01 0.9 0 0 1 0.01 0.7\n2\n1 1 0 0\n");
  dir.write("text.net", "no number\n");
  dir.write("kept.onnx", "earlier");
  struct Case {
    std::string args;
    int status;
    std::string message;  // the start of standard error
  };
  const Case cases[] = {
      {"--export onnx missing.net out.onnx", 1, "quorvel: cannot open the network file missing.net\n"},
      {"--export c text.net out.c", 1, "quorvel: text.net is not a network file"},
      {"--export dot bad.net out.dot", 1, "quorvel: bad.net: format error in the network file\n"},
      {"--export onnx loop.net kept.onnx", 1,
       "quorvel: cannot export loop.net as onnx: the edge from node 2 of layer 2 to node 1 of layer 2 reads"},
      {"--export c net.net no-such-folder/out.c", 1,
       "quorvel: cannot create no-such-folder/out.c: No such file or directory; nothing was written\n"},
      {"--export pdf net.net out.pdf", 2, "quorvel: unknown export format pdf (onnx, c or dot)\nUsage: quorvel"},
      {"--export onnx net.net", 2, "quorvel: --export takes FORMAT NETWORK-FILE OUTPUT-FILE and nothing else\n"},
      {"net.net --export onnx net.net out.onnx", 2, "quorvel: --export takes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandRun o = run_export(c.args);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(o.out, "");
  }
  EXPECT_EQ(dir.read("kept.onnx"), "earlier");
  EXPECT_FALSE(dir.exists("out.c") || dir.exists("out.dot") || dir.exists("out.pdf") || dir.exists("out.onnx"));
  // The C source keeps the loop's state, as the program does.
  EXPECT_EQ(run_export("--export c loop.net loop.c").status, 0);
}

}  // namespace
}  // namespace quorvel::test
