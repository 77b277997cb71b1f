// The training kernel of the real program: QUORVEL_KERNEL forces a lower
// one, a name the processor cannot run is refused on standard error, and
// the saved network is the same byte for byte on every kernel and thread
// count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "training/engine/kernels.h"

namespace quorvel::test {
namespace {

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
      const ProcessResult r = run_binary_with_env(
          dir.path(), kTrainAndSave,
          {std::string("QUORVEL_KERNEL=") + engine::kernel_name(kernel), std::string("QUORVEL_THREADS=") + threads}, 60.0);
      ASSERT_FALSE(r.timed_out) << what;
      EXPECT_EQ(r.exit_status, 0) << what;
      const std::string saved = read_file(dir.file("out.net"));
      ASSERT_FALSE(saved.empty()) << what;
      if (first.empty()) {
        first = saved;
        first_output = r.output;
      } else {
        EXPECT_EQ(saved, first) << what;
        EXPECT_EQ(r.output, first_output) << what;
      }
    }
  }
}

TEST(TrainingKernel, ANameTheProcessorCannotRunIsRefusedAndTheBestRuns) {
  TempDir dir;
  const std::string best = engine::kernel_title(engine::best_kernel());
  std::vector<std::string> refused = {"sse9", "AVX2", ""};
  for (engine::Kernel kernel : engine::kAllKernels) {
    if (!engine::cpu_runs(kernel)) refused.push_back(engine::kernel_name(kernel));
  }
  for (const std::string& name : refused) {
    const ProcessResult r = run_binary_with_env(dir.path(), "q\n", {"QUORVEL_KERNEL=" + name});
    EXPECT_EQ(r.exit_status, 0) << name;
    if (name.empty()) {
      // Set but empty: as if unset, nothing said.
      EXPECT_EQ(r.output.find("QUORVEL_KERNEL"), std::string::npos);
      continue;
    }
    EXPECT_EQ(r.output.rfind("quorvel: QUORVEL_KERNEL=" + name + ": ", 0), 0u) << r.output.substr(0, 200);
    EXPECT_NE(r.output.find("; the " + best + " kernel runs\n"), std::string::npos) << name;
  }
  // --version names the kernel that runs: the best, or a lower one forced.
  for (engine::Kernel kernel : engine::kAllKernels) {
    if (!engine::cpu_runs(kernel)) continue;
    const ProcessResult r = run_binary_with_env(
        dir.path(), "", {std::string("QUORVEL_KERNEL=") + engine::kernel_name(kernel)}, 20.0, {"--version"});
    const std::string expected =
        kernel == engine::best_kernel()
            ? "training kernel: " + best + " (the best this processor runs)\n"
            : std::string("training kernel: ") + engine::kernel_title(kernel) + " (set by QUORVEL_KERNEL; this processor runs " + best + ")\n";
    EXPECT_EQ(r.output, "quorvel 2.10\n" + expected);
  }
}

}  // namespace
}  // namespace quorvel::test
