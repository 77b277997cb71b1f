/*
 * Turns a hang-up or SIGTERM into an orderly end. The handler raises requests; ordinary code acts
 * on them later, writes the unsaved network to a new file, and at last ends the process by the
 * same signal. end_signal links the steps: while it is zero, save_recovery_file and
 * end_by_signal_asked_for return at once.
 */
#include "shell/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/safe_replace.h"
#include "console/end_request.h"
#include "network/dialogues/network_dialogues.h"
#include "state/simulator.h"
#include "training/dialogues/interrupt_window.h"

namespace quorvel {

namespace {

extern "C" void on_end_signal(int signal) {
  if (end_signal && signal == SIGTERM) {
    // Asked twice: the program ends now.
    ::signal(SIGTERM, SIG_DFL);
    // SIGTERM is blocked while its own handler runs, so the raised one takes effect, with the
    // default action, as the handler returns.
    raise(SIGTERM);
    return;
  }
  request_end(signal);
  interrupt_requested = 1;  // a run stops after its epoch
}

// Creates `name` afresh (never over another file) and writes `text` to it;
// the error number, or 0.
int write_new_file(const std::string& name, const std::string& text) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // Returning here, before the unlink below, keeps an existing file that made O_EXCL fail.
  if (fd < 0) return errno;
  bool ok = write_all(fd, text.data(), text.size()) && fsync(fd) == 0;
  // Taken before close can change errno. A failed write, fsync or close removes the file, so that
  // no partial copy passes for a recovered network.
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) error = errno;
  if (error) ::unlink(name.c_str());
  return error;
}

}  // namespace

void prepare_signals(bool terminal) {
  ::signal(SIGXFSZ, SIG_IGN);
  if (!terminal) return;
  prepare_end_request();
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

std::string recovery_file_name(long pid, int attempt) {
  char name[64];
  if (attempt > 0) {
    std::snprintf(name, sizeof name, "quorvel-recovered-%ld-%d.net", pid, attempt);
  } else {
    std::snprintf(name, sizeof name, "quorvel-recovered-%ld.net", pid);
  }
  return name;
}

void save_recovery_file(Simulator& sim) {
  const int signal = end_signal;
  if (!signal || !sim.unsaved_changes || !sim.network_defined()) return;
  const HoldEndingSignals hold;
  const char* cause = signal == SIGHUP ? "a hang-up" : signal == SIGTERM ? "SIGTERM" : "a signal";
  std::string text;
  try {
    // Built in full before a file is created, so a lack of memory here leaves no file.
    text = network_file_text(sim);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "quorvel: ended by %s; not enough memory to write the unsaved network %s to a recovery file\n",
                 cause, sim.network_name.c_str());
    return;
  }
  // EEXIST as the start value lets the first try run. A taken name moves on to the next number, up
  // to attempt 99; another error ends the loop at once.
  int error = EEXIST;
  std::string name;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    name = recovery_file_name(static_cast<long>(getpid()), attempt);
    error = write_new_file(name, text);
  }
  if (error) {
    std::fprintf(stderr, "quorvel: ended by %s; the unsaved network %s could not be written to %s: %s\n", cause,
                 sim.network_name.c_str(), name.c_str(), std::strerror(error));
  } else {
    std::fprintf(stderr, "quorvel: ended by %s; the unsaved network %s was written to %s\n", cause,
                 sim.network_name.c_str(), name.c_str());
  }
}

void end_by_signal_asked_for() {
  const int signal = end_signal;
  if (!signal) return;
  ::signal(signal, SIG_DFL);
  // With the default action restored, the parent process sees a death by this signal and not an
  // ordinary exit status.
  raise(signal);
}

}  // namespace quorvel
