// Line editing and history for a user at the terminal, on libedit: the
// console asks it for whole lines and reads them with its usual rules.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace quorvel {

// Words Tab completes at a command prompt: a command, and for some commands
// the words that may follow it.
struct CompletionWords {
  std::vector<std::string> commands;
  struct Follow {
    std::string command;
    std::vector<std::string> words;
  };
  std::vector<Follow> after;
};

class LineEditor {
 public:
  enum class Kind {
    answer,   // a number, a letter or a file name: history of this run only
    command,  // an interpreter command line: history kept in the history file
  };

  // `history_file` empty: no command history is kept between runs.
  LineEditor(std::FILE* in, std::FILE* out, std::string history_file, CompletionWords words);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Reads one line, shown after `prompt`, into `line` with its line end.
  // Ctrl-C throws the typed text away and asks again. False when the input
  // ends (Ctrl-D on an empty line).
  bool read(const std::string& prompt, Kind kind, std::string& line);

  // The command history file: $XDG_STATE_HOME/quorvel/history, else
  // ~/.local/state/quorvel/history; empty when neither is set.
  static std::string default_history_file();
  // Lines the command history keeps.
  static constexpr int kHistorySize = 1000;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quorvel
