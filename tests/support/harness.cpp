/*
 * Runs the simulator on scripted input, inside the test process or as a child, and gathers what it
 * printed. run_command passes data through files in the current folder, overwriting stdin.txt and
 * stderr.txt there, and waits without a time limit. The run_binary functions share run_command_in,
 * which uses pipes, enforces a deadline and samples memory use. The current folder belongs to the
 * whole process, so nested TempDir objects have to end in the reverse order of their creation.
 */
#include "support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/console.h"
#include "shell/program.h"
#include "state/simulator.h"

namespace quorvel::test {

TempDir::TempDir() {
  // mkdtemp writes the final name over the X characters, so it needs a string it can change.
  std::string pattern = std::filesystem::temp_directory_path().string() + "/quorvel-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // The old folder is noted before the move, for the destructor to return to.
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  // The error_code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& contents) const {
  std::ofstream out(file(name), std::ios::binary);
  out << contents;
}

std::string TempDir::read(const std::string& name) const { return read_file(file(name)); }

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

CommandRun run_command(std::vector<std::string> args, const std::string& input, const char* out_path) {
  {
    // The inner block closes the file, and so flushes it, before the child opens it.
    std::ofstream in("stdin.txt", std::ios::binary);
    in << input;
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "stdin.txt", O_RDONLY, 0);
  if (*out_path) {
    posix_spawn_file_actions_addopen(&actions, 1, out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_addclose(&actions, 1);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  // The output files are read after this wait, once the child has finished writing.
  waitpid(pid, &status, 0);
  CommandRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Only the folder's own file is read back (not /dev/full, say).
  run.out = std::string(out_path) == "stdout.txt" ? read_file("stdout.txt") : "";
  run.err = read_file("stderr.txt");
  return run;
}

CommandRun run_quorvel(std::vector<std::string> args, const std::string& input, const char* out_path) {
  args.insert(args.begin(), QUORVEL_BINARY);
  return run_command(std::move(args), input, out_path);
}

void copy_example(const std::string& name) {
  std::filesystem::copy_file(std::string(QUORVEL_EXAMPLES) + "/" + name, name,
                             std::filesystem::copy_options::overwrite_existing);
}

std::string run_in_process(const std::string& input, std::optional<float> seed) {
  Console console = Console::for_text(input);
  Simulator sim(console);
  sim.fixed_seed = seed;
  run_program(sim);
  return console.output();
}

ProcessResult run_binary(const std::string& input, double timeout_seconds) {
  return run_binary_in("", input, timeout_seconds);
}

namespace {

ProcessResult run_command_in(const std::string& folder, const std::string& input, double timeout_seconds,
                             const std::vector<std::string>& command);

}  // namespace

ProcessResult run_binary_in(const std::string& folder, const std::string& input,
                            double timeout_seconds) {
  return run_command_in(folder, input, timeout_seconds, {QUORVEL_BINARY});
}

ProcessResult run_binary_limited(const std::string& folder, const std::string& input, unsigned long long bytes,
                                 double timeout_seconds) {
  // prlimit sets the limit on itself and then becomes the program, so the pid that is timed and
  // measured is the program's own.
  return run_command_in(folder, input, timeout_seconds,
                        {"/usr/bin/prlimit", "--as=" + std::to_string(bytes), "--", QUORVEL_BINARY});
}

namespace {

// The VmHWM of a running process; 0 once it has ended.
long resident_high_water_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long kb = 0;
  // A process that is gone, or has ended but is not yet waited for, yields no VmHWM line, so the
  // loop runs out and 0 stays.
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> kb;
      break;
    }
  }
  return kb;
}

ProcessResult run_command_in(const std::string& folder, const std::string& input, double timeout_seconds,
                             const std::vector<std::string>& command) {
  // One poll loop both feeds the child and drains its output, because doing one after the other
  // could leave each side waiting on a full pipe.
  ProcessResult result;
  int to_child[2];
  int from_child[2];
  // Close-on-exec, so that a child started by another thread at the same
  // time does not inherit these ends and keep this child's input open.
  if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // posix_spawn rather than fork: much cheaper from a large test process
  // with many threads, which matters when thousands of runs are made.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 lose the close-on-exec flag, so the child keeps these pipes just as 0,
  // 1 and 2.
  posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], 2);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("posix_spawn failed");
  // The parent must drop the child's ends: while it held a copy of the write end, read would never
  // report end of file.
  close(to_child[0]);
  close(from_child[1]);
  // A child may end before taking all its input; write then fails with EPIPE instead of a signal
  // ending the tests.
  signal(SIGPIPE, SIG_IGN);
  // poll promises room for some bytes, not for the whole rest, so a blocking write could get stuck
  // on long input.
  fcntl(to_child[1], F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  // With nothing to send, closing at once gives the child its end of input; -1 marks this end as
  // closed for the code below.
  if (input.empty()) {
    close(to_child[1]);
    to_child[1] = -1;
  }
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(timeout_seconds * 1000));
  char buffer[65536];
  for (;;) {
    pollfd fds[2];
    int count = 0;
    fds[count++] = {from_child[0], POLLIN, 0};
    if (to_child[1] >= 0) fds[count++] = {to_child[1], POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    // An interrupted poll starts over with the time left worked out afresh. One that times out
    // returns 0 with no events set, and the next round finds the deadline passed.
    if (poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count())) < 0) continue;
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(to_child[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == input.size()) {
        close(to_child[1]);
        to_child[1] = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::read(from_child[0], buffer, sizeof buffer);
      if (n <= 0) break;
      result.output.append(buffer, static_cast<std::size_t>(n));
      result.peak_resident_kb = std::max(result.peak_resident_kb, resident_high_water_kb(pid));
    }
  }
  if (to_child[1] >= 0) close(to_child[1]);
  close(from_child[0]);
  int status = 0;
  // The child is reaped on both ways out of the loop; after a timeout exit_status keeps its -1.
  waitpid(pid, &status, 0);
  if (!result.timed_out && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  return result;
}

}  // namespace

// N clear sequences give N + 1 screens: the text before the first one is kept as screen 0, even
// when it is empty.
std::vector<std::string> split_screens(const std::string& output) {
  std::vector<std::string> screens;
  const std::string clear = kClear;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = output.find(clear, start);
    if (at == std::string::npos) {
      screens.push_back(output.substr(start));
      return screens;
    }
    screens.push_back(output.substr(start, at - start));
    start = at + clear.size();
  }
}

int lines_of_width(const std::string& screen, std::size_t width) {
  std::istringstream in(screen);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.size() == width ? 1 : 0;
  return n;
}

}  // namespace quorvel::test
