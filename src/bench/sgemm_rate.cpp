// The single-precision matrix-product rate of OpenBLAS on the products one
// epoch of a workload makes: for every layer the forward product, the
// gradient product and, below the last layer, the hidden-delta product.
#include <cblas.h>

#include <chrono>
#include <vector>

#include "bench/workloads.h"

extern "C" void openblas_set_num_threads(int);

namespace quorvel::bench {

namespace {

struct Product {
  CBLAS_TRANSPOSE ta, tb;
  int m, n, k;
  std::vector<float> a, b, c;
};

}  // namespace

double sgemm_rate(const Workload& w, int threads, double min_seconds) {
  openblas_set_num_threads(threads);
  std::vector<Product> products;
  const int pairs = w.pairs;
  for (std::size_t l = 1; l < w.sizes.size(); ++l) {
    const int below = w.sizes[l - 1], n = w.sizes[l];
    // Net inputs: pairs x n = (pairs x below) (below x n).
    products.push_back({CblasNoTrans, CblasTrans, pairs, n, below, {}, {}, {}});
    // Gradient: n x below = (pairs x n)^T (pairs x below).
    products.push_back({CblasTrans, CblasNoTrans, n, below, pairs, {}, {}, {}});
    // Hidden deltas of the layer below, which has some (not the input layer).
    if (l >= 2) products.push_back({CblasNoTrans, CblasNoTrans, pairs, below, n, {}, {}, {}});
  }
  for (Product& p : products) {
    p.a.assign(static_cast<std::size_t>(p.m) * p.k, 0.5f);
    p.b.assign(static_cast<std::size_t>(p.k) * p.n, 0.25f);
    p.c.assign(static_cast<std::size_t>(p.m) * p.n, 0.0f);
  }
  auto epoch = [&] {
    for (Product& p : products) {
      const int lda = p.ta == CblasNoTrans ? p.k : p.m;
      const int ldb = p.tb == CblasNoTrans ? p.n : p.k;
      cblas_sgemm(CblasRowMajor, p.ta, p.tb, p.m, p.n, p.k, 1.0f, p.a.data(), lda, p.b.data(), ldb, 1.0f,
                  p.c.data(), p.n);
    }
  };
  epoch();
  long done = 0;
  const auto start = std::chrono::steady_clock::now();
  double seconds = 0;
  do {
    epoch();
    ++done;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (seconds < min_seconds);
  return flops_per_epoch(w) * static_cast<double>(done) / seconds / 1e9;
}

bool sgemm_checks() {
  // Whole numbers of a few bits: every product and sum is exact in single
  // precision, so the result must equal the exact one.
  constexpr int kN = 97;
  std::vector<float> a(kN * kN), b(kN * kN), c(kN * kN, 1.0f);
  for (int i = 0; i < kN * kN; ++i) {
    a[static_cast<std::size_t>(i)] = static_cast<float>(i * 7 % 9 - 4);
    b[static_cast<std::size_t>(i)] = static_cast<float>(i * 5 % 7 - 3);
  }
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, kN, kN, kN, 1.0f, a.data(), kN, b.data(), kN, 1.0f, c.data(),
              kN);
  for (int i = 0; i < kN; ++i) {
    for (int j = 0; j < kN; ++j) {
      double exact = 1.0;
      for (int k = 0; k < kN; ++k) exact += static_cast<double>(a[i * kN + k]) * b[j * kN + k];
      if (static_cast<double>(c[i * kN + j]) != exact) return false;
    }
  }
  return true;
}

}  // namespace quorvel::bench
