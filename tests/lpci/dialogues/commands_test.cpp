// The interpreter's command table against the help page and the completion
// it makes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lpci/dialogues/commands.h"

namespace quorvel {
namespace {

std::string help_page() {
  std::ifstream in(std::string(QUORVEL_EXAMPLES) + "/lpci.hlp", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each synopsis of the table, second words included, is a line of the help
// page's command column.
TEST(CommandTable, EverySynopsisIsInTheHelpPage) {
  const std::string page = help_page();
  ASSERT_FALSE(page.empty());
  int checked = 0;
  auto check = [&](const Command& c) {
    std::istringstream synopses{std::string(c.synopsis)};
    for (std::string s; std::getline(synopses, s);) {
      const bool found = page.find("\n " + s + " ") != std::string::npos ||
                         page.find("\n " + s + "\n") != std::string::npos;
      EXPECT_TRUE(found) << "'" << s << "' (" << c.word << ") is not in lpci.hlp";
      ++checked;
    }
  };
  for (const Command& c : interpreter_commands()) {
    EXPECT_TRUE(c.run) << c.word;
    EXPECT_NE(c.synopsis.empty(), c.words.empty()) << c.word << ": a synopsis, or second words with theirs";
    check(c);
    for (const Command& second : c.words) check(second);
  }
  EXPECT_GE(checked, 15);
}

// Completion offers every command word but the two signs, and after each
// command its second words; a file name after the words that take one.
TEST(CommandTable, CompletionIsMadeFromTheTable) {
  const CompletionWords words = completion_words();
  const std::vector<std::string> commands = {"annealing", "bps",  "cls", "exit", "export",
                                             "help",      "menu", "save", "set",  "show"};
  for (const std::string& c : commands) {
    EXPECT_NE(std::find(words.commands.begin(), words.commands.end(), c), words.commands.end()) << c;
  }
  EXPECT_EQ(std::find(words.commands.begin(), words.commands.end(), "?"), words.commands.end());
  EXPECT_EQ(std::find(words.commands.begin(), words.commands.end(), "!"), words.commands.end());
  auto after = [&](const std::string& key) {
    for (const CompletionWords::Follow& f : words.after) {
      if (f.command == key) return f.words;
    }
    return std::vector<std::string>{};
  };
  EXPECT_EQ(after("set"), (std::vector<std::string>{"log", "schedule", "stop", "test", "trace"}));
  EXPECT_EQ(after("show"), (std::vector<std::string>{"accuracy", "annealingw", "curve"}));
  EXPECT_EQ(after("trace"), (std::vector<std::string>{"off", "on"}));
  EXPECT_EQ(after("log"), (std::vector<std::string>{"FILE"}));
  EXPECT_EQ(after("test"), (std::vector<std::string>{"FILE"}));
  EXPECT_EQ(after("stop"), (std::vector<std::string>{"off"}));
  EXPECT_EQ(after("curve"), (std::vector<std::string>{"FILE"}));
  EXPECT_EQ(after("export"), (std::vector<std::string>{"c", "dot", "onnx"}));
  for (const char* format : {"onnx", "c", "dot"}) EXPECT_EQ(after(format), (std::vector<std::string>{"FILE"}));
}

}  // namespace
}  // namespace quorvel
