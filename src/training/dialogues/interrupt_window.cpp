#include "training/dialogues/interrupt_window.h"

namespace quorvel {

volatile std::sig_atomic_t interrupt_requested = 0;

namespace {

extern "C" void request_interrupt(int) { interrupt_requested = 1; }

// Windows open at once: a training inside an annealing run opens its own.
int open_windows = 0;

}  // namespace

InterruptWindow::InterruptWindow() {
  struct sigaction action {};
  action.sa_handler = request_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  installed_ = sigaction(SIGINT, &action, &previous_) == 0;
  ++open_windows;
}

InterruptWindow::~InterruptWindow() {
  if (installed_) sigaction(SIGINT, &previous_, nullptr);
  // A Ctrl-C that came too late to stop an inner run (in its last epoch)
  // is left raised for the run around it; the outermost window clears it.
  if (--open_windows == 0) interrupt_requested = 0;
}

}  // namespace quorvel
