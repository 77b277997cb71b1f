#include "lpci/completion.h"

namespace quorvel {

CompletionWords completion_words() {
  CompletionWords words;
  words.commands = {"annealing", "bps", "cls", "exit", "help", "menu", "save", "set", "show"};
  words.after = {
      {"set", {"log", "schedule", "trace"}},
      {"show", {"annealingw", "curve"}},
      {"save", {"curve"}},
      {"trace", {"off", "on"}},
      {"log", {"FILE"}},    // a file name follows
      {"curve", {"FILE"}},  // save curve FILE; show curve takes none
  };
  return words;
}

}  // namespace quorvel
