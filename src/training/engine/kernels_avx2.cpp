// The AVX2 product kernel: eight lanes are eight different output columns,
// each accumulated in k order with a separate multiply and add (no fused
// multiply-add), exactly as the scalar kernel does.
//
// A 3 x 32 tile keeps twelve sums in registers; each step broadcasts the
// three row values and multiplies them by the four vectors of the packed
// panel straight from memory. Fewer broadcasts per multiply-add than a
// 6 x 16 tile leave more of the floating-point pipes to the arithmetic.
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

#define QUORVEL_ROW(r)                                           \
  a = _mm256_broadcast_ss(ap + (r));                             \
  c##r##0 = _mm256_add_ps(times_memory(a, bp), c##r##0);         \
  c##r##1 = _mm256_add_ps(times_memory(a, bp + 8), c##r##1);     \
  c##r##2 = _mm256_add_ps(times_memory(a, bp + 16), c##r##2);    \
  c##r##3 = _mm256_add_ps(times_memory(a, bp + 24), c##r##3);

#define QUORVEL_LOAD(r)                                                                       \
  __m256 c##r##0 = kSet ? _mm256_setzero_ps() : _mm256_loadu_ps(c + (r) * ldc),                 \
         c##r##1 = kSet ? _mm256_setzero_ps() : _mm256_loadu_ps(c + (r) * ldc + 8),             \
         c##r##2 = kSet ? _mm256_setzero_ps() : _mm256_loadu_ps(c + (r) * ldc + 16),            \
         c##r##3 = kSet ? _mm256_setzero_ps() : _mm256_loadu_ps(c + (r) * ldc + 24);

#define QUORVEL_STORE(r)                                                                        \
  _mm256_storeu_ps(c + (r) * ldc, c##r##0), _mm256_storeu_ps(c + (r) * ldc + 8, c##r##1);       \
  _mm256_storeu_ps(c + (r) * ldc + 16, c##r##2), _mm256_storeu_ps(c + (r) * ldc + 24, c##r##3);

template <bool kSet>
__attribute__((target("avx2"))) inline void micro_kernel_avx2(int K, const float* ap, const float* bp, float* c,
                                                              std::ptrdiff_t ldc) {
  QUORVEL_LOAD(0)
  QUORVEL_LOAD(1)
  QUORVEL_LOAD(2)
  for (int k = 0; k < K; ++k) {
    __m256 a;
    QUORVEL_ROW(0)
    QUORVEL_ROW(1)
    QUORVEL_ROW(2)
    ap += kMR;
    bp += kNR;
  }
  QUORVEL_STORE(0)
  QUORVEL_STORE(1)
  QUORVEL_STORE(2)
}

#undef QUORVEL_ROW
#undef QUORVEL_LOAD
#undef QUORVEL_STORE

}  // namespace

// A multiply reads its memory operand second, so both kernels compute
// a x b; the order of the two factors changes nothing but which NaN comes
// out when both are NaN.
__attribute__((target("avx2"))) void micro_kernel_avx2_ab(int K, const float* ap, const float* bp, float* c,
                                                          std::ptrdiff_t ldc) {
  micro_kernel_avx2<false>(K, ap, bp, c, ldc);
}

__attribute__((target("avx2"))) void micro_kernel_avx2_ba(int K, const float* ap, const float* bp, float* c,
                                                          std::ptrdiff_t ldc) {
  micro_kernel_avx2<false>(K, ap, bp, c, ldc);
}

__attribute__((target("avx2"))) void micro_kernel_avx2_ba_set(int K, const float* ap, const float* bp, float* c,
                                                              std::ptrdiff_t ldc) {
  micro_kernel_avx2<true>(K, ap, bp, c, ldc);
}

}  // namespace quorvel::engine
#endif
