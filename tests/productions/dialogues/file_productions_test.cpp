/*
 * Runs productions_from_file on small networks with a scripted keyboard and compares whole screens
 * and the whole save file. Each vector read from the production file sets the input activations,
 * the outputs are computed, and both are shown and, if a save file is open, written there too.
 * Screens are filled with complete productions and end at a pause, so the number of newlines given
 * to a Session has to match the pauses expected. Where no edges are connected, the outputs are
 * 0.5, the logistic of zero, which keeps the expected texts simple.
 */
#include <gtest/gtest.h>

#include "productions/dialogues/productions.h"
#include "productions/fixture.h"

namespace quorvel::test {
namespace {

TEST(ProductionsFromFile, RefusedWithoutNetworkOrFile) {
  const std::string message =
      "\n\n\nA NETWORK and a PRODUCTION file have to be SPECIFED\n"
      "before doing productions from a file.\n\n"
      "To specify a network choose 'b' at the main menu." +
      std::string(17, '\n') + "Press 'enter' to continue:  ";
  // Each pass leaves out one of the two requirements, and either one missing gives the same
  // message. The single newline answers its pause.
  for (bool network : {false, true}) {
    Session s("\n");
    if (network) make_network(s.sim, {2, 2});
    if (!network) open_production_file(s.sim, "p.txt", "1 2\n");
    productions_from_file(s.sim);
    EXPECT_EQ(s.con.output(), kClear + message) << network;
  }
}

TEST(ProductionsFromFile, TwoByTwoOverTwentyLinesPausesAfterEverySeventh) {
  // Each run stops three times, at two full pages and at the end, so two runs use up six newlines.
  Session s(std::string(6, '\n'));
  make_network(s.sim, {2, 2});
  std::string file;
  for (int i = 1; i <= 20; ++i) file += std::to_string(i) + " " + std::to_string(i) + ".5\n";
  open_production_file(s.sim, "p.txt", file);
  open_save_file(s.sim, "out.txt");

  auto block = [](int i) {
    return "Input vector:   " + f85(i) + f85(i + 0.5) + "\nOutput vector:  " + f85(0.5) + f85(0.5) + "\n\n";
  };
  std::string screens[3];
  std::string record;
  for (int i = 1; i <= 20; ++i) {
    // Productions 1 to 7 go to screen 0, 8 to 14 to screen 1 and 15 to 20 to screen 2, which ends
    // with the closing prompt instead of the one for more.
    screens[(i - 1) / 7] += block(i);
    record += saved(i) + saved(i + 0.5) + "\n" + saved(0.5) + saved(0.5) + "\n\n";
  }
  const std::string more = "\nMore productions coming, press 'enter':  ";
  const std::string end = "\nTo continue press 'Enter': ";
  // The first element is the empty text before the first screen clear.
  const std::vector<std::string> expected = {"", screens[0] + more, screens[1] + more, screens[2] + end};

  productions_from_file(s.sim);
  EXPECT_EQ(split_screens(s.con.output()), expected);
  // The next run starts at the top of the file again.
  s.con.clear_output();
  productions_from_file(s.sim);
  EXPECT_EQ(split_screens(s.con.output()), expected);
  // The save file stays open between the runs, so the second run's records follow the first's.
  EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"), record + record);
}

// The productions of a file are made a batch at a time, and the next batch
// is read and recalled while one is shown, but the screen, the save file
// and the records get them page by page: input that ends at the second
// pause leaves the two pages shown and saved, nothing of the third, and
// the activations of the last production shown.
TEST(ProductionsFromFile, InputEndingAtAPauseLeavesJustThePagesShownSaved) {
  // The one newline passes the first pause; the second pause finds no input and throws InputEnded,
  // after 2 * 7 = 14 productions.
  Session s("\n");
  make_network(s.sim, {2, 2});
  std::string file;
  for (int i = 1; i <= 3000; ++i) file += std::to_string(i) + " 0\n";
  open_production_file(s.sim, "p.txt", file);
  open_save_file(s.sim, "out.txt");
  EXPECT_THROW(productions_from_file(s.sim), InputEnded);
  EXPECT_EQ(count_of(s.con.output(), "Input vector:"), 14);
  std::string record;
  for (int i = 1; i <= 14; ++i) record += saved(i) + saved(0) + "\n" + saved(0.5) + saved(0.5) + "\n\n";
  EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"), record);
  const Node* input = s.sim.net.first_layer->first_node;
  // The activations must be those of the 14th vector, although later vectors have already been
  // read and recalled by then.
  EXPECT_EQ(input->activation, 14.0f);
  EXPECT_EQ(input->next->activation, 0.0f);
}

// A file large enough to be read in runs and shown from texts made in
// parts on several threads: the screens and the save file as production
// after production alone gives them, each production a page of its own.
TEST(ProductionsFromFile, LargeFilesShowAndSaveEachProductionInTurn) {
  constexpr int kInputs = 300;
  constexpr int kVectors = 500;
  // Every production here fills its page, so a pause follows each of the 500, the last one
  // included, and the closing prompt takes one more newline.
  Session s(std::string(kVectors + 1, '\n'));
  make_network(s.sim, {kInputs, 2});
  std::string file;
  std::vector<std::string> expected_screens{""};
  std::string expected_saved;
  // Breaks the line after each seventh value unless it is the last of the vector. The screen
  // continues under a 16-space indent and the save file without one; 300 values thus take 43
  // lines, the last holding 6.
  auto rule_of_seven = [](const std::vector<double>& values, std::string& screen, std::string& saved_text) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      screen += f85(values[i]);
      saved_text += saved(values[i]);
      if ((i + 1) % 7 == 0 && i + 1 < values.size()) {
        screen += "\n" + std::string(16, ' ');
        saved_text += "\n";
      }
    }
  };
  for (int v = 0; v < kVectors; ++v) {
    std::vector<double> inputs;
    for (int i = 0; i < kInputs; ++i) {
      // Steps run from 0 to 2400, which gives values from -12.00 to 12.00 in hundredths; vector 1,
      // input 0 has step 37 and so the value -11.63.
      const int step = (v * 37 + i * 11) % 2401;
      char number[32];
      std::snprintf(number, sizeof number, "%.6f", step / 100.0 - 12.0);
      file += number;
      file += i + 1 < kInputs ? " " : "\n";
      // The expected value is parsed back from the written text as a float, so that it carries the
      // same single-precision rounding as a number read from the file.
      inputs.push_back(static_cast<double>(std::strtof(number, nullptr)));
    }
    std::string screen = "Input vector:   ";
    rule_of_seven(inputs, screen, expected_saved);
    screen += "\nOutput vector:  ";
    expected_saved += "\n";
    rule_of_seven({0.5, 0.5}, screen, expected_saved);
    screen += "\n\n";
    expected_saved += "\n\n";
    expected_screens.push_back(screen + "\nMore productions coming, press 'enter':  ");
  }
  expected_screens.push_back("\nTo continue press 'Enter': ");
  open_production_file(s.sim, "p.txt", file);
  open_save_file(s.sim, "out.txt");
  productions_from_file(s.sim);
  EXPECT_EQ(split_screens(s.con.output()), expected_screens);
  EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"), expected_saved);
}

TEST(ProductionsFromFile, OutputsFollowTheWeightsAndThresholds) {
  Session s("\n");
  make_network(s.sim, {2, 2});
  connect(s.sim, 1, 1, 1, 1.0f);
  connect(s.sim, 1, 2, 1, -0.5f);
  connect(s.sim, 1, 2, 2, 2.0f);
  // The threshold is added to the weighted sum: output 2 gets 1.5 * 2 + 0.25 = 3.25, while output
  // 1 gets 0.5 * 1 - 1.5 * 0.5 = -0.25.
  find_node(s.sim.net, 2, 2)->threshold = 0.25f;
  open_production_file(s.sim, "p.txt", "0.5 1.5\n");
  productions_from_file(s.sim);
  EXPECT_EQ(split_screens(s.con.output())[1],
            "Input vector:    0.50000 1.50000\nOutput vector:  " + logistic_8_5(0.5 - 0.75) +
                logistic_8_5(3.0 + 0.25) + "\n\n\nTo continue press 'Enter': ");
}

TEST(ProductionsFromFile, ReadsTheFirstNNumbersOfEachVectorAndSkipsWhatCannotBeRead) {
  struct Case {
    const char* file;
    std::vector<std::string> inputs;  // the input vectors shown, in order
  };
  // A vector may span lines, and once it is full the rest of its last line is skipped, as with "3
  // 4 text". A word that is no number drops the values gathered so far together with the rest of
  // that line: "1 x 2" gives nothing and reading goes on at "3 4". An incomplete vector at the end
  // of the file is not shown.
  const Case cases[] = {
      {"1 2 3 4 text\n5 6 # note\n", {"1 2", "5 6"}},
      {"1\n2\n3 4\n", {"1 2", "3 4"}},
      {"1 2\n3 4", {"1 2", "3 4"}},
      {"1 2 \n\n\n  3 4\n\n", {"1 2", "3 4"}},
      {"", {}},
      {"  \n\n \t\n", {}},
      {"1 x 2\n3 4\n", {"3 4"}},
      {"1 2\nfoo bar\n-7e-1 +8\n", {"1 2", "-0.7 8"}},
      {"1 2\n3", {"1 2"}},
      {"1 2\n3 .", {"1 2"}},
  };
  for (const Case& c : cases) {
    Session s("\n");
    make_network(s.sim, {2, 1});
    open_production_file(s.sim, "p.txt", c.file);
    productions_from_file(s.sim);
    const std::string& out = s.con.output();
    std::vector<std::string> shown;
    const std::string label = "Input vector:   ";
    for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1)) {
      // Two values of eight columns each make the 16 characters taken here.
      shown.push_back(out.substr(at + label.size(), 16));
    }
    std::vector<std::string> expected;
    for (const std::string& pair : c.inputs) {
      float a = 0, b = 0;
      std::sscanf(pair.c_str(), "%f %f", &a, &b);
      expected.push_back(f85(a) + f85(b));
    }
    EXPECT_EQ(shown, expected) << c.file;
    // The closing prompt is 28 characters long, and it comes even when the file gave no vector at
    // all.
    EXPECT_EQ(out.substr(out.size() - 28), "\nTo continue press 'Enter': ") << c.file;
  }
}

TEST(ProductionsFromFile, NineInputsWrapAfterTheSeventhAndPauseSooner) {
  // One newline for the pause after five productions and one for the end. The wrapped input line
  // makes a block four lines high, so five blocks take 20 lines, where seven blocks of three lines
  // took 21.
  Session s("\n\n");
  make_network(s.sim, {9, 1});
  std::string line;
  for (int i = 1; i <= 9; ++i) line += std::to_string(i) + " ";
  std::string file;
  for (int i = 0; i < 6; ++i) file += line + "\n";
  open_production_file(s.sim, "p.txt", file);
  open_save_file(s.sim, "out.txt");
  productions_from_file(s.sim);

  std::string first_seven, last_two, saved_seven, saved_two;
  for (int i = 1; i <= 7; ++i) first_seven += f85(i), saved_seven += saved(i);
  for (int i = 8; i <= 9; ++i) last_two += f85(i), saved_two += saved(i);
  const std::string block = "Input vector:   " + first_seven + "\n" + std::string(16, ' ') + last_two +
                            "\nOutput vector:  " + f85(0.5) + "\n\n";
  std::string five;
  for (int i = 0; i < 5; ++i) five += block;
  const std::vector<std::string> expected = {
      "", five + "\nMore productions coming, press 'enter':  ", block + "\nTo continue press 'Enter': "};
  EXPECT_EQ(split_screens(s.con.output()), expected);

  // The save file wraps at the same place as the screen, but the continued line starts without an
  // indent.
  const std::string record = saved_seven + "\n" + saved_two + "\n" + saved(0.5) + "\n\n";
  std::string all;
  for (int i = 0; i < 6; ++i) all += record;
  EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"), all);
}

TEST(ProductionsFromFile, EightOutputsWrapAfterTheSeventhOnly) {
  Session s("\n");
  make_network(s.sim, {1, 8});
  open_production_file(s.sim, "p.txt", "3\n");
  open_save_file(s.sim, "out.txt");
  productions_from_file(s.sim);
  std::string seven;
  for (int i = 0; i < 7; ++i) seven += f85(0.5);
  // The eighth output goes to an indented line of its own, and no further break follows it, since
  // breaks come only between values.
  EXPECT_EQ(split_screens(s.con.output())[1],
            "Input vector:   " + f85(3) + "\nOutput vector:  " + seven + "\n" + std::string(16, ' ') + f85(0.5) +
                "\n\n\nTo continue press 'Enter': ");
  std::string saved_seven;
  for (int i = 0; i < 7; ++i) saved_seven += saved(0.5);
  EXPECT_EQ(close_and_read_save_file(s.sim, "out.txt"), saved(3) + "\n" + saved_seven + "\n" + saved(0.5) + "\n\n");
}

}  // namespace
}  // namespace quorvel::test
