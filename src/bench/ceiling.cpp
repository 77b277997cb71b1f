// The ceiling of the engine's arithmetic on this processor: separate
// single-precision multiplies and adds with their data in registers, as
// wide as each kernel's vectors; then the product kernel alone, on a panel
// slice that stays in the level-1 cache.
#include "bench/ceiling.h"

#include <chrono>
#include <vector>

#include "bench/workloads.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quorvel::bench {

namespace {

// Runs `step` (which makes `flops` operations) until `min_seconds` pass.
template <class Step>
double rate_of(Step step, double flops, double min_seconds) {
  step();
  long done = 0;
  const auto start = Clock::now();
  double seconds = 0;
  do {
    for (int i = 0; i < 64; ++i) step();
    done += 64;
    seconds = seconds_since(start);
  } while (seconds < min_seconds);
  return flops * static_cast<double>(done) / seconds / 1e9;
}

#if defined(__x86_64__) || defined(__i386__)
// Chains of multiplies and as many of adds, each add taking its chain's
// product: twelve of each in AVX-512's 32 registers, seven in AVX2's 16,
// enough independent operations to cover the latencies. The factor is 1,
// read where the compiler cannot see it.
volatile float unit = 1.0f;
volatile float sink = 0.0f;
constexpr int kSteps = 1 << 16;

#define QUORVEL_PIPES(isa, vec, set1, mul, add, first, lanes, kChains)                  \
  __attribute__((target(isa))) double pipes_##vec(double min_seconds) {      \
    vec m[kChains], s[kChains];                                                 \
    const vec one = set1(unit);                                                 \
    for (int i = 0; i < kChains; ++i) m[i] = s[i] = set1(static_cast<float>(i)); \
    long done = 0;                                                              \
    const auto start = Clock::now();                                            \
    double seconds = 0;                                                         \
    do {                                                                        \
      for (int k = 0; k < kSteps; ++k) {                                        \
        _Pragma("GCC unroll 16") for (int i = 0; i < kChains; ++i) {            \
          m[i] = mul(m[i], one);                                                \
          s[i] = add(s[i], m[i]);                                               \
        }                                                                       \
      }                                                                         \
      ++done;                                                                   \
      seconds = seconds_since(start);                                           \
    } while (seconds < min_seconds);                                            \
    float total = 0;                                                            \
    for (int i = 0; i < kChains; ++i) total += first(s[i]);                     \
    sink = total;                                                               \
    return 2.0 * lanes * kChains * kSteps * static_cast<double>(done) / seconds / 1e9; \
  }

QUORVEL_PIPES("avx2", __m256, _mm256_set1_ps, _mm256_mul_ps, _mm256_add_ps, _mm256_cvtss_f32, 8, 7)
QUORVEL_PIPES("avx512f", __m512, _mm512_set1_ps, _mm512_mul_ps, _mm512_add_ps, _mm512_cvtss_f32, 16, 12)
#undef QUORVEL_PIPES
#endif

}  // namespace

double pipe_rate(engine::Kernel kernel, double min_seconds) {
#if defined(__x86_64__) || defined(__i386__)
  if (!engine::cpu_runs(kernel)) return 0;
  if (kernel == engine::Kernel::avx2) return pipes___m256(min_seconds);
  if (kernel == engine::Kernel::avx512) return pipes___m512(min_seconds);
#endif
  (void)kernel;
  (void)min_seconds;
  return 0;
}

double kernel_rate(engine::Kernel kernel, double min_seconds) {
  if (!engine::cpu_runs(kernel)) return 0;
  return kernel_rate(engine::micro_kernels(kernel), min_seconds);
}

double kernel_rate(const engine::MicroKernels& kernels, double min_seconds) {
  using engine::kMR;
  using engine::kNR;
  constexpr int kK = 128;  // one slice: each panel's part fills 16 KB
  // The kernel the products use on whole tiles: two row tiles by two column
  // tiles where there is one, else the most row tiles a call.
  const bool wide = kernels.wide_ab != nullptr;
  const int rows = (wide ? 2 : kernels.tiles) * kMR;
  const int columns = (wide ? 2 : 1) * kNR;
  // Row tiles packed [k][kMR], one after the other; panels [k][kNR], one
  // after the other; the sums.
  std::vector<float> a(static_cast<std::size_t>(kK * rows), 0.5f), panels(kK * columns, 0.25f),
      c(rows * columns, 0.0f);
  const engine::MicroKernel k = wide ? kernels.wide_ab : kernels.set(kernels.tiles).ab[engine::kColumnGroups - 1];
  return rate_of([&] { k(kK, a.data(), 1, kMR, kK * kMR, panels.data(), c.data(), columns); },
                 2.0 * rows * columns * kK, min_seconds);
}

}  // namespace quorvel::bench
