// Matrix kernels of the training engine. Every kernel accumulates each
// output element by itself, in the given order of k, with a single-
// precision multiply and a separate single-precision add per step, so the
// result does not depend on vector width, tiling or threads.
#pragma once

#include <cstddef>

namespace quorvel::engine {

// Tile of the packed product: kMR rows by kNR columns.
constexpr int kMR = 3;
constexpr int kNR = 32;

// C (kMR x kNR tile, row stride ldc) += sum over k in order of
// ap[k][r] * bp[k][c]: ap is packed [K][kMR], bp is packed [K][kNR].
// Each step is c = product + c. The scalar kernels write the product as
// a x b, or b x a for the "ba" kernels (the order only decides which NaN
// comes out when both factors are NaN, which nothing here relies on).
using MicroKernel = void (*)(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc);

// The "set" kernels start every sum from 0 instead of reading c: the same
// operations as clearing c first, without the clearing.
void micro_kernel_baseline_ab(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc);
void micro_kernel_baseline_ba(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc);
void micro_kernel_baseline_ba_set(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc);
void micro_kernel_avx2_ab(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc);
void micro_kernel_avx2_ba(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc);
void micro_kernel_avx2_ba_set(int K, const float* ap, const float* bp, float* c, std::ptrdiff_t ldc);

struct MicroKernels {
  MicroKernel ab;      // a x b + c
  MicroKernel ba;      // b x a + c
  MicroKernel ba_set;  // b x a + 0
};

// The best kernels this processor runs.
MicroKernels select_micro_kernels(bool allow_vector = true);
bool cpu_has_avx2();

}  // namespace quorvel::engine
