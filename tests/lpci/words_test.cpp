/*
 * Checks how a command line is cut up: into words one after another, or, after "!", into one
 * stretch of shell text, with word reading going on behind it.
 */
#include <gtest/gtest.h>

#include "lpci/words.h"

namespace quorvel {
namespace {

// Reads until the reader returns no word, so an empty line gives an empty list.
std::vector<std::string> all_words(const std::string& line) {
  WordReader r(line);
  std::vector<std::string> words;
  while (auto w = r.next_word()) words.push_back(*w);
  return words;
}

TEST(WordReader, BlanksAndSemicolonsSeparateTabsDoNot) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {" ;; ; ", {}},
      {"bps", {"bps"}},
      {"  ;bps;;bps  set\tlog;x ", {"bps", "bps", "set\tlog", "x"}},
      {"set schedule 1000 -1 1;2000 -0.5 0.5", {"set", "schedule", "1000", "-1", "1", "2000", "-0.5", "0.5"}},
  };
  for (const Case& c : cases) EXPECT_EQ(all_words(c.line), c.words) << c.line;
}

TEST(WordReader, ShellTextRunsToTheNextSemicolon) {
  struct Case {
    std::string line;
    std::optional<std::string> text;  // after the word "!"
    std::optional<std::string> next;  // the word after that text
  };
  // No text at all is nullopt, not an empty string: "! ;;;" has only semicolons left to skip.
  const Case cases[] = {
      {"! ls -l; bps", "ls -l", "bps"},
      {"!  echo a  ;;bps", " echo a  ", "bps"},  // blanks stay, only the ending one is used
      {"! ;;echo a;b", "echo a", "b"},           // semicolons at its start are skipped
      {"!", std::nullopt, std::nullopt},
      {"!;", std::nullopt, std::nullopt},
      {"! ;;;", std::nullopt, std::nullopt},
      {"!;echo", "echo", std::nullopt},
  };
  for (const Case& c : cases) {
    WordReader r(c.line);
    // The "!" must be read first, since the text is taken from where the reader then stands.
    ASSERT_EQ(r.next_word(), "!") << c.line;
    EXPECT_EQ(r.text_to_semicolon(), c.text) << c.line;
    // Shows that the ending semicolon was passed and nothing behind it lost.
    EXPECT_EQ(r.next_word(), c.next) << c.line;
  }
}

}  // namespace
}  // namespace quorvel
