#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <thread>
#include <vector>

#include "base/safe_replace.h"
#include "console/console.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "network/records.h"
#include "state/simulator.h"
#include "support/builders.h"
#include "support/harness.h"

namespace quorvel {
namespace {

using test::TempDir;

constexpr const char* kSmall =
    "3 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n"
    "2\n"
    "1  1    0.000000    0.000000\n"
    "1  2    0.000000    0.000000\n"
    "2\n"
    "2  1    0.250000   -0.500000\n"
    "2  2    0.000000    0.125000\n"
    "1\n"
    "3  1    0.000000    0.000000\n"
    "1  1  0.500000  2  2\n"
    "1  1  -0.250000  1  2\n"
    "1  2  0.750000  1  2\n"
    "2  1  -1.000000  1  3\n"
    "2  2  1.500000  1  3\n";

// Loads `text` through the load dialogue; returns whether a network is defined.
bool load(Simulator& sim, TempDir& dir, const std::string& text) {
  dir.write("in.net", text);
  FILE* fp = std::fopen("in.net", "r");
  bool ok = read_network_file(sim, fp);
  std::fclose(fp);
  return ok;
}

TEST(NetworkFile, RoundTripReversesEachEdgeList) {
  TempDir dir;
  Console con = Console::for_text("");
  Simulator sim(con);
  ASSERT_TRUE(load(sim, dir, kSmall));
  EXPECT_EQ(count_layers(sim.net), 3);
  EXPECT_EQ((std::vector<int>{sim.annealing.size(1), sim.annealing.size(2), sim.annealing.size(3)}),
            (std::vector<int>{2, 2, 1}));
  Node* n = find_node(sim.net, 1, 1);
  ASSERT_NE(n->out_edges, nullptr);
  EXPECT_EQ(n->out_edges->target->number, 1);  // the file's second line comes first now
  EXPECT_EQ(n->out_edges->weight, -0.25f);
  EXPECT_EQ(n->out_edges->prev_weight, 0.0f);
  std::string again = network_file_text(sim);
  EXPECT_EQ(again,
            "3 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n"
            "2\n"
            "1  1    0.000000    0.000000\n"
            "1  2    0.000000    0.000000\n"
            "2\n"
            "2  1    0.250000   -0.500000\n"
            "2  2    0.000000    0.125000\n"
            "1\n"
            "3  1    0.000000    0.000000\n"
            "1  1  -0.250000  1  2\n"
            "1  1  0.500000  2  2\n"
            "1  2  0.750000  1  2\n"
            "2  1  -1.000000  1  3\n"
            "2  2  1.500000  1  3\n");
  // A second round trip restores the first order.
  Console con2 = Console::for_text("");
  Simulator sim2(con2);
  ASSERT_TRUE(load(sim2, dir, again));
  EXPECT_EQ(network_file_text(sim2), kSmall);
}

TEST(NetworkFile, ReaderSkipsExtraWordsAndAcceptsAnySpacing) {
  TempDir dir;
  Console con = Console::for_text("");
  Simulator sim(con);
  ASSERT_TRUE(load(sim, dir,
                   "2\t0.5 0.25\n 7 2 2.0 0.02 0.9 trailing words\n"
                   "1 count\n1 1 0 0 node comment\n"
                   "1\n2 1 0.5 0.5\n"
                   "1 1 0.3 1 2 extra"));  // no final newline
  EXPECT_EQ(sim.rates.eta, 0.5f);
  EXPECT_EQ(sim.rates.alpha, 0.25f);
  EXPECT_EQ(sim.epochs_run, 7);
  EXPECT_EQ(sim.symmetric, 2);
  EXPECT_STREQ(sim.symmetry_label(), "ON");
  EXPECT_EQ(sim.amplitude, 2.0f);
  EXPECT_EQ(sim.rates.eta_rate, 0.02f);
  EXPECT_EQ(sim.rates.eta_bound, 0.9f);
  Node* in = find_node(sim.net, 1, 1);
  ASSERT_NE(in->out_edges, nullptr);
  EXPECT_EQ(in->out_edges->next_out, nullptr);
  EXPECT_EQ(in->out_edges->weight, 0.3f);
}

TEST(NetworkFile, EpochCountsAre32Bit) {
  // Counts beyond 16 bits read and save as they are; a negative count that
  // an earlier version wrapped to reads the same.
  for (const char* count : {"70000", "2147483647", "-5536"}) {
    TempDir dir;
    Console con = Console::for_text("");
    Simulator sim(con);
    ASSERT_TRUE(load(sim, dir, std::string("1 0.5 0.25 ") + count + " 0 1.0 0.01 0.7\n1\n1 1 0 0\n"));
    EXPECT_EQ(sim.epochs_run, std::stoll(count));
    const std::string header = std::string("1 0.500000 0.250000 ") + count + " 0 1.000000 0.010000 0.700000\n";
    EXPECT_EQ(network_file_text(sim).substr(0, header.size()), header);
  }
}

TEST(NetworkFile, RefusedFilesLeaveNoNetwork) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const std::string header = "2 0.01 0.9 0 0 1 0.01 0.7\n";
  const Case cases[] = {
      {"empty", "", "Unexpected number of layers \n"},
      {"word first", "three 0.1", "Unexpected number of layers \n"},
      {"header word", "2 abc", "Format error in file\n"},
      {"short header", "2 0.1 0.9 0", "Format error in file\n"},
      {"no layers", "0 0.01 0.9 0 0 1 0.01 0.7\n", "Format error in file\n"},
      {"negative layers", "-3 0.01 0.9 0 0 1 0.01 0.7\n", "Format error in file\n"},
      {"zero amplitude", "1 0.01 0.9 0 0 0 0.01 0.7\n1\n1 1 0 0\n", "Format error in file\n"},
      {"missing node count", header, "Format error in file\n"},
      {"negative node count", header + "-1\n", "Format error in file\n"},
      {"node lines end early", header + "2\n1 1 0 0\n", "Format error in file\n"},
      {"node line word", header + "1\n1 x 0 0\n1\n2 1 0 0\n", "Format error in file\n"},
      {"edge to missing node", header + "1\n1 1 0 0\n1\n2 1 0 0\n1 1 0.5 2 2\n", "Format error in file\n"},
      {"edge to missing layer", header + "1\n1 1 0 0\n1\n2 1 0 0\n1 1 0.5 1 3\n", "Format error in file\n"},
      {"edge line cut short", header + "1\n1 1 0 0\n1\n2 1 0 0\n1 1 0.5\n", "Format error in file\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Console con = Console::for_text("\n\n");
    Simulator sim(con);
    sim.network_name = "in.net";
    EXPECT_FALSE(load(sim, dir, c.text)) << c.name;
    EXPECT_EQ(sim.net.first_layer, nullptr) << c.name;
    EXPECT_EQ(sim.network_name, "empty") << c.name;
    EXPECT_EQ(con.output(), std::string(c.message) + "Press 'enter' to continue: ") << c.name;
  }
}

// An edge line names its nodes by layer and number. Where a layer repeats
// a number (an edited network: node 2 removed and a node added, which takes
// number 4 again) the edge joins the first node of the list with that
// number, the one a search along the list finds; numbers far apart and
// empty layers are found (or not) in the same way.
TEST(NetworkFile, EdgesJoinTheFirstNodeOfTheirNumber) {
  const std::string nodes =
      "4 0.01 0.9 0 0 1 0.01 0.7\n"
      "4\n1 1 0 0\n1 3 0 0\n1 4 0 0.5\n1 4 0 0.25\n"
      "3\n2 30000 0 0\n2 -30000 0 0\n2 7 0 0\n"
      "0\n"
      "3\n4 2 0 0\n4 2 0 0.75\n4 1 0 0\n";
  const std::string edges =
      "1 4 0.5 30000 2\n"
      "1 4 0.25 -30000 2\n"
      "1 3 0.125 7 2\n"
      "2 7 1.5 2 4\n"
      "2 30000 2.5 1 4\n"
      "1 1 3.5 2 4\n";
  TempDir dir;
  Console con = Console::for_text("");
  Simulator sim(con);
  ASSERT_TRUE(load(sim, dir, nodes + edges));
  int count = 0;
  for (Layer* l = sim.net.first_layer; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Edge* e = n->out_edges; e; e = e->next_out, ++count) {
        EXPECT_EQ(e->source, find_node(sim.net, e->source->layer, e->source->number));
        EXPECT_EQ(e->target, find_node(sim.net, e->target->layer, e->target->number));
      }
    }
  }
  EXPECT_EQ(count, 6);
  Node* second_four = find_node(sim.net, 1, 4)->next;
  ASSERT_EQ(second_four->threshold, 0.25f);
  EXPECT_EQ(second_four->out_edges, nullptr);
  EXPECT_EQ(find_node(sim.net, 4, 2)->next->in_edges, nullptr);
  ASSERT_NE(find_node(sim.net, 4, 2)->in_edges, nullptr);
  EXPECT_EQ(find_node(sim.net, 4, 2)->in_edges->source->number, 1);
  EXPECT_EQ(network_file_text(sim).substr(network_file_text(sim).find("1  1  3.5")), "1  1  3.500000  2  4\n"
            "1  3  0.125000  7  2\n1  4  0.250000  -30000  2\n1  4  0.500000  30000  2\n"
            "2  30000  2.500000  1  4\n2  7  1.500000  2  4\n");

  // Numbers and layers that are not there.
  for (const char* line : {"1 2 0.5 7 2\n", "1 1 0.5 12 2\n", "1 1 0.5 1 3\n", "1 1 0.5 3 4\n", "0 1 0.5 7 2\n",
                           "1 1 0.5 1 5\n", "1 1 0.5 7 -2\n"}) {
    Console refused_con = Console::for_text("\n\n");
    Simulator refused(refused_con);
    EXPECT_FALSE(load(refused, dir, nodes + edges + line)) << line;
  }
}

// The file's text as printf writes it, line by line, for comparison.
std::string printf_text(const Network& net, const NetworkHeader& h) {
  std::string out;
  char line[256];
  std::snprintf(line, sizeof line, "%d %f %f %d %d %f %f %f\n", count_layers(net), static_cast<double>(h.eta),
                static_cast<double>(h.alpha), h.epochs_run, h.symmetric, static_cast<double>(h.amplitude),
                static_cast<double>(h.eta_rate), static_cast<double>(h.eta_bound));
  out += line;
  std::vector<const Node*> present;
  for (Layer* l = net.first_layer; l; l = l->next) {
    std::snprintf(line, sizeof line, "%d\n", count_nodes(l->first_node));
    out += line;
    for (Node* n = l->first_node; n; n = n->next) {
      present.push_back(n);
      std::snprintf(line, sizeof line, "%d  %d  %10.6f  %10.6f\n", n->layer, n->number,
                    static_cast<double>(n->activation), static_cast<double>(n->threshold));
      out += line;
    }
  }
  for (Layer* l = net.first_layer; l && l->next; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Edge* e = n->out_edges; e; e = e->next_out) {
        if (std::find(present.begin(), present.end(), e->target) == present.end()) continue;
        std::snprintf(line, sizeof line, "%d  %d  %f  %d  %d\n", l->number, n->number, static_cast<double>(e->weight),
                      e->target->number, e->target->layer);
        out += line;
      }
    }
  }
  return out;
}

// Large enough to be written by several threads: the same text as printf
// writes, with weights of every size, nan and inf, and the edges to a
// removed node left out.
TEST(NetworkFile, TextIsPrintfsToTheByte) {
  Network net = test::layered_network({300, 400, 3});
  uint32_t bits = 12345;
  for (Layer* l = net.first_layer; l && l->next; l = l->next) {
    for (Node* a = l->first_node; a; a = a->next) {
      for (Node* b = l->next->first_node; b; b = b->next) {
        bits = bits * 1664525u + 1013904223u;
        float w = 0.0f;
        const uint32_t u = bits % 8 == 0 ? bits : (bits & 0x807fffffu) | ((110u + (bits >> 24) % 30u) << 23);
        std::memcpy(&w, &u, sizeof w);
        make_edge(net, a, b)->weight = w;
      }
    }
  }
  find_node(net, 2, 7)->threshold = -std::numeric_limits<float>::infinity();
  find_node(net, 1, 3)->activation = std::numeric_limits<float>::quiet_NaN();
  // Node 2 of layer 2 removed from its list; the edges to it stay behind.
  Node* removed = find_node(net, 2, 2);
  find_node(net, 2, 1)->next = removed->next;
  const NetworkHeader header{0.25f, 0.9f, 12, 1, 1.5f, 0.01f, -0.7f};
  const std::string got = network_file_text(net, header);
  const std::string expected = printf_text(net, header);
  const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  const std::size_t at = static_cast<std::size_t>(g - got.begin());
  const std::size_t line_start = got.rfind('\n', at == 0 ? 0 : at - 1) + 1;
  EXPECT_TRUE(got == expected) << "first difference at byte " << at << ", line \""
                               << got.substr(line_start, 40) << "\" against \""
                               << expected.substr(line_start, 40) << "\"";
}

// Over a million edges, several rounds of pieces on any number of threads:
// the pieces join to the text one thread writes, none of them large.
TEST(NetworkFile, TextInBoundedPiecesOnAnyThreads) {
  Network net = test::layered_network({700, 900, 700});
  test::connect_layers(net, 0.5f);
  float w = 0.0f;
  for (Layer* l = net.first_layer; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Edge* e = n->out_edges; e; e = e->next_out) e->weight = (w += 0.37f) - 1000.0f;
    }
  }
  const NetworkHeader header{};
  auto pieces_on = [&](const char* threads) {
    setenv("QUORVEL_THREADS", threads, 1);
    std::vector<std::string> pieces;
    EXPECT_TRUE(write_network_text(net, header, [&](std::string_view piece) {
      pieces.emplace_back(piece);
      return true;
    }));
    unsetenv("QUORVEL_THREADS");
    return pieces;
  };
  auto joined = [](const std::vector<std::string>& pieces) {
    std::string text;
    for (const std::string& piece : pieces) text += piece;
    return text;
  };
  const std::string one = joined(pieces_on("1"));
  ASSERT_GT(one.size(), std::size_t{32} << 20);
  for (const char* threads : {"2", "3", "8"}) {
    SCOPED_TRACE(threads);
    const std::vector<std::string> pieces = pieces_on(threads);
    EXPECT_TRUE(joined(pieces) == one);
    std::size_t largest = 0;
    for (const std::string& piece : pieces) largest = std::max(largest, piece.size());
    EXPECT_LE(largest, std::size_t{8} << 20);
  }
  // A put that fails stops the writing.
  int puts = 0;
  EXPECT_FALSE(write_network_text(net, header, [&](std::string_view) { return ++puts < 2; }));
  EXPECT_EQ(puts, 2);
}

TEST(NetworkFile, EmptyLayersAndNoEdgesLoad) {
  TempDir dir;
  Console con = Console::for_text("");
  Simulator sim(con);
  ASSERT_TRUE(load(sim, dir, "2 0.01 0.9 0 0 1 0.01 0.7\n0\n1\n2 1 0 0\n"));
  EXPECT_EQ(count_input_nodes(sim.net), 0);
  EXPECT_EQ(count_output_nodes(sim.net), 1);
}

TEST(SafeSave, FailedWritesKeepTheEarlierFile) {
  TempDir dir;
  ASSERT_TRUE(replace_file("kept.net", "old contents\n"));
  EXPECT_EQ(dir.read("kept.net"), "old contents\n");

  // A full device reports the failure.
  EXPECT_EQ(replace_file("/dev/full", "data").kind(), Status::Kind::write_failed);

  // A folder where nothing may be created: the earlier file stays as it was.
  if (geteuid() != 0) {
    ASSERT_EQ(mkdir("locked", 0755), 0);
    ASSERT_TRUE(replace_file("locked/net", "old\n"));
    chmod("locked/net", 0444);
    chmod("locked", 0555);
    EXPECT_FALSE(replace_file("locked/net", "new\n"));
    EXPECT_EQ(dir.read("locked/net"), "old\n");
    chmod("locked", 0755);
  }
  EXPECT_EQ(replace_file("no-such-folder/x.net", "data").kind(), Status::Kind::cannot_open);
  EXPECT_EQ(replace_file(".", "data").kind(), Status::Kind::cannot_open);
}

// The file a save replaces is let go of after the save returns: every such
// file is let go of, and the new contents and the old mode are there at once.
// Contents made as they are written may fail half-way (memory): the earlier
// file stays, no temporary file is left, and the exception goes on.
TEST(SafeSave, AWriterThatThrowsLeavesTheEarlierFile) {
  TempDir dir;
  ASSERT_TRUE(replace_file("kept.net", "old contents\n"));
  auto half_then_throw = [](int fd) -> bool {
    write_all(fd, "new", 3);
    throw std::bad_alloc();
  };
  EXPECT_THROW(replace_file_with("kept.net", half_then_throw), std::bad_alloc);
  EXPECT_EQ(dir.read("kept.net"), "old contents\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator{}), 1);
}

TEST(SafeSave, ReplacedFilesAreLetGoOf) {
  TempDir dir;
  auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  ASSERT_TRUE(replace_file("kept.net", "first\n"));
  chmod("kept.net", 0640);
  const auto before = open_files();
  for (int i = 0; i < 20; ++i) {
    const std::string contents = "contents " + std::to_string(i) + "\n";
    ASSERT_TRUE(replace_file("kept.net", contents));
    EXPECT_EQ(dir.read("kept.net"), contents);
  }
  struct stat info {};
  ASSERT_EQ(stat("kept.net", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Closing them may take a moment; a file held for good fails the test.
  for (int wait = 0; wait < 200 && open_files() > before; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(open_files(), before);
}

}  // namespace
}  // namespace quorvel
