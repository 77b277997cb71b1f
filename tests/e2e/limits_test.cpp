// The real program under a lowered memory limit, as `ulimit -v` sets one:
// what does not fit is refused with a message saying how much was needed
// and how much is available, the state around it stays as it was, and the
// end of input still ends the program with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/robustness_support.h"

namespace quorvel::test {
namespace {

constexpr unsigned long long kMB = 1000000;

// A network file that declares layers of 30000, 30000 and 1 nodes and no
// edges: under 1 MB on disk, gigabytes in memory.
std::string huge_layers_file() {
  std::string text = "3 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n";
  const int sizes[] = {30000, 30000, 1};
  for (int layer = 1; layer <= 3; ++layer) {
    text += std::to_string(sizes[layer - 1]) + "\n";
    for (int node = 1; node <= sizes[layer - 1]; ++node) {
      text += std::to_string(layer) + " " + std::to_string(node) + " 0 0\n";
    }
  }
  return text;
}

// The last main menu the program drew.
std::string last_menu(const std::string& output) {
  const std::size_t at = output.rfind("MAIN MENU");
  return at == std::string::npos ? "" : output.substr(at);
}

void write_to(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(MemoryLimits, WhatDoesNotFitIsRefusedAndTheProgramGoesOn) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  struct Case {
    const char* name;
    unsigned long long limit;
    std::string input;     // after the banner, epochs set to 50 and xor.net loaded
    const char* message;   // the refusal's start; empty: none
    const char* network;   // the network shown on the last menu
    const char* training;  // the training file shown on the last menu
  };
  const std::string before = "\nn\n50\nb\ny\nxor.net\n";
  const Case cases[] = {
      // The old network is dropped before the new one's sizes are asked.
      {"build of 30000, 30000, 1", 1500 * kMB, "b\nn\nn\ny\n-1\n1\n3\n30000\n30000\n1\n\n",
       "Not enough memory: this needs 47.8 GB, ", "EMPTY", "empty"},
      // Its annealing matrices (3.4 GB) are made only when first needed.
      {"file declaring huge layers", 1500 * kMB, "b\nn\ny\nhuge.net\n", "", "huge.net", "empty"},
      // Edges are counted as they are read.
      {"file of many edges", 64 * kMB, "b\nn\ny\nedges.net\n\n", "Not enough memory: this needs ", "empty", "empty"},
      // The training set is refused as it grows; the network stays.
      {"training set", 64 * kMB, "t\nbig.trn\n\n", "Not enough memory: this needs ", "xor.net", "empty"},
      {"small training set", 64 * kMB, "t\nxor.trn\n", "", "xor.net", "xor.trn"},
  };
  TempDir dir;
  std::string big_training;
  for (int i = 0; i < 4000000; ++i) big_training += "0 ";
  const std::string huge = huge_layers_file();
  // Two nodes and two million edges between them: 20 MB on disk.
  std::string many_edges = "2 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n1\n1 1 0 0\n1\n2 1 0 0\n";
  for (int i = 0; i < 2000000; ++i) many_edges += "1 1 0 1 2\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string folder = make_run_folder(dir.path(), i);
    write_to(folder + "/huge.net", huge);
    write_to(folder + "/big.trn", big_training);
    write_to(folder + "/edges.net", many_edges);
    const ProcessResult r = run_binary_limited(folder, before + c.input, c.limit, 60.0);
    EXPECT_TRUE(ends_cleanly(r)) << r.exit_status << r.output.substr(r.output.size() > 3000 ? r.output.size() - 3000 : 0);
    if (*c.message) {
      EXPECT_TRUE(contains(r.output, c.message)) << r.output.substr(0, 200);
      EXPECT_TRUE(contains(r.output, " are available.\n"));
    } else {
      EXPECT_FALSE(contains(r.output, "Not enough memory"));
    }
    const std::string menu = last_menu(r.output);
    EXPECT_TRUE(contains(menu, std::string("Network:          ") + c.network + "\n")) << menu;
    EXPECT_TRUE(contains(menu, std::string("File:             ") + c.training + "\n")) << menu;
    EXPECT_TRUE(contains(menu, "Number of epochs to run:                               50")) << menu;
  }
}

// The figure of "this needs N MB" (or GB) in a refusal, in bytes; 0 when
// there is none.
double needs_figure(const std::string& output) {
  const std::string lead = "Not enough memory: this needs ";
  const std::size_t at = output.find(lead);
  if (at == std::string::npos) return 0;
  const std::string rest = output.substr(at + lead.size(), 16);
  const double number = std::stod(rest);
  const std::size_t unit = rest.find_first_of("KMG");
  if (unit == std::string::npos) return 0;
  return number * (rest[unit] == 'G' ? 1 << 30 : rest[unit] == 'M' ? 1 << 20 : 1 << 10);
}

TEST(MemoryLimits, WhatCannotFitIsRefusedEarlyWithItsWholeNeed) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  struct Case {
    const char* name;
    unsigned long long limit;
    std::string input;      // after the banner and xor.net loaded
    double least_need;      // the need shown is at least this; 0: no refusal
    long most_resident_kb;  // the refusal comes before the program holds more
    const char* training;   // the training file shown on the last menu
  };
  const std::string before = "\nb\ny\nxor.net\n";
  std::string many_layers = "b\nn\nn\nn\n1000\n";
  for (int i = 0; i < 1000; ++i) many_layers += "30000\n";
  const Case cases[] = {
      // Mapped files: the need is projected from the share read so far.
      {"training set of 4 million pairs", 150 * kMB, "t\nbig.trn\n\n", 300e6, 40000, "empty"},
      {"the same set where it fits", 600 * kMB, "t\nbig.trn\n", 0, 600000, "big.trn"},
      {"network file of 3 million edges", 120 * kMB, "b\nn\ny\nedges.net\n\n", 160e6, 40000, "empty"},
      // All sizes are known before anything is built: 30 million nodes.
      {"build of 1000 layers of 30000 nodes", 500 * kMB, many_layers + "\n", 1.4e9, 40000, "empty"},
  };
  TempDir dir;
  std::string big_training;
  for (int i = 0; i < 12000000; ++i) big_training += "0 ";
  std::string many_edges = "2 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n1\n1 1 0 0\n1\n2 1 0 0\n";
  for (int i = 0; i < 3000000; ++i) many_edges += "1 1 0 1 2\n";
  write_to("big.trn", big_training);
  write_to("edges.net", many_edges);
  copy_example("xor.net");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = run_binary_limited(dir.path(), before + c.input, c.limit, 60.0);
    EXPECT_TRUE(ends_cleanly(r)) << r.exit_status;
    if (c.least_need > 0) {
      EXPECT_GE(needs_figure(r.output), c.least_need) << r.output.substr(r.output.size() > 600 ? r.output.size() - 600 : 0);
    } else {
      EXPECT_FALSE(contains(r.output, "Not enough memory"));
    }
    EXPECT_LE(r.peak_resident_kb, c.most_resident_kb);
    EXPECT_TRUE(contains(last_menu(r.output), std::string("File:             ") + c.training + "\n"));
  }
}

TEST(MemoryLimits, TrainingWhoseEngineArraysDoNotFitWalksTheRecords) {
  SKIP_UNDER_ADDRESS_SANITIZER();
  // A 2000-2000-1 network takes about 250 MB of records; the engine's arrays
  // would need about as much again. Its text (95 MB) is written in pieces:
  // the save fits.
  TempDir dir;
  std::string pair;
  for (int i = 0; i < 2000; ++i) pair += "0.5 ";
  dir.write("big.trn", pair + "1\n" + pair + "0\n");
  const ProcessResult r = run_binary_limited(
      dir.path(), "\nb\nn\ny\n-1\n1\n3\n2000\n2000\n1\nt\nbig.trn\nn\n1\nl\nbps\nexit\ns\nbig.net\n", 330 * kMB, 60.0);
  EXPECT_TRUE(ends_cleanly(r)) << r.exit_status;
  EXPECT_FALSE(contains(r.output, "Not enough memory: this needs"));
  EXPECT_TRUE(contains(last_menu(r.output), "Epochs that have been run:                             1 "));
  EXPECT_FALSE(contains(r.output, "Not enough memory to write the file"));
  const std::string saved = dir.read("big.net");
  // The header line, 3 counts, 4001 nodes and 4,002,000 edges.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1 + 3 + 4001 + 4002000);
  EXPECT_EQ(saved.substr(0, 2), "3 ");
}

TEST(ProductionsAtTheEnd, ProductionsThatCouldNotBeWrittenMakeTheExitStatus1) {
  TempDir dir;
  copy_example("xor.net");
  const std::string session = "\nb\ny\nxor.net\np\ns\ny\n";
  const ProcessResult full = run_binary(session + "/dev/full\nk\n0.5 0.5\nn\n");
  EXPECT_EQ(full.exit_status, 1);
  EXPECT_TRUE(contains(full.output, std::string(kClear) + "The productions could not all be written to /dev/full.\n"));
  const ProcessResult ok = run_binary(session + "saved.txt\nk\n0.5 0.5\nn\n");
  EXPECT_EQ(ok.exit_status, 0);
  EXPECT_TRUE(ends_cleanly(ok));
  EXPECT_EQ(dir.read("saved.txt").substr(0, 19), "  0.50000  0.50000\n");
}

}  // namespace
}  // namespace quorvel::test
