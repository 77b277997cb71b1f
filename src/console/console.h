// The console dialogue: every screen writes through here and every answer
// is read through here, so the whole program can run on the real terminal
// or in-process on a given input text with its output captured.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/scan.h"
#include "console/line_editor.h"

namespace quorvel {

// Thrown by every console read that meets the end of standard input; the
// program entry catches it and ends the program as the quit command does.
struct InputEnded : std::exception {
  const char* what() const noexcept override { return "end of input"; }
};

class Console {
 public:
  // Reads from `in`; writes to `out`, or keeps the output in memory when
  // `out` is null (see output()).
  Console(CharSource in, std::FILE* out);

  static Console for_terminal() { return Console(CharSource::of_file(stdin), stdout); }
  static Console for_text(std::string input) {
    return Console(CharSource::of_text(std::move(input)), nullptr);
  }

  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Output.
  void print(const std::string& text);
  void print(const char* text);
  void print(std::string_view text);
  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void print_newlines(int n);
  void print_spaces(int n);
  void clear_screen();
  void flush();
  // Captured output (in-memory consoles only).
  const std::string& output() const { return captured_; }
  void clear_output() { captured_.clear(); }
  // True when both the input and the output are a terminal (a user at the
  // keyboard rather than a script or an in-memory text).
  bool interactive() const;

  // Input. Each read throws InputEnded when the input ends before its item.
  // At the terminal each kind of answer has a history of its own: a word
  // is a file name, and the number reads, the letters, y/n and the pauses
  // are told apart below.
  std::string read_word();
  // Number reads take one whole word; false: it is not a number that fits
  // the field, and the value is unchanged.
  bool read_int16(int16_t& value);
  bool read_int32(int32_t& value);
  bool read_float(float& value);
  void discard_word();  // drops the rest of the word a read failed on
  void wait_for_enter();
  // The same, except that at the terminal Ctrl-C ends the wait: false then.
  bool wait_for_enter_unless_interrupted();
  // A line of at most max_chars characters, as fgets into a buffer of
  // max_chars + 1 would read it; the line end is removed. At the terminal
  // the line editor takes no more than max_chars characters, and the line
  // end after a line of just that length goes with it.
  std::string read_line(std::size_t max_chars);
  // The same for an interpreter command line: at the terminal it is edited
  // with the command history and command-word completion.
  std::string read_command_line(std::size_t max_chars);

  // At the terminal: whole lines come from the line editor, which shows the
  // text printed since the last line end as its prompt. The rules of every
  // read above stay the same; they only see the lines it hands over.
  void attach_line_editor(std::unique_ptr<LineEditor> editor);
  bool has_line_editor() const { return editor_ != nullptr; }
  // Lines to be read before anything else, shown as though typed (options
  // given on the command line answer the dialogues this way). For a
  // console on a stream only.
  void type_ahead(std::string line);
  // The same for a name: the next word read is `name` whole, blanks and
  // all, followed by a line end (a file name given on the command line).
  void type_ahead_name(std::string name);
  void drop_type_ahead() { typed_ahead_.clear(); }

  // Shared prompts.
  int16_t ask_yes_no();
  char read_command_letter();

  // The pause that ends a message: `newlines` line ends (the padding that
  // puts the prompt near the foot of the screen), the prompt, and a wait
  // for the enter key.
  void pause(int newlines = 0, const char* prompt = kPressEnter);
  // The same after a reply read as a word or a number: the rest of the line
  // the reply was typed on is dropped first, so the pause waits for an
  // enter key of its own.
  void pause_after_reply(int newlines = 0, const char* prompt = kPressEnter);
  static constexpr const char* kPressEnter = "Press 'enter' to continue:  ";
  static constexpr const char* kPressEnterOneSpace = "Press 'enter' to continue: ";
  static constexpr const char* kPressReturn = "Press RETURN to continue!";

 private:
  void write(const char* data, std::size_t size);
  // What a read takes: through the next line end, the next word and the
  // blank after it, or the rest of a word up to a blank.
  enum class Reply { line, word, word_end };
  void flush_before_read(Reply reply);
  [[noreturn]] void ended();
  // What the line editor is asked for, should the read need a new line.
  void expect(LineEditor::Kind kind, std::size_t max_chars = std::string::npos, bool interruptible = false);
  std::string read_word_as(LineEditor::Kind kind);
  // Reads up to and with the next line end (a pause's Enter).
  void read_through_line_end();
  std::string read_line_as(LineEditor::Kind kind, std::size_t max_chars);
  CharSource::Refill refill(std::string& line);
  void track_line_tail(const std::string& written);

  CharSource in_;
  std::FILE* out_;
  std::string pending_;   // output not yet handed to out_
  std::string captured_;  // output of an in-memory console
  std::unique_ptr<LineEditor> editor_;
  struct TypedAhead {
    std::string line;  // with its line end
    bool whole_word;   // read_word takes the line, less its end, as one word
    bool shown = false;  // already echoed (the line end left after a name)
  };
  std::deque<TypedAhead> typed_ahead_;
  LineEditor::Request request_;  // the read in progress; its prompt is set by refill
  // What the terminal shows after the last line end (without control
  // sequences): the prompt the line editor redraws.
  std::string line_tail_;
  bool in_escape_ = false;
};

}  // namespace quorvel
