// The command loop of the learning paradigms command interpreter, its
// menu-driven mode and the schedule entry screen.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/format.h"
#include "console/menu.h"
#include "console/pager.h"
#include "lpci/curve_chart.h"
#include "lpci/dialogues/commands.h"
#include "lpci/dialogues/help_pager.h"
#include "lpci/dialogues/lpci.h"
#include "state/simulator.h"
#include "training/dialogues/interrupt_window.h"
#include "training/dialogues/training_dialogues.h"

#ifndef QUORVEL_DATA_DIR
// This has to be a string literal, because show_help joins it to its neighbours at compile time. A
// build may define its own.
#define QUORVEL_DATA_DIR "/usr/local/share/quorvel"
#endif

namespace quorvel {

namespace {

constexpr std::size_t kLineChars = 79;

// The help file here, else the installed one; empty when there is none.
std::string help_file_path() {
  std::error_code ec;
  // With an error_code the test doesn't throw: a path that can't be examined counts as no file,
  // and the search goes on.
  if (std::filesystem::is_regular_file("lpci.hlp", ec)) return "lpci.hlp";
  if (std::filesystem::is_regular_file(installed_help_path(), ec)) return installed_help_path();
  return "";
}

// A missing, unreadable or empty file all give an empty list, which show_help reports as no help
// found.
std::vector<std::string> help_lines() {
  std::vector<std::string> lines;
  const std::string path = help_file_path();
  if (path.empty()) return lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

int terminal_rows() {
  winsize size{};
  // The call fails when the output is no terminal, and some terminals report 0 rows; both get 25.
  // Requiring more than 2 rows leaves show_help, which takes one off for the prompt, a page of at
  // least 2 lines.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 2) return size.ws_row;
  return 25;
}

}  // namespace

std::string installed_help_path() { return std::string(QUORVEL_DATA_DIR) + "/lpci.hlp"; }

void show_help(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  // At the terminal the user's pager shows it, when there is one.
  if (con.interactive() && !help_file_path().empty()) {
    // The pager is another process on the same terminal, so the cleared screen must be out before
    // it draws.
    con.flush();
    if (show_in_pager(help_file_path())) return;
  }
  const std::vector<std::string> lines = help_lines();
  if (lines.empty()) {
    con.print(fit_lines("No help file lpci.hlp found, neither here nor in " QUORVEL_DATA_DIR "\n"));
    return;
  }
  // A screenful at a time for a user at a terminal; a script gets the text
  // straight, so the pager never takes a line meant as a command.
  Pager pager(con, "-- More -- (Enter: next page, q: back to LPCI) ",
              con.interactive() ? terminal_rows() - 1 : 0);
  pager.quits_on_q();
  for (const std::string& line : lines) {
    if (pager.page_full() && !pager.next_page()) return;
    con.print(line);
    con.print("\n");
    pager.count(1);
  }
}

void read_command_line(Simulator& sim, CommandLine& line) {
  std::string text = sim.con.read_command_line(kLineChars);
  // The copy is taken first, as the move below gives the text away.
  line.copy = text;
  line.words = WordReader(std::move(text));
  // Flushed line by line, so the trace holds the last command even if the program dies while
  // running it.
  if (std::FILE* trace = sim.trace_fp.get()) {
    std::fwrite(line.copy.data(), 1, line.copy.size(), trace);
    std::fputc('\n', trace);
    std::fflush(trace);
  }
}

void run_lpci(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (!sim.network_defined() || !sim.training_loaded()) {
    con.print_newlines(2);
    con.print_spaces(7);
    con.print("You need to SPECIFY A TRAINING SET and OPEN A ");
    con.print("NETWORK before learning.\n");
    con.pause(18, Console::kPressEnterOneSpace);
    return;
  }
  con.print(" Loading Learning Paradigms Command Interpreter (LPCI) \n");
  con.print(" loading completely! \n");
  con.print(" Type HELP to see the commands listing \n");
  con.print(" Type MENU to set menu-driven mode\n");
  con.print(" Type EXIT to go back to top menu\n");
  sim.log_paused = true;
  // The flag outlives this function, so one left by an earlier exit would end the loop before the
  // first prompt.
  sim.leave_interpreter = false;
  CommandLine line;
  while (!sim.leave_interpreter) {
    con.print("LPCI> ");
    // A line may hold several commands. The inner loop runs them until no word is left, and only
    // then is leave_interpreter looked at again.
    read_command_line(sim, line);
    while (std::optional<std::string> word = line.words.next_word()) run_command_word(sim, *word, line);
  }
}

namespace {

void draw_menu_mode(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("Learning Paradigms Menu-driven Mode\n\n");
  con.print("(b) Error Propagation Learning Process\n");
  con.print("(a) Simulated Annealing + Error Propagation process\n");
  con.print("(s) Set Annealing Schedule\n");
  con.print("(e) Exit to top menu\n");
  con.print("(q) Quit to Learning Paradigms Command Interpreter\n");
  con.print_newlines(2);
  con.print("Enter Command Letter:  ");
}

// Both e and q leave this menu, but only e sets the flag that ends the LPCI loop too. The result
// of train_once is not needed, as no rest of a line waits here. For run_annealing the pointer's
// type picks the overload that takes the simulator alone.
const MenuCommand<Simulator> kMenuModeCommands[] = {
    {.letter = 'b', .run = [](Simulator& sim) { train_once(sim); }},
    {.letter = 'a', .run = run_annealing},
    {.letter = 's', .run = schedule_entry_screen},
    {.letter = 'e', .run = [](Simulator& sim) { sim.leave_interpreter = true; }, .leaves = true},
    {.letter = 'q', .leaves = true},
};

const Menu<Simulator> kMenuMode{kMenuModeCommands, "\n Enter one of (", " "};

}  // namespace

void run_menu_mode(Simulator& sim) { kMenuMode.run(sim, sim.con, draw_menu_mode); }

void schedule_entry_screen(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("\n Synopsis: SET SCHEDULE epochs lowbound upbound");
  con.print(" [;epochs lowerbound upbound ..]\n\n");
  con.print("   Example: set schedule 1000 -1 1;2000 -0.5 0.5\n\n");
  con.print(" *  Enables annealing when the number of epochs reachs 1000,\n");
  con.print("    then applies random weight changes with lower bound -1 \n");
  con.print("    and upper bound 1.  The second schedule can be applied after\n");
  con.print("    the first schedule is done.\n\n");
  con.print("====> ");
  CommandLine line;
  read_command_line(sim, line);
  // Any set command works here, not just schedule. A line that is empty or starts with another
  // word is passed over, and what run_set leaves unread is not run, since there is no loop.
  if (std::optional<std::string> word = line.words.next_word(); word && *word == "set") run_set(sim, line);
  // Holds the messages on the screen, which the menu clears when it is drawn again.
  con.pause(0, Console::kPressReturn);
}

}  // namespace quorvel
