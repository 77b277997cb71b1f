// A request from outside to end the program: a hang-up or SIGTERM at the
// terminal. A signal handler raises it; the line being read at the
// terminal then ends as at the end of input, and so does every read after
// it, so that the program ends by its usual way out.
#pragma once

#include <csignal>

namespace quorvel {

// The signal that asked for the end, or 0.
extern volatile std::sig_atomic_t end_signal;

// Makes ready what request_end() needs (once, before a handler may call it).
void prepare_end_request();
// Raises the request; safe in a signal handler.
void request_end(int signal);
// A descriptor that becomes readable once the end was requested, for a
// read that waits on the keyboard; -1 when there is none.
int end_request_fd();

}  // namespace quorvel
