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
  // What a line answers. Each kind recalls only its own earlier lines.
  enum class Kind {
    command,    // an interpreter command line: history kept in the history file
    file_name,  // a file name: this run's history; Tab completes file names
    number,     // a number: this run's history
    letter,     // a menu letter, y or n, or Enter at a pause: this run's history
  };
  static constexpr int kKinds = 4;

  // One line to read.
  struct Request {
    std::string prompt;  // shown before the line
    Kind kind = Kind::letter;
    // The most characters (bytes) the reader takes from the line: the editor
    // takes no more, and rings the bell at each one refused.
    std::size_t max_chars = std::string::npos;
    // Ctrl-C ends the read (interrupted) rather than asking again.
    bool interruptible = false;
  };
  enum class Result { line, ended, interrupted };

  // `history_file` empty: no command history is kept between runs.
  LineEditor(std::FILE* in, std::FILE* out, std::string history_file, CompletionWords words);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // Reads one line into `line` with its line end. Ctrl-C throws the typed
  // text away and asks again, or, for an interruptible request, ends the
  // line as Enter would and returns interrupted. Ended: the input ended
  // (Ctrl-D on an empty line).
  Result read(const Request& request, std::string& line);

  // The command history file: $XDG_STATE_HOME/quorvel/history, else
  // ~/.local/state/quorvel/history; empty when neither is set.
  static std::string default_history_file();
  // Lines the command history keeps.
  static constexpr int kHistorySize = 1000;
  // A history file larger than this is not read (nor replaced): a history
  // of kHistorySize lines is far smaller.
  static constexpr long kHistoryFileBytes = 1 << 20;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quorvel
