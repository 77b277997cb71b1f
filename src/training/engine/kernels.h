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
// A tile's columns in groups of eight: a kernel for tiles of 8, 16, 24
// or 32 columns computes only those (the last tile of a layer whose
// nodes end early).
constexpr int kColumnGroups = kNR / 8;

// C (kMR rows, row stride ldc, by 8 x groups columns) += sum over k in
// order of a(r, k) * bp[k][c], where a(r, k) = ap[r * a_row + k * a_step]
// (packed [K][kMR]: a_row 1, a_step kMR; rows of a matrix: a_row its row
// stride, a_step 1) and bp is packed [K][kNR]. Each step is
// c = product + c. The scalar kernels write the product as a x b, or
// b x a for the "ba" kernels (the order only decides which NaN comes out
// when both factors are NaN, which nothing here relies on).
using MicroKernel = void (*)(int K, const float* ap, std::ptrdiff_t a_row, std::ptrdiff_t a_step, const float* bp,
                             float* c, std::ptrdiff_t ldc);

// The "set" kernels start every sum from 0 instead of reading c: the same
// operations as clearing c first, without the clearing.
struct MicroKernels {
  // Index: column groups - 1.
  MicroKernel ab[kColumnGroups];      // a x b + c
  MicroKernel ba[kColumnGroups];      // b x a + c
  MicroKernel ba_set[kColumnGroups];  // b x a + 0
};

MicroKernels baseline_micro_kernels();
MicroKernels avx2_micro_kernels();

// The best kernels this processor runs.
MicroKernels select_micro_kernels(bool allow_vector = true);
bool cpu_has_avx2();

// Column groups of the tile that starts at column `first` of a row of n
// real columns.
inline int column_groups(int first, int n) {
  const int rest = n - first;
  return rest >= kNR ? kColumnGroups : (rest + 7) / 8;
}

}  // namespace quorvel::engine
