// Saves of the real program under a file-size limit, in folders and over
// files the user may not write, and beside the leftovers of ended saves:
// an earlier file is never destroyed, and each failure is reported.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/safe_replace.h"
#include "support/harness.h"

namespace quorvel::test {
namespace {

// Runs the real program once per table row, in a new folder holding xor.net and xor.trn. A row's
// setup arranges files and modes, run_limited starts the program under the row's limits and
// gathers its output and end, and check then reads both the Outcome and the folder. The current
// folder is shared by all these steps, which use relative names, so it has to be entered before
// any of them. Rows whose save must fail also have xor.net compared with the example it was copied
// from.
constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;  // nogroup

// An exit with 3 gives status 3 and signal 0; an end by a signal gives status -1 and the signal's
// number.
struct Outcome {
  std::string out;
  int status = -1;  // -1: ended by a signal
  int signal = 0;
};

struct Limits {
  rlim_t file_size = 0;       // 0: none
  bool file_size_ends = false;  // SIGXFSZ as a shell leaves it; else ignored
  bool other_user = false;    // as root: run as nobody
};

// build/quorvel in the current folder with `args` and `input` (a file);
// standard output and error through a pipe, which no file-size limit holds.
Outcome run_limited(const std::vector<std::string>& args, const std::string& input, const Limits& limits) {
  {
    // Kept one level up, so that it neither shows in the folder under test nor depends on that
    // folder taking new files.
    std::FILE* fp = std::fopen("../in.txt", "w");
    std::fwrite(input.data(), 1, input.size(), fp);
    std::fclose(fp);
  }
  std::vector<std::string> words = args;
  words.insert(words.begin(), QUORVEL_BINARY);
  // execv wants writable char pointers and a null at the end. They point into `words`, which must
  // stay unchanged from here on.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int in = open("../in.txt", O_RDONLY | O_CLOEXEC);
  int out[2];
  // Both ends close at exec, while the copies made by dup2 stay open, so the program inherits the
  // pipe only as its output and error.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Only root can become another user. Without root the program runs as the caller, and the setups
  // choose other modes to get the same refusal.
  const bool as_other = limits.other_user && geteuid() == 0;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    if (limits.file_size) {
      rlimit limit{limits.file_size, limits.file_size};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // An ignored signal stays ignored across execv, and a write past the limit then returns an
    // error. With the default action the signal would end the program, so a row that asks for it
    // and expects signal 0 needs the program to deal with SIGXFSZ itself.
    signal(SIGXFSZ, limits.file_size_ends ? SIG_DFL : SIG_IGN);
    // The user changes last: once root is given up, the groups can no longer be set. 125 marks a
    // failure here, 127 a failed execv.
    if (as_other && (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)) _exit(125);
    execv(QUORVEL_BINARY, argv.data());
    _exit(127);
  }
  close(in);
  // The parent's copy of the write end must go, or the read below would never see the end of the
  // output.
  close(out[1]);
  Outcome run;
  char buffer[4096];
  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return run;
}

std::vector<std::string> leftovers() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".quorvel-save-", 0) == 0) names.push_back(name);
  }
  return names;
}

// A leftover's name for process `pid`, as a save of that process names it.
std::string leftover_of(long pid) {
  // substr(2) drops the "./" before the bare name. The last six characters become fixed ones, so
  // that the same process number gives the same name when the check asks again.
  std::string name = temporary_name(".", pid).substr(2);
  return name.replace(name.size() - 6, 6, "abc123");
}

// The number of a process that has ended.
long ended_process() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  // Until it is waited for, an ended child still holds its process number and would look alive.
  waitpid(pid, nullptr, 0);
  return pid;
}

// Returns the permission bits without the file type, and 0 when stat fails.
mode_t mode_of(const char* name) {
  struct stat info {};
  stat(name, &info);
  return info.st_mode & 07777;
}

TEST(Saves, EarlierFilesSurviveAndFailuresAreReported) {
  const bool root = geteuid() == 0;
  const std::string save = "\ns\nxor.net\n\nq\n";  // banner, s, the name, the failure's pause, q
  const std::string original = read_file(std::string(QUORVEL_EXAMPLES) + "/xor.net");
  long dead = 0;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    Limits limits;
    bool root_only;
    bool fails;  // the save fails, and xor.net stays as it was
    std::function<void()> setup;  // in the folder, with xor.net there
    std::function<void(const Outcome&)> check;
  };
  const Case cases[] = {
      {"b keeps the network after its own save failed",
       {"xor.net"}, "\nb\ny\n\nq\n", {100, false, false}, false, true, [] {},
       [&](const Outcome& run) {
         EXPECT_NE(run.out.find("Error in writing the file xor.net; it was not saved."), std::string::npos);
         EXPECT_EQ(count_of(run.out, "Do you want to load network from file?"), 1) << run.out;
         // The last menu is the one drawn after the failed save, so it tells whether the network
         // is still in memory.
         const std::string menu = run.out.substr(run.out.rfind("MAIN MENU"));
         EXPECT_NE(menu.find("Network:          xor.net"), std::string::npos) << menu;
         EXPECT_EQ(run.status, 0);
       }},
      {"a write past the file-size limit fails and is reported",
       {"xor.net"}, save, {100, true, false}, false, true, [] {},
       [&](const Outcome& run) {
         EXPECT_EQ(run.signal, 0);
         EXPECT_EQ(run.status, 0);
         EXPECT_NE(run.out.find("Error in writing the file xor.net; it was not saved."), std::string::npos);
         EXPECT_TRUE(leftovers().empty());
       }},
      {"a file in a folder that takes no new file is not overwritten in place",
       {"xor.net"}, save, {100, false, true}, false, true,
       [&] {
         chmod("xor.net", 0666);
         // The file itself is writable, so only the folder can cause the refusal. Root owns it and
         // 0755 already shuts out the other user; an ordinary owner has to lose the write bit too,
         // hence 0555.
         chmod(".", root ? 0755 : 0555);
       },
       [&](const Outcome& run) {
         chmod(".", 0755);
         EXPECT_NE(run.out.find("The folder of xor.net takes no new file, and writing over the file\n"
                                "in place could destroy it; it was not saved."),
                   std::string::npos)
             << run.out;
       }},
      {"a file the user may not write is refused",
       {"xor.net"}, save, {0, false, true}, false, true,
       [&] {
         chmod("xor.net", 0444);
         // The reverse case: the folder takes new files, so replacing xor.net would be possible
         // and only the file's own mode speaks against it.
         chmod(".", root ? 0777 : 0755);
       },
       [&](const Outcome& run) {
         EXPECT_NE(run.out.find("Error in openning the file, try again"), std::string::npos) << run.out;
         EXPECT_EQ(mode_of("xor.net"), 0444u);
         struct stat info {};
         stat("xor.net", &info);
         // A replacement made by the other user would belong to that user, so an unchanged owner
         // shows the file was not swapped.
         EXPECT_EQ(info.st_uid, geteuid());
       }},
      {"a replaced file keeps its mode, owner and group",
       {"xor.net"}, save, {0, false, false}, true, false,
       [] {
         chmod("xor.net", 0640);
         EXPECT_EQ(chown("xor.net", kOtherUser, kOtherGroup), 0);
       },
       [](const Outcome& run) {
         EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
         struct stat info {};
         stat("xor.net", &info);
         EXPECT_EQ(info.st_uid, kOtherUser);
         EXPECT_EQ(info.st_gid, kOtherGroup);
         EXPECT_EQ(info.st_mode & 07777, 0640u);
       }},
      {"save curve keeps the earlier file when its write fails",
       {"xor.net", "xor.trn"}, "\nl\nsave curve xor.net\nexit\nq\n", {4, false, false}, false, true, [] {},
       [](const Outcome& run) {
         EXPECT_NE(run.out.find("Can't write the error curve to xor.net"), std::string::npos) << run.out;
       }},
      {"a save removes the leftovers of ended saves, and only those",
       {"xor.net"}, save, {0, false, false}, false, false,
       [&] {
         dead = ended_process();
         std::FILE* a = std::fopen(leftover_of(dead).c_str(), "w");
         std::FILE* b = std::fopen(leftover_of(1).c_str(), "w");  // process 1 lives, and started before
         std::fclose(a);
         std::fclose(b);
       },
       [&](const Outcome& run) {
         EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
         // An exact comparison proves both halves: the ended process's file is gone and that of
         // process 1 remains.
         EXPECT_EQ(leftovers(), std::vector<std::string>{leftover_of(1)});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GTEST_SKIP would leave the whole test and drop the remaining rows, so this row is passed
    // over by hand.
    if (c.root_only && !root) {
      std::printf("skipped without root: %s\n", c.name);
      continue;
    }
    TempDir top;
    std::filesystem::create_directory("folder");
    std::filesystem::current_path("folder");
    copy_example("xor.net");
    copy_example("xor.trn");
    chmod(top.path().c_str(), 0755);
    // Setup comes after the copies, since it may set modes that forbid them.
    c.setup();
    const Outcome run = run_limited(c.args, c.input, c.limits);
    c.check(run);
    // A failed save leaves the file as it was.
    if (c.fails) {
      EXPECT_EQ(read_file("xor.net"), original);
    }
    // Without the write bit an ordinary user could not remove the folder's entries.
    chmod(".", 0755);
  }
}

}  // namespace
}  // namespace quorvel::test
