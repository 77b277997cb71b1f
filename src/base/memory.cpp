#include "base/memory.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/format.h"
#include "base/scan.h"

namespace quorvel::memory {

namespace {

constexpr std::uint64_t kUnlimited = UINT64_MAX;
// Growth is checked after every this many bytes.
constexpr std::uint64_t kCheckStep = std::uint64_t{4} << 20;

std::uint64_t room(std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; }

// The value of "key: N kB" (or "key N") in a file of such lines, in bytes
// when the line says kB; false when the key is not there.
bool read_keyed(const std::string& path, const char* key, std::uint64_t& value) {
  std::ifstream in(path);
  std::string line;
  const std::size_t key_length = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, key_length, key) != 0) continue;
    if (line.size() > key_length && line[key_length] != ':' && line[key_length] != ' ') continue;
    std::istringstream fields(line.substr(key_length + 1));
    unsigned long long n = 0;
    std::string unit;
    if (!(fields >> n)) return false;
    fields >> unit;
    value = unit == "kB" ? n * 1024 : n;
    return true;
  }
  return false;
}

// A cgroup file holding one number, or "max".
bool read_number(const std::string& path, std::uint64_t& value) {
  std::ifstream in(path);
  std::string word;
  if (!(in >> word)) return false;
  if (word == "max") {
    value = kUnlimited;
    return true;
  }
  char* end = nullptr;
  const unsigned long long n = std::strtoull(word.c_str(), &end, 10);
  if (end == word.c_str()) return false;
  value = n;
  return true;
}

// Room left by the memory cgroup in `dir` (usage counted without the file
// cache the kernel can drop).
std::uint64_t cgroup_room(const std::string& dir, bool v2) {
  std::uint64_t limit = kUnlimited;
  std::uint64_t usage = 0;
  std::uint64_t cache = 0;
  if (v2) {
    if (!read_number(dir + "/memory.max", limit) || !read_number(dir + "/memory.current", usage)) return kUnlimited;
    read_keyed(dir + "/memory.stat", "inactive_file", cache);
  } else {
    if (!read_number(dir + "/memory.limit_in_bytes", limit) || !read_number(dir + "/memory.usage_in_bytes", usage)) {
      return kUnlimited;
    }
    read_keyed(dir + "/memory.stat", "total_inactive_file", cache);
  }
  // cgroup v1 writes "no limit" as a number near 2^63.
  if (limit >= (std::uint64_t{1} << 62)) return kUnlimited;
  return room(limit, usage > cache ? usage - cache : 0);
}

// The least room of this process's memory cgroup and every cgroup above it.
std::uint64_t cgroups_room() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  std::uint64_t least = kUnlimited;
  while (std::getline(in, line)) {
    // "0::/path" (v2) or "N:memory:/path" (v1; controllers may be joined by commas).
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    bool v2 = controllers.empty();
    std::string base;
    if (v2) {
      base = "/sys/fs/cgroup";
    } else {
      std::istringstream names(controllers);
      std::string name;
      bool memory = false;
      while (std::getline(names, name, ',')) memory = memory || name == "memory";
      if (!memory) continue;
      base = "/sys/fs/cgroup/memory";
    }
    // Walk up to the mount point; inside a container the own cgroup may be
    // the mount point itself, which the walk reaches last.
    for (;;) {
      least = std::min(least, cgroup_room(base + path, v2));
      if (path.empty() || path == "/") break;
      path = path.substr(0, path.rfind('/'));
    }
  }
  return least;
}

std::uint64_t limit_room(int resource, const char* status_key) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kUnlimited;
  std::uint64_t used = 0;
  if (!read_keyed("/proc/self/status", status_key, used)) return kUnlimited;
  return room(limit.rlim_cur, used);
}

std::uint64_t measure() {
  std::uint64_t least = kUnlimited;
  std::uint64_t system = 0;
  if (read_keyed("/proc/meminfo", "MemAvailable", system)) least = system;
  least = std::min(least, cgroups_room());
  least = std::min(least, limit_room(RLIMIT_AS, "VmSize"));
  least = std::min(least, limit_room(RLIMIT_DATA, "VmData"));
  return least;
}

}  // namespace

bool address_space_limited() {
  rlimit limit{};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

std::uint64_t available_bytes(std::uint64_t wanted) {
  const std::uint64_t quick = measure();
  if (quick > std::max(wanted, std::uint64_t{1} << 30)) return quick;
  // Short of room: hand memory freed earlier (a dropped network, a
  // command's compiled arrays) back to the system first, so that it
  // counts as available.
  malloc_trim(0);
  return measure();
}

void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

std::string size_text(std::uint64_t bytes) {
  std::string text;
  const double b = static_cast<double>(bytes);
  if (bytes >= (std::uint64_t{1} << 30)) {
    appendf(text, "%.1f GB", b / (1 << 30));
  } else if (bytes >= (std::uint64_t{1} << 20)) {
    appendf(text, "%.0f MB", b / (1 << 20));
  } else {
    appendf(text, "%.1f KB", b / (1 << 10));
  }
  return text;
}

std::string shortage_message(std::uint64_t needed, std::uint64_t available) {
  return "Not enough memory: this needs " + size_text(needed) + ", " + size_text(available) + " are available.";
}

Status fits(std::uint64_t needed) {
  const std::uint64_t need = needed > kUnlimited - kWorkingRoom ? kUnlimited : needed + kWorkingRoom;
  const std::uint64_t available = available_bytes(need);
  if (need <= available) return Status();
  return Status::failed(Status::Kind::no_memory, shortage_message(need, available));
}

bool GrowthCheck::check(std::uint64_t pending) {
  next_check_ = counted_ + kCheckStep;
  // Made (or about to be) for the text read so far; `pending` is for text
  // that comes next.
  assert(pending <= counted_);
  const std::uint64_t made = counted_ - pending;
  std::uint64_t needed = counted_ + kCheckStep;
  const std::uint64_t read = source_->offset();
  const std::uint64_t length = source_->length();
  if (length > read && read > read_before_ && made >= made_before_) {
    const double rate = static_cast<double>(made - made_before_) / static_cast<double>(read - read_before_);
    const double whole = static_cast<double>(made) + rate * static_cast<double>(length - read);
    needed = std::max(needed, static_cast<std::uint64_t>(std::min(whole, 4e18)));
  }
  made_before_ = made;
  read_before_ = read;
  const std::uint64_t need = needed + kWorkingRoom;
  // What there is for this growth: what is left, and what it took so far.
  const std::uint64_t available = available_bytes(need > made ? need - made : 0);
  const std::uint64_t had = available > kUnlimited - made ? kUnlimited : available + made;
  if (need <= had) return true;
  message_ = shortage_message(need, had);
  return false;
}

}  // namespace quorvel::memory
