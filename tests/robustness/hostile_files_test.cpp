// Hostile files: the network, training-set and production files cut after
// every byte, with bytes changed, numbers replaced by words and counts out
// of range. Each is refused or read as a sound whole; a refused network file
// leaves no network, and a network that is read saves to a file that reads
// back the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <unordered_set>

#include "base/safe_replace.h"
#include "console/console.h"
#include "edit/dialogues/edit.h"
#include "network/construction.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "network/records.h"
#include "productions/dialogues/productions.h"
#include "robustness/fixture.h"
#include "shell/dialogues.h"
#include "state/simulator.h"
#include "support/harness.h"

namespace quorvel {
namespace {

using test::TempDir;

// A network file with extra words, blank lines, odd spacing and all the
// kinds of edge the editor can make.
const std::string kNetwork =
    "3 0.010000 0.900000 12 0 1.000000 0.010000 0.700000 trained\n"
    "2\n"
    "1  1    0.000000    0.000000\n"
    "1  2    0.500000   -0.250000 extra\n"
    "\n"
    "2\n"
    "2  1    0.000000    0.125000\n"
    "2\t2  1e-2  -1.5E+1\n"
    "1\n"
    "3  1    0.000000    0.000000\n"
    "1  1  0.427301  2  2\n"
    "1  1  -0.612114  1  2\n"
    "1  2  0.783390  2  2 note\n"
    "1  2  0.240271  1  2\n"
    "2  1  -0.518806  1  3\n"
    "2  2  0.905614  1  3\n"
    "2  2  0.5  2  2\n"
    "1  1  0.25  1  3\n";

struct Shape {
  int layers = 0;
  int nodes = 0;
  int edges = 0;
  bool operator==(const Shape&) const = default;
};

// Layers, nodes and edges of the network in memory; every edge joins two
// nodes of the network and sits in the lists of both its ends.
Shape shape_of(const Network& net) {
  Shape shape;
  std::unordered_set<const Node*> nodes;
  for (Layer* l = net.first_layer; l; l = l->next) {
    ++shape.layers;
    for (Node* n = l->first_node; n; n = n->next) {
      nodes.insert(n);
      ++shape.nodes;
      EXPECT_EQ(n->layer, l->number);
    }
  }
  for (Layer* l = net.first_layer; l; l = l->next) {
    for (Node* n = l->first_node; n; n = n->next) {
      for (Edge* e = n->out_edges; e; e = e->next_out) {
        EXPECT_EQ(e->source, n);
        EXPECT_TRUE(nodes.count(e->target));
        bool in_target = false;
        for (Edge* t = e->target->in_edges; t; t = t->next_in) in_target = in_target || t == e;
        EXPECT_TRUE(in_target);
        ++shape.edges;
      }
    }
  }
  return shape;
}

struct LoadResult {
  bool defined = false;
  Shape shape;
  std::string name;
  std::string output;
};

// Loads `text` from a file through the load dialogue of the build command.
LoadResult load_through_dialogue(const std::string& text) {
  TempDir dir;
  dir.write("in.net", text);
  Console con = Console::for_text("in.net\n\n\n");
  Simulator sim(con);
  load_network(sim);
  LoadResult r;
  r.defined = sim.network_defined() != 0;
  r.name = sim.network_name;
  r.output = con.output();
  if (!r.defined) {
    EXPECT_EQ(sim.net.first_layer, nullptr);
    EXPECT_EQ(sim.network_name, "empty");
    return r;
  }
  r.shape = shape_of(sim.net);
  EXPECT_EQ(r.shape.layers, count_layers(sim.net));
  // Saved and read again: the same network, less edges leaving the last layer.
  const std::string saved = network_file_text(sim);
  dir.write("saved.net", saved);
  std::FILE* fp = std::fopen("saved.net", "r");
  Console con2 = Console::for_text("\n\n");
  Simulator again(con2);
  EXPECT_TRUE(read_network_file(again, fp)) << "saved from:\n" << text << "\nas:\n" << saved;
  std::fclose(fp);
  const Shape back = shape_of(again.net);
  EXPECT_EQ(back.layers, r.shape.layers);
  EXPECT_EQ(back.nodes, r.shape.nodes);
  EXPECT_LE(back.edges, r.shape.edges);
  return r;
}

// Runs `check` on every variant of `text` that `mutate` yields.
void for_each_mutation(const std::string& text,
                       const std::function<void(const std::string&, const std::string&)>& check) {
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    check("cut after " + std::to_string(cut), text.substr(0, cut));
  }
  const std::string bytes("x-9\0\xff .\n", 9);
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (char b : bytes) {
      std::string changed = text;
      changed[at] = b;
      check("byte " + std::to_string(at) + " set to " + std::to_string(static_cast<unsigned char>(b)), changed);
    }
  }
  // Each number in turn replaced by a word, and by out-of-range counts.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t begin = text.find_first_not_of(" \t\n", start);
    if (begin == std::string::npos) break;
    std::size_t end = text.find_first_of(" \t\n", begin);
    if (end == std::string::npos) end = text.size();
    for (const char* word : {"abc", "-1", "0", "32767", "99999", "-40000", "1e40", "nan"}) {
      check("token at " + std::to_string(begin) + " replaced by " + word,
            text.substr(0, begin) + word + text.substr(end));
    }
    start = end;
  }
}

// The reader on its fast paths (the text in memory) and a character at a
// time (a stream): the same outcome, and the same network when one is read.
void expect_read_alike_both_ways(const std::string& text) {
  CharSource in_memory = CharSource::of_text(text);
  const NetworkFile fast = parse_network(in_memory, NetworkHeader{});
  std::FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  std::fwrite(text.data(), 1, text.size(), fp);
  std::rewind(fp);
  CharSource by_character = CharSource::of_file(fp);
  const NetworkFile slow = parse_network(by_character, NetworkHeader{});
  std::fclose(fp);
  EXPECT_EQ(fast.status.kind(), slow.status.kind());
  if (fast.status.ok() && slow.status.ok()) {
    EXPECT_EQ(network_file_text(fast.net, fast.header), network_file_text(slow.net, slow.header));
  }
}

TEST(HostileNetworkFiles, EveryMutationIsRefusedOrReadWhole) {
  int read = 0;
  int refused = 0;
  for_each_mutation(kNetwork, [&](const std::string& what, const std::string& text) {
    SCOPED_TRACE(what);
    expect_read_alike_both_ways(text);
    const LoadResult r = load_through_dialogue(text);
    if (r.defined) {
      ++read;
      EXPECT_EQ(r.name, "in.net");
    } else {
      ++refused;
      // Refused with one of the reader's own messages and its pause.
      const bool known = r.output.find("Unexpected number of layers \n") != std::string::npos ||
                         r.output.find("Format error in file\n") != std::string::npos;
      EXPECT_TRUE(known) << r.output;
    }
  });
  // Both outcomes occur: the mutations reach every part of the file.
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 100);
}

// A file with megabytes of edge lines, most in the usual form that the
// reader takes in one go, lines in every other form among them: read as
// the scanner reads it a character at a time.
TEST(HostileNetworkFiles, LargeFilesReadAsCharacterByCharacter) {
  constexpr int kNodes = 260;
  std::string text = "2 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n";
  for (int layer = 1; layer <= 2; ++layer) {
    text += std::to_string(kNodes) + "\n";
    for (int n = 1; n <= kNodes; ++n) text += std::to_string(layer) + "  " + std::to_string(n) + "  0.0  0.0\n";
  }
  const char* odd[] = {"1  3  0.5  4  2 note\n", "1  3\n  0.25  4  2\n", "\n\n", "1  3  0x1p-3  4  2\n",
                       "1  3  inf  4  2\n",     "1  3  0.5  4  2\r\n", "\t1 3 -0.5 4 2\n", "1  3  1e-2  4  2\n",
                       "+1  003  .5  4  2\n",   "1  3  123456789.123  4  2\n"};
  std::mt19937 rng(5);
  for (int i = 1; i <= kNodes; ++i) {
    for (int j = 1; j <= kNodes; ++j) {
      if (rng() % 50 == 0) {
        text += odd[rng() % (sizeof odd / sizeof *odd)];
      } else {
        text += "1  " + std::to_string(i) + "  " + std::to_string(static_cast<int>(rng() % 2000000) - 1000000) +
                "e-6  " + std::to_string(j) + "  2\n";
      }
    }
  }
  text += "1  1  0.5  1  2";  // the last line without its line end
  ASSERT_GT(text.size(), std::size_t{3} << 19);
  expect_read_alike_both_ways(text);
  CharSource in = CharSource::of_text(text);
  EXPECT_TRUE(parse_network(in, NetworkHeader{}).status.ok());
}

TEST(HostileNetworkFiles, NodeLineNamingAnotherLayerIsRefused) {
  // Read as it stands, the node would keep layer 0 inside layer 2, and the
  // network would save its edges to that node as edges to layer 0, which
  // no load can read back.
  const LoadResult r = load_through_dialogue(
      "2 0.01 0.9 0 0 1 0.01 0.7\n1\n1 1 0 0\n1\n0 1 0 0\n1 1 0.5 1 2\n");
  EXPECT_FALSE(r.defined);
  EXPECT_NE(r.output.find("Format error in file\n"), std::string::npos);
}

TEST(HostileNetworkFiles, AmplitudeTheFileCannotHoldIsRefused) {
  // An amplitude that "%f" writes as 0.000000 would make the saved network
  // unreadable (M = 0 is refused); one that is no number cannot be used.
  const std::string rest = " 0.01 0.7\n1\n1 1 0 0\n";
  for (const char* m : {"1e-20", "-4e-7", "0", "-0", "nan", "inf", "-inf"}) {
    EXPECT_FALSE(load_through_dialogue("1 0.01 0.9 0 0 " + std::string(m) + rest).defined) << m;
  }
  for (const char* m : {"0.000001", "-0.000001", "1e3", "-2"}) {
    EXPECT_TRUE(load_through_dialogue("1 0.01 0.9 0 0 " + std::string(m) + rest).defined) << m;
  }
}

TEST(HostileNetworkFiles, HugeCountsAreRefusedWithoutBuildingTheirNodes) {
  for (const std::string& text : {
           std::string("32767 0.01 0.9 0 0 1 0.01 0.7\n32767\n"),
           std::string("2 0.01 0.9 0 0 1 0.01 0.7\n32767\n1 1 0 0\n"),
           std::string("99999 0.01 0.9 0 0 1 0.01 0.7\n"),
           std::string("2147483648 0.01 0.9 0 0 1 0.01 0.7\n1\n1 1 0 0\n"),
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(load_through_dialogue(text).defined);
  }
}

TEST(HostileNetworkFiles, FoldersAndMissingFilesCannotBeOpened) {
  TempDir dir;
  std::filesystem::create_directory("folder.net");
  for (const char* name : {"folder.net", ".", "missing.net", "/"}) {
    Console con = Console::for_text(std::string(name) + "\n\n\n");
    Simulator sim(con);
    sim.epochs_run = 7;
    load_network(sim);
    EXPECT_FALSE(sim.network_defined()) << name;
    EXPECT_EQ(sim.net.first_layer, nullptr) << name;
    EXPECT_EQ(sim.epochs_run, 0) << name;
    EXPECT_NE(con.output().find("Unable to open " + std::string(name) + ", try again.\n"), std::string::npos);
  }
}

const std::string kTraining = "0 0 0\n0 1 1\n1 0 1\n1 1 0\n";

TEST(HostileTrainingFiles, EveryMutationIsRefusedOrReadAsWholePairs) {
  int read = 0;
  int refused = 0;
  for_each_mutation(kTraining + "  0.5e0 -0.25\t7\n", [&](const std::string& what, const std::string& text) {
    SCOPED_TRACE(what);
    TempDir dir;
    dir.write("set.trn", text);
    WithNetwork w("set.trn\n\n\n");
    load_training_set(w.sim);
    if (!w.sim.training_loaded()) {
      ++refused;
      EXPECT_EQ(w.sim.training_pairs(), nullptr);
      EXPECT_EQ(w.sim.training_file, "empty");
      return;
    }
    ++read;
    EXPECT_EQ(w.sim.training_file, "set.trn");
    int pairs = 0;
    for (const TrainingPair* p = w.sim.training_pairs(); p; p = p->next, ++pairs) {
      int ins = 0;
      for (const VectorValue* v = p->inputs; v; v = v->next) ++ins;
      int outs = 0;
      for (const VectorValue* v = p->outputs; v; v = v->next) ++outs;
      EXPECT_EQ(ins, 2);
      EXPECT_EQ(outs, 1);
    }
    EXPECT_GE(pairs, 1);
    EXPECT_LE(pairs, 6);
    // The set is usable: the error measure runs over it without a message.
    w.con.clear_output();
    find_error(w.sim);
    EXPECT_EQ(w.con.output(), "");
  });
  EXPECT_GT(read, 50);
  EXPECT_GT(refused, 50);
}

TEST(HostileTrainingFiles, EmptyFilesFoldersAndWordsLeaveNoSet) {
  TempDir dir;
  std::filesystem::create_directory("folder.trn");
  dir.write("empty.trn", "");
  dir.write("blank.trn", " \n\t\n");
  dir.write("word.trn", "0 0 zero\n");
  for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
           {"folder.trn", "Unable to open folder.trn\n"},
           {"empty.trn", "empty.trn holds no numbers; no training set was loaded.\n"},
           {"blank.trn", "blank.trn holds no numbers; no training set was loaded.\n"},
           {"word.trn", "word.trn holds a word that is not a number; no training set was loaded.\n"}}) {
    WithNetwork w(name + "\n\n\n");
    load_training_set(w.sim);
    EXPECT_FALSE(w.sim.training_loaded()) << name;
    EXPECT_EQ(w.sim.training_file, "empty") << name;
    EXPECT_NE(w.con.output().find(message), std::string::npos) << w.con.output();
  }
}

// Runs one production dialogue over `text` as the production file; true
// when it ended by itself with its closing prompt (rather than running out
// of typed Enters).
bool run_production_dialogue(WithNetwork& w, const std::string& text, void (*dialogue)(Simulator&),
                             const std::string& closing) {
  TempDir dir;
  dir.write("prod.txt", text);
  w.sim.production_fp.reset(std::fopen("prod.txt", "r"));
  w.sim.production_save_fp.reset(std::fopen("save.txt", "w"));
  w.con.clear_output();
  bool ended = true;
  try {
    dialogue(w.sim);
  } catch (const InputEnded&) {
    ended = false;
  }
  w.sim.close_open_files();
  const std::string& out = w.con.output();
  return ended && out.size() >= closing.size() && out.compare(out.size() - closing.size(), closing.size(), closing) == 0;
}

TEST(HostileProductionFiles, EveryMutationEndsAtTheEndOfTheFile) {
  const std::string file = "0 0 first\n0 1\n1 0 1 0 x\n\n1\n1 y\n-0.5 1e3 tail";
  for_each_mutation(file, [&](const std::string& what, const std::string& text) {
    SCOPED_TRACE(what);
    WithNetwork w(std::string(50, '\n') + "2\n\n\n", {2, 3, 2});
    EXPECT_TRUE(run_production_dialogue(w, text, productions_from_file, "To continue press 'Enter': "));
    EXPECT_TRUE(run_production_dialogue(w, text, view_production_file, "Press 'enter' to continue:  "));
    w.sim.recurrent_productions = true;
    EXPECT_TRUE(run_production_dialogue(w, text, productions_from_file, "\n\n\n"));
  });
}

}  // namespace
}  // namespace quorvel
