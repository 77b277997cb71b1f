// The exports checked by the programs that read them: the ONNX checker of
// the distribution's onnx package (full check) and OpenCV's DNN module,
// both driven by onnx_client.py; gcc, compiling the C source with
// -std=c99 -Wall -Werror; Graphviz's dot. Every number is held to the
// program's productions of the same vectors: within 1e-5 for ONNX, to the
// bit for C.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>

#include "base/format.h"
#include "export/c_export.h"
#include "export/dot_export.h"
#include "export/export_fixtures.h"
#include "export/export_plan.h"
#include "export/onnx_export.h"

namespace quorvel::test {
namespace {

// The vectors a line each, every number as its exact hexadecimal form.
std::string hex_rows(const std::vector<std::vector<float>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (float v : row) appendf(text, "%a ", static_cast<double>(v));
    text += "\n";
  }
  return text;
}

std::vector<std::vector<float>> parse_rows(std::istringstream& in, std::size_t count) {
  std::vector<std::vector<float>> rows;
  std::string line;
  while (rows.size() < count && std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<float> row;
    for (std::string w; words >> w;) row.push_back(std::strtof(w.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

using Make = ExportFixture (*)();
const Make kFunctions[] = {trained_digits, symmetric_scaled, four_layers, edited, unconnected_layer, one_layer};

TEST(ExportClients, OnnxPassesTheCheckerAndRunsInOpenCvAsTheProgramRecalls) {
  TempDir dir;
  const std::string client = QUORVEL_TEST_SOURCES "/export/onnx_client.py";
  for (Make make : kFunctions) {
    ExportFixture f = make();
    SCOPED_TRACE(f.name);
    const OnnxResult model = onnx_model(plan_export(f.net, f.tf), f.name);
    ASSERT_TRUE(model.status.ok()) << model.status.message();
    dir.write(f.name + ".onnx", model.bytes);
    dir.write(f.name + ".in", hex_rows(f.inputs));
    const std::vector<std::vector<float>> want = productions(f);

    const CommandRun c = run_command({"/usr/bin/python3", client, f.name + ".onnx", f.name + ".in"});
    ASSERT_EQ(c.status, 0) << c.err;
    std::istringstream out(c.out);
    std::string first;
    std::getline(out, first);
    EXPECT_EQ(first, "checked");
    const auto batch = parse_rows(out, want.size());
    const auto single = parse_rows(out, 1);
    ASSERT_EQ(batch.size(), want.size());
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0], batch[0]);
    for (std::size_t v = 0; v < want.size(); ++v) {
      ASSERT_EQ(batch[v].size(), want[v].size());
      for (std::size_t j = 0; j < want[v].size(); ++j) {
        EXPECT_NEAR(batch[v][j], want[v][j], 1e-5) << "vector " << v << ", output " << j;
      }
    }
  }
}

// A driver for the exported function: input vectors as hexadecimal floats
// on standard input, the bits of each output printed.
constexpr const char* kDriver = R"(#include <stdio.h>
#include <string.h>
void FORWARD(const float *input, float *output);
int main(void)
{
    float in[INPUTS], out[OUTPUTS];
    unsigned int bits;
    int i;
    for (;;) {
        for (i = 0; i < INPUTS; ++i) {
            float v;
            if (scanf("%a", &v) != 1) return 0;
            in[i] = v;
        }
        FORWARD(in, out);
        for (i = 0; i < OUTPUTS; ++i) {
            memcpy(&bits, &out[i], sizeof bits);
            printf("%08x ", bits);
        }
        printf("\n");
    }
}
)";

TEST(ExportClients, CSourceCompilesCleanAndGivesTheProgramsBits) {
  TempDir dir;
  dir.write("driver.c", kDriver);
  std::vector<Make> makes(std::begin(kFunctions), std::end(kFunctions));
  makes.push_back(stateful_loops);
  for (Make make : makes) {
    ExportFixture f = make();
    SCOPED_TRACE(f.name);
    // Exported before the recall changes the activations a stateful
    // network starts from.
    const ExportPlan plan = plan_export(f.net, f.tf);
    EXPECT_EQ(plan.stateful(), f.stateful);
    dir.write(f.name + ".c", c_source(plan, f.name, f.name + ".net"));
    const std::vector<std::vector<float>> want = productions(f);

    const CommandRun compile =
        run_command({"/usr/bin/gcc", "-std=c99", "-Wall", "-Werror", "-O2", "-c", f.name + ".c", "-o", f.name + ".o"});
    ASSERT_EQ(compile.status, 0) << compile.err;
    EXPECT_EQ(compile.err, "");
    const CommandRun link =
        run_command({"/usr/bin/gcc", "-std=c99", "-Wall", "-Werror", "-DFORWARD=" + f.name + "_forward",
                     "-DINPUTS=" + std::to_string(plan.inputs()), "-DOUTPUTS=" + std::to_string(plan.outputs()),
                     "driver.c", f.name + ".o", "-lm", "-o", f.name});
    ASSERT_EQ(link.status, 0) << link.err;
    const CommandRun c = run_command({"./" + f.name}, hex_rows(f.inputs));
    ASSERT_EQ(c.status, 0) << c.err;
    std::string expected;
    for (const auto& row : want) {
      for (float v : row) appendf(expected, "%08x ", std::bit_cast<uint32_t>(v));
      expected += "\n";
    }
    EXPECT_EQ(c.out, expected);
  }
}

TEST(ExportClients, DotRendersWithoutWarnings) {
  TempDir dir;
  std::vector<Make> makes(std::begin(kFunctions), std::end(kFunctions));
  makes.push_back(stateful_loops);
  makes.push_back(large);
  for (Make make : makes) {
    ExportFixture f = make();
    SCOPED_TRACE(f.name);
    dir.write(f.name + ".dot", dot_diagram(plan_export(f.net, f.tf), f.name));
    const CommandRun c = run_command({"/usr/bin/dot", "-Tsvg", f.name + ".dot", "-o", f.name + ".svg"});
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "");
    EXPECT_NE(read_file(f.name + ".svg").find("<svg"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvel::test
