// The AVX2 product kernel: eight lanes are eight different output columns,
// each accumulated in k order with a separate multiply and add (no fused
// multiply-add), exactly as the scalar kernel does.
//
// A 3 x 32 tile keeps twelve sums in registers; each step broadcasts the
// three row values and multiplies them by the four vectors of the packed
// panel straight from memory. Fewer broadcasts per multiply-add than a
// 6 x 16 tile leave more of the floating-point pipes to the arithmetic.
// Tiles of 8, 16 or 24 columns (a layer's last, where its nodes end)
// compute only those.
#include "training/engine/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace quorvel::engine {

static_assert(kMR == 3 && kNR == 32, "the AVX2 kernel is written for 3 x 32 tiles");

namespace {

// product = a x (the 8 floats at p), with p read by the multiply itself:
// the compiler would otherwise keep the panel's four vectors in registers,
// which the twelve sums leave no room for.
__attribute__((target("avx2"))) inline __m256 times_memory(__m256 a, const float* p) {
  __m256 product;
  asm("vmulps %2, %1, %0" : "=x"(product) : "x"(a), "m"(*reinterpret_cast<const __m256*>(p)));
  return product;
}

template <int kGroups, bool kSet>
__attribute__((target("avx2"))) inline void micro_kernel_avx2(int K, const float* ap, std::ptrdiff_t a_row,
                                                              std::ptrdiff_t a_step, const float* bp, float* c,
                                                              std::ptrdiff_t ldc) {
  __m256 acc[kMR][kGroups];
#pragma GCC unroll 4
  for (int r = 0; r < kMR; ++r) {
#pragma GCC unroll 4
    for (int v = 0; v < kGroups; ++v) acc[r][v] = kSet ? _mm256_setzero_ps() : _mm256_loadu_ps(c + r * ldc + 8 * v);
  }
  const float* a1 = ap + a_row;
  const float* a2 = ap + 2 * a_row;
  for (int k = 0; k < K; ++k) {
    const float* row[kMR] = {ap, a1, a2};
#pragma GCC unroll 4
    for (int r = 0; r < kMR; ++r) {
      const __m256 a = _mm256_broadcast_ss(row[r]);
#pragma GCC unroll 4
      for (int v = 0; v < kGroups; ++v) acc[r][v] = _mm256_add_ps(times_memory(a, bp + 8 * v), acc[r][v]);
    }
    ap += a_step;
    a1 += a_step;
    a2 += a_step;
    bp += kNR;
  }
#pragma GCC unroll 4
  for (int r = 0; r < kMR; ++r) {
#pragma GCC unroll 4
    for (int v = 0; v < kGroups; ++v) _mm256_storeu_ps(c + r * ldc + 8 * v, acc[r][v]);
  }
}

// A multiply reads its memory operand second, so the kernels compute
// a x b whichever order they stand for; the order of the two factors
// changes nothing but which NaN comes out when both are NaN.
template <int kGroups, bool kSet>
__attribute__((target("avx2"))) void micro_kernel(int K, const float* ap, std::ptrdiff_t a_row, std::ptrdiff_t a_step,
                                                  std::ptrdiff_t, const float* bp, float* c, std::ptrdiff_t ldc) {
  micro_kernel_avx2<kGroups, kSet>(K, ap, a_row, a_step, bp, c, ldc);
}

}  // namespace

MicroKernels avx2_micro_kernels() {
  static_assert(kColumnGroups == 4, "one kernel per column group count");
  MicroKernels k;
  k.kernel = Kernel::avx2;
  k.one = {{micro_kernel<1, false>, micro_kernel<2, false>, micro_kernel<3, false>, micro_kernel<4, false>},
           {micro_kernel<1, false>, micro_kernel<2, false>, micro_kernel<3, false>, micro_kernel<4, false>},
           {micro_kernel<1, true>, micro_kernel<2, true>, micro_kernel<3, true>, micro_kernel<4, true>}};
  return k;
}

}  // namespace quorvel::engine
#else
namespace quorvel::engine {
MicroKernels avx2_micro_kernels() { return baseline_micro_kernels(); }
}  // namespace quorvel::engine
#endif
