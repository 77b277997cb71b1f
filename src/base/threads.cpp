/*
 * Turns what the system allows and what the user sets into a thread count. The affinity mask and
 * cgroup quota are gathered into one allowance, which default_threads reads once per process and
 * then keeps, while the environment variable is read again on each call. choose_threads touches
 * neither source itself, so it can be called with made-up values.
 */
#include "base/threads.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <thread>

namespace quorvel {

namespace {

constexpr const char* kVariable = "QUORVEL_THREADS";

// The quota of cgroup v2 ("max" or "quota period" in cpu.max) or v1
// (cpu.cfs_quota_us over cpu.cfs_period_us), in CPUs; 0 when unlimited.
double cgroup_quota() {
  {
    std::ifstream in("/sys/fs/cgroup/cpu.max");
    std::string quota;
    double period = 0;
    // The quota is read as text because "max" would fail a numeric read; if the file is absent,
    // the v1 files are tried.
    if (in >> quota >> period) {
      if (quota == "max" || period <= 0) return 0.0;
      return std::atof(quota.c_str()) / period;
    }
  }
  std::ifstream q("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
  std::ifstream p("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
  double quota = 0, period = 0;
  // An unlimited v1 quota is -1, so it fails the test and gives 0.
  if (q >> quota && p >> period && quota > 0 && period > 0) return quota / period;
  return 0.0;
}

}  // namespace

CpuAllowance cpu_allowance() {
  CpuAllowance allowed;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    allowed.cpus = std::max(1, CPU_COUNT(&set));
  } else {
    allowed.cpus = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  }
  allowed.quota = cgroup_quota();
  return allowed;
}

std::optional<int> parse_thread_setting(const char* value) {
  if (!value) return std::nullopt;
  const char* p = value;
  while (*p == ' ' || *p == '\t') ++p;
  long number = 0;
  bool digits = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    digits = true;
    // Capping at each digit keeps long input from overflowing: 99999 goes 9, 99, 999, 1025, 1025,
    // and is returned as 1024.
    number = std::min<long>(number * 10 + (*p - '0'), kMaxThreads + 1L);
  }
  while (*p == ' ' || *p == '\t') ++p;
  if (!digits || *p != '\0' || number < 1) return std::nullopt;
  return static_cast<int>(std::min<long>(number, kMaxThreads));
}

int choose_threads(const CpuAllowance& allowed, const char* setting, double macs_per_epoch) {
  if (const std::optional<int> set = parse_thread_setting(setting)) return *set;
  int cpus = std::max(1, allowed.cpus);
  // With 8 CPUs, a quota of 2.5 gives 2 and one of 0.5 gives 1.
  if (allowed.quota > 0) cpus = std::min(cpus, std::max(1, static_cast<int>(std::floor(allowed.quota))));
  if (macs_per_epoch < 2.0e6) return 1;
  const double by_work = std::floor(macs_per_epoch / 1.0e6);
  // Compared as doubles before the cast, since allowed_threads passes infinity, which no int can
  // hold.
  return by_work < cpus ? static_cast<int>(by_work) : cpus;
}

int default_threads(double macs_per_epoch) {
  static const CpuAllowance allowed = cpu_allowance();
  return choose_threads(allowed, std::getenv(kVariable), macs_per_epoch);
}

int allowed_threads() { return default_threads(std::numeric_limits<double>::infinity()); }

std::optional<std::string> thread_setting_warning() {
  const char* value = std::getenv(kVariable);
  if (!value || parse_thread_setting(value)) return std::nullopt;
  return std::string("quorvel: ") + kVariable + "=\"" + value +
         "\" is not a positive number of threads; it is ignored";
}

}  // namespace quorvel
