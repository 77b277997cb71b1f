/*
 * Ends a page with the prompt; a refusal returns before the line count is reset or the screen
 * cleared, and quits_ takes precedence over stops_.
 */
#include "console/pager.h"

namespace quorvel {

bool Pager::next_page() {
  con_.print(prompt_);
  if (quits_) {
    const std::string answer = con_.read_line(std::string::npos);
    if (!answer.empty() && answer[0] == 'q') return false;
  } else if (stops_) {
    if (!con_.wait_for_enter_unless_interrupted()) return false;
  } else {
    con_.wait_for_enter();
  }
  lines_ = 0;
  if (clears_) {
    con_.clear_screen();
    con_.print(heading_);
  }
  return true;
}

}  // namespace quorvel
