// A listing shown a page at a time. The listing tells the pager how many
// lines it has written; once a page is full it asks the pager for the next
// one, which shows the prompt and waits for the reply.
#pragma once

#include <string>

#include "console/console.h"

namespace quorvel {

// The lines of a listing screen before it asks for the next one.
inline constexpr int kListingPageLines = 19;

class Pager {
 public:
  // A page holds `page_lines` lines; 0 makes the whole listing one page.
  Pager(Console& con, std::string prompt, int page_lines)
      : con_(con), prompt_(std::move(prompt)), page_lines_(page_lines) {}

  // Each further page on a cleared screen, led by `heading`.
  Pager& clearing(std::string heading = "") {
    clears_ = true;
    heading_ = std::move(heading);
    return *this;
  }
  // The reply is a whole line; one that starts with 'q' ends the listing.
  Pager& quits_on_q() {
    quits_ = true;
    return *this;
  }

  // At the terminal, Ctrl-C at the prompt ends the listing.
  Pager& stops_on_interrupt() {
    stops_ = true;
    return *this;
  }

  void count(int lines) { lines_ += lines; }
  bool page_full() const { return page_lines_ > 0 && lines_ >= page_lines_; }
  // Ends the page: the prompt, the reply, and the next page begins. False
  // when the reader asked to quit the listing (q, or Ctrl-C where it stops).
  bool next_page();

 private:
  Console& con_;
  std::string prompt_;
  int page_lines_;
  bool clears_ = false;
  std::string heading_;
  bool quits_ = false;
  bool stops_ = false;
  int lines_ = 0;
};

}  // namespace quorvel
