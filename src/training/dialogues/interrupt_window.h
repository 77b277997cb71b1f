// Ctrl-C during a run: while an InterruptWindow lives, SIGINT raises the
// flag interrupt_requested instead of ending the program; the handler that
// was there before comes back afterwards, and the flag is cleared when the
// outermost of nested windows closes.
#pragma once

#include <signal.h>

#include <csignal>

namespace quorvel {

// Raised by Ctrl-C while an InterruptWindow lives; a run ends at the end of
// the current epoch when it is set.
extern volatile std::sig_atomic_t interrupt_requested;

class InterruptWindow {
 public:
  InterruptWindow();
  ~InterruptWindow();
  InterruptWindow(const InterruptWindow&) = delete;
  InterruptWindow& operator=(const InterruptWindow&) = delete;

 private:
  struct sigaction previous_ {};
  bool installed_ = false;
};

}  // namespace quorvel
