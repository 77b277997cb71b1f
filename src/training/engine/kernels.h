// Matrix kernels of the training engine. Every kernel accumulates each
// output element by itself, in the given order of k, with a single-
// precision multiply and a separate single-precision add per step, so the
// result does not depend on vector width, tiling or threads.
#pragma once

#include <cassert>
#include <cstddef>
#include <string>

namespace quorvel::engine {

// The instruction sets the engine has kernels for, lowest first.
enum class Kernel { baseline, avx2, avx512 };
constexpr Kernel kAllKernels[] = {Kernel::baseline, Kernel::avx2, Kernel::avx512};

// As QUORVEL_KERNEL names it: "baseline", "avx2", "avx512".
const char* kernel_name(Kernel kernel);
// As --version and the bench show it: "baseline", "AVX2", "AVX-512".
const char* kernel_title(Kernel kernel);
bool cpu_runs(Kernel kernel);
// The best kernel this processor runs.
Kernel best_kernel();
// The kernel training uses: the one QUORVEL_KERNEL names when this
// processor runs it, else the best. Worked out once.
Kernel chosen_kernel();
// Why QUORVEL_KERNEL was not followed (a name that is not a kernel's, or
// one this processor cannot run); empty when it is unset or followed.
std::string kernel_refusal();

// Tile of the packed product: kMR rows by kNR columns.
constexpr int kMR = 3;
constexpr int kNR = 32;
// Row tiles sharing one pass over the weight panels: a multiple of every
// kernel's row tiles a call (1, 2 and 3), so that no call takes fewer.
constexpr int kTilesPerGroup = 18;
// A tile's columns in groups of eight: a kernel for tiles of 8, 16, 24
// or 32 columns computes only those (the last tile of a layer whose
// nodes end early).
constexpr int kColumnGroups = kNR / 8;

// C (rows, row stride ldc, by 8 x groups columns) += sum over k in order
// of a(r, k) * bp[k][c], where a(r, k) = ap[(r / kMR) * a_tile +
// (r % kMR) * a_row + k * a_step]: rows come in row tiles of kMR, a_tile
// apart (packed [K][kMR]: a_row 1, a_step kMR; rows of a matrix: a_row its
// row stride, a_step 1 or -1, a_tile kMR row strides). bp is packed
// [K][kNR]. Each step is c = product + c. The scalar kernels write the
// product as a x b, or b x a for the "set" kernels (the order only decides
// which NaN comes out when both factors are NaN, which nothing here relies
// on).
using MicroKernel = void (*)(int K, const float* ap, std::ptrdiff_t a_row, std::ptrdiff_t a_step,
                             std::ptrdiff_t a_tile, const float* bp, float* c, std::ptrdiff_t ldc);

// The "set" kernels start every sum from 0 instead of reading c: the same
// operations as clearing c first, without the clearing.
struct MicroKernelSet {
  // Index: column groups - 1.
  MicroKernel ab[kColumnGroups];      // a x b + c: the gradient products
  MicroKernel ba_set[kColumnGroups];  // b x a + 0: the forward and hidden-delta products
};

// One row tile at a time, and, where the registers allow, up to `tiles`
// row tiles at a time (the same sums, more of them per panel read).
struct MicroKernels {
  Kernel kernel = Kernel::baseline;
  int tiles = 1;
  MicroKernelSet sets[3]{};  // sets[t - 1]: t row tiles a call, for t <= tiles
  // Where the registers allow (else null): two row tiles by two whole
  // column tiles a call, the second tile's panel K x kNR floats after the
  // first's and its sums kNR columns after the first's.
  MicroKernel wide_ab = nullptr;
  MicroKernel wide_ba_set = nullptr;

  const MicroKernelSet& set(int row_tiles) const {
    assert(row_tiles >= 1 && row_tiles <= tiles);
    return sets[row_tiles - 1];
  }
  // How many of `left` row tiles (at least 1) the next call takes: as many
  // as the kernels allow, but never leaving a single tile behind where two
  // calls of two can take four.
  int take(int left) const {
    assert(left >= 1);
    if (tiles >= 3 && left >= 3 && left != 4) return 3;
    if (tiles >= 2 && left >= 2) return 2;
    return 1;
  }
};

MicroKernels micro_kernels(Kernel kernel);

// Whether the processor runs everything the width-generic kernels of
// `kernel` were compiled for.
bool highway_runs(Kernel kernel);

// Per instruction set; each only called where the processor runs it.
MicroKernels baseline_micro_kernels();
MicroKernels avx2_micro_kernels();
MicroKernels avx512_micro_kernels();

// Column groups of the tile that starts at column `first` of a row of n
// real columns.
inline int column_groups(int first, int n) {
  const int rest = n - first;
  return rest >= kNR ? kColumnGroups : (rest + 7) / 8;
}

// Every kernel call of a product over row tiles [rt0, rt1) and column tiles
// [t0, t1) of rows whose first `columns` columns are needed: two row tiles
// by two whole column tiles a call where there is a wide kernel (a last row
// tile alone on each), else one column tile a call, over as many row tiles
// as take() gives. `set`: the kernels that start from 0. Each call is
// call(kernel, rt, row_tiles, t, column_tiles); every element is in one
// call, so the order of the calls changes no sum.
template <class Call>
void for_each_call(const MicroKernels& kernels, bool set, int rt0, int rt1, int t0, int t1, int columns,
                   Call&& call) {
  const MicroKernel wide = set ? kernels.wide_ba_set : kernels.wide_ab;
  auto narrow = [&](int row_tiles, int groups) {
    const MicroKernelSet& s = kernels.set(row_tiles);
    return set ? s.ba_set[groups - 1] : s.ab[groups - 1];
  };
  for (int t = t0; t < t1;) {
    if (wide && t + 2 <= t1 && (t + 2) * kNR <= columns) {
      int rt = rt0;
      for (; rt + 2 <= rt1; rt += 2) call(wide, rt, 2, t, 2);
      if (rt < rt1) {
        call(narrow(1, kColumnGroups), rt, 1, t, 1);
        call(narrow(1, kColumnGroups), rt, 1, t + 1, 1);
      }
      t += 2;
      continue;
    }
    const int groups = column_groups(t * kNR, columns);
    for (int rt = rt0; rt < rt1;) {
      const int step = kernels.take(rt1 - rt);
      call(narrow(step, groups), rt, step, t, 1);
      rt += step;
    }
    ++t;
  }
}

}  // namespace quorvel::engine
