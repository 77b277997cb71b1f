#include "base/safe_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace quorvel {

namespace {

bool write_all(int fd, const std::string& contents) {
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Opens `path` with `flags` and writes all of `contents` to it in place.
bool write_in_place(const std::string& path, int flags, const std::string& contents, bool& open_failed) {
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    open_failed = true;
    return false;
  }
  bool ok = write_all(fd, contents);
  ok = (::close(fd) == 0) && ok;
  return ok;
}

// Letting go of the file a rename replaced frees its blocks, which takes
// about a quarter of a millisecond on ext4: as long as the rest of a small
// save. The save holds the old file open across the rename and closes it on
// a thread of its own, so that it returns without waiting for that.
int hold_file(const std::string& path) { return ::open(path.c_str(), O_PATH | O_CLOEXEC); }

void let_go_in_background(int held) {
  if (held < 0) return;
  try {
    std::thread([held] { ::close(held); }).detach();
  } catch (const std::system_error&) {
    ::close(held);  // no thread to be had
  }
}

}  // namespace

bool replace_file(const std::string& path_in, const std::string& contents, bool& open_failed) {
  open_failed = false;
  std::string path = path_in;
  // Follow a symbolic link, so the file it points to is the one replaced.
  struct stat link_info {};
  if (lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) path = resolved;
  }
  struct stat info {};
  bool exists = stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    open_failed = true;
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a pipe is written in place: there is no earlier file to keep.
    return write_in_place(path, O_WRONLY | O_TRUNC, contents, open_failed);
  }
  std::string folder = ".";
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
  std::string temp = folder + "/.quorvel-save-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    // The folder cannot take a new file; try the file itself, so that a
    // writable file in a read-only folder can still be saved.
    return write_in_place(path, O_WRONLY | O_CREAT | O_TRUNC, contents, open_failed);
  }
  mode_t mode = 0666;
  if (exists) {
    mode = info.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  bool ok = write_all(fd, contents);
  ok = (fsync(fd) == 0 || errno == EINVAL) && ok;
  ok = (::close(fd) == 0) && ok;
  const int held = exists && ok ? hold_file(path) : -1;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  let_go_in_background(held);
  return ok;
}

}  // namespace quorvel
