// The transfer function and its slope over whole rows of values, giving
// for every element exactly what the scalar transfer() and
// transfer_slope() give.
#pragma once

#include <cstddef>

#include "network/forward.h"
#include "training/engine/kernels.h"

namespace quorvel::engine {

// Every function gives for each element what the scalar one gives, on
// any kernel.
// row[j] = transfer(tf, row[j] + th[j]) for j < n. The vector kernels
// take whole vectors: rows and thresholds must have room for n rounded up
// to a multiple of kNR (the extra columns are computed and ignored).
void activate_row(const Transfer& tf, float* row, const float* th, int n, Kernel kernel);
// d[j] = (t[j] - a[j]) * transfer_slope(tf, a[j]) for j < n.
void output_delta_row(const Transfer& tf, double inv_t, const float* t, const float* a, float* d, int n,
                      Kernel kernel);
// d[j] = d[j] * transfer_slope(tf, a[j]) for j < n; rows with room as in
// activate_row.
void hidden_delta_row(const Transfer& tf, double inv_t, const float* a, float* d, int n, Kernel kernel);

// sum[j] = ((sum[j] + rows[0][j]) + rows[1][j]) + ... for j < n: `count`
// rows `ld` floats apart added in order, each element's sum on its own.
void add_rows(float* sum, const float* rows, std::ptrdiff_t ld, int count, int n, Kernel kernel);

// exp(z) + 1.0 rounded to single precision, as (float)(std::exp(z) + 1.0)
// gives it; the vector forms (testing hooks) only where the processor
// runs the kernel of their name.
float exp_plus_one(float z);
void exp_plus_one_avx2(const float* z, float* out, int n);
void exp_plus_one_avx512(const float* z, float* out, int n);

}  // namespace quorvel::engine
