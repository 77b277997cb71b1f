// Helpers of the whole-program robustness tests: many runs of the real
// program at once, each in a folder of its own holding the sample files.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"

namespace quorvel::test {

// Runs body(i) for every i below count, on as many threads as the machine
// has cores (at least two: most of a run is spent waiting for the child).
template <class Body>
void for_each_parallel(std::size_t count, Body body) {
  const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::atomic<std::size_t> next{0};
  std::vector<std::future<void>> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.push_back(std::async(std::launch::async, [&] {
      for (std::size_t i = next++; i < count; i = next++) body(i);
    }));
  }
  for (auto& w : workers) w.get();
}

inline std::string session_data(const std::string& name) {
  return std::string(QUORVEL_TESTDATA) + "/sessions/" + name;
}

// The scripted input of a session (tests/data/sessions/NAME.txt).
inline std::string session_input(const std::string& name) {
  return read_file(session_data(name + ".txt"));
}

// A fresh folder base/run-INDEX with the sample files and the session's
// production file in it.
inline std::string make_run_folder(const std::string& base, std::size_t index) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(base) / ("run-" + std::to_string(index));
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(QUORVEL_EXAMPLES)) {
    fs::copy_file(entry.path(), folder / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
  fs::copy_file(session_data("prod.txt"), folder / "prod.txt", fs::copy_options::overwrite_existing);
  return folder.string();
}

// True when the output ends as the program's end leaves it: the screen
// cleared once more after the last dialogue.
inline bool ends_cleanly(const ProcessResult& r) {
  const std::string clear = kClear;
  return !r.timed_out && r.exit_status == 0 && r.output.size() >= clear.size() &&
         r.output.compare(r.output.size() - clear.size(), clear.size(), clear) == 0;
}

}  // namespace quorvel::test
