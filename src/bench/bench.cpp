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
    const double least = quick ? 0.2 : 2.0;
    const double ref = bench::time_run(w, w.reference_epochs, true, {}, least, w.reference_pairs);
    row(w.reference_pairs ? "reference*" : "reference", 1, ref, ref);
    engine::Options one;
    one.threads = 1;
    const double eng1 = bench::time_run(w, w.engine_epochs, false, one, least);
    row("engine", 1, eng1, ref);
    engine::Options all;
    all.threads = cores;
    const double engn = bench::time_run(w, w.engine_epochs, false, all, least);
    row("engine", cores, engn, ref);
    const double automatic = bench::time_run(w, w.engine_epochs, false, {}, least);
    row("train (auto)", 0, automatic, ref);
    std::printf("%-16s engine scaling on %d threads: %.1f x one thread\n\n", w.name.c_str(), cores, eng1 / engn);
  }
  std::printf("* the record walk is timed on the first pairs of the set and scaled to the whole set\n");
  std::printf("  (its cost per pair does not depend on the number of pairs).\n");
  return 0;
}
