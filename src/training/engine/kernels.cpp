#include "training/engine/kernels.h"

namespace quorvel::engine {

namespace {

template <int kGroups, bool kWeightFirst, bool kSet = false>
void micro_kernel_baseline(int K, const float* ap, std::ptrdiff_t a_row, std::ptrdiff_t a_step, const float* bp,
                           float* c, std::ptrdiff_t ldc) {
  constexpr int kCols = 8 * kGroups;
  float acc[kMR][kCols];
  for (int r = 0; r < kMR; ++r)
    for (int j = 0; j < kCols; ++j) acc[r][j] = kSet ? 0.0f : c[r * ldc + j];
  for (int k = 0; k < K; ++k) {
    const float* a = ap + k * a_step;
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

}  // namespace

MicroKernels baseline_micro_kernels() {
  static_assert(kColumnGroups == 4, "one kernel per column group count");
  return {{micro_kernel_baseline<1, false>, micro_kernel_baseline<2, false>, micro_kernel_baseline<3, false>,
           micro_kernel_baseline<4, false>},
          {micro_kernel_baseline<1, true>, micro_kernel_baseline<2, true>, micro_kernel_baseline<3, true>,
           micro_kernel_baseline<4, true>},
          {micro_kernel_baseline<1, true, true>, micro_kernel_baseline<2, true, true>,
           micro_kernel_baseline<3, true, true>, micro_kernel_baseline<4, true, true>}};
}

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

MicroKernels select_micro_kernels(bool allow_vector) {
#if defined(__x86_64__) || defined(__i386__)
  if (allow_vector && cpu_has_avx2()) return avx2_micro_kernels();
#endif
  (void)allow_vector;
  return baseline_micro_kernels();
}

}  // namespace quorvel::engine
