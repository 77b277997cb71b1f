// Replacing a file safely: the new contents go to a temporary file in the
// same folder, which is synced and then renamed over the old one, so that a
// write that fails part-way leaves the earlier file as it was.
#pragma once

#include <signal.h>

#include <csignal>
#include <functional>
#include <string>

#include "base/status.h"

namespace quorvel {

// Writes all of a file's new contents to `fd`; false on a failure, with
// errno set.
using ContentWriter = std::function<bool(int fd)>;

// Replaces `path` with what `write` writes. Fails, with the system's error
// number, as cannot_open when the file could not be created or exists and
// may not be written (as opening it for writing would be refused);
// folder_closed when the file may be written but its folder takes no new
// file (it could only be overwritten in place, which a failed write would
// leave half new, so it is left as it was); write_failed when writing,
// syncing or renaming failed (the earlier file is as it was). An earlier regular file keeps
// its mode and, where the user may set them, its owner and group. A device
// or a pipe is written in place. Leftover temporary files of this user's
// saves in the same folder whose process has ended are removed first.
// Should `write` throw (it may make the contents as it writes them), the
// earlier file is left as it was and the exception goes on.
Status replace_file_with(const std::string& path, const ContentWriter& write);
Status replace_file(const std::string& path, const std::string& contents);

// Writes all `size` bytes to `fd`, going on after a signal; false on an
// error (errno set).
bool write_all(int fd, const char* data, std::size_t size);

// The name of a temporary file of a save made by process `pid` in `folder`
// (with the random part still XXXXXX); and whether the file `name` in
// `folder` is such a file left by a process of this host that has ended.
std::string temporary_name(const std::string& folder, long pid);
bool is_dead_save_leftover(const std::string& folder, const std::string& name);

// While one lives, Ctrl-C (SIGINT), SIGQUIT, a hang-up (SIGHUP) and SIGTERM
// wait: each that comes is delivered when the outermost one ends, as it
// would have been at once, so that a save is never cut off half-way. For
// the program's main thread.
class HoldEndingSignals {
 public:
  HoldEndingSignals();
  ~HoldEndingSignals();
  HoldEndingSignals(const HoldEndingSignals&) = delete;
  HoldEndingSignals& operator=(const HoldEndingSignals&) = delete;
};

}  // namespace quorvel
