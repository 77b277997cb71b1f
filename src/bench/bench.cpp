// quorvel-bench: seconds per epoch, pairs per second and GFLOP/s of the
// record walk and of the engine, on one thread and on all threads.
#include <cstdio>
#include <cstring>
#include <thread>

#include "bench/workloads.h"

using namespace quorvel;

int main(int argc, char** argv) {
  bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  std::printf("quorvel-bench on %d cores, %s kernels\n\n", cores,
              engine::cpu_has_avx2() ? "AVX2" : "baseline");
  std::printf("%-16s %-12s %8s %14s %14s %10s %9s\n", "workload", "trainer", "threads", "s/epoch", "pairs/s",
              "GFLOP/s", "speed-up");
  for (const bench::Workload& w : bench::standard_workloads()) {
    const double flops = bench::flops_per_epoch(w);
    auto row = [&](const char* trainer, int threads, double seconds, double base) {
      std::printf("%-16s %-12s %8d %14.3e %14.3e %10.2f %9.1f\n", w.name.c_str(), trainer, threads, seconds,
                  w.pairs / seconds, flops / seconds / 1e9, base / seconds);
      std::fflush(stdout);
    };
    const int scale = quick ? 10 : 1;
    const double ref = bench::time_run(w, std::max(1, w.reference_epochs / scale), true, {});
    row("reference", 1, ref, ref);
    engine::Options one;
    one.threads = 1;
    const double eng1 = bench::time_run(w, std::max(1, w.engine_epochs / scale), false, one);
    row("engine", 1, eng1, ref);
    engine::Options all;
    all.threads = cores;
    const double engn = bench::time_run(w, std::max(1, w.engine_epochs / scale), false, all);
    row("engine", cores, engn, ref);
    std::printf("%-16s engine scaling on %d threads: %.1f x one thread\n\n", w.name.c_str(), cores, eng1 / engn);
  }
  return 0;
}
