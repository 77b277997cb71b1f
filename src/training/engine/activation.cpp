#include "training/engine/activation.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "training/engine/layout.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quorvel::engine {

float exp_plus_one(float z) { return static_cast<float>(std::exp(static_cast<double>(z)) + 1.0); }

#if defined(__x86_64__) || defined(__i386__)

namespace {

// exp(z) for four doubles: z = n ln2 + r, |r| <= ln2 / 2, exp(r) by its
// Taylor series, scaled by 2^n. Lanes outside [-700, 700] are left to the
// caller.
__attribute__((target("avx2"))) inline __m256d exp4(__m256d z) {
  const __m256d log2e = _mm256_set1_pd(1.4426950408889634);
  const __m256d ln2_hi = _mm256_set1_pd(6.93145751953125e-1);
  const __m256d ln2_lo = _mm256_set1_pd(1.42860682030941723212e-6);
  const __m256d n = _mm256_round_pd(_mm256_mul_pd(z, log2e), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m256d r = _mm256_sub_pd(z, _mm256_mul_pd(n, ln2_hi));
  r = _mm256_sub_pd(r, _mm256_mul_pd(n, ln2_lo));
  // Estrin's scheme for the degree-10 Taylor polynomial (relative error
  // below 3e-13 on the reduced range): a short chain of dependent
  // operations, so several lanes' worth run in parallel.
  const __m256d r2 = _mm256_mul_pd(r, r);
  const __m256d r4 = _mm256_mul_pd(r2, r2);
  const __m256d r8 = _mm256_mul_pd(r4, r4);
#define QUORVEL_LIN(c0, c1) _mm256_add_pd(_mm256_set1_pd(c0), _mm256_mul_pd(_mm256_set1_pd(c1), r))
  const __m256d q0 = QUORVEL_LIN(1.0, 1.0), q1 = QUORVEL_LIN(1.0 / 2, 1.0 / 6),
                q2 = QUORVEL_LIN(1.0 / 24, 1.0 / 120), q3 = QUORVEL_LIN(1.0 / 720, 1.0 / 5040),
                q4 = QUORVEL_LIN(1.0 / 40320, 1.0 / 362880);
#undef QUORVEL_LIN
  const __m256d s0 = _mm256_add_pd(q0, _mm256_mul_pd(q1, r2));
  const __m256d s1 = _mm256_add_pd(q2, _mm256_mul_pd(q3, r2));
  const __m256d s2 = _mm256_add_pd(q4, _mm256_mul_pd(_mm256_set1_pd(1.0 / 3628800), r2));
  const __m256d t0 = _mm256_add_pd(s0, _mm256_mul_pd(s1, r4));
  const __m256d p = _mm256_add_pd(t0, _mm256_mul_pd(s2, r8));
  // 2^n through the exponent field.
  const __m128i ni = _mm256_cvtpd_epi32(n);
  __m256i bits = _mm256_cvtepi32_epi64(ni);
  bits = _mm256_slli_epi64(_mm256_add_epi64(bits, _mm256_set1_epi64x(1023)), 52);
  return _mm256_mul_pd(p, _mm256_castsi256_pd(bits));
}

// (float)(exp(z) + 1.0) for 4 lanes, with a mask of the lanes whose result
// is certain. Rounding y = e + 1.0 to single precision drops the low 29
// bits of its significand, and only a y whose dropped bits lie near half
// (2^28 units of its last place) can round either way. This exp lies
// within 3e-13 of the true value and the library's within 2e-16, so their
// sums differ by under 1400 units; a lane is certain when its dropped bits
// are more than 2^17 units from half.
__attribute__((target("avx2"))) inline __m128 exp_plus_one4_unchecked(__m128 zf, int& sure) {
  const __m256d e = exp4(_mm256_cvtps_pd(zf));
  const __m256d y = _mm256_add_pd(e, _mm256_set1_pd(1.0));
  const __m256i dropped = _mm256_and_si256(_mm256_castpd_si256(y), _mm256_set1_epi64x(0x1FFFFFFF));
  const __m256i far = _mm256_or_si256(_mm256_cmpgt_epi64(dropped, _mm256_set1_epi64x((1 << 28) + (1 << 17))),
                                      _mm256_cmpgt_epi64(_mm256_set1_epi64x((1 << 28) - (1 << 17)), dropped));
  const __m128 in_range =
      _mm_and_ps(_mm_cmpge_ps(zf, _mm_set1_ps(-700.0f)), _mm_cmple_ps(zf, _mm_set1_ps(700.0f)));
  sure = _mm256_movemask_pd(_mm256_castsi256_pd(far)) & _mm_movemask_ps(in_range);
  return _mm256_cvtpd_ps(y);
}

// Lanes that are not certain, or out of the polynomial's range, are
// computed with the library's exp.
__attribute__((target("avx2"))) inline __m128 fix_lanes(__m128 zf, __m128 f, int sure) {
  if (sure == 0xF) return f;
  alignas(16) float zs[4];
  alignas(16) float fs[4];
  _mm_store_ps(zs, zf);
  _mm_store_ps(fs, f);
  for (int i = 0; i < 4; ++i) {
    if (!(sure & (1 << i))) fs[i] = exp_plus_one(zs[i]);
  }
  return _mm_load_ps(fs);
}

// Eight lanes as two independent halves, so their operations overlap.
__attribute__((target("avx2"))) inline __m256 exp_plus_one8(__m256 z) {
  const __m128 z0 = _mm256_castps256_ps128(z);
  const __m128 z1 = _mm256_extractf128_ps(z, 1);
  int sure0 = 0, sure1 = 0;
  __m128 f0 = exp_plus_one4_unchecked(z0, sure0);
  __m128 f1 = exp_plus_one4_unchecked(z1, sure1);
  if ((sure0 & sure1) != 0xF) {
    f0 = fix_lanes(z0, f0, sure0);
    f1 = fix_lanes(z1, f1, sure1);
  }
  return _mm256_insertf128_ps(_mm256_castps128_ps256(f0), f1, 1);
}

__attribute__((target("avx2"))) void activate_row_avx2(const Transfer& tf, float* row, const float* th, int n) {
  const __m256 mtv = _mm256_set1_ps(tf.amplitude * tf.temperature);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 amp = _mm256_set1_ps(tf.amplitude);
  const bool unit_mt = tf.amplitude * tf.temperature == 1.0f;
  const bool unit_m = tf.amplitude == 1.0f;
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256 x = _mm256_add_ps(_mm256_loadu_ps(row + j), _mm256_loadu_ps(th + j));
    // Dividing by 1 and multiplying by 1 change nothing, so they are skipped.
    const __m256 z = _mm256_xor_ps(unit_mt ? x : _mm256_div_ps(x, mtv), sign);
    const __m256 d = exp_plus_one8(z);
    // 1.0 / d taken in double and rounded to single is the single-precision
    // quotient itself (double has more than twice the bits of single), and
    // so is s - 0.5: both are done in single precision, eight at a time.
    __m256 sv = _mm256_div_ps(_mm256_set1_ps(1.0f), d);
    if (tf.symmetric) sv = _mm256_sub_ps(sv, _mm256_set1_ps(0.5f));
    _mm256_storeu_ps(row + j, unit_m ? sv : _mm256_mul_ps(amp, sv));
  }
  for (; j < n; ++j) row[j] = transfer(tf, row[j] + th[j]);
}

// The slope for four lanes: u = y / M in single precision (y itself when
// M is 1, which is the same), then the product in double, rounded once.
__attribute__((target("avx2"))) inline __m128 slope4(const Transfer& tf, __m256d inv_t, bool unit_t, __m128 y) {
  const __m128 u = tf.amplitude == 1.0f ? y : _mm_div_ps(y, _mm_set1_ps(tf.amplitude));
  const __m256d ud = _mm256_cvtps_pd(u);
  if (tf.symmetric) {
    __m256d left = _mm256_add_pd(ud, _mm256_set1_pd(0.5));
    if (!unit_t) left = _mm256_mul_pd(left, inv_t);
    return _mm256_cvtpd_ps(_mm256_mul_pd(left, _mm256_sub_pd(_mm256_set1_pd(0.5), ud)));
  }
  const __m256d left = unit_t ? ud : _mm256_mul_pd(ud, inv_t);
  return _mm256_cvtpd_ps(_mm256_mul_pd(left, _mm256_sub_pd(_mm256_set1_pd(1.0), ud)));
}

__attribute__((target("avx2"))) inline __m256 slope8(const Transfer& tf, __m256d inv_t, bool unit_t, __m256 y) {
  const __m128 s0 = slope4(tf, inv_t, unit_t, _mm256_castps256_ps128(y));
  const __m128 s1 = slope4(tf, inv_t, unit_t, _mm256_extractf128_ps(y, 1));
  return _mm256_insertf128_ps(_mm256_castps128_ps256(s0), s1, 1);
}

__attribute__((target("avx2"))) void output_delta_row_avx2(const Transfer& tf, double inv_t, const float* t,
                                                           const float* a, float* d, int n) {
  const __m256d it = _mm256_set1_pd(inv_t);
  const bool unit_t = inv_t == 1.0;
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256 av = _mm256_loadu_ps(a + j);
    _mm256_storeu_ps(d + j, _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(t + j), av), slope8(tf, it, unit_t, av)));
  }
  for (; j < n; ++j) d[j] = (t[j] - a[j]) * transfer_slope(tf, inv_t, a[j]);
}

__attribute__((target("avx2"))) void hidden_delta_row_avx2(const Transfer& tf, double inv_t, const float* a,
                                                           float* d, int n) {
  const __m256d it = _mm256_set1_pd(inv_t);
  const bool unit_t = inv_t == 1.0;
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    _mm256_storeu_ps(d + j, _mm256_mul_ps(_mm256_loadu_ps(d + j), slope8(tf, it, unit_t, _mm256_loadu_ps(a + j))));
  }
  for (; j < n; ++j) d[j] = d[j] * transfer_slope(tf, inv_t, a[j]);
}

// The same at AVX-512's width: eight doubles a vector, sixteen floats as
// two halves. Every lane of the slope goes through exactly slope4's
// operations; the exponential is one of its own (exp8), and the test of
// certainty makes both widths give the library's result.
#define QUORVEL_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma")))
// GCC 12's AVX-512 headers start some conversions from an undefined
// register, which its flow analysis takes for a read of an unset value.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// 2^(j/16), j = 0 ... 15, each the double nearest the true value.
alignas(64) constexpr double kExp2Sixteenths[16] = {
    1.0,                1.0442737824274138, 1.0905077326652577, 1.1387886347566916,
    1.189207115002721,  1.241857812073484,  1.2968395546510096, 1.3542555469368927,
    1.4142135623730951, 1.4768261459394993, 1.5422108254079407, 1.6104903319492543,
    1.681792830507429,  1.7562521603732995, 1.8340080864093424, 1.9152065613971474};

// exp(z) for eight doubles, with a table of 2^(j/16) in two registers:
// z = (16 m + j) ln2 / 16 + r, |r| <= ln2 / 32, exp(z) = 2^m 2^(j/16) exp(r),
// exp(r) by its Taylor series to degree 5. The series' remainder is below
// 1.5e-13 of the value on that range and the rounding of the few operations
// adds under 1e-15, so this exp stays within the 3e-13 that
// exp_plus_one4_unchecked's test of certainty allows for. A third fewer
// operations than exp4's degree-10 series. Lanes outside [-700, 700] are
// left to the caller.
QUORVEL_AVX512 inline __m512d exp8(__m512d z) {
  // 16 / ln2, and ln2 / 16 in two parts: the first has few enough bits that
  // n times it is exact for every n the range gives (|n| < 2^14).
  const __m512d sixteen_log2e = _mm512_set1_pd(23.083120654223414);
  const __m512d step_hi = _mm512_set1_pd(6.93145751953125e-1 / 16);
  const __m512d step_lo = _mm512_set1_pd(1.42860682030941723212e-6 / 16);
  const __m512d n =
      _mm512_roundscale_pd(_mm512_mul_pd(z, sixteen_log2e), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m512d r = _mm512_sub_pd(z, _mm512_mul_pd(n, step_hi));
  r = _mm512_sub_pd(r, _mm512_mul_pd(n, step_lo));
  // (1 + r) + r^2 (1/2 + r/6) + r^4 (1/24 + r/120), Estrin's scheme.
  const __m512d r2 = _mm512_mul_pd(r, r);
  const __m512d r4 = _mm512_mul_pd(r2, r2);
  const __m512d a = _mm512_add_pd(_mm512_set1_pd(1.0), r);
  const __m512d b = _mm512_add_pd(_mm512_set1_pd(1.0 / 2), _mm512_mul_pd(_mm512_set1_pd(1.0 / 6), r));
  const __m512d c = _mm512_add_pd(_mm512_set1_pd(1.0 / 24), _mm512_mul_pd(_mm512_set1_pd(1.0 / 120), r));
  const __m512d p = _mm512_add_pd(_mm512_add_pd(a, _mm512_mul_pd(b, r2)), _mm512_mul_pd(c, r4));
  // 2^(j/16) for j = n mod 16: the index's low four bits pick one of the
  // sixteen entries of the two registers.
  const __m512i ni = _mm512_cvtpd_epi64(n);
  const __m512d entry =
      _mm512_permutex2var_pd(_mm512_load_pd(kExp2Sixteenths), ni, _mm512_load_pd(kExp2Sixteenths + 8));
  const __m512d scaled = _mm512_mul_pd(p, entry);
  // 2^m, m = n >> 4, added to the exponent field: the product lies in
  // [0.97, 2) and |m| <= 1010, so the result stays a normal number.
  const __m512i m = _mm512_slli_epi64(_mm512_srai_epi64(ni, 4), 52);
  return _mm512_castsi512_pd(_mm512_add_epi64(_mm512_castpd_si512(scaled), m));
}

// exp_plus_one4_unchecked for eight lanes; `sure` has a bit per lane.
QUORVEL_AVX512 inline __m256 exp_plus_one8_unchecked(__m256 zf, unsigned& sure) {
  const __m512d e = exp8(_mm512_cvtps_pd(zf));
  const __m512d y = _mm512_add_pd(e, _mm512_set1_pd(1.0));
  const __m512i dropped = _mm512_and_si512(_mm512_castpd_si512(y), _mm512_set1_epi64(0x1FFFFFFF));
  const __mmask8 far = _mm512_cmpgt_epi64_mask(dropped, _mm512_set1_epi64((1 << 28) + (1 << 17))) |
                       _mm512_cmpgt_epi64_mask(_mm512_set1_epi64((1 << 28) - (1 << 17)), dropped);
  const __mmask8 in_range = _mm256_cmp_ps_mask(zf, _mm256_set1_ps(-700.0f), _CMP_GE_OS) &
                            _mm256_cmp_ps_mask(zf, _mm256_set1_ps(700.0f), _CMP_LE_OS);
  sure = static_cast<unsigned>(far & in_range);
  return _mm512_cvtpd_ps(y);
}

QUORVEL_AVX512 inline __m256 fix_lanes8(__m256 zf, __m256 f, unsigned sure) {
  if (sure == 0xFF) return f;
  alignas(32) float zs[8];
  alignas(32) float fs[8];
  _mm256_store_ps(zs, zf);
  _mm256_store_ps(fs, f);
  for (int i = 0; i < 8; ++i) {
    if (!(sure & (1u << i))) fs[i] = exp_plus_one(zs[i]);
  }
  return _mm256_load_ps(fs);
}

QUORVEL_AVX512 inline __m512 exp_plus_one16(__m512 z) {
  const __m256 z0 = _mm512_castps512_ps256(z);
  const __m256 z1 = _mm512_extractf32x8_ps(z, 1);
  unsigned sure0 = 0, sure1 = 0;
  __m256 f0 = exp_plus_one8_unchecked(z0, sure0);
  __m256 f1 = exp_plus_one8_unchecked(z1, sure1);
  if ((sure0 & sure1) != 0xFF) {
    f0 = fix_lanes8(z0, f0, sure0);
    f1 = fix_lanes8(z1, f1, sure1);
  }
  return _mm512_insertf32x8(_mm512_castps256_ps512(f0), f1, 1);
}

// Rows of n = a multiple of 8: sixteen at a time, the last eight by the
// AVX2 code (the same operations).
QUORVEL_AVX512 void activate_row_avx512(const Transfer& tf, float* row, const float* th, int n) {
  const __m512 mtv = _mm512_set1_ps(tf.amplitude * tf.temperature);
  const __m512 amp = _mm512_set1_ps(tf.amplitude);
  const bool unit_mt = tf.amplitude * tf.temperature == 1.0f;
  const bool unit_m = tf.amplitude == 1.0f;
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m512 x = _mm512_add_ps(_mm512_loadu_ps(row + j), _mm512_loadu_ps(th + j));
    const __m512 q = unit_mt ? x : _mm512_div_ps(x, mtv);
    const __m512 z = _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(q), _mm512_set1_epi32(INT32_MIN)));
    const __m512 d = exp_plus_one16(z);
    __m512 sv = _mm512_div_ps(_mm512_set1_ps(1.0f), d);
    if (tf.symmetric) sv = _mm512_sub_ps(sv, _mm512_set1_ps(0.5f));
    _mm512_storeu_ps(row + j, unit_m ? sv : _mm512_mul_ps(amp, sv));
  }
  if (j < n) activate_row_avx2(tf, row + j, th + j, n - j);
}

QUORVEL_AVX512 inline __m256 slope8_512(const Transfer& tf, __m512d inv_t, bool unit_t, __m256 y) {
  const __m256 u = tf.amplitude == 1.0f ? y : _mm256_div_ps(y, _mm256_set1_ps(tf.amplitude));
  const __m512d ud = _mm512_cvtps_pd(u);
  if (tf.symmetric) {
    __m512d left = _mm512_add_pd(ud, _mm512_set1_pd(0.5));
    if (!unit_t) left = _mm512_mul_pd(left, inv_t);
    return _mm512_cvtpd_ps(_mm512_mul_pd(left, _mm512_sub_pd(_mm512_set1_pd(0.5), ud)));
  }
  const __m512d left = unit_t ? ud : _mm512_mul_pd(ud, inv_t);
  return _mm512_cvtpd_ps(_mm512_mul_pd(left, _mm512_sub_pd(_mm512_set1_pd(1.0), ud)));
}

QUORVEL_AVX512 inline __m512 slope16(const Transfer& tf, __m512d inv_t, bool unit_t, __m512 y) {
  const __m256 s0 = slope8_512(tf, inv_t, unit_t, _mm512_castps512_ps256(y));
  const __m256 s1 = slope8_512(tf, inv_t, unit_t, _mm512_extractf32x8_ps(y, 1));
  return _mm512_insertf32x8(_mm512_castps256_ps512(s0), s1, 1);
}

QUORVEL_AVX512 void output_delta_row_avx512(const Transfer& tf, double inv_t, const float* t, const float* a,
                                            float* d, int n) {
  const __m512d it = _mm512_set1_pd(inv_t);
  const bool unit_t = inv_t == 1.0;
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m512 av = _mm512_loadu_ps(a + j);
    _mm512_storeu_ps(d + j, _mm512_mul_ps(_mm512_sub_ps(_mm512_loadu_ps(t + j), av), slope16(tf, it, unit_t, av)));
  }
  // The last values through the same operations, the lanes past n neither
  // read nor written (the targets end at n).
  if (j < n) {
    const __mmask16 m = static_cast<__mmask16>((1u << (n - j)) - 1);
    const __m512 av = _mm512_maskz_loadu_ps(m, a + j);
    const __m512 tv = _mm512_maskz_loadu_ps(m, t + j);
    _mm512_mask_storeu_ps(d + j, m, _mm512_mul_ps(_mm512_sub_ps(tv, av), slope16(tf, it, unit_t, av)));
  }
}

QUORVEL_AVX512 void hidden_delta_row_avx512(const Transfer& tf, double inv_t, const float* a, float* d, int n) {
  const __m512d it = _mm512_set1_pd(inv_t);
  const bool unit_t = inv_t == 1.0;
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    _mm512_storeu_ps(d + j, _mm512_mul_ps(_mm512_loadu_ps(d + j), slope16(tf, it, unit_t, _mm512_loadu_ps(a + j))));
  }
  if (j < n) hidden_delta_row_avx2(tf, inv_t, a + j, d + j, n - j);
}

}  // namespace

__attribute__((target("avx2"))) void exp_plus_one_avx2(const float* z, float* out, int n) {
  int j = 0;
  for (; j + 8 <= n; j += 8) _mm256_storeu_ps(out + j, exp_plus_one8(_mm256_loadu_ps(z + j)));
  for (; j < n; ++j) out[j] = exp_plus_one(z[j]);
}

QUORVEL_AVX512 void exp_plus_one_avx512(const float* z, float* out, int n) {
  int j = 0;
  for (; j + 16 <= n; j += 16) _mm512_storeu_ps(out + j, exp_plus_one16(_mm512_loadu_ps(z + j)));
  for (; j < n; ++j) out[j] = exp_plus_one(z[j]);
}
#pragma GCC diagnostic pop
#undef QUORVEL_AVX512

#endif

namespace {

// add_rows, sixteen sums side by side in one vector type; compiled at each
// width by being inlined into a function for that width.
[[gnu::always_inline]] inline void add_rows_body(float* sum, const float* rows, std::ptrdiff_t ld, int count,
                                                 int n) {
  using F16 = float __attribute__((vector_size(64)));
  int j = 0;
  for (; j + 16 <= n; j += 16) {
    F16 s;
    std::memcpy(&s, sum + j, sizeof s);
    for (int r = 0; r < count; ++r) {
      F16 v;
      std::memcpy(&v, rows + r * ld + j, sizeof v);
      s = s + v;
    }
    std::memcpy(sum + j, &s, sizeof s);
  }
  for (; j < n; ++j) {
    float s = sum[j];
    for (int r = 0; r < count; ++r) s = s + rows[r * ld + j];
    sum[j] = s;
  }
}

void add_rows_baseline(float* sum, const float* rows, std::ptrdiff_t ld, int count, int n) {
  add_rows_body(sum, rows, ld, count, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void add_rows_avx2(float* sum, const float* rows, std::ptrdiff_t ld, int count,
                                                   int n) {
  add_rows_body(sum, rows, ld, count, n);
}

__attribute__((target("avx512f"))) void add_rows_avx512(float* sum, const float* rows, std::ptrdiff_t ld,
                                                        int count, int n) {
  add_rows_body(sum, rows, ld, count, n);
}
#endif

bool vector_kernel(Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  return kernel != Kernel::baseline;
#else
  (void)kernel;
  return false;
#endif
}

}  // namespace

void activate_row(const Transfer& tf, float* row, const float* th, int n, Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  if (kernel == Kernel::avx512) {
    activate_row_avx512(tf, row, th, round_up(n, 8));
    return;
  }
  if (vector_kernel(kernel)) {
    activate_row_avx2(tf, row, th, round_up(n, 8));
    return;
  }
#endif
  for (int j = 0; j < n; ++j) row[j] = transfer(tf, row[j] + th[j]);
}

void output_delta_row(const Transfer& tf, double inv_t, const float* t, const float* a, float* d, int n,
                      Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  if (kernel == Kernel::avx512) {
    output_delta_row_avx512(tf, inv_t, t, a, d, n);
    return;
  }
  if (vector_kernel(kernel)) {
    output_delta_row_avx2(tf, inv_t, t, a, d, n);
    return;
  }
#endif
  for (int j = 0; j < n; ++j) d[j] = (t[j] - a[j]) * transfer_slope(tf, inv_t, a[j]);
}

void hidden_delta_row(const Transfer& tf, double inv_t, const float* a, float* d, int n, Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  if (kernel == Kernel::avx512) {
    hidden_delta_row_avx512(tf, inv_t, a, d, round_up(n, 8));
    return;
  }
  if (vector_kernel(kernel)) {
    hidden_delta_row_avx2(tf, inv_t, a, d, round_up(n, 8));
    return;
  }
#endif
  for (int j = 0; j < n; ++j) d[j] = d[j] * transfer_slope(tf, inv_t, a[j]);
}

void add_rows(float* sum, const float* rows, std::ptrdiff_t ld, int count, int n, Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
  if (kernel == Kernel::avx512) {
    add_rows_avx512(sum, rows, ld, count, n);
    return;
  }
  if (vector_kernel(kernel)) {
    add_rows_avx2(sum, rows, ld, count, n);
    return;
  }
#endif
  (void)kernel;
  add_rows_baseline(sum, rows, ld, count, n);
}

}  // namespace quorvel::engine
