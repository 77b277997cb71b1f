// The AVX2 product kernel: eight lanes are eight different output columns,
// each accumulated in k order with a separate multiply and add (no fused
// multiply-add), exactly as the scalar kernel does.
#include "training/engine/kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace quorvel::engine {

__attribute__((target("avx2"))) void micro_kernel_avx2(int K, const float* ap, const float* bp,
                                                       float* c, std::ptrdiff_t ldc) {
  __m256 c00 = _mm256_loadu_ps(c + 0 * ldc + 0), c01 = _mm256_loadu_ps(c + 0 * ldc + 8),
         c02 = _mm256_loadu_ps(c + 0 * ldc + 16);
  __m256 c10 = _mm256_loadu_ps(c + 1 * ldc + 0), c11 = _mm256_loadu_ps(c + 1 * ldc + 8),
         c12 = _mm256_loadu_ps(c + 1 * ldc + 16);
  __m256 c20 = _mm256_loadu_ps(c + 2 * ldc + 0), c21 = _mm256_loadu_ps(c + 2 * ldc + 8),
         c22 = _mm256_loadu_ps(c + 2 * ldc + 16);
  __m256 c30 = _mm256_loadu_ps(c + 3 * ldc + 0), c31 = _mm256_loadu_ps(c + 3 * ldc + 8),
         c32 = _mm256_loadu_ps(c + 3 * ldc + 16);
  for (int k = 0; k < K; ++k) {
    const __m256 b0 = _mm256_loadu_ps(bp + 0);
    const __m256 b1 = _mm256_loadu_ps(bp + 8);
    const __m256 b2 = _mm256_loadu_ps(bp + 16);
    __m256 a = _mm256_broadcast_ss(ap + 0);
    c00 = _mm256_add_ps(_mm256_mul_ps(a, b0), c00);
    c01 = _mm256_add_ps(_mm256_mul_ps(a, b1), c01);
    c02 = _mm256_add_ps(_mm256_mul_ps(a, b2), c02);
    a = _mm256_broadcast_ss(ap + 1);
    c10 = _mm256_add_ps(_mm256_mul_ps(a, b0), c10);
    c11 = _mm256_add_ps(_mm256_mul_ps(a, b1), c11);
    c12 = _mm256_add_ps(_mm256_mul_ps(a, b2), c12);
    a = _mm256_broadcast_ss(ap + 2);
    c20 = _mm256_add_ps(_mm256_mul_ps(a, b0), c20);
    c21 = _mm256_add_ps(_mm256_mul_ps(a, b1), c21);
    c22 = _mm256_add_ps(_mm256_mul_ps(a, b2), c22);
    a = _mm256_broadcast_ss(ap + 3);
    c30 = _mm256_add_ps(_mm256_mul_ps(a, b0), c30);
    c31 = _mm256_add_ps(_mm256_mul_ps(a, b1), c31);
    c32 = _mm256_add_ps(_mm256_mul_ps(a, b2), c32);
    ap += kMR;
    bp += kNR;
  }
  _mm256_storeu_ps(c + 0 * ldc + 0, c00), _mm256_storeu_ps(c + 0 * ldc + 8, c01),
      _mm256_storeu_ps(c + 0 * ldc + 16, c02);
  _mm256_storeu_ps(c + 1 * ldc + 0, c10), _mm256_storeu_ps(c + 1 * ldc + 8, c11),
      _mm256_storeu_ps(c + 1 * ldc + 16, c12);
  _mm256_storeu_ps(c + 2 * ldc + 0, c20), _mm256_storeu_ps(c + 2 * ldc + 8, c21),
      _mm256_storeu_ps(c + 2 * ldc + 16, c22);
  _mm256_storeu_ps(c + 3 * ldc + 0, c30), _mm256_storeu_ps(c + 3 * ldc + 8, c31),
      _mm256_storeu_ps(c + 3 * ldc + 16, c32);
}

}  // namespace quorvel::engine
#endif
