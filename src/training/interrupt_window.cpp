/*
 * While an object lives, SIGINT only sets a flag for polling; its destructor restores the earlier
 * handler.
 */
#include "training/interrupt_window.h"

namespace quorvel {

volatile std::sig_atomic_t interrupt_requested = 0;

namespace {
extern "C" void request_interrupt(int) { interrupt_requested = 1; }
}  // namespace

InterruptWindow::InterruptWindow() {
  struct sigaction action {};
  action.sa_handler = request_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = sigaction(SIGINT, &action, &previous_) == 0;
}

InterruptWindow::~InterruptWindow() {
  if (installed_) sigaction(SIGINT, &previous_, nullptr);
  // Cleared last, once our handler is out, so a late Ctrl-C cannot stop the next run.
  interrupt_requested = 0;
}

}  // namespace quorvel
