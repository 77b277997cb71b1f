// The training kernel of the real program: QUORVEL_KERNEL forces a lower
// one, a name the processor cannot run is refused on standard error, and
// the saved network is the same byte for byte on every kernel and thread
// count.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"
#include "training/engine/kernels.h"

namespace quorvel::test {
namespace {

// build/quorvel in the current folder with the environment variables `env`
// ("NAME=value") set for it alone.
CommandRun run_with_env(const std::vector<std::string>& env, std::vector<std::string> args,
                        const std::string& input = "") {
  std::vector<std::string> command = {"/usr/bin/env"};
  command.insert(command.end(), env.begin(), env.end());
  command.push_back(QUORVEL_BINARY);
  command.insert(command.end(), args.begin(), args.end());
  return run_command(command, input);
}

// Loads the digits network and set, trains 30 epochs and saves the result.
const std::string kTrainAndSave = "\nb\ny\ndigits.net\nt\ndigits.trn\nn\n30\nl\nbps\nexit\ns\nout.net\nq\n";

TEST(TrainingKernel, SavedNetworkIsTheSameOnEveryKernelAndThreadCount) {
  TempDir dir;
  copy_example("digits.net");
  copy_example("digits.trn");
  std::string first;
  std::string first_output;
  for (engine::Kernel kernel : engine::kAllKernels) {
    if (!engine::cpu_runs(kernel)) continue;
    for (const char* threads : {"1", "4"}) {
      const std::string what = std::string(engine::kernel_name(kernel)) + ", " + threads + " threads";
      const CommandRun r = run_with_env(
          {std::string("QUORVEL_KERNEL=") + engine::kernel_name(kernel), std::string("QUORVEL_THREADS=") + threads},
          {}, kTrainAndSave);
      EXPECT_EQ(r.status, 0) << what;
      EXPECT_EQ(r.err, "") << what;
      const std::string saved = read_file(dir.file("out.net"));
      ASSERT_FALSE(saved.empty()) << what;
      if (first.empty()) {
        first = saved;
        first_output = r.out;
      } else {
        EXPECT_EQ(saved, first) << what;
        EXPECT_EQ(r.out, first_output) << what;
      }
    }
  }
}

TEST(TrainingKernel, ANameTheProcessorCannotRunIsRefusedAndTheBestRuns) {
  TempDir dir;
  const std::string best = engine::kernel_title(engine::best_kernel());
  // Each name with the reason given for it ("" when nothing is said).
  std::vector<std::pair<std::string, std::string>> refused = {
      {"sse9", "not a kernel (baseline, avx2 or avx512)"}, {"AVX2", "not a kernel (baseline, avx2 or avx512)"}, {"", ""}};
  for (engine::Kernel kernel : engine::kAllKernels) {
    if (!engine::cpu_runs(kernel)) {
      refused.push_back({engine::kernel_name(kernel),
                         std::string("this processor cannot run the ") + engine::kernel_title(kernel) + " kernel"});
    }
  }
  for (const auto& [name, reason] : refused) {
    const CommandRun r = run_with_env({"QUORVEL_KERNEL=" + name}, {}, "q\n");
    EXPECT_EQ(r.status, 0) << name;
    // Set but empty: as if unset, nothing said.
    EXPECT_EQ(r.err, reason.empty() ? "" : "quorvel: QUORVEL_KERNEL=" + name + ": " + reason + "; the " + best +
                                               " kernel runs\n")
        << name;
  }
  // --version names the kernel that runs: the best, or a lower one forced.
  for (engine::Kernel kernel : engine::kAllKernels) {
    if (!engine::cpu_runs(kernel)) continue;
    const CommandRun r = run_with_env({std::string("QUORVEL_KERNEL=") + engine::kernel_name(kernel)}, {"--version"});
    const std::string expected =
        kernel == engine::best_kernel()
            ? "training kernel: " + best + " (the best this processor runs)\n"
            : std::string("training kernel: ") + engine::kernel_title(kernel) +
                  " (set by QUORVEL_KERNEL; this processor runs " + best + ")\n";
    EXPECT_EQ(r.out, "quorvel 2.10\n" + expected);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace quorvel::test
