#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/format.h"
#include "base/open_file.h"
#include "console/menu.h"
#include "productions/dialogues/productions.h"
#include "state/simulator.h"

namespace quorvel {

namespace {

// True when the open stream and the named file are one and the same file.
// Reading and writing one file at once would lose the input and let a
// listing chase its own output without end.
bool same_file(std::FILE* fp, const std::string& path) {
  if (!fp) return false;
  struct stat open_file {};
  struct stat named {};
  if (fstat(fileno(fp), &open_file) != 0 || stat(path.c_str(), &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// Closes the save file. Productions that could not be written (a full
// disk, say) are reported, with a pause, rather than lost unnoticed.
void close_save_file(Simulator& sim) {
  std::FILE* fp = sim.production_save_fp.release();
  if (!fp) return;
  bool failed = std::ferror(fp) != 0;
  failed = std::fclose(fp) != 0 || failed;
  if (!failed) return;
  Console& con = sim.con;
  con.print(fit_lines("\nThe productions could not all be written to " + sim.production_save_file + "."));
  con.pause(22);
}

void draw_production_menu(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print_newlines(5);
  con.print("                             PRODUCTION MENU");
  con.print_newlines(3);
  con.printf("   (r)  Recurrent productions (on/off): %3s", sim.recurrent_productions ? " ON" : "OFF");
  con.printf("        Number of recurrence: %d\n", sim.recurrence_count);
  con.printf("   (s)  Save productions (on/off): %3s     ", sim.save_productions() ? " ON" : "OFF");
  con.printf("        Save file:     %s\n", sim.production_save_file.c_str());
  con.print("   (p)  Specify/change productions file    ");
  con.printf("        Current file:  %s\n", sim.production_file.c_str());
  con.print("   (v)  View/Edit production file.\n");
  con.print("   (f)  Do productions from file.\n");
  con.print("   (k)  Do productions from keyboard.\n");
  con.print("   (q)  Quit");
  con.print_newlines(10);
  con.print("Enter command letter:  ");
}

// r is drawn on the menu but, unlike the others, not named when the menu
// asks again for a letter.
const MenuCommand<Simulator> kProductionCommands[] = {
    {.letter = 'r',
     .run = [](Simulator& sim) { sim.recurrent_productions = !sim.recurrent_productions; },
     .listed = false},
    {.letter = 'p', .run = specify_production_file},
    {.letter = 's', .run = choose_save_file},
    {.letter = 'v', .run = view_production_file},
    {.letter = 'f', .run = productions_from_file},
    {.letter = 'k', .run = productions_from_keyboard},
    {.letter = 'q', .run = close_save_file, .leaves = true},
};

const Menu<Simulator> kProductionMenu{kProductionCommands, "\nEnter one letter (", " ",
                                      /*clear_before_command=*/true};

}  // namespace

void production_menu(Simulator& sim) {
  Console& con = sim.con;
  sim.recurrent_productions = false;
  close_save_file(sim);
  sim.production_save_file = "empty";
  kProductionMenu.run(sim, con, draw_production_menu);
}

void specify_production_file(Simulator& sim) {
  Console& con = sim.con;
  con.print("Enter file name:  ");
  std::string name = con.read_word();
  con.wait_for_enter();
  std::FILE* fp = nullptr;
  // The file being written as the save file cannot be read at the same time.
  if (!same_file(sim.production_save_fp.get(), name)) fp = open_for_reading(name);
  if (!fp) {
    con.clear_screen();
    con.print_newlines(2);
    con.printf("   Unable to open %s!\n", name.c_str());
    con.pause(20);
    return;
  }
  sim.production_fp.reset(fp);
  sim.production_file = name;
}

void choose_save_file(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  con.print("Save productions in a file?");
  if (!con.ask_yes_no()) {
    close_save_file(sim);
    sim.production_save_file = "empty";
    return;
  }
  close_save_file(sim);
  con.print("\nEnter file name to save productions:  ");
  sim.production_save_file = con.read_word();
  con.wait_for_enter();
  std::FILE* fp = nullptr;
  // Emptying the open production input file would destroy it while it is read.
  if (!same_file(sim.production_fp.get(), sim.production_save_file)) {
    fp = std::fopen(sim.production_save_file.c_str(), "w");
  }
  if (!fp) {
    con.printf("There are problems opening file %s.", sim.production_save_file.c_str());
    sim.production_save_file = "empty";
    con.pause(22);
    return;
  }
  sim.production_save_fp.reset(fp);
}

}  // namespace quorvel
