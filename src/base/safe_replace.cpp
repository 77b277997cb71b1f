#include "base/safe_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

namespace quorvel {

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// ---- Signals held during a save ----

namespace {

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
volatile std::sig_atomic_t held_signal_came[kEndingSignals.size()] = {};
struct sigaction held_previous[kEndingSignals.size()];
bool held_installed[kEndingSignals.size()] = {};
int holds_open = 0;

extern "C" void note_held_signal(int signal) {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == signal) held_signal_came[i] = 1;
  }
}

}  // namespace

HoldEndingSignals::HoldEndingSignals() {
  if (holds_open++ > 0) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    held_signal_came[i] = 0;
    struct sigaction note {};
    note.sa_handler = note_held_signal;
    sigemptyset(&note.sa_mask);
    note.sa_flags = SA_RESTART;
    held_installed[i] = sigaction(kEndingSignals[i], &note, &held_previous[i]) == 0;
    // A signal the program ignores stays ignored.
    if (held_installed[i] && held_previous[i].sa_handler == SIG_IGN) {
      sigaction(kEndingSignals[i], &held_previous[i], nullptr);
      held_installed[i] = false;
    }
  }
}

HoldEndingSignals::~HoldEndingSignals() {
  assert(holds_open > 0);
  if (--holds_open > 0) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (!held_installed[i]) continue;
    sigaction(kEndingSignals[i], &held_previous[i], nullptr);
    held_installed[i] = false;
  }
  // Now as it would have been at once: the handler there before, or the
  // end of the program.
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (held_signal_came[i]) {
      held_signal_came[i] = 0;
      raise(kEndingSignals[i]);
    }
  }
}

// ---- Temporary files ----

namespace {

constexpr const char* kTemporaryPrefix = ".quorvel-save-";

// The host's name as it may stand in a file name.
std::string host_label() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "host";
  std::string label;
  for (const char* p = name; *p; ++p) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    label.push_back(plain ? c : '_');
  }
  return label;
}

// When process `pid` started, in seconds since the epoch; -1 when it
// cannot be told.
long long process_start(long pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  std::FILE* fp = std::fopen(path, "r");
  if (!fp) return -1;
  char text[1024] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, fp);
  std::fclose(fp);
  text[n] = '\0';
  // The command name in parentheses may hold blanks: fields count from its end.
  const char* p = std::strrchr(text, ')');
  if (!p) return -1;
  unsigned long long start_ticks = 0;
  // Field 22, the start time in clock ticks after boot, is the 20th after ')'.
  int field = 2;
  for (++p; *p && field < 22; ++p) {
    if (*p == ' ') ++field;
  }
  if (field != 22 || std::sscanf(p, "%llu", &start_ticks) != 1) return -1;
  long long boot = -1;
  if (std::FILE* stat = std::fopen("/proc/stat", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, stat)) {
      if (std::sscanf(line, "btime %lld", &boot) == 1) break;
    }
    std::fclose(stat);
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  if (boot < 0 || ticks <= 0) return -1;
  return boot + static_cast<long long>(start_ticks / static_cast<unsigned long long>(ticks));
}

}  // namespace

std::string temporary_name(const std::string& folder, long pid) {
  return folder + "/" + kTemporaryPrefix + host_label() + "-" + std::to_string(pid) + "-XXXXXX";
}

bool is_dead_save_leftover(const std::string& folder, const std::string& file_name) {
  // .quorvel-save-HOST-PID-XXXXXX, the host's name perhaps with '-' in it.
  const std::size_t prefix = std::strlen(kTemporaryPrefix);
  if (file_name.compare(0, prefix, kTemporaryPrefix) != 0 || file_name.size() < prefix + 10) return false;
  const std::string rest = file_name.substr(prefix, file_name.size() - prefix - 7);
  if (file_name[file_name.size() - 7] != '-') return false;
  const std::size_t dash = rest.rfind('-');
  if (dash == std::string::npos || dash + 1 == rest.size() || rest.size() - dash > 11) return false;
  long pid = 0;
  for (std::size_t i = dash + 1; i < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    pid = pid * 10 + (rest[i] - '0');
  }
  if (rest.substr(0, dash) != host_label() || pid <= 0 || pid == getpid()) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  // A process of that number lives: it is another one if it started after
  // the file was last written to.
  struct stat info {};
  const long long started = process_start(pid);
  return started >= 0 && lstat((folder + "/" + file_name).c_str(), &info) == 0 && started > static_cast<long long>(info.st_mtime) + 1;
}

namespace {

// Removes this user's leftovers of ended saves from `folder`.
void remove_dead_leftovers(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dir_fd = dirfd(dir);
  const uid_t me = geteuid();
  const std::size_t prefix = std::strlen(kTemporaryPrefix);
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, kTemporaryPrefix, prefix) != 0) continue;
    struct stat info {};
    if (fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != me) {
      continue;
    }
    if (is_dead_save_leftover(folder, entry->d_name)) unlinkat(dir_fd, entry->d_name, 0);
  }
  closedir(dir);
}

Status failure(Status::Kind kind, int error) { return Status::failed(kind, {}, error); }

// Opens `path` (a device or a pipe) and writes the contents to it in place.
Status write_in_place(const std::string& path, const ContentWriter& write) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return failure(Status::Kind::cannot_open, errno);
  bool ok = false;
  try {
    ok = write(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok ? Status() : failure(Status::Kind::write_failed, error);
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

Status replace_file_with(const std::string& path_in, const ContentWriter& write) {
  const HoldEndingSignals hold;
  std::string path = path_in;
  // Follow a symbolic link, so the file it points to is the one replaced.
  struct stat link_info {};
  if (lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) path = resolved;
  }
  struct stat info {};
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return failure(Status::Kind::cannot_open, EISDIR);
  // A device or a pipe is written in place: there is no earlier file to keep.
  if (exists && !S_ISREG(info.st_mode)) return write_in_place(path, write);
  // Write protection holds as it would for opening the file for writing.
  if (exists && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    return failure(Status::Kind::cannot_open, errno);
  }
  std::string folder = ".";
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
  remove_dead_leftovers(folder);
  std::string temp = temporary_name(folder, static_cast<long>(getpid()));
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (!exists) return failure(Status::Kind::cannot_open, error);
    // No room for a new file is a full disk; anything else, a folder that
    // takes none, where the file could only be emptied and written again.
    if (error == ENOSPC || error == EDQUOT) return failure(Status::Kind::write_failed, error);
    return failure(Status::Kind::folder_closed, error);
  }
  if (exists) {
    // The owner first: changing it may clear the set-user and set-group bits.
    if (fchown(fd, info.st_uid, info.st_gid) != 0) {
      [[maybe_unused]] const int kept_group = fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    }
    fchmod(fd, info.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  bool ok = false;
  try {
    ok = write(fd);
  } catch (...) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw;
  }
  int error = ok ? 0 : errno;
  if (ok && fsync(fd) != 0 && errno != EINVAL) {
    ok = false;
    error = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  const int held = exists && ok ? hold_file(path) : -1;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) ::unlink(temp.c_str());
  let_go_in_background(held);
  return ok ? Status() : failure(Status::Kind::write_failed, error);
}

Status replace_file(const std::string& path, const std::string& contents) {
  return replace_file_with(path, [&contents](int fd) { return write_all(fd, contents.data(), contents.size()); });
}

}  // namespace quorvel
