// The AVX2 product kernel: eight lanes are eight different output columns,
// each accumulated in k order with a separate multiply and add (no fused
// multiply-add), exactly as the scalar kernel does.
#include "training/engine/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace quorvel::engine {

static_assert(kMR == 6 && kNR == 16, "the AVX2 kernel is written for 6 x 16 tiles");

#define QUORVEL_ROW(r)                                                                     \
  a = _mm256_broadcast_ss(ap + (r));                                                       \
  c##r##0 = _mm256_add_ps(kWeightFirst ? _mm256_mul_ps(b0, a) : _mm256_mul_ps(a, b0), c##r##0); \
  c##r##1 = _mm256_add_ps(kWeightFirst ? _mm256_mul_ps(b1, a) : _mm256_mul_ps(a, b1), c##r##1);

namespace {

template <bool kWeightFirst>
__attribute__((target("avx2"))) inline void micro_kernel_avx2(int K, const float* ap, const float* bp,
                                                              float* c, std::ptrdiff_t ldc) {
  __m256 c00 = _mm256_loadu_ps(c + 0 * ldc), c01 = _mm256_loadu_ps(c + 0 * ldc + 8);
  __m256 c10 = _mm256_loadu_ps(c + 1 * ldc), c11 = _mm256_loadu_ps(c + 1 * ldc + 8);
  __m256 c20 = _mm256_loadu_ps(c + 2 * ldc), c21 = _mm256_loadu_ps(c + 2 * ldc + 8);
  __m256 c30 = _mm256_loadu_ps(c + 3 * ldc), c31 = _mm256_loadu_ps(c + 3 * ldc + 8);
  __m256 c40 = _mm256_loadu_ps(c + 4 * ldc), c41 = _mm256_loadu_ps(c + 4 * ldc + 8);
  __m256 c50 = _mm256_loadu_ps(c + 5 * ldc), c51 = _mm256_loadu_ps(c + 5 * ldc + 8);
  for (int k = 0; k < K; ++k) {
    const __m256 b0 = _mm256_loadu_ps(bp);
    const __m256 b1 = _mm256_loadu_ps(bp + 8);
    __m256 a;
    QUORVEL_ROW(0)
    QUORVEL_ROW(1)
    QUORVEL_ROW(2)
    QUORVEL_ROW(3)
    QUORVEL_ROW(4)
    QUORVEL_ROW(5)
    ap += kMR;
    bp += kNR;
  }
  _mm256_storeu_ps(c + 0 * ldc, c00), _mm256_storeu_ps(c + 0 * ldc + 8, c01);
  _mm256_storeu_ps(c + 1 * ldc, c10), _mm256_storeu_ps(c + 1 * ldc + 8, c11);
  _mm256_storeu_ps(c + 2 * ldc, c20), _mm256_storeu_ps(c + 2 * ldc + 8, c21);
  _mm256_storeu_ps(c + 3 * ldc, c30), _mm256_storeu_ps(c + 3 * ldc + 8, c31);
  _mm256_storeu_ps(c + 4 * ldc, c40), _mm256_storeu_ps(c + 4 * ldc + 8, c41);
  _mm256_storeu_ps(c + 5 * ldc, c50), _mm256_storeu_ps(c + 5 * ldc + 8, c51);
}

#undef QUORVEL_ROW

}  // namespace

__attribute__((target("avx2"))) void micro_kernel_avx2_ab(int K, const float* ap, const float* bp, float* c,
                                                          std::ptrdiff_t ldc) {
  micro_kernel_avx2<false>(K, ap, bp, c, ldc);
}

__attribute__((target("avx2"))) void micro_kernel_avx2_ba(int K, const float* ap, const float* bp, float* c,
                                                          std::ptrdiff_t ldc) {
  micro_kernel_avx2<true>(K, ap, bp, c, ldc);
}

}  // namespace quorvel::engine
#endif
