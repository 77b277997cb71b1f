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

}  // namespace quorvel::bench
