// Test helpers: run the simulator in-process or as the real program on a
// scripted input, in a fresh temporary folder, and split its screens.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

// A fresh temporary folder that is the current folder while it lives.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
  std::string previous_;
};

// Copies an example file into the current folder.
void copy_example(const std::string& name);

// Runs the whole program in-process on `input`; returns what it printed.
// `seed`, when given, replaces the clock seed.
std::string run_in_process(const std::string& input, std::optional<float> seed = std::nullopt);

struct ProcessResult {
  std::string output;
  int exit_status = -1;  // -1 when it did not exit normally
  bool timed_out = false;
  // The most memory the program had resident at once, as far as seen each
  // time output came (its VmHWM).
  long peak_resident_kb = 0;
};

// Runs build/quorvel with `input` as standard input in the current folder.
ProcessResult run_binary(const std::string& input, double timeout_seconds = 20.0);
// The same, with the program started in `folder` (the current folder when
// empty), so that runs made at the same time each have a folder of their own.
ProcessResult run_binary_in(const std::string& folder, const std::string& input,
                            double timeout_seconds = 20.0);
// The same, with the program's address space limited to `bytes` (as
// `ulimit -v` does), through prlimit.
ProcessResult run_binary_limited(const std::string& folder, const std::string& input, unsigned long long bytes,
                                 double timeout_seconds = 20.0);

// What a program run with arguments wrote and how it ended.
struct CommandRun {
  std::string out;
  std::string err;
  int status = -1;  // -1 when it did not exit normally
};

// Runs `args` (a program and its arguments) in the current folder, `input`
// on standard input (through the file stdin.txt), standard output and error
// in the files stdout.txt and stderr.txt; `out_path` names another file for
// standard output, or "" to leave it closed.
CommandRun run_command(std::vector<std::string> args, const std::string& input = "",
                       const char* out_path = "stdout.txt");
// The same for build/quorvel with `args`.
CommandRun run_quorvel(std::vector<std::string> args, const std::string& input = "",
                       const char* out_path = "stdout.txt");

// The screens of an output: the text between clear-screen sequences.
std::vector<std::string> split_screens(const std::string& output);

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

constexpr const char* kClear = "\x1b[H\x1b[2J";

// How often `part` stands in `text` (overlapping places counted).
inline int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Lines of `screen` that have exactly `width` characters.
int lines_of_width(const std::string& screen, std::size_t width);

// AddressSanitizer reserves terabytes of address space: a test that runs
// under an address-space limit is skipped there.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ADDRESS_SANITIZER() GTEST_SKIP() << "address-space limits do not apply under AddressSanitizer"
#else
#define SKIP_UNDER_ADDRESS_SANITIZER() (void)0
#endif

}  // namespace quorvel::test
