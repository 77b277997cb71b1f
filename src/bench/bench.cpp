// quorvel-bench: seconds per epoch, pairs per second and GFLOP/s of the
// record walk and of the engine, on one thread and on all threads.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <cstring>
#include <thread>

#include <string>

#include "bench/commands.h"
#include "bench/workloads.h"
#include "console/number_text.h"
#include "training/engine/activation.h"

using namespace quorvel;

// Compares the engine's vector exp(z) + 1.0 with the library's for every
// single-precision z (all 2^32 bit patterns), on all cores.
static int check_exp() {
  if (!engine::cpu_has_avx2()) {
    std::printf("no AVX2 on this processor: the vector exp is not used\n");
    return 0;
  }
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<unsigned long long> mismatches(static_cast<std::size_t>(threads), 0);
  std::vector<std::thread> workers;
  const uint64_t total = 1ull << 32;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      constexpr int kChunk = 4096;
      std::vector<float> z(kChunk), out(kChunk);
      for (uint64_t start = static_cast<uint64_t>(t) * kChunk; start < total;
           start += static_cast<uint64_t>(threads) * kChunk) {
        for (int i = 0; i < kChunk; ++i) {
          const uint32_t bits = static_cast<uint32_t>(start + static_cast<uint64_t>(i));
          std::memcpy(&z[static_cast<std::size_t>(i)], &bits, sizeof bits);
        }
        engine::exp_plus_one_avx2(z.data(), out.data(), kChunk);
        for (int i = 0; i < kChunk; ++i) {
          const float expected = engine::exp_plus_one(z[static_cast<std::size_t>(i)]);
          if (std::memcmp(&expected, &out[static_cast<std::size_t>(i)], sizeof expected) != 0) {
            ++mismatches[static_cast<std::size_t>(t)];
          }
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  unsigned long long sum = 0;
  for (unsigned long long m : mismatches) sum += m;
  std::printf("vector exp(z) + 1.0 against the library's, all 2^32 values of z: %llu differ\n", sum);
  return sum == 0 ? 0 : 1;
}

// Compares the network file's number writer with printf's "%10.6f" for
// every single-precision value (all 2^32 bit patterns), on all cores.
static int check_format() {
  const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<unsigned long long> mismatches(static_cast<std::size_t>(threads), 0);
  std::vector<uint32_t> first(static_cast<std::size_t>(threads), 0);
  std::vector<std::thread> workers;
  const uint64_t total = 1ull << 32;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      char expected[128];
      char got[128];
      for (uint64_t i = static_cast<uint64_t>(t); i < total; i += static_cast<uint64_t>(threads)) {
        const uint32_t bits = static_cast<uint32_t>(i);
        float v = 0.0f;
        std::memcpy(&v, &bits, sizeof v);
        const int n = std::snprintf(expected, sizeof expected, "%10.6f", static_cast<double>(v));
        char* end = write_fixed6(got, v, 10);
        if (end - got != n || std::memcmp(got, expected, static_cast<std::size_t>(n)) != 0) {
          if (mismatches[static_cast<std::size_t>(t)]++ == 0) first[static_cast<std::size_t>(t)] = bits;
        }
      }
    });
  }
  for (std::thread& w : workers) w.join();
  unsigned long long sum = 0;
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    if (mismatches[t]) std::printf("first difference at bits %08x\n", first[t]);
    sum += mismatches[t];
  }
  std::printf("network file numbers against printf's %%10.6f, all 2^32 floats: %llu differ\n", sum);
  return sum == 0 ? 0 : 1;
}

static void print_training_table(bool quick) {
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
    one.force = true;
    const double eng1 = bench::time_run(w, w.engine_epochs, false, one, least);
    row("engine", 1, eng1, ref);
    engine::Options all;
    all.threads = cores;
    all.force = true;
    const double engn = bench::time_run(w, w.engine_epochs, false, all, least);
    row("engine", cores, engn, ref);
    const double automatic = bench::time_run(w, w.engine_epochs, false, {}, least);
    row("train (auto)", 0, automatic, ref);
    std::printf("%-16s engine scaling on %d threads: %.1f x one thread\n\n", w.name.c_str(), cores, eng1 / engn);
  }
  std::printf("* the record walk is timed on the first pairs of the set and scaled to the whole set\n");
  std::printf("  (its cost per pair does not depend on the number of pairs).\n\n");
}

// Options: --quick (shorter measurements), --training or --commands (one
// of the two tables), --check-exp and --check-format (the exhaustive checks
// of the vector exp and of the network file's number writer).
int main(int argc, char** argv) {
  bool quick = false;
  bool training = true;
  bool commands = true;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--check-exp") return check_exp();
    if (option == "--check-format") return check_format();
    if (option == "--quick") {
      quick = true;
    } else if (option == "--training") {
      commands = false;
    } else if (option == "--commands") {
      training = false;
    } else {
      std::fprintf(stderr, "usage: quorvel-bench [--quick] [--training | --commands] | --check-exp | --check-format\n");
      return 2;
    }
  }
  if (training) print_training_table(quick);
  if (commands) bench::print_command_table(quick);
  return 0;
}
