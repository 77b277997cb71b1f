// A menu as a table of its command letters, each with what it does. The
// letters the menu accepts are the table's; when another letter comes, the
// menu asks again naming the listed letters in table order. A letter may
// be accepted without being listed.
#pragma once

#include <span>
#include <string>

#include "console/console.h"

namespace quorvel {

template <class State>
struct MenuCommand {
  char letter = '\0';
  void (*run)(State&) = nullptr;  // null: nothing to do
  bool leaves = false;            // the menu ends after the command
  bool listed = true;             // named when the menu asks again
};

template <class State>
struct Menu {
  std::span<const MenuCommand<State>> commands;
  const char* ask_again;  // the text that asks again, up to the letters
  const char* separator;  // between the listed letters
  bool clear_before_command = false;

  const MenuCommand<State>* find(char letter) const {
    for (const MenuCommand<State>& command : commands) {
      if (command.letter == letter) return &command;
    }
    return nullptr;
  }

  std::string ask_again_prompt() const {
    std::string prompt = ask_again;
    bool first = true;
    for (const MenuCommand<State>& command : commands) {
      if (!command.listed) continue;
      if (!first) prompt += separator;
      prompt += command.letter;
      first = false;
    }
    return prompt + "):  ";
  }

  // Reads command letters until one of the table's comes.
  const MenuCommand<State>& read(Console& con) const {
    const MenuCommand<State>* command = find(con.read_command_letter());
    while (!command) {
      con.print(ask_again_prompt());
      command = find(con.read_command_letter());
    }
    return *command;
  }

  // Draws the menu, reads a letter and runs its command, until a command
  // that leaves the menu.
  void run(State& state, Console& con, void (*draw)(State&)) const {
    for (;;) {
      draw(state);
      const MenuCommand<State>& command = read(con);
      if (clear_before_command) con.clear_screen();
      if (command.run) command.run(state);
      if (command.leaves) return;
    }
  }
};

}  // namespace quorvel
