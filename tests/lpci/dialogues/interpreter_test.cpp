// The interpreter's command loop, menu-driven mode, schedule entry screen,
// help and tracing, driven through run_lpci on a scripted input.
#include <gtest/gtest.h>

#include <filesystem>

#include "lpci/lpci_fixture.h"
#include "training/dialogues/interrupt_window.h"

namespace quorvel::test {
namespace {

TEST(Lpci, RefusesWithoutNetworkOrTrainingSet) {
  const std::string refusal = std::string(kClear) + "\n\n       You need to SPECIFY A TRAINING SET and OPEN A " +
                              "NETWORK before learning.\n" + std::string(18, '\n') +
                              "Press 'enter' to continue: ";
  // Each pass lacks one of the two: first the network is missing and the training set is there,
  // then the other way round. Both must give the same screen, with no banner or prompt before it.
  for (bool with_network : {false, true}) {
    LpciFixture f("\nbps\n", with_network ? kNet231 : nullptr);
    if (!with_network) f.give_xor_set();
    f.lpci();
    EXPECT_EQ(f.con.output(), refusal) << with_network;
  }
}

TEST(Lpci, WordsAreSplitAndLookedUpExactly) {
  // Semicolons separate words just as blanks do, and case counts: HELP and ON are not known,
  // though help and on are. The word exit doesn't end its own line, so set still runs, but the bps
  // line is never read.
  LpciFixture f("\n ; ;\nHELP set\nset;;; trace ;ON\nexit set\nbps\n");
  f.give_xor_set();
  f.sim.log_fp.reset(std::fopen("before.log", "w"));
  ASSERT_TRUE(f.sim.log_on());
  f.lpci();
  EXPECT_EQ(f.con.output(), kLpciBanner +
                                "LPCI> "                                   // empty line
                                "LPCI> "                                   // blanks and semicolons
                                "LPCI> unknown command: HELP\n"            // rest of line dropped
                                "LPCI> Unexpected parameter of 'set trace'\n"
                                "LPCI>  No parameter of 'set' specified\n");  // after exit, then leave
  EXPECT_EQ(f.sim.log_on(), 0);  // cleared on entry
  EXPECT_TRUE(f.sim.leave_interpreter);
}

TEST(Lpci, ShellEscapeForms) {
  // The sign must stand alone as a word, so !echo is looked up as a command and fails. The shell
  // text ends at the first semicolon, and the words after it are commands again.
  LpciFixture f("! echo hi > out.txt; set\n!echo\n!\n!;; ;set\nexit\n");
  f.give_xor_set();
  f.lpci();
  EXPECT_EQ(f.con.output(), kLpciBanner +
                                "LPCI> \n\n\n No parameter of 'set' specified\n"
                                "LPCI> unknown command: !echo\n"
                                "LPCI> command string missing\n"
                                // " " is the command text here; then "set" runs
                                "LPCI> \n\n\n No parameter of 'set' specified\n"
                                "LPCI> ");
  EXPECT_EQ(f.dir.read("out.txt"), "hi\n");
}

TEST(Lpci, LongLinesAreReadInPiecesAndTraced) {
  // The command and name fill 8 + 71 = 79 characters, which is one piece of input. The 21 left
  // over are read as the next line, so they turn up as an unknown command instead of as part of
  // the file name.
  const std::string first = "set log " + std::string(71, 'a');  // 79 characters
  const std::string rest(21, 'b');
  // The line that turns tracing on is not traced, but the one that turns it off is. The line "set
  // trace ON" is typed at the schedule entry prompt and is traced although it sets no schedule.
  // The set schedule line comes after tracing has ended.
  LpciFixture f("set trace on\n" + first + rest + "\nshow x ; bps nonsense\nmenu\ns\n" +
                "set trace ON\n\nq\nset trace off\nset schedule 1 0 0\nexit\n");
  f.give_xor_set();
  f.lpci();
  EXPECT_NE(f.con.output().find("LPCI> Logging annealing performance data to " +
                                std::string(71, 'a') + "\nLPCI> unknown command: " + rest + "\n"),
            std::string::npos);
  // Menu letters and the Enter after "Press RETURN" are no command lines.
  EXPECT_EQ(f.dir.read("trace.cmd"),
            first + "\n" + rest + "\nshow x ; bps nonsense\nmenu\nset trace ON\nset trace off\n");
  EXPECT_EQ(f.sim.trace_on(), 0);
  EXPECT_EQ(f.sim.trace_fp, nullptr);
}

TEST(Lpci, TracingAndTheLogFileOutliveTheInterpreter) {
  LpciFixture f("set trace on; set log a.log\nexit\nbps\nexit\nset log\nexit\n");
  f.give_xor_set();
  f.lpci();
  EXPECT_EQ(f.sim.log_on(), 1);
  // The second session reads on from the same script, from bps to its exit. Entering it switches
  // logging off but not tracing.
  f.lpci();
  EXPECT_EQ(f.sim.trace_on(), 1);
  EXPECT_EQ(f.sim.log_on(), 0);      // logging is off again ...
  EXPECT_NE(f.sim.log_fp, nullptr);  // ... but the file stays open
  f.con.clear_output();
  // In the third session "set log" without a name closes the file that the first one opened, even
  // though logging has been off since the second.
  f.lpci();
  EXPECT_NE(f.con.output().find("LPCI> Log file closed\n"), std::string::npos);
  EXPECT_EQ(f.sim.log_fp, nullptr);
  // The trace file is still open and may hold buffered text, so it must be closed before it is
  // read. Its lines come from all three sessions.
  f.sim.close_open_files();
  EXPECT_EQ(f.dir.read("trace.cmd"), "exit\nbps\nexit\nset log\nexit\n");
}

TEST(Lpci, InterruptedTrainingDropsTheRestOfItsLine) {
  LpciFixture f("bps bps\nset\nexit\n");
  f.give_xor_set();
  f.sim.epochs_to_run = 50;
  interrupt_requested = 1;  // Ctrl-C during the first epoch
  f.lpci();
  // The second bps of the line would have added 50 epochs, so a count of 1 shows that it was
  // dropped.
  EXPECT_EQ(f.sim.epochs_run, 1);
  EXPECT_EQ(interrupt_requested, 0);
  // Only the rest of the interrupted line is lost. The next line is read and run as usual.
  EXPECT_NE(f.con.output().find("LPCI>  No parameter of 'set' specified\n"), std::string::npos);
}

TEST(LpciMenu, LettersAndTheScheduleEntryScreen) {
  // B is refused because letters are matched by case. Then s is chosen three times, with a valid
  // schedule, with another command and with an empty line. Each entry is followed by an empty line
  // for Press RETURN, so the last one takes two. After q, the second menu line is left through e.
  LpciFixture f("menu set\nB\ns\nset schedule 5 -1 1;6 -0.5 0.5\n\ns\nbps set log x\n\ns\n\n\nq\n"
                "menu bps\ne\n");
  f.give_xor_set();
  f.lpci();
  const std::string menu =
      "Learning Paradigms Menu-driven Mode\n\n"
      "(b) Error Propagation Learning Process\n"
      "(a) Simulated Annealing + Error Propagation process\n"
      "(s) Set Annealing Schedule\n"
      "(e) Exit to top menu\n"
      "(q) Quit to Learning Paradigms Command Interpreter\n\n\n"
      "Enter Command Letter:  ";
  const std::string entry =
      "\n Synopsis: SET SCHEDULE epochs lowbound upbound [;epochs lowerbound upbound ..]\n\n"
      "   Example: set schedule 1000 -1 1;2000 -0.5 0.5\n\n"
      " *  Enables annealing when the number of epochs reachs 1000,\n"
      "    then applies random weight changes with lower bound -1 \n"
      "    and upper bound 1.  The second schedule can be applied after\n"
      "    the first schedule is done.\n\n"
      "====> ";
  // The output is cut at each screen clear, so an index counts clears: 0 is what came before the
  // first, 4, 6 and 8 are the menu shown again after each entry screen, and 10 is the cleared
  // screen left by e.
  std::vector<std::string> screens = split_screens(f.con.output());
  ASSERT_EQ(screens.size(), 11u);
  EXPECT_EQ(screens[1], " Loading Learning Paradigms Command Interpreter (LPCI) \n"
                        " loading completely! \n"
                        " Type HELP to see the commands listing \n"
                        " Type MENU to set menu-driven mode\n"
                        " Type EXIT to go back to top menu\n"
                        "LPCI> ");
  // A wrong letter adds a prompt to the same screen without a clear, so the menu and the message
  // are one entry.
  EXPECT_EQ(screens[2], menu + "\n Enter one of (b a s e q):  ");
  EXPECT_EQ(screens[3], entry +
                            "Annealing schedule set to 5 epochs\n"
                            "Annealing weights randomized to values between -1.000000 and 1.000000\n"
                            "Annealing schedule set to 6 epochs\n"
                            "Annealing weights randomized to values between -0.500000 and 0.500000\n"
                            "Press RETURN to continue!");
  EXPECT_EQ(screens[5], entry + "Press RETURN to continue!");  // bps: nothing happens
  EXPECT_EQ(screens[7], entry + "Press RETURN to continue!");  // an empty line
  // q goes back to the line that held "menu": its "set" runs, then the prompt.
  EXPECT_EQ(screens[8], menu + " No parameter of 'set' specified\nLPCI> ");
  // e: the rest of the line runs (a training run of 0 epochs), then back to the main menu.
  EXPECT_EQ(screens[9], menu);
  EXPECT_EQ(screens[10], "");
  // The later visits to the entry screen, with bps and with an empty line, must leave the two
  // triples of the first visit as they were.
  EXPECT_EQ(schedule_triples(f.sim), (Triples{{5, -1.0f, 1.0f}, {6, -0.5f, 0.5f}}));
  EXPECT_FALSE(f.sim.schedule.empty());
  EXPECT_TRUE(f.sim.leave_interpreter);
  EXPECT_FALSE(f.dir.exists("x"));  // words after "bps" at "====> " are not commands
}

TEST(LpciHelp, PrintsTheHelpFileFromTheCurrentFolder) {
  // Both words print the page, so one line shows it twice, each time after a clear and with no
  // prompt between.
  LpciFixture f("help ?\nexit\n");
  f.give_xor_set();
  copy_example("lpci.hlp");
  const std::string text = read_file("lpci.hlp");
  ASSERT_FALSE(text.empty());
  f.lpci();
  EXPECT_EQ(f.con.output(), kLpciBanner + "LPCI> " + kClear + text + kClear + text + "LPCI> ");
}

TEST(LpciHelp, SaysSoWhenThereIsNoHelpFile) {
  // An installed help file would be found when the current folder has none, and the message under
  // test would never appear.
  if (std::filesystem::exists(installed_help_path())) GTEST_SKIP() << "a help file is installed";
  LpciFixture f("help\nexit\n");
  f.give_xor_set();
  f.lpci();
  std::vector<std::string> screens = split_screens(f.con.output());
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[2].rfind("No help file lpci.hlp found", 0), 0u);
  // The one newline ends the message. The prompt that follows has none, so a second would mean
  // extra text on the screen.
  EXPECT_EQ(std::count(screens[2].begin(), screens[2].end(), '\n'), 1);
}

}  // namespace
}  // namespace quorvel::test
