// The pauses that end the message screens.
#include "console/console.h"

namespace quorvel {

void Console::pause(int newlines, const char* prompt) {
  print_newlines(newlines);
  print(prompt);
  wait_for_enter();
}

void Console::pause_after_reply(int newlines, const char* prompt) {
  print_newlines(newlines);
  print(prompt);
  wait_for_enter();  // the rest of the reply's line
  wait_for_enter();
}

}  // namespace quorvel
