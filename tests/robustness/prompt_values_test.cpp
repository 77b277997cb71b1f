// Replies that are not numbers, at every prompt that reads a number, leave
// the value as it was, and the dialogue ends on its own; odd numbers give
// the value a formatted read gives them, or a refusal where one is defined.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "edit/edit.h"
#include "robustness/fixture.h"
#include "shell/dialogues.h"
#include "network/random_weights.h"

namespace quorvel {
namespace {

struct NumberPrompt {
  const char* name;
  std::string before;  // typed before the reply
  std::string after;   // typed after the reply's line
  std::function<void(Simulator&)> dialogue;
  std::function<float(Simulator&)> value;
};

std::vector<NumberPrompt> number_prompts() {
  return {
      {"epochs to run", "", "", [](Simulator& s) { ask_epochs_to_run(s, s.epochs_to_run); },
       [](Simulator& s) { return static_cast<float>(s.epochs_to_run); }},
      {"eta", "y\n", "n\nn\nn\n", adjust_training_parameters, [](Simulator& s) { return s.rates.eta; }},
      {"alpha", "n\ny\n", "n\nn\n", adjust_training_parameters, [](Simulator& s) { return s.rates.alpha; }},
      {"target error", "y\n", "", ask_converge_mode,
       [](Simulator& s) { return s.target_error; }},
      {"amplitude", "m\n", "q\n", transfer_menu, [](Simulator& s) { return s.amplitude; }},
      {"temperature", "t\n", "q\n", transfer_menu, [](Simulator& s) { return s.temperature; }},
      {"random lower limit", "", "0.5\n", ask_random_interval, [](Simulator& s) { return s.rand_lower; }},
      {"edge weight", "1\n1\n2\n1\n", "\n", edit_change_weight,
       [](Simulator& s) {
         for (Edge* e = find_node(s.net, 1, 1)->out_edges; e; e = e->next_out) {
           if (e->target == find_node(s.net, 2, 1)) return e->weight;
         }
         return NAN;
       }},
  };
}

TEST(PromptValues, RepliesThatAreNotNumbersLeaveEveryValueAsItWas) {
  for (const std::string& reply : {std::string("abc"), std::string("-"), std::string("."),
                                   std::string("x1"), std::string(5000, 'w'), std::string("\xe9\xff"),
                                   std::string("+-1"), std::string("e5")}) {
    for (const NumberPrompt& p : number_prompts()) {
      SCOPED_TRACE(std::string(p.name) + " <- " + reply.substr(0, 10));
      WithNetwork w(p.before + reply + "\n" + p.after + std::string(8, '\n'));
      w.sim.epochs_to_run = 7;
      const float before = p.value(w.sim);
      EXPECT_NO_THROW(p.dialogue(w.sim));  // it ended before the typed text did
      const float after = p.value(w.sim);
      EXPECT_TRUE(after == before || (std::isnan(after) && std::isnan(before)));
    }
  }
}

TEST(PromptValues, OddNumbersReadAsAFormattedReadReadsThem) {
  struct Case {
    const char* typed;
    int16_t epochs;  // the int16 field wraps
    float eta;
  };
  const Case cases[] = {
      {"99999", -31073, 99999.0f},
      {"-40000", 25536, -40000.0f},
      {"2147483648", 0, 2147483648.0f},
      {"0x10", 0, 16.0f},
      {"1e40", 1, INFINITY},
      {"12abc", 12, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    WithNetwork e(std::string(c.typed) + "\n");
    ask_epochs_to_run(e.sim, e.sim.epochs_to_run);
    EXPECT_EQ(e.sim.epochs_to_run, c.epochs);
    WithNetwork a(std::string("y\n") + c.typed + "\nn\nn\nn\n");
    adjust_training_parameters(a.sim);
    EXPECT_EQ(a.sim.rates.eta, c.eta);
  }
}

TEST(PromptValues, AmplitudesTheNetworkFileCannotHoldAreRefused) {
  for (const char* m : {"0", "1e-7", "-4e-7", "inf", "nan"}) {
    WithNetwork w(std::string("m\n") + m + "\n\nq\n");
    transfer_menu(w.sim);
    EXPECT_EQ(w.sim.amplitude, 1.0f) << m;
    EXPECT_NE(w.con.output().find("M must be a finite number other than 0; it stays 1.00."), std::string::npos)
        << m;
  }
  WithNetwork small("m\n0.000001\nt\n1e-7\nq\n");
  transfer_menu(small.sim);
  EXPECT_EQ(small.sim.amplitude, 0.000001f);
  EXPECT_EQ(small.sim.temperature, 1e-7f);  // T is not saved: any finite non-zero T will do
}

TEST(PromptValues, AFullLayerTakesNoFurtherNode) {
  // A node beyond the 32767th would get a negative number and make the
  // layer's node count negative: productions would then fail to size their
  // vectors, and the saved network could not be read back.
  WithNetwork w("1\n\n", {32767});
  edit_add_node(w.sim);
  EXPECT_EQ(count_nodes(w.sim.net.first_layer->first_node), 32767);
  EXPECT_NE(w.con.output().find("Layer 1 holds 32767 nodes, the most a layer can hold; no node was added."),
            std::string::npos);
  WithNetwork room("1\nn\n", {32766});
  edit_add_node(room.sim);
  EXPECT_EQ(count_nodes(room.sim.net.first_layer->first_node), 32767);
}

}  // namespace
}  // namespace quorvel
