// Random sessions: the whole program, in-process, on streams of answers
// drawn at random from what its dialogues accept (menu letters, yes and no,
// small layer and node numbers, weights, file names, interpreter lines).
// Most of each stream goes to the edit menu, so that every order of node and
// edge edits meets training, annealing, productions, listings and saving.
// Under the sanitizer build this is the memory check of every edit sequence.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "base/safe_replace.h"
#include "console/console.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "shell/program.h"
#include "state/simulator.h"
#include "support/harness.h"

namespace quorvel {
namespace {

using test::TempDir;

std::string random_session(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](std::initializer_list<const char*> words) {
    return std::string(*(words.begin() + std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(rng)));
  };
  auto number = [&](int low, int high) { return std::to_string(std::uniform_int_distribution<int>(low, high)(rng)); };
  // The two ends of an edge: mostly from a layer to the next one, between
  // nodes that are likely there, now and then anything.
  auto edge_ends = [&]() {
    if (rng() % 4 == 0) return number(0, 4) + "\n" + number(0, 5) + "\n" + number(0, 4) + "\n" + number(0, 5) + "\n";
    const int source = std::uniform_int_distribution<int>(1, 2)(rng);
    return std::to_string(source) + "\n" + number(1, 2) + "\n" + std::to_string(source + 1) + "\n" + number(1, 2) + "\n";
  };
  std::string s = "\n";
  // Start from a loaded or a built network, with a training set.
  if (rng() % 2) {
    s += "b\ny\nxor.net\n";
  } else {
    s += "b\nn\ny\n-1 1\n" + number(1, 4) + "\n" + number(1, 3) + "\n" + number(1, 3) + "\n" + number(1, 3) +
         "\n" + number(1, 3) + "\n";
  }
  s += "t\nxor.trn\nn\n" + number(0, 30) + "\n";
  for (int step = 0; step < 60; ++step) {
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4: {  // a burst of edits
        s += "e\n";
        for (int k = 0; k < 8; ++k) {
          switch (rng() % 8) {
            case 0: s += "n\n" + number(0, 4) + "\n" + pick({"y", "n"}) + "\n" + pick({"y", "n"}) + "\n-1 1\n"; break;
            case 1: s += "r\n" + number(0, 4) + "\n"; break;
            case 2:
              s += "e\n" + edge_ends() + pick({"y\nn", "n\n0.75", "y\ny\n-0.5 0.5"}) + "\n\n";
              break;
            case 3: s += "d\n" + edge_ends() + "\n"; break;
            case 4: s += "c\n" + edge_ends() + "-2.5\n\n"; break;
            case 5: s += pick({"w", "a", "t"}) + "\n\n\n"; break;
            default: s += pick({"x", "Q", "7"}) + "\n"; break;
          }
        }
        s += "q\n";
        break;
      }
      case 5:
        s += "l\n" + pick({"bps", "set schedule 3 -0.5 0.5;2 -0.1 0.1\nannealing\nshow annealingw",
                           "set log run.log\nset schedule 2 -1 1\nannealing\nset log", "menu\nb\na\n\nq",
                           "set trace on\nbps bps\nset trace off"}) +
             "\nexit\n";
        break;
      case 6:
        s += "p\n" + pick({"p\nprod.txt\nf\n\n", "k\n0.5 0.5 0.5 0.5\nn\n", "r\nk\n2\n0.5 0.5 0.5\n\n", "v\n\n",
                           "s\ny\nsaved.txt\nf\n\n"}) +
             "q\n";
        break;
      case 7: s += "s\n" + pick({"a.net", "b.net"}) + "\n"; break;
      case 8:  // another network, keeping the training set of the last one now and then
        s += "b\n" + pick({"y\nn\ny\na.net", "n\ny\nb.net", "y\nn\ny\nmissing.net\n", "n\nn\ny\n-1 1\n2\n3\n1"}) +
             pick({"\nt\nxor.trn\n", "\n"});
        break;
      default: s += pick({"f", "h", "m\ns\nq", "c\ny\n0.2", "c\nn", "a\nn\nn\nn\nn", "t\nxor.trn"}) + "\n"; break;
    }
  }
  return s + "q\n";
}

TEST(RandomSessions, EveryEditSequenceEndsCleanlyAndSavesReadableNetworks) {
  TempDir dir;
  for (const char* name : {"xor.net", "xor.trn", "lpci.hlp"}) test::copy_example(name);
  dir.write("prod.txt", "0 0\n0 1\n1 0 1\n1 1\n");
  // How often the sessions reached some dialogues: a generator gone astray
  // would leave them unvisited.
  const std::vector<std::string> marks = {
      "Enter layer number for new node:", "Enter layer from where the node has to be removed:",
      "Do you want a random weight?", "The current edge's weight is", "Enter the description of the units",
      "Layer   Node        Weight      Node   Layer", "Reaching criteria of annealing scheduling",
      "eta: ", "Input vector:", "Enter name for file to save network:"};
  std::vector<int> reached(marks.size(), 0);
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Console con = Console::for_text(random_session(seed));
    Simulator sim(con);
    sim.fixed_seed = static_cast<float>(seed);
    EXPECT_EQ(run_program(sim), 0);
    for (std::size_t m = 0; m < marks.size(); ++m) {
      for (std::size_t at = con.output().find(marks[m]); at != std::string::npos;
           at = con.output().find(marks[m], at + 1)) {
        ++reached[m];
      }
    }
    for (const char* saved : {"a.net", "b.net"}) {
      if (!std::filesystem::exists(saved)) continue;
      std::FILE* fp = std::fopen(saved, "r");
      Console quiet = Console::for_text("\n\n");
      Simulator again(quiet);
      EXPECT_TRUE(read_network_file(again, fp)) << saved << ":\n" << test::read_file(saved);
      std::fclose(fp);
      std::filesystem::remove(saved);
    }
  }
  for (std::size_t m = 0; m < marks.size(); ++m) {
    EXPECT_GT(reached[m], 100) << marks[m];
  }
}

}  // namespace
}  // namespace quorvel
