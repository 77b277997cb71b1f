#include "console/end_request.h"

#include <fcntl.h>
#include <unistd.h>

namespace quorvel {

volatile std::sig_atomic_t end_signal = 0;

namespace {
// A pipe the handler writes a byte to, so that a wait on the keyboard that
// began just before the signal still wakes.
int wake_pipe[2] = {-1, -1};
}  // namespace

void prepare_end_request() {
  if (wake_pipe[0] >= 0) return;
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

void request_end(int signal) {
  end_signal = signal;
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
  }
}

int end_request_fd() { return wake_pipe[0]; }

}  // namespace quorvel
