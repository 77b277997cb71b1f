// The command history file, shared by every session of a user: it is read
// only when it is a plain file of bounded size, and sessions that replace
// it take a lock on its folder first, so that each adds its lines to what
// the others wrote.
#pragma once

#include <string>

namespace quorvel {

enum class HistoryFile {
  missing,   // no file of that name: a new one may be made
  usable,    // a regular file of at most the bounded size, read whole
  unusable,  // anything else (a pipe, a device, a folder, too large, unreadable): left alone
};

// Reads `path` into `text` when it is a regular file of at most `max_bytes`.
// Never waits on a pipe and never reads more than `max_bytes` + 1 bytes.
HistoryFile read_history_file(const std::string& path, long max_bytes, std::string& text);

// Holds an exclusive lock on a folder while it lives, so that sessions do
// not read and replace the history file at the same moment. A lock that
// stays taken for a second is given up on: the replace goes ahead.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace quorvel
