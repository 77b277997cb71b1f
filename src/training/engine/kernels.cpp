/*
 * Decides which instruction set the matrix products run on and supplies the plain scalar kernels.
 * The environment is read once, on first use, and the kernel and any refusal text come from that
 * same cached decision. micro_kernels then turns a Kernel into a table of function pointers,
 * checking the processor again, so a caller may pass any Kernel value.
 */
#include "training/engine/kernels.h"

#include <cstdlib>
#include <cstring>

namespace quorvel::engine {

namespace {

// The sums stay in acc for all K steps and reach c only at the end; with K = 0 the set form
// therefore writes zeros and the other form leaves c's values as they were. The unnamed parameter
// is the distance between row tiles, not needed because a call covers a single one.
template <int kGroups, bool kWeightFirst, bool kSet = false>
void micro_kernel_baseline(int K, const float* ap, std::ptrdiff_t a_row, std::ptrdiff_t a_step, std::ptrdiff_t,
                           const float* bp, float* c, std::ptrdiff_t ldc) {
  constexpr int kCols = 8 * kGroups;
  float acc[kMR][kCols];
  for (int r = 0; r < kMR; ++r)
    for (int j = 0; j < kCols; ++j) acc[r][j] = kSet ? 0.0f : c[r * ldc + j];
  for (int k = 0; k < K; ++k) {
    const float* a = ap + k * a_step;
    // Panel rows are kNR floats apart however few columns are computed: with kGroups = 1, step k =
    // 2 reads floats 64 to 71.
    const float* b = bp + k * kNR;
    for (int r = 0; r < kMR; ++r) {
      const float ar = a[r * a_row];
      for (int j = 0; j < kCols; ++j) {
        const float product = kWeightFirst ? b[j] * ar : ar * b[j];
        acc[r][j] = product + acc[r][j];
      }
    }
  }
  for (int r = 0; r < kMR; ++r)
    for (int j = 0; j < kCols; ++j) c[r * ldc + j] = acc[r][j];
}

struct Choice {
  Kernel kernel;
  std::string refusal;
};

Choice choose() {
  const Kernel best = best_kernel();
  const char* wanted = std::getenv("QUORVEL_KERNEL");
  if (!wanted || !*wanted) return {best, ""};
  for (Kernel k : kAllKernels) {
    // The match is exact and case-sensitive: "AVX2" is refused as unknown, "avx2" is accepted.
    if (std::strcmp(wanted, kernel_name(k)) != 0) continue;
    if (cpu_runs(k)) return {k, ""};
    return {best, std::string("quorvel: QUORVEL_KERNEL=") + wanted + ": this processor cannot run the " +
                      kernel_title(k) + " kernel; the " + kernel_title(best) + " kernel runs\n"};
  }
  return {best, std::string("quorvel: QUORVEL_KERNEL=") + wanted +
                    ": not a kernel (baseline, avx2 or avx512); the " + kernel_title(best) + " kernel runs\n"};
}

const Choice& choice() {
  // Initialised once even when threads race here; later changes to the variable have no effect.
  static const Choice made = choose();
  return made;
}

}  // namespace

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::baseline: return "baseline";
    case Kernel::avx2: return "avx2";
    case Kernel::avx512: return "avx512";
  }
  return "baseline";
}

const char* kernel_title(Kernel kernel) {
  switch (kernel) {
    case Kernel::baseline: return "baseline";
    case Kernel::avx2: return "AVX2";
    case Kernel::avx512: return "AVX-512";
  }
  return "baseline";
}

bool cpu_runs(Kernel kernel) {
  switch (kernel) {
    case Kernel::baseline: return true;
    // What Highway compiled each width for (AVX2 with BMI2, FMA and F16C;
    // AVX-512 F, VL, DQ and BW), as its own detection finds it.
    case Kernel::avx2:
    case Kernel::avx512: return highway_runs(kernel);
  }
  return false;
}

Kernel best_kernel() {
  Kernel best = Kernel::baseline;
  // Runs from lowest to highest without stopping, so the last kernel that runs wins.
  for (Kernel k : kAllKernels) {
    if (cpu_runs(k)) best = k;
  }
  return best;
}

Kernel chosen_kernel() { return choice().kernel; }
std::string kernel_refusal() { return choice().refusal; }

MicroKernels baseline_micro_kernels() {
  static_assert(kColumnGroups == 4, "one kernel per column group count");
  MicroKernels k;
  // Only sets[0] is filled: tiles stays 1 and the wide kernels null, so take() returns 1 and the
  // other sets are never reached. A 24-column tile uses index 2, the <3, ...> kernels.
  k.sets[0] = {{micro_kernel_baseline<1, false>, micro_kernel_baseline<2, false>, micro_kernel_baseline<3, false>,
                micro_kernel_baseline<4, false>},
               {micro_kernel_baseline<1, true, true>, micro_kernel_baseline<2, true, true>,
                micro_kernel_baseline<3, true, true>, micro_kernel_baseline<4, true, true>}};
  return k;
}

MicroKernels micro_kernels(Kernel kernel) {
  // A kernel the processor cannot run is never asked for; the best stands in.
  if (!cpu_runs(kernel)) kernel = best_kernel();
  switch (kernel) {
    case Kernel::baseline: return baseline_micro_kernels();
    case Kernel::avx2: return avx2_micro_kernels();
    case Kernel::avx512: return avx512_micro_kernels();
  }
  return baseline_micro_kernels();
}

}  // namespace quorvel::engine
