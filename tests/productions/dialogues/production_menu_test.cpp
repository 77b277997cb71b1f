/*
 * Drives the production menu with scripted keyboard input and checks both the text it prints and
 * the simulator state it leaves behind. Each test puts all its typed lines into a Session, runs
 * production_menu until q or the end of the input, then compares screens, open files and switches.
 * Two helpers serve the screen checks: one builds the full expected menu, the other picks the last
 * menu out of the output. A script must also hold an empty line for each pause after a failed
 * open, or the following letters would no longer reach the menu.
 */
#include <gtest/gtest.h>

#include "productions/dialogues/productions.h"
#include "productions/fixture.h"
#include "shell/dialogues.h"

namespace quorvel::test {
namespace {

// The switches are passed already padded to three characters, " ON" or "OFF", because the spacing
// after them is fixed. Whole screens are compared with this text, so each space and newline
// counts.
std::string menu_screen(const std::string& recurrent, int count, const std::string& saving,
                        const std::string& save_file, const std::string& file) {
  return "\n\n\n\n\n                             PRODUCTION MENU\n\n\n"
         "   (r)  Recurrent productions (on/off): " + recurrent +
         "        Number of recurrence: " + std::to_string(count) + "\n" +
         "   (s)  Save productions (on/off): " + saving + "             Save file:     " +
         save_file + "\n" +
         "   (p)  Specify/change productions file            Current file:  " + file + "\n" +
         "   (v)  View/Edit production file.\n"
         "   (f)  Do productions from file.\n"
         "   (k)  Do productions from keyboard.\n"
         "   (q)  Quit\n\n\n\n\n\n\n\n\n\n"
         "Enter command letter:  ";
}

// Skips screens without the menu title, such as those of file prompts and error messages. The
// result is empty when no menu was drawn.
std::string last_menu_screen(const std::string& output) {
  std::string last;
  for (const std::string& screen : split_screens(output)) {
    if (screen.find("PRODUCTION MENU") != std::string::npos) last = screen;
  }
  return last;
}

TEST(ProductionMenu, EntryResetsRecurrenceAndSavingButKeepsCountAndInputFile) {
  // The first visit uses everything up to the first q; the second q is left for the second call
  // below.
  Session s("s\ny\nout.txt\nr\nq\nq\n");
  s.sim.recurrence_count = 5;
  open_production_file(s.sim, "vectors.txt", "1 2\n");
  production_menu(s.sim);
  EXPECT_EQ(last_menu_screen(s.con.output()), menu_screen(" ON", 5, " ON", "out.txt", "vectors.txt"));
  EXPECT_EQ(s.sim.production_save_fp, nullptr);
  EXPECT_EQ(s.sim.save_productions(), 0);

  s.con.clear_output();
  production_menu(s.sim);
  // With only q left to type, this screen can show only what entering the menu did to the
  // settings.
  EXPECT_EQ(split_screens(s.con.output())[1], menu_screen("OFF", 5, "OFF", "empty", "vectors.txt"));
  EXPECT_FALSE(s.sim.recurrent_productions);
  EXPECT_EQ(s.sim.production_file, "vectors.txt");
  EXPECT_NE(s.sim.production_fp, nullptr);
}

TEST(ProductionMenu, Behaviours) {
  struct Case {
    const char* name;
    const char* existing_file;  // written before the run when not null
    const char* input;
    std::vector<std::string> in_last_menu;
    std::vector<std::string> in_output;
    // Exact number of times the short prompt appears. Typing x, Q, r, q gives 2: x and the capital
    // Q are each turned down, then r is taken.
    int reprompts;
  };
  const std::string pause20 = std::string(20, '\n') + "Press 'enter' to continue:  ";
  const std::string pause22 = std::string(22, '\n') + "Press 'enter' to continue:  ";
  const Case cases[] = {
      {"r switches recurrence on", nullptr, "r\nq\n", {"(on/off):  ON        Number"}, {}, 0},
      {"r twice switches it off", nullptr, "r\nr\nq\n", {"(on/off): OFF        Number"}, {}, 0},
      {"second prompt does not list r but takes it", nullptr, "x\nQ\nr\nq\n",
       {"(on/off):  ON        Number"}, {}, 2},
      {"only the first letter counts", nullptr, "rest\nquit now\n", {"(on/off):  ON"}, {}, 0},
      {"missing production file", nullptr, "p\nmissing.txt\n\nq\n", {"Current file:  empty\n"},
       {"\n\n   Unable to open missing.txt!\n" + pause20}, 0},
      {"a folder is no production file", nullptr, "p\n.\n\nq\n", {"Current file:  empty\n"},
       {"   Unable to open .!\n"}, 0},
      {"a long name is taken whole", "a_production_file_named_at_length.txt",
       "p\na_production_file_named_at_length.txt\nq\n",
       {"Current file:  a_production_file_named_at_length.txt\n"}, {}, 0},
      {"saving on", nullptr, "s\ny\nout.txt\nq\n",
       {"(on/off):  ON             Save file:     out.txt\n"},
       {"Save productions in a file? (y/n): \nEnter file name to save productions:  "}, 0},
      {"saving off again", nullptr, "s\ny\nout.txt\ns\nn\nq\n",
       {"(on/off): OFF             Save file:     empty\n"}, {}, 0},
      {"save file that cannot be created", nullptr, "s\ny\nno/such/out.txt\n\nq\n",
       {"(on/off): OFF             Save file:     empty\n"},
       {"There are problems opening file no/such/out.txt." + pause22}, 0},
  };
  for (const Case& c : cases) {
    Session s(c.input);
    // Has to follow the Session, whose fresh folder receives the file, and precede the menu that
    // opens it.
    if (c.existing_file) s.dir.write(c.existing_file, "1\n");
    production_menu(s.sim);
    const std::string& out = s.con.output();
    std::string menu = last_menu_screen(out);
    for (const std::string& part : c.in_last_menu) EXPECT_NE(menu.find(part), std::string::npos) << c.name << "\n" << menu;
    for (const std::string& part : c.in_output) EXPECT_NE(out.find(part), std::string::npos) << c.name;
    EXPECT_EQ(count_of(out, "\nEnter one letter (p s v f k q):  "), c.reprompts) << c.name;
    // Holds also for the cases that quit with saving still on: leaving the menu closes the save
    // file.
    EXPECT_EQ(s.sim.production_save_fp, nullptr) << c.name;
    EXPECT_EQ(s.sim.save_productions(), 0) << c.name;
  }
}

TEST(ProductionMenu, OnlyASuccessfulOpenReplacesTheProductionFile) {
  // Opens a.txt, fails on missing.txt, answers the pause with the empty line, then opens b.txt.
  Session s("p\na.txt\np\nmissing.txt\n\np\nb.txt\nq\n");
  s.dir.write("a.txt", "1\n");
  s.dir.write("b.txt", "2\n");
  production_menu(s.sim);
  EXPECT_EQ(s.sim.production_file, "b.txt");
  ASSERT_NE(s.sim.production_fp, nullptr);
  EXPECT_EQ(s.sim.production_open(), 1);
  // Reading '2' shows that the stream itself, not just the name, belongs to b.txt and still stands
  // at its start.
  EXPECT_EQ(std::fgetc(s.sim.production_fp.get()), '2');
  std::string out = s.con.output();
  EXPECT_NE(out.find("Current file:  a.txt"), std::string::npos);
  EXPECT_NE(out.find("   Unable to open missing.txt!"), std::string::npos);
}

// Tries the clash in both orders: saving into the open input file, then opening the current save
// file as input. Each refusal is followed by an empty line for its pause.
TEST(ProductionMenu, InputAndSaveFileCannotBeOneFile) {
  // Saving into the open input file would empty it.
  Session s("p\nvectors.txt\ns\ny\nvectors.txt\n\ns\ny\nout.txt\np\nout.txt\n\nq\n");
  s.dir.write("vectors.txt", "1 2\n");
  production_menu(s.sim);
  EXPECT_EQ(s.dir.read("vectors.txt"), "1 2\n");
  const std::string& out = s.con.output();
  EXPECT_NE(out.find("There are problems opening file vectors.txt."), std::string::npos);
  EXPECT_NE(out.find("   Unable to open out.txt!"), std::string::npos);
  EXPECT_EQ(s.sim.production_file, "vectors.txt");
}

TEST(ProductionMenu, FailedSaveOpenWaitsForAFreshEnter) {
  // The input stops right after the file name. If the newline ending that name also satisfied the
  // pause, the menu would be drawn again and the output would not end with the pause text.
  Session s("s\ny\nno/such/out.txt\n");
  EXPECT_THROW(production_menu(s.sim), InputEnded);
  const std::string& out = s.con.output();
  // 28 is the length of the pause text, its two trailing spaces included.
  EXPECT_EQ(out.substr(out.size() - 28), "Press 'enter' to continue:  ");
}

}  // namespace
}  // namespace quorvel::test
