// The product kernels written once for every vector width, compiled for
// AVX2 and AVX-512 and chosen at run time: each lane is one output column,
// accumulated in k order with a separate multiply and add (no fused
// multiply-add), exactly as the scalar kernel does.
//
// These replace hand-written AVX2 kernels that read the panel from memory
// in every multiply: on this code the compiler's own choice of registers
// runs faster (about 80 against 60 GFLOP/s for the kernel alone on an AMD
// EPYC of family 26).
//
// A row tile's 32 columns are 32 / lanes vectors; a tile of 8 or 24
// columns ends in a vector of 8 lanes where the full width is 16. Where
// the registers allow (32 of them with AVX-512), two or three row tiles
// share each panel vector read: 9 rows x 2 vectors make eighteen sums,
// enough independent additions to keep both adders busy.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "training/engine/kernels_hwy.cpp"
// Only the widths the engine names; the static target is compiled too
// (Highway needs it) but never called.
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SSSE3 | HWY_SSE4 | HWY_AVX3_DL)
#endif
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#include <hwy/targets.h>

#include "training/engine/kernels.h"

HWY_BEFORE_NAMESPACE();
namespace quorvel::engine::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <int kTiles, int kGroups, bool kSet>
void micro_kernel(int K, const float* ap, std::ptrdiff_t a_row, std::ptrdiff_t a_step, std::ptrdiff_t a_tile,
                  const float* bp, float* c, std::ptrdiff_t ldc) {
  const hn::ScalableTag<float> d;
  const hn::CappedTag<float, 8> d8;
  using V = hn::Vec<decltype(d)>;
  using V8 = hn::Vec<decltype(d8)>;
  constexpr int kLanes = static_cast<int>(HWY_LANES(float));
  constexpr int kRows = kMR * kTiles;
  constexpr int kCols = 8 * kGroups;
  constexpr int kFull = kCols / kLanes;        // whole vectors per row
  constexpr bool kTail = kCols % kLanes != 0;  // and 8 lanes more
  static_assert(kCols % kLanes == 0 || kCols % kLanes == 8, "rows end in whole vectors or 8 lanes");
  V acc[kRows][kFull > 0 ? kFull : 1];
  V8 tail[kRows];
  std::ptrdiff_t at[kRows];  // where row r's a(r, k) is, from ap + k a_step
#pragma GCC unroll 12
  for (int r = 0; r < kRows; ++r) {
    at[r] = (r / kMR) * a_tile + (r % kMR) * a_row;
#pragma GCC unroll 4
    for (int v = 0; v < kFull; ++v) acc[r][v] = kSet ? hn::Zero(d) : hn::LoadU(d, c + r * ldc + v * kLanes);
    if constexpr (kTail) tail[r] = kSet ? hn::Zero(d8) : hn::LoadU(d8, c + r * ldc + kFull * kLanes);
  }
  // One step of k: every row's sums take a(r, k) x the panel's row k.
  auto step = [&]() HWY_ATTR {
    V b[kFull > 0 ? kFull : 1];
#pragma GCC unroll 4
    for (int v = 0; v < kFull; ++v) b[v] = hn::LoadU(d, bp + v * kLanes);
    V8 bt{};
    if constexpr (kTail) bt = hn::LoadU(d8, bp + kFull * kLanes);
#pragma GCC unroll 12
    for (int r = 0; r < kRows; ++r) {
      const float ar = ap[at[r]];
      const V a = hn::Set(d, ar);
#pragma GCC unroll 4
      for (int v = 0; v < kFull; ++v) acc[r][v] = hn::Add(hn::Mul(a, b[v]), acc[r][v]);
      if constexpr (kTail) tail[r] = hn::Add(hn::Mul(hn::Set(d8, ar), bt), tail[r]);
    }
    ap += a_step;
    bp += kNR;
  };
  // With AVX-512's 32 registers, two steps a turn of the loop: fewer
  // instructions per step besides the arithmetic (2 % more on the products
  // alone). With AVX2's 16 it would put a sum on the stack.
  int k = 0;
  if constexpr (HWY_LANES(float) >= 16) {
    for (; k + 2 <= K; k += 2) {
      step();
      step();
    }
  }
  for (; k < K; ++k) step();
#pragma GCC unroll 12
  for (int r = 0; r < kRows; ++r) {
#pragma GCC unroll 4
    for (int v = 0; v < kFull; ++v) hn::StoreU(acc[r][v], d, c + r * ldc + v * kLanes);
    if constexpr (kTail) hn::StoreU(tail[r], d8, c + r * ldc + kFull * kLanes);
  }
}

// Two row tiles by two whole column tiles (6 rows x 64 columns): the
// second column tile's panel follows the first (panels are [tile][K][kNR]),
// its sums go to c + kNR. Per step, 24 products and sums for 6 broadcasts
// and 4 panel vectors: fewer instructions besides the arithmetic than
// 9 rows x 32 columns (18 for 9 and 2). On an AMD EPYC of family 26 the
// kernel alone ran 1.03 times as fast, and epochs of 784-1024-10 1.03 to
// 1.09 (one thread, alternated with the other kernel's); two steps a turn
// of the loop, 1.03 more (no sum goes to the stack).
template <bool kSet>
void wide_kernel(int K, const float* ap, std::ptrdiff_t a_row, std::ptrdiff_t a_step, std::ptrdiff_t a_tile,
                 const float* bp, float* c, std::ptrdiff_t ldc) {
  const hn::ScalableTag<float> d;
  using V = hn::Vec<decltype(d)>;
  constexpr int kLanes = static_cast<int>(HWY_LANES(float));
  static_assert(kNR % kLanes == 0, "whole vectors per column tile");
  constexpr int kRows = 2 * kMR;
  constexpr int kVecs = 2 * kNR / kLanes;  // of a row
  const float* bq = bp + static_cast<std::ptrdiff_t>(K) * kNR;
  V acc[kRows][kVecs];
  std::ptrdiff_t at[kRows];
#pragma GCC unroll 6
  for (int r = 0; r < kRows; ++r) {
    at[r] = (r / kMR) * a_tile + (r % kMR) * a_row;
#pragma GCC unroll 4
    for (int v = 0; v < kVecs; ++v) acc[r][v] = kSet ? hn::Zero(d) : hn::LoadU(d, c + r * ldc + v * kLanes);
  }
#pragma GCC unroll 2
  for (int k = 0; k < K; ++k) {
    V b[kVecs];
#pragma GCC unroll 4
    for (int v = 0; v < kVecs; ++v) {
      const int half = kVecs / 2;
      b[v] = hn::LoadU(d, (v < half ? bp : bq) + (v % half) * kLanes);
    }
#pragma GCC unroll 6
    for (int r = 0; r < kRows; ++r) {
      const V a = hn::Set(d, ap[at[r]]);
#pragma GCC unroll 4
      for (int v = 0; v < kVecs; ++v) acc[r][v] = hn::Add(hn::Mul(a, b[v]), acc[r][v]);
    }
    ap += a_step;
    bp += kNR;
    bq += kNR;
  }
#pragma GCC unroll 6
  for (int r = 0; r < kRows; ++r) {
#pragma GCC unroll 4
    for (int v = 0; v < kVecs; ++v) hn::StoreU(acc[r][v], d, c + r * ldc + v * kLanes);
  }
}

template <int kTiles>
MicroKernelSet kernel_set() {
  static_assert(kColumnGroups == 4, "one kernel per column group count");
  // The order of the two factors changes nothing but which NaN comes out
  // when both are NaN: one kernel stands for a x b and b x a.
  const MicroKernelSet set = {
      {micro_kernel<kTiles, 1, false>, micro_kernel<kTiles, 2, false>, micro_kernel<kTiles, 3, false>,
       micro_kernel<kTiles, 4, false>},
      {micro_kernel<kTiles, 1, true>, micro_kernel<kTiles, 2, true>, micro_kernel<kTiles, 3, true>,
       micro_kernel<kTiles, 4, true>}};
  return set;
}

MicroKernels kernels(Kernel kernel) {
  MicroKernels k;
  k.kernel = kernel;
  k.sets[0] = kernel_set<1>();
  // Twelve or eighteen sums and two panel vectors per step need more than
  // AVX2's 16 registers. Three row tiles a call (9 rows x 32 columns)
  // read the panel a third less per sum than two, and measured 5 to 9 %
  // faster on the products alone.
  if constexpr (HWY_LANES(float) >= 16) {
    k.tiles = 3;
    k.sets[1] = kernel_set<2>();
    k.sets[2] = kernel_set<3>();
    k.wide_ab = wide_kernel<false>;
    k.wide_ba_set = wide_kernel<true>;
  }
  return k;
}

}  // namespace quorvel::engine::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace quorvel::engine {

bool highway_runs(Kernel kernel) {
  const int64_t targets = hwy::SupportedTargets();
  switch (kernel) {
    case Kernel::baseline: return true;
#if HWY_TARGETS & HWY_AVX2
    case Kernel::avx2: return (targets & (HWY_AVX2 | HWY_AVX3)) != 0;
#endif
#if HWY_TARGETS & HWY_AVX3
    case Kernel::avx512: return (targets & HWY_AVX3) != 0;
#endif
    default: return false;
  }
}

MicroKernels avx512_micro_kernels() {
#if HWY_TARGETS & HWY_AVX3
  return N_AVX3::kernels(Kernel::avx512);
#else
  return avx2_micro_kernels();
#endif
}

MicroKernels avx2_micro_kernels() {
#if HWY_TARGETS & HWY_AVX2
  return N_AVX2::kernels(Kernel::avx2);
#else
  return baseline_micro_kernels();
#endif
}

}  // namespace quorvel::engine
#endif
