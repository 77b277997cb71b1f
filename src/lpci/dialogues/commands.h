// The interpreter's command table: every word typed at LPCI>, what runs it,
// the words that may follow it and its synopsis in the help page. The
// command loop dispatches through it and Tab completion is made from it,
// so the two cannot drift apart.
#pragma once

#include <span>
#include <string_view>

#include "console/line_editor.h"
#include "lpci/words.h"

namespace quorvel {

struct Simulator;

struct Command {
  std::string_view word;
  // Takes the command's parameters from the rest of `line`.
  void (*run)(Simulator& sim, CommandLine& line) = nullptr;
  // How the help page (lpci.hlp) writes it, parameters and all; several
  // synopses are separated by '\n'.
  std::string_view synopsis;
  // The words that may come next, for completion: a table's own words, or
  // "FILE" for a file name. A command with `words` has its own table of
  // second words (set, show, save); `follows` lists plain words.
  std::span<const Command> words = {};
  std::span<const std::string_view> follows = {};
  // Offered by Tab completion ("?" and "!" are not).
  bool completes = true;
};

// The commands of the LPCI> prompt, in the order the help page lists them.
std::span<const Command> interpreter_commands();

// The entry for `word` in `table`, or null.
const Command* find_command(std::span<const Command> table, std::string_view word);

// Runs the command `word` with its parameters from `line`; an unknown word
// is said so and the rest of the line dropped.
void run_command_word(Simulator& sim, std::string_view word, CommandLine& line);

// Tab completion's words, made from the table.
CompletionWords completion_words();

}  // namespace quorvel
