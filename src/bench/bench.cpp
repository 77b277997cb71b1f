// quorvel-bench: seconds per epoch and GFLOP/s of the record walk and of
// the engine, on one thread and on all the CPUs allowed, each beside the
// sgemm rate on the same products and threads.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <string>
#include <vector>

#include "base/memory.h"
#include "base/number_text.h"
#include "base/threads.h"
#include "bench/ceiling.h"
#include "bench/commands.h"
#include "bench/workloads.h"
#include "training/engine/activation.h"

using namespace quorvel;

// Compares the engine's vector exp(z) + 1.0 with the library's for every
// single-precision z (all 2^32 bit patterns), on all cores, at every
// vector width the processor runs.
static int check_exp_with(void (*vector_exp)(const float*, float*, int), const char* width) {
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
        vector_exp(z.data(), out.data(), kChunk);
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
  std::printf("%s vector exp(z) + 1.0 against the library's, all 2^32 values of z: %llu differ\n", width, sum);
  std::fflush(stdout);
  return sum == 0 ? 0 : 1;
}

static int check_exp() {
  if (!engine::cpu_runs(engine::Kernel::avx2)) {
    std::printf("no AVX2 on this processor: the vector exp is not used\n");
    return 0;
  }
  int status = check_exp_with(engine::exp_plus_one_avx2, "AVX2");
  if (engine::cpu_runs(engine::Kernel::avx512)) status |= check_exp_with(engine::exp_plus_one_avx512, "AVX-512");
  return status;
}

// Compares a number writer with printf's `format` for every
// single-precision value (all 2^32 bit patterns), on all cores.
template <typename Writer>
static int check_format_against(const char* format, Writer write, const char* what) {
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
        const int n = std::snprintf(expected, sizeof expected, format, static_cast<double>(v));
        char* end = write(got, v);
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
  std::printf("%s against printf's %s, all 2^32 floats: %llu differ\n", what, format, sum);
  std::fflush(stdout);
  return sum == 0 ? 0 : 1;
}

// The network file's numbers ("%10.6f") and the production values'
// ("%8.5f").
static int check_format() {
  const int file = check_format_against(
      "%10.6f", [](char* p, float v) { return write_fixed6(p, v, 10); }, "network file numbers");
  const int values = check_format_against(
      "%8.5f", [](char* p, float v) { return write_fixed5_8(p, v); }, "production values");
  return file != 0 || values != 0 ? 1 : 0;
}

namespace {

struct Row {
  const char* trainer;
  const char* kernel;
  int threads;
  double seconds;
};

// Runs the engine on one workload for `seconds`, for profiling.
int profile(const char* name, int threads, double seconds) {
  for (const bench::Workload& w : bench::standard_workloads()) {
    if (w.name != name) continue;
    engine::Options options;
    options.threads = threads;
    options.force = true;
    // Epoch by epoch on one engine: the mean, and the least and the median
    // epoch, which a shared host's pauses move less.
    bench::Problem p;
    bench::make_problem(w, p);
    std::unique_ptr<engine::Engine> e = engine::Engine::compile(p.net, p.set.first, Transfer{}, options);
    if (!e) return 1;
    std::vector<double> times;
    double total = 0;
    for (int i = 0; i < 3; ++i) {
      e->run_epoch(0.001f, 0.0f);
      (void)e->clear_and_product_sum();
    }
    do {
      const auto start = bench::Clock::now();
      e->run_epoch(0.001f, 0.0f);
      (void)e->clear_and_product_sum();
      times.push_back(bench::seconds_since(start));
      total += times.back();
    } while (total < seconds);
    // The best mean of 20 epochs in a row (as the PyTorch peer reports its
    // steady state: the best of three such runs).
    double best_run = total / static_cast<double>(times.size());
    for (size_t i = 0; i + 20 <= times.size(); ++i) {
      double run = 0;
      for (size_t k = i; k < i + 20; ++k) run += times[k];
      best_run = std::min(best_run, run / 20);
    }
    std::sort(times.begin(), times.end());
    const double mean = total / static_cast<double>(times.size());
    const double flops = bench::flops_per_epoch(w);
    std::printf("%s on %d threads, %zu epochs: mean %.3e s/epoch (%.1f GFLOP/s), least %.3e (%.1f), median %.3e (%.1f), "
                "best 20 in a row %.3e (%.1f)\n",
                name, threads, times.size(), mean, flops / mean / 1e9, times.front(), flops / times.front() / 1e9,
                times[times.size() / 2], flops / times[times.size() / 2] / 1e9, best_run, flops / best_run / 1e9);
    return 0;
  }
  std::fprintf(stderr, "no workload named %s\n", name);
  return 2;
}

// OpenBLAS's core type for this processor's best kernel: its AVX-512 one
// where there is AVX-512, else its AVX2 one; null to leave it to OpenBLAS.
const char* openblas_core() {
  if (engine::cpu_runs(engine::Kernel::avx512)) return "SkylakeX";
  if (engine::cpu_runs(engine::Kernel::avx2)) return "Haswell";
  return nullptr;
}

std::string self_path() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("quorvel-bench");
}

// Runs `command` through the shell and returns its first line of output.
std::string first_line_of(const std::string& command) {
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return "";
  char line[256] = "";
  if (!std::fgets(line, sizeof line, p)) line[0] = '\0';
  pclose(p);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Environment for a child that uses OpenBLAS on `threads` threads (and
// OpenMP on `omp_threads`, all of them by default) with the best core
// type: set for that command only, not for this process.
std::string openblas_env(int threads, int omp_threads = 0) {
  std::string env = "OPENBLAS_NUM_THREADS=" + std::to_string(threads) +
                    " OMP_NUM_THREADS=" + std::to_string(omp_threads > 0 ? omp_threads : threads);
  if (const char* core = openblas_core()) env += std::string(" OPENBLAS_CORETYPE=") + core;
  return env + " ";
}

// The sgemm rate on the workload's products, measured in a child process
// with the best core type; 0 when there is no OpenBLAS or its result is
// wrong (then said on standard error).
double best_sgemm_rate(const bench::Workload& w, int threads, double seconds) {
  const std::string line = first_line_of(openblas_env(threads) + "'" + self_path() + "' --sgemm '" + w.name + "' " +
                                         std::to_string(threads) + " " + std::to_string(seconds));
  double rate = 0;
  char verdict[16] = "";
  if (std::sscanf(line.c_str(), "%lf %15s", &rate, verdict) != 2) return 0;
  if (std::strcmp(verdict, "checked") != 0) {
    std::fprintf(stderr, "sgemm with OPENBLAS_CORETYPE=%s gives a wrong product: not used\n",
                 openblas_core() ? openblas_core() : "(default)");
    return 0;
  }
  return rate;
}

// PyTorch on the same network and threads (steady state, seconds per
// epoch), through the distribution's Python; 0 when torch is absent. On
// several threads OpenBLAS's own threads and PyTorch's can get in each
// other's way: the better of OpenBLAS on all of them and on one.
double torch_seconds(const bench::Workload& w, int threads, bool quick) {
  std::string sizes;
  for (int n : w.sizes) {
    if (!sizes.empty()) sizes += '-';
    sizes += std::to_string(n);
  }
  const int epochs = std::max(1, (quick ? 1 : 4) * w.engine_epochs / 4);
  double best = 0;
  for (int blas_threads : {threads, 1}) {
    if (blas_threads == 1 && threads == 1 && best > 0) break;
    const std::string line = first_line_of(openblas_env(blas_threads, threads) + "/usr/bin/python3 '" QUORVEL_BENCH_DIR "/torch_peer.py' " + sizes +
                                           " " + std::to_string(w.pairs) + " " + std::to_string(threads) + " " +
                                           std::to_string(epochs) + " 2>/dev/null");
    double seconds = 0;
    if (std::sscanf(line.c_str(), "%lf", &seconds) == 1 && seconds > 0 && (best == 0 || seconds < best)) {
      best = seconds;
    }
  }
  return best;
}

void print_ceiling(bool quick) {
  const double least = quick ? 0.2 : 1.0;
  std::printf("The arithmetic ceiling, one CPU (GFLOP/s): separate multiplies and adds in registers,\n");
  std::printf("and the product kernel alone with its panel slice in the level-1 cache\n");
  std::printf("%-10s %12s %12s\n", "kernel", "mul + add", "kernel");
  for (engine::Kernel k : engine::kAllKernels) {
    if (!engine::cpu_runs(k)) continue;
    std::printf("%-10s %12.1f %12.1f\n", engine::kernel_title(k), bench::pipe_rate(k, least),
                bench::kernel_rate(k, least));
  }
  std::printf("\n");
  std::fflush(stdout);
}

void print_training_table(bool quick, const char* only) {
  const CpuAllowance allowed = cpu_allowance();
  const int cpus = choose_threads(allowed, nullptr, 1e18);
  const engine::Kernel chosen = engine::chosen_kernel();
  std::printf("quorvel-bench: %d CPUs allowed of %u, %s kernels chosen; sgemm: OpenBLAS with OPENBLAS_CORETYPE=%s\n\n",
              cpus, std::thread::hardware_concurrency(), engine::kernel_title(chosen),
              openblas_core() ? openblas_core() : "(its own choice)");
  print_ceiling(quick);
  std::printf("%-16s %-12s %-8s %7s %11s %9s %9s %7s %9s\n", "workload", "trainer", "kernel", "threads", "s/epoch",
              "GFLOP/s", "sgemm", "share", "speed-up");
  // The contenders of a workload are measured side by side: in each of
  // several rounds every one runs in turn for a short time, and each keeps
  // its best round, so that a busy spell of a shared host weighs on all of
  // them alike instead of on whichever ran at the time.
  const int rounds = quick ? 1 : 3;
  const double least = quick ? 0.2 : 0.7;
  std::vector<int> thread_counts = {1};
  if (cpus > 1) thread_counts.push_back(cpus);
  for (const bench::Workload& w : bench::standard_workloads()) {
    if (only && w.name != only) continue;
    const double flops = bench::flops_per_epoch(w);
    std::vector<Row> rows;
    std::vector<std::function<double()>> measures;  // seconds per epoch of rows[i]
    const double ref = bench::time_run(w, w.reference_epochs, true, {}, least, w.reference_pairs);
    rows.push_back({w.reference_pairs ? "reference*" : "reference", "walk", 1, ref});
    measures.push_back(nullptr);  // the record walk is timed once
    // Every kernel this processor runs, on one thread and on all.
    for (int threads : thread_counts) {
      for (engine::Kernel k : engine::kAllKernels) {
        if (!engine::cpu_runs(k) || (k == engine::Kernel::baseline && threads > 1)) continue;
        engine::Options options;
        options.threads = threads;
        options.force = true;
        options.kernel = k;
        rows.push_back({"engine", engine::kernel_title(k), threads, 0});
        measures.push_back([=, &w] { return bench::best_run(w, w.engine_epochs, options, least); });
      }
    }
    // What `train` does: the engine on the threads it chooses, or the walk.
    bench::Problem p;
    bench::make_problem(w, p);
    const bool compiled = engine::worth_compiling(p.net, p.set.first);
    rows.push_back({"train (auto)", compiled ? engine::kernel_title(chosen) : "walk",
                    compiled ? default_threads(flops / 2) : 1, 0});
    measures.push_back([&w, least] { return bench::best_run(w, w.engine_epochs, {}, least); });
    for (int threads : thread_counts) {
      rows.push_back({"PyTorch", "-", threads, 0});
      measures.push_back([&w, threads, quick] { return torch_seconds(w, threads, quick); });
    }
    // The sgemm rate on each thread count used, in the same rounds.
    std::vector<std::pair<int, double>> sgemm;
    for (const Row& r : rows) {
      bool known = false;
      for (auto& [t, rate] : sgemm) known = known || t == r.threads;
      if (!known) sgemm.push_back({r.threads, 0});
    }
    for (int round = 0; round < rounds; ++round) {
      for (size_t i = 0; i < rows.size(); ++i) {
        if (!measures[i]) continue;
        const double seconds = measures[i]();
        if (seconds > 0 && (rows[i].seconds == 0 || seconds < rows[i].seconds)) rows[i].seconds = seconds;
      }
      for (auto& [threads, rate] : sgemm) rate = std::max(rate, best_sgemm_rate(w, threads, quick ? 0.2 : 0.7));
    }
    // No row for a peer that is not installed.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Row& r) { return r.seconds <= 0; }), rows.end());
    for (const Row& r : rows) {
      double rate = 0;
      for (auto& [t, v] : sgemm) {
        if (t == r.threads) rate = v;
      }
      const double gflops = flops / r.seconds / 1e9;
      char share[16] = "-";
      if (rate > 0) std::snprintf(share, sizeof share, "%.0f%%", 100.0 * gflops / rate);
      char sgemm_text[16] = "-";
      if (rate > 0) std::snprintf(sgemm_text, sizeof sgemm_text, "%.1f", rate);
      std::printf("%-16s %-12s %-8s %7d %11.3e %9.2f %9s %7s %9.1f\n", w.name.c_str(), r.trainer, r.kernel, r.threads,
                  r.seconds, gflops, sgemm_text, share, ref / r.seconds);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("s/epoch: the engine's rows, the best run of 20 epochs (200 on 64-32-10), its compiling\n");
  std::printf("and writing back included; PyTorch's, the best of its runs of as many epochs.\n");
  std::printf("GFLOP/s: one multiply and one add per edge per pair, for the forward pass, the gradient\n");
  std::printf("and the hidden deltas. sgemm: OpenBLAS on the same products and threads, in this run, in a\n");
  std::printf("process of its own with the core type above, its result checked (- when built without\n");
  std::printf("OpenBLAS or when the check fails); share: the row's rate as a share of it. PyTorch: the\n");
  std::printf("same network and operations per epoch, full batch, steady state, OpenBLAS as for sgemm\n");
  std::printf("(on several threads the better of OpenBLAS on all threads and on one; no row when torch\n");
  std::printf("is not installed). %s\n", quick ? "One round: each row measured once, in turn."
                                                  : "Each row but the record walk's is the best of 3 rounds in which");
  if (!quick) std::printf("all of a workload's rows and sgemm ran in turn.\n");
  std::printf("* the record walk is timed on the first pairs of the set and scaled to the whole set\n");
  std::printf("  (its cost per pair does not depend on the number of pairs).\n\n");
}

// The cost of the test error at a progress line, in epochs of a set of the
// test set's size (an epoch presents every pair forward and backward; the
// test error only forward, about a third of that).
void print_held_out_table(bool quick) {
  std::printf("%-16s %18s %18s %9s\n", "workload", "test error/epoch", "train error/epoch", "ratio");
  for (const bench::Workload& w : bench::standard_workloads()) {
    const bench::HeldOutShare s = bench::held_out_share(w, quick ? 0.5 : 3.0);
    std::printf("%-16s %18.3f %18.3f %9.2f\n", w.name.c_str(), s.test_error, s.training_error,
                s.training_error > 0 ? s.test_error / s.training_error : 0.0);
    std::fflush(stdout);
  }
  std::printf("test error/epoch: the time of the test error over a set, on the engine compiled for\n");
  std::printf("training, as a share of an epoch on a training set of the same size; train error: the\n");
  std::printf("training error's, the same forward pass; ratio: the first over the second. Timed in turn.\n\n");
}

}  // namespace

// Options: --quick (shorter measurements), --training or --commands (one
// of the two tables), --held-out (the cost of a test set's error), --only NAME (one workload of the training table),
// --profile NAME THREADS [SECONDS], --profile-command NAME COMMAND [SECONDS]
// (one row of the commands table over and over), --check-exp and --check-format (the
// exhaustive checks of the vector exp and of the number writers of the
// network file and the production values).
int main(int argc, char** argv) {
  // Memory as the program keeps it.
  quorvel::memory::keep_freed_memory();
  bool quick = false;
  bool training_only = false;
  bool commands_only = false;
  bool held_out = false;
  const char* only = nullptr;
  if (argc > 3 && std::strcmp(argv[1], "--profile") == 0) {
    return profile(argv[2], std::atoi(argv[3]), argc > 4 ? std::atof(argv[4]) : 5.0);
  }
  // The sgemm rate of one workload, for the training table (run as a
  // child, with the core type set for it alone): "RATE checked" or "RATE wrong".
  if (argc > 4 && std::strcmp(argv[1], "--sgemm") == 0) {
    for (const bench::Workload& w : bench::standard_workloads()) {
      if (w.name != argv[2]) continue;
      const bool right = bench::sgemm_checks();
      std::printf("%.3f %s\n", bench::sgemm_rate(w, std::atoi(argv[3]), std::atof(argv[4])), right ? "checked" : "wrong");
      return 0;
    }
    return 2;
  }
  if (argc > 1 && std::strcmp(argv[1], "--ceiling") == 0) {
    print_ceiling(false);
    return 0;
  }
  if (argc > 3 && std::strcmp(argv[1], "--profile-command") == 0) {
    return bench::profile_command(argv[2], argv[3], argc > 4 ? std::atof(argv[4]) : 5.0);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--check-exp") return check_exp();
    if (option == "--check-format") return check_format();
    if (option == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (option == "--quick") {
      quick = true;
    } else if (option == "--training") {
      training_only = true;
    } else if (option == "--commands") {
      commands_only = true;
    } else if (option == "--held-out") {
      held_out = true;
    } else {
      std::fprintf(stderr,
                   "usage: quorvel-bench [--quick] [--training | --commands | --held-out] [--only NAME] | --profile NAME THREADS "
                   "[SECONDS] | --profile-command NAME COMMAND [SECONDS] | --check-exp | --check-format\n");
      return 2;
    }
  }
  // --only NAME alone is the training row of that workload; with
  // --commands, that workload's command rows.
  if (held_out) {
    print_held_out_table(quick);
    return 0;
  }
  if (!commands_only) print_training_table(quick, only);
  if (!training_only && (commands_only || !only)) bench::print_command_table(quick, only);
  return 0;
}
