// Replies that are not numbers, at every prompt that reads a number, leave
// the value as it was, and the dialogue ends on its own; odd numbers give
// the value a formatted read gives them, or a refusal where one is defined.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "edit/dialogues/edit.h"
#include "network/construction.h"
#include "network/random_weights.h"
#include "robustness/fixture.h"
#include "shell/dialogues.h"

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

// A number is read from one whole word, and only when it fits its field:
// anything else is refused as a reply that is not a number and dropped
// whole, so the next word is the next answer.
TEST(PromptValues, ANumberIsAWholeWordThatFitsItsField) {
  enum Kind { int16_field, int32_field, float_field };
  struct Case {
    Kind kind;
    const char* typed;
    bool read;
    double value;  // when read
  };
  const Case cases[] = {
      {int16_field, "32767", true, 32767},       {int16_field, "32768", false, 0},
      {int16_field, "-32768", true, -32768},     {int16_field, "-32769", false, 0},
      {int16_field, "65537", false, 0},          {int16_field, "99999999999999999999999", false, 0},
      {int16_field, "+12", true, 12},            {int16_field, "1e9", false, 0},
      {int16_field, "12abc", false, 0},          {int16_field, "0x10", false, 0},
      {int16_field, "-", false, 0},              {int16_field, "3.0", false, 0},
      {int32_field, "2147483647", true, 2147483647.0},
      {int32_field, "2147483648", false, 0},     {int32_field, "5000000", true, 5000000},
      {int32_field, "-2147483648", true, -2147483648.0},
      {int32_field, "-2147483649", false, 0},    {int32_field, "-1", true, -1},
      {int32_field, "99999999999999999999999", false, 0},
      {int32_field, "1e9", false, 0},            {int32_field, "12abc", false, 0},
      {float_field, "0.5", true, 0.5},           {float_field, "0.5x", false, 0},
      {float_field, "1e9", true, 1e9},           {float_field, "-2.5e-3", true, -2.5e-3f},
      {float_field, "12abc", false, 0},          {float_field, "0x10", true, 16},
      {float_field, "1e40", true, INFINITY},     {float_field, "1e", false, 0},
      {float_field, "nan(1)x", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Console con = Console::for_text(std::string(c.typed) + " next\n");
    double value = 7;
    bool read = false;
    if (c.kind == int16_field) {
      int16_t v = 7;
      read = con.read_int16(v);
      value = v;
    } else if (c.kind == int32_field) {
      int32_t v = 7;
      read = con.read_int32(v);
      value = v;
    } else {
      float v = 7;
      read = con.read_float(v);
      value = v;
    }
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(value, c.read ? c.value : 7.0);
    con.discard_word();
    EXPECT_EQ(con.read_word(), "next");  // nothing of the reply is left over
  }
}

TEST(PromptValues, RefusedNumbersGetEachDialoguesUsualHandling) {
  // Epochs: a count that does not fit keeps the count; the menu reads on.
  for (const char* typed : {"2147483648", "1e9", "12abc"}) {
    WithNetwork w(std::string(typed) + "\nq\n");
    w.sim.epochs_to_run = 7;
    ask_epochs_to_run(w.sim, w.sim.epochs_to_run);
    EXPECT_EQ(w.sim.epochs_to_run, 7) << typed;
    EXPECT_EQ(w.con.read_command_letter(), 'q') << typed;
  }
  WithNetwork many("5000000\n");
  ask_epochs_to_run(many.sim, many.sim.epochs_to_run);
  EXPECT_EQ(many.sim.epochs_to_run, 5000000);
  // Separate words stay answers typed ahead.
  WithNetwork ahead("50 f\n");
  ask_epochs_to_run(ahead.sim, ahead.sim.epochs_to_run);
  EXPECT_EQ(ahead.sim.epochs_to_run, 50);
  EXPECT_EQ(ahead.con.read_command_letter(), 'f');

  // A layer count of 65538 would wrap to 2: it aborts the build instead.
  WithNetwork layers("65538\n\n\n");
  Network built;
  EXPECT_FALSE(enter_layers(layers.sim, built));
  EXPECT_NE(layers.con.output().find("There should be at least one layer, ABORTED."), std::string::npos);
  // A node count of 65537 would wrap to 1: it is asked for again.
  WithNetwork nodes("1\n65537\n3\n");
  Network three;
  EXPECT_TRUE(enter_layers(nodes.sim, three));
  EXPECT_NE(nodes.con.output().find("There must be at least one node."), std::string::npos);
  EXPECT_EQ(count_nodes(three.first_layer->first_node), 3);
  // A layer number of 65537 would wrap to 1: it is out of range.
  WithNetwork edit("65537\n\n\n");
  edit_add_node(edit.sim);
  EXPECT_EQ(count_nodes(edit.sim.net.first_layer->first_node), 2);
  EXPECT_NE(edit.con.output().find("There are only 3 layers in the network, try again."), std::string::npos);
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
