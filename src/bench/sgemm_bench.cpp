// quorvel-bench-sgemm: the single-precision matrix-multiply rate of
// OpenBLAS on this machine, on one thread and on all threads, for products
// of the sizes the large workloads train.
#include <cblas.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

// Measures three matrix shapes, each on one thread and then on as many as the hardware reports.
// For each measurement rate sets OpenBLAS's thread count, which is global to the process, and then
// repeats one product of constant-filled matrices for at least a second.
extern "C" void openblas_set_num_threads(int);

static double rate(int m, int n, int k, int threads) {
  openblas_set_num_threads(threads);
  std::vector<float> a(static_cast<std::size_t>(m) * k, 0.5f), b(static_cast<std::size_t>(k) * n, 0.25f),
      c(static_cast<std::size_t>(m) * n, 0.0f);
  // One product before the clock starts keeps first-call costs, such as cold caches, out of the
  // rate.
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, a.data(), k, b.data(), n, 0.0f, c.data(), n);
  int reps = 0;
  const auto start = std::chrono::steady_clock::now();
  double seconds = 0;
  do {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, m, n, k, 1.0f, a.data(), k, b.data(), n, 0.0f, c.data(), n);
    ++reps;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (seconds < 1.0);
  // Each of the m * n results takes k multiplies and k adds, hence the 2: at 1024 cubed a product
  // is about 2.15e9 operations, so 10 in one second give 21.5. Leading with 2.0 keeps the whole
  // chain in double, where int would overflow after a few repetitions.
  return 2.0 * m * n * k * reps / seconds / 1e9;
}

int main() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  std::printf("%-26s %14s %14s\n", "sgemm (M x N x K)", "1 thread", "all threads");
  const int shapes[][3] = {{2000, 1024, 784}, {4096, 512, 256}, {1024, 1024, 1024}};
  for (const auto& s : shapes) {
    std::printf("%5d x %5d x %5d %19.1f %14.1f GFLOP/s\n", s[0], s[1], s[2], rate(s[0], s[1], s[2], 1),
                rate(s[0], s[1], s[2], cores));
  }
  return 0;
}
