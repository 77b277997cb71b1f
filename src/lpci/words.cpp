/*
 * Cuts a command line into pieces by moving one position forward through it, shared by word and
 * semicolon reads, so a caller can switch between them midway.
 */
#include "lpci/words.h"

namespace quorvel {

namespace {
bool is_separator(char c) { return c == ' ' || c == ';'; }
}  // namespace

std::optional<std::string> WordReader::next_word() {
  while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
  if (pos_ == line_.size()) return std::nullopt;
  const std::size_t start = pos_;
  while (pos_ < line_.size() && !is_separator(line_[pos_])) ++pos_;
  std::string word = line_.substr(start, pos_ - start);
  if (pos_ < line_.size()) ++pos_;  // the separator that ended the word
  return word;
}

// Reads ahead and, on a mismatch, puts the position back to before the skipped separators.
bool WordReader::take_if(std::string_view word) {
  const std::size_t at = pos_;
  std::optional<std::string> next = next_word();
  if (next && *next == word) return true;
  pos_ = at;
  return false;
}

// From "ls -l; quit" it returns "ls -l" and leaves " quit" to be read.
std::optional<std::string> WordReader::text_to_semicolon() {
  while (pos_ < line_.size() && line_[pos_] == ';') ++pos_;
  if (pos_ == line_.size()) return std::nullopt;
  const std::size_t start = pos_;
  while (pos_ < line_.size() && line_[pos_] != ';') ++pos_;
  std::string text = line_.substr(start, pos_ - start);
  if (pos_ < line_.size()) ++pos_;
  return text;
}

}  // namespace quorvel
