// Splitting an interpreter command line into words. A word is a maximal run
// of characters that are neither a blank nor a semicolon; runs of blanks and
// semicolons separate words, and a tab is an ordinary character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

class WordReader {
 public:
  WordReader() = default;
  explicit WordReader(std::string line) : line_(std::move(line)) {}

  // The next word, or nothing at the end of the line. The separator that
  // ended the word is consumed with it.
  std::optional<std::string> next_word();

  // The text from here to the next semicolon or the end of the line, with
  // semicolons at its start skipped and blanks kept; nothing when no text is
  // left. The semicolon that ends it is consumed. Used for "!".
  std::optional<std::string> text_to_semicolon();

  // Takes the next word when it is `word` and returns true; otherwise
  // takes nothing.
  bool take_if(std::string_view word);

  // Drops the rest of the line: no further word is read from it.
  void drop_rest() { pos_ = line_.size(); }

 private:
  std::string line_;
  std::size_t pos_ = 0;
};

// A command line as the interpreter holds it: the words still to be worked
// through and an unsplit copy of the whole line.
struct CommandLine {
  std::string copy;
  WordReader words;
};

}  // namespace quorvel
