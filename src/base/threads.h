// How many threads the engine runs: as many as the CPUs this process may
// use (its affinity mask and any cgroup CPU quota), no more than the work
// can feed, or the number QUORVEL_THREADS sets.
#pragma once

#include <optional>
#include <string>

namespace quorvel {

// The CPUs this process may run on: its affinity mask, and the cgroup
// CPU quota (in CPUs, 0 when none is set).
struct CpuAllowance {
  int cpus = 1;
  double quota = 0.0;
};
CpuAllowance cpu_allowance();

// The value of QUORVEL_THREADS when it is a positive whole number (leading
// and trailing blanks allowed); values above kMaxThreads count as that.
constexpr int kMaxThreads = 1024;
std::optional<int> parse_thread_setting(const char* value);

// The thread count for an epoch of `macs_per_epoch` multiply-adds: the
// setting when it is valid, else the CPUs allowed (the quota rounded down,
// at least one), no more than one thread per million multiply-adds and one
// thread below two million. `setting` may be null (not set).
int choose_threads(const CpuAllowance& allowed, const char* setting, double macs_per_epoch);

// choose_threads for this process and its environment.
int default_threads(double macs_per_epoch);
// The same for work that feeds any number of threads (no least work per
// thread): the setting when it is valid, else the CPUs allowed.
int allowed_threads();

// The one-line warning for a QUORVEL_THREADS that is set but not a
// positive number; nothing when it is unset or valid.
std::optional<std::string> thread_setting_warning();

}  // namespace quorvel
