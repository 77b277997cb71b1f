/*
 * Runs productions with typed input vectors, and recurrent productions with vectors from the
 * keyboard or the file. A Session holds the typed answers in the order they are asked for: for
 * recurrence the number of cycles comes first, then the values if they are typed, then the newline
 * for the closing pause. Checks on the network come before any of these questions, so a refusal
 * takes a single newline. Line breaks differ by source: the file's input vectors wrap after seven
 * values, typed vectors and the outputs shown here after eight.
 */
#include <gtest/gtest.h>

#include "productions/dialogues/productions.h"
#include "productions/fixture.h"

namespace quorvel::test {
namespace {

std::string repeat(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}

// As wide as the label "Input vector:   ", so that continued values line up under the first.
const std::string indent(16, ' ');

TEST(ProductionsFromKeyboard, RefusedWithoutNetwork) {
  Session s("\n");
  productions_from_keyboard(s.sim);
  EXPECT_EQ(s.con.output(), "\n\n\nA NETWORK has to be specified before doing productions." +
                                std::string(20, '\n') + "Press 'enter' to continue:  ");
}

TEST(ProductionsFromKeyboard, OneScreenPerProductionUntilNo) {
  // Values are read word by word, so a vector may stand on one line or be spread over several. The
  // answer after each production decides whether another vector is asked for.
  Session s("1 2 3\ny\n4\n5\n6\nn\n");
  make_network(s.sim, {3, 2});
  productions_from_keyboard(s.sim);
  const std::string screen =
      "There are 3 input nodes, please give the input values.\n\nInput vector:  "
      "\noutput vector:  " + f85(0.5) + f85(0.5) + "\n\n\nDo you want more productions?  (y/n): ";
  EXPECT_EQ(split_screens(s.con.output()), (std::vector<std::string>{"", screen, screen}));
  Node* n = s.sim.net.first_layer->first_node;
  // The activations left are those of the second vector, 4 5 6.
  EXPECT_EQ(n->activation, 4.0f);
  EXPECT_EQ(n->next->next->activation, 6.0f);
}

TEST(ProductionsFromKeyboard, RuleOfEightOnScreenAndOneLinePerVectorInTheSaveFile) {
  Session s("1 2 3 4 5 6 7 8\n9\nn\n");
  make_network(s.sim, {9, 8});
  open_save_file(s.sim, "out.txt");
  productions_from_keyboard(s.sim);
  // The wrap comes after the 8th typed value and after the 8th (last)
  // output, which leaves an indented empty line.
  EXPECT_EQ(split_screens(s.con.output())[1],
            "There are 9 input nodes, please give the input values.\n\nInput vector:  \n" + indent +
                "\noutput vector:  " + repeat(f85(0.5), 8) + "\n" + indent +
                "\n\n\nDo you want more productions?  (y/n): ");
  std::string inputs;
  // The save file gets all nine inputs on one line, though the screen wraps after the eighth.
  for (int i = 1; i <= 9; ++i) inputs += saved(i);
  EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"), inputs + "\n" + repeat(saved(0.5), 8) + "\n\n");
}

TEST(ProductionsFromKeyboard, AWordThatIsNoNumberIsDroppedAndTheValueReadAgain) {
  // Both "x" and "-y" are dropped while the second value is wanted, so that node takes the 2 and
  // the first node keeps its 1.
  Session s("1 x\n-y 2\nn\n");
  make_network(s.sim, {2, 1});
  productions_from_keyboard(s.sim);
  Node* n = s.sim.net.first_layer->first_node;
  EXPECT_EQ(n->activation, 1.0f);
  EXPECT_EQ(n->next->activation, 2.0f);
}

TEST(Productions, RefusedWhenTheFirstOrLastLayerIsEmpty) {
  const std::string message = "\n\n\nNo productions possible: the first or the last layer has no nodes.\n" +
                              std::string(20, '\n') + "Press 'enter' to continue:  ";
  for (const std::vector<int16_t>& sizes : {std::vector<int16_t>{0, 2}, std::vector<int16_t>{2, 0}}) {
    for (bool from_file : {false, true}) {
      // The same message is expected with recurrence on, so the check for empty layers has to come
      // before the one for unequal layers and before the question for the cycles; sizes 0 and 2
      // would fail both checks.
      for (int16_t recurrent : {0, 1}) {
        Session s("\n");
        make_network(s.sim, sizes);
        s.sim.recurrent_productions = recurrent;
        open_production_file(s.sim, "p.txt", "1 2\n");
        if (from_file) {
          productions_from_file(s.sim);
          EXPECT_EQ(s.con.output(), kClear + message);
        } else {
          productions_from_keyboard(s.sim);
          EXPECT_EQ(s.con.output(), message);
        }
      }
    }
  }
}

TEST(RecurrentProductions, RefusedForUnequalLayersWithoutAskingForCycles) {
  const std::string message =
      "\n\n\nFor recurrence, number of input units and number of\n"
      "output units must be equal; no recurrence poossible\n"
      "with this network.\n" + std::string(16, '\n') + "Press 'enter' to continue: ";
  for (bool from_file : {false, true}) {
    Session s("\n");
    make_network(s.sim, {2, 3});
    s.sim.recurrent_productions = true;
    // A count left from an earlier run must not survive the refusal, which sets it to 0.
    s.sim.recurrence_count = 5;
    open_production_file(s.sim, "p.txt", "1 2\n");
    if (from_file) {
      productions_from_file(s.sim);
      EXPECT_EQ(s.con.output(), kClear + message);
    } else {
      productions_from_keyboard(s.sim);
      EXPECT_EQ(s.con.output(), message);
    }
    EXPECT_EQ(s.sim.recurrence_count, 0);
  }
}

TEST(RecurrentProductions, TotalsLineGoesToTheSaveFileOrTheScreen) {
  struct Case {
    const char* count_typed;
    int16_t count;
  };
  // Neither zero nor a negative count runs a cycle, yet -3 is stored and reported as typed. A word
  // that is no number counts as 0.
  const Case counts[] = {{"0", 0}, {"-3", -3}, {"abc", 0}};
  for (const Case& c : counts) {
    for (bool saving : {false, true}) {
      Session s(std::string(c.count_typed) + "\n1 2\n\n");
      make_network(s.sim, {2, 2});
      s.sim.recurrent_productions = true;
      // Starts from a different count, so that the check below shows the typed one replaced it.
      s.sim.recurrence_count = 9;
      if (saving) open_save_file(s.sim, "out.txt");
      productions_from_keyboard(s.sim);
      // The totals line has one destination: the save file if one is open, otherwise the screen.
      const std::string totals = "Total recurrent cycles is " + std::to_string(c.count) + "\n";
      EXPECT_EQ(s.con.output(), "\n\n\nPlease enter the number of recurrent cycles to run?  " + std::string(kClear) +
                                    (saving ? "" : totals) +
                                    "There are 2 input nodes, please give the input values.\n\n"
                                    "Input vector:  \nPress 'enter' to continue: \n\n\n")
          << c.count_typed << saving;
      EXPECT_EQ(s.sim.recurrence_count, c.count);
      if (saving) {
        EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"), totals + saved(1) + saved(2) + "\n\n");
      }
    }
  }
}

TEST(RecurrentProductions, EachCycleFeedsItsOutputsBackAsInputs) {
  Session s("2\n2 0\n\n");
  make_network(s.sim, {2, 2});
  connect(s.sim, 1, 1, 1, 1.0f);
  connect(s.sim, 1, 2, 2, -1.0f);
  s.sim.recurrent_productions = true;
  open_save_file(s.sim, "out.txt");
  productions_from_keyboard(s.sim);
  // Output i becomes input i: (2, 0) -> (s(2), s(0)) -> (s(s(2)), s(-s(0))).
  const double a = 1.0 / (1.0 + std::exp(-2.0));
  // With weights 1 and -1 on the straight connections, the first cycle gives s(2) = 0.88080 and
  // s(0) = 0.5. The second takes these as inputs and gives s(0.88080) = 0.70699 and s(-0.5) =
  // 0.37754.
  const std::string first = logistic_8_5(2.0) + logistic_8_5(0.0);
  const std::string second = logistic_8_5(a) + logistic_8_5(-0.5);
  EXPECT_EQ(split_screens(s.con.output())[1],
            "There are 2 input nodes, please give the input values.\n\nInput vector:  "
            "\noutput vector:  " + first + "\noutput vector:  " + second +
                "\nPress 'enter' to continue: \n\n\n");
  Node* in = s.sim.net.first_layer->first_node;
  Node* out = s.sim.net.first_layer->next->first_node;
  // The outputs are copied back after the last cycle too, so the input layer ends with the final
  // outputs and not with the inputs that produced them.
  EXPECT_EQ(in->activation, out->activation);
  EXPECT_EQ(in->next->activation, out->next->activation);
  // After the totals line come the typed vector and then one line of outputs per cycle, with an
  // empty line to end the record.
  EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"),
            "Total recurrent cycles is 2\n" + saved(2) + saved(0) + "\n" + saved(a) + saved(0.5) + "\n" +
                saved(1.0 / (1.0 + std::exp(-a))) + saved(1.0 / (1.0 + std::exp(0.5))) + "\n\n");
}

TEST(RecurrentProductions, FromTheFileTakesTheFirstVectorWithTheRuleOfSeven) {
  Session s("1\n\n");
  make_network(s.sim, {9, 9});
  // The first vector takes nine numbers across two lines, 1 to 9; 10 and 11 are skipped, and the
  // third line is not used, since a recurrent run starts from one vector.
  open_production_file(s.sim, "p.txt", "1 2 3 4 5\n6 7 8 9 10 11\n12 13 14 15 16 17 18 19 20\n");
  s.sim.recurrent_productions = true;
  open_save_file(s.sim, "out.txt");
  productions_from_file(s.sim);
  std::string seven, two, saved_seven, saved_two;
  for (int i = 1; i <= 7; ++i) seven += f85(i), saved_seven += saved(i);
  for (int i = 8; i <= 9; ++i) two += f85(i), saved_two += saved(i);
  // Index 2, because the screen is cleared once before the question for the cycles and again after
  // it. The nine inputs split as 7 and 2, the nine outputs as 8 and 1.
  EXPECT_EQ(split_screens(s.con.output())[2],
            "Input vector:   " + seven + "\n" + indent + two + "\noutput vector:  " + repeat(f85(0.5), 8) + "\n" +
                indent + f85(0.5) + "\nPress 'enter' to continue: \n\n\n");
  // In the save file the inputs keep the wrap after seven, but the nine outputs stay on one line.
  EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"), "Total recurrent cycles is 1\n" + saved_seven + "\n" +
                                                            saved_two + "\n" + repeat(saved(0.5), 9) + "\n\n");
}

TEST(RecurrentProductions, FromAFileWithoutACompleteVector) {
  struct Case {
    const char* file;
    const char* shown;  // the input vector shown, or null for the message
  };
  const Case cases[] = {
      {"", nullptr},
      {"1\n", nullptr},
      {"x y\n", nullptr},
      {"x y\n3 4\n", "Input vector:    3.00000 4.00000\n"},
  };
  for (const Case& c : cases) {
    // Zero cycles leave just the input vector to show, so a case needs no expected outputs.
    Session s("0\n\n");
    make_network(s.sim, {2, 2});
    open_production_file(s.sim, "p.txt", c.file);
    s.sim.recurrent_productions = true;
    // With a save file open the totals line goes there, and the screen holds nothing but the
    // vector or the message.
    open_save_file(s.sim, "out.txt");
    productions_from_file(s.sim);
    const std::string screen = split_screens(s.con.output())[2];
    if (c.shown) {
      EXPECT_EQ(screen, c.shown + std::string("Press 'enter' to continue: \n\n\n")) << c.file;
    } else {
      EXPECT_EQ(screen, "The production file holds no complete input vector.\n\nPress 'enter' to continue: \n\n\n")
          << c.file;
      // Without a complete vector nothing is written, not even the totals line.
      EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"), "") << c.file;
    }
  }
}

}  // namespace
}  // namespace quorvel::test
