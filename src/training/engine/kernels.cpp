#include "training/engine/kernels.h"

namespace quorvel::engine {

namespace {

template <bool kWeightFirst, bool kSet = false>
void micro_kernel_baseline(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc) {
  float acc[kMR][kNR];
  for (int r = 0; r < kMR; ++r)
    for (int j = 0; j < kNR; ++j) acc[r][j] = kSet ? 0.0f : c[r * ldc + j];
  for (int k = 0; k < K; ++k) {
    const float* a = ap + k * kMR;
    const float* b = bp + k * kNR;
    for (int r = 0; r < kMR; ++r) {
      const float ar = a[r];
      for (int j = 0; j < kNR; ++j) {
        const float product = kWeightFirst ? b[j] * ar : ar * b[j];
        acc[r][j] = product + acc[r][j];
      }
    }
  }
  for (int r = 0; r < kMR; ++r)
    for (int j = 0; j < kNR; ++j) c[r * ldc + j] = acc[r][j];
}

}  // namespace

void micro_kernel_baseline_ab(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc) {
  micro_kernel_baseline<false>(K, ap, bp, c, ldc);
}

void micro_kernel_baseline_ba(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc) {
  micro_kernel_baseline<true>(K, ap, bp, c, ldc);
}

void micro_kernel_baseline_ba_set(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc) {
  micro_kernel_baseline<true, true>(K, ap, bp, c, ldc);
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
  if (allow_vector && cpu_has_avx2()) return {micro_kernel_avx2_ab, micro_kernel_avx2_ba, micro_kernel_avx2_ba_set};
#endif
  (void)allow_vector;
  return {micro_kernel_baseline_ab, micro_kernel_baseline_ba, micro_kernel_baseline_ba_set};
}

}  // namespace quorvel::engine
