#include "bench/commands.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "export/export.h"
#include "lpci/dialogues/lpci.h"
#include "network/dialogues/network_dialogues.h"
#include "network/network_file.h"
#include "network/random_weights.h"
#include "network/records.h"
#include "productions/dialogues/productions.h"
#include "shell/import_command.h"
#include "state/simulator.h"
#include "training/dialogues/training_dialogues.h"
#include "training/engine/engine.h"

namespace quorvel::bench {

namespace {

// The least time of repeated runs: at least `runs` runs and `min_seconds`
// in all. The least is the run least disturbed by the rest of the machine.
template <typename Run>
double least_of(Run run, int runs, double min_seconds) {
  double least = 1e300;
  double total = 0;
  for (int i = 0; i < runs || total < min_seconds; ++i) {
    const double s = run();
    least = std::min(least, s);
    total += s;
  }
  return least;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "quorvel-bench: %s\n", what.c_str());
  std::exit(1);
}

// The state a row's command works on: the problem's network loaded from
// its file, with the console answering the training-set file's name to
// every question.
struct Session {
  explicit Session(CommandSetup& s) : Session(s, repeated(s.set_file + "\n", 100000)) {}
  Session(CommandSetup& s, std::string input) : setup(s), con(Console::for_text(std::move(input))), sim(con) {
    restore();
  }
  // The network and the learning rates as the file has them: the runs that
  // train start from there, so that every run trains the same network (a
  // network trained and annealed over and over drifts to values that cost
  // more, and the rows would measure the drift).
  void restore() {
    Console load_con = Console::for_text(setup.network_file + "\n");
    Simulator loader(load_con);
    load_network(loader);
    if (!loader.network_defined()) fail("cannot read " + setup.network_file);
    sim.install_network(std::move(loader.net), setup.network_file);
    sim.rates = loader.rates;
    sim.epochs_run = 0;
  }
  static std::string repeated(const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  }
  CommandSetup& setup;
  Console con;
  Simulator sim;
  // For the productions, which take an Enter at every page: a session of
  // its own with Enters enough for all the runs.
  std::unique_ptr<Session> paging;
};

double load_network_once(Session& s) {
  Console con = Console::for_text(s.setup.network_file + "\n");
  Simulator sim(con);
  const auto start = Clock::now();
  load_network(sim);
  const double seconds = seconds_since(start);
  if (!sim.network_defined()) fail("cannot read " + s.setup.network_file);
  return seconds;
}

double load_set_once(Session& s) {
  s.sim.training.reset();
  const auto start = Clock::now();
  load_training_set(s.sim);
  const double seconds = seconds_since(start);
  if (!s.sim.training_loaded()) fail("cannot read " + s.setup.set_file);
  return seconds;
}

double save_network_once(Session& s) {
  const std::string name = s.setup.folder + "/saved.net";
  s.sim.con.clear_output();
  const auto start = Clock::now();
  write_network_file(s.sim, name);
  const double seconds = seconds_since(start);
  if (!s.sim.con.output().empty()) fail("cannot save " + name);
  return seconds;
}

// The interpreter's export of the network, written through the safe
// replace as a save is.
double export_once(Session& s, ExportFormat format) {
  const std::string name = s.setup.folder + "/exported." + export_format_word(format);
  CommandLine line;
  line.words = WordReader(name);
  s.sim.con.clear_output();
  const auto start = Clock::now();
  export_command(s.sim, line, format);
  const double seconds = seconds_since(start);
  if (s.sim.con.output().find("Network written") == std::string::npos) fail("cannot export " + name);
  return seconds;
}
double export_onnx_once(Session& s) { return export_once(s, ExportFormat::onnx); }
double export_c_once(Session& s) { return export_once(s, ExportFormat::c); }
double export_dot_once(Session& s) { return export_once(s, ExportFormat::dot); }

double training_epoch(Session& s) {
  const Workload& w = s.setup.workload;
  return time_run(w, std::max(1, w.engine_epochs / 4), false, {}, 0.0);
}

// The rows below work on the session's network with the training set loaded.
void ensure_set(Session& s) {
  if (!s.sim.training_loaded()) load_training_set(s.sim);
  if (!s.sim.training_loaded()) fail("cannot read " + s.setup.set_file);
}

double find_error_once(Session& s) {
  ensure_set(s);
  s.sim.con.clear_output();
  const auto start = Clock::now();
  find_error(s.sim);
  return seconds_since(start);
}

// Productions from the production file, shown and saved.
double file_productions_once(Session& session) {
  if (!session.paging) session.paging = std::make_unique<Session>(session.setup, std::string(4000000, '\n'));
  Session& s = *session.paging;
  s.sim.production_fp.reset(std::fopen(s.setup.production_file.c_str(), "r"));
  s.sim.production_save_fp.reset(std::fopen((s.setup.folder + "/saved.prd").c_str(), "w"));
  if (!s.sim.production_fp || !s.sim.production_save_fp) fail("cannot open the production files");
  s.sim.recurrent_productions = false;
  s.sim.con.clear_output();
  const auto start = Clock::now();
  productions_from_file(s.sim);
  s.sim.production_save_fp.reset();
  const double seconds = seconds_since(start);
  s.sim.production_fp.reset();
  return seconds;
}

// One triple of kAnnealingEpochs epochs, with or without the log file.
constexpr int kAnnealingEpochs = 20;

double annealing_triple(Session& s, bool log) {
  s.restore();
  ensure_set(s);
  s.sim.schedule = {{kAnnealingEpochs, -0.01f, 0.01f}};
  s.sim.schedule_used = false;
  s.sim.converge_mode = false;
  if (log) s.sim.log_fp.reset(std::fopen((s.setup.folder + "/anneal.log").c_str(), "w"));
  s.sim.con.clear_output();
  const auto start = Clock::now();
  run_annealing(s.sim);
  s.sim.log_fp.reset();
  return seconds_since(start);
}
double annealing_once(Session& s) { return annealing_triple(s, false); }
double logged_annealing_once(Session& s) { return annealing_triple(s, true); }

// A training run of kAnnealingEpochs epochs on the session's network, as
// the interpreter's bps makes it: the plain training an annealing triple
// is measured against.
double training_run_once(Session& s) {
  s.restore();
  ensure_set(s);
  s.sim.con.clear_output();
  const auto start = Clock::now();
  train(s.sim, kAnnealingEpochs, 0);
  return seconds_since(start);
}

// Compiling the network and set for training, as every training run does
// (the set's values read in place from its rows).
double compile_once(Session& s) {
  ensure_set(s);
  const TrainingView set = s.sim.training_view();
  engine::Options options;
  options.pair_rows = set.rows;
  const auto start = Clock::now();
  auto compiled = engine::Engine::compile(s.sim.net, set.pairs, s.sim.transfer(), options);
  const double seconds = seconds_since(start);
  if (!compiled) fail("the engine refuses the network");
  return seconds;
}

// One row of the table: this program's command, and the peer's
// counterpart where it has one.
struct Row {
  const char* command;
  double (*ours)(Session&);
  double (PeerCommands::*peer)();
};

const Row kRows[] = {
    {"load network", load_network_once, &PeerCommands::load_network},
    {"load set", load_set_once, &PeerCommands::load_set},
    {"save network", save_network_once, &PeerCommands::save_network},
    {"export onnx", export_onnx_once, nullptr},
    {"export c", export_c_once, nullptr},
    {"export dot", export_dot_once, nullptr},
    {"training epoch", training_epoch, nullptr},
    {"train 20 epochs", training_run_once, nullptr},
    {"compile", compile_once, nullptr},
    {"find error", find_error_once, nullptr},
    {"2000 productions", file_productions_once, nullptr},
    {"anneal 20 epochs", annealing_once, nullptr},
    {"... with log", logged_annealing_once, nullptr},
};

// How each row compares with the goal set for it, in epochs of a training
// run (the 20-epoch run's time over 20).
void print_goals(const std::string& name, double epoch, double epoch_2000, double compile, double error,
                 double productions, double annealing) {
  std::printf("%-16s ratios from the least of each above and of rounds in turn:\n", name.c_str());
  std::printf("%-16s in epochs of %.3e s: compile %.2f (goal <= 1), find error %.2f (goal <= 0.5),\n", "",
              epoch, compile / epoch, error / epoch);
  std::printf("%-16s annealing triple %.1f (goal <= %d); 2000 productions %.2f epochs of a 2000-pair set (goal <= 1)\n",
              "", annealing / epoch, kAnnealingEpochs + 2, productions / epoch_2000);
}

void write_file(const std::string& name, const std::string& text) {
  std::FILE* fp = std::fopen(name.c_str(), "w");
  if (!fp || std::fwrite(text.data(), 1, text.size(), fp) != text.size() || std::fclose(fp) != 0) {
    fail("cannot write " + name);
  }
}

// The problem's network file and its training set, a pair a line, each
// number written as "%f" writes it.
void write_problem_files(const Workload& w, Problem& p, const std::string& network_file, const std::string& set_file) {
  write_file(network_file, network_file_text(p.net, NetworkHeader{}));
  std::string text;
  const std::size_t n_in = static_cast<std::size_t>(w.sizes.front());
  const std::size_t n_out = static_cast<std::size_t>(w.sizes.back());
  char number[64];
  for (std::size_t i = 0; i < static_cast<std::size_t>(w.pairs); ++i) {
    for (std::size_t j = 0; j < n_in; ++j) {
      std::snprintf(number, sizeof number, "%f ", static_cast<double>(p.inputs[i * n_in + j]));
      text += number;
    }
    for (std::size_t j = 0; j < n_out; ++j) {
      std::snprintf(number, sizeof number, " %f", static_cast<double>(p.targets[i * n_out + j]));
      text += number;
    }
    text += '\n';
  }
  write_file(set_file, text);
}

// 2000 input vectors, the set's inputs over and over, a vector a line.
void write_production_file(const Workload& w, const Problem& p, const std::string& name) {
  std::string text;
  const std::size_t n_in = static_cast<std::size_t>(w.sizes.front());
  char number[64];
  for (std::size_t v = 0; v < 2000; ++v) {
    const std::size_t pair = v % static_cast<std::size_t>(w.pairs);
    for (std::size_t j = 0; j < n_in; ++j) {
      std::snprintf(number, sizeof number, "%f ", static_cast<double>(p.inputs[pair * n_in + j]));
      text += number;
    }
    text += '\n';
  }
  write_file(name, text);
}

double file_megabytes(const std::string& name) {
  return static_cast<double>(std::filesystem::file_size(name)) / 1e6;
}

// A fresh folder for the files of a run of the table.
std::string make_folder() {
  char folder_template[] = "/tmp/quorvel-bench-XXXXXX";
  if (!mkdtemp(folder_template)) fail("cannot make a temporary folder");
  return folder_template;
}

// The workload's problem and its network, training-set and production
// files in `folder`.
CommandSetup write_command_files(const Workload& w, Problem& p, const std::string& folder) {
  make_problem(w, p);
  CommandSetup setup{w, p, folder + "/network.net", folder + "/set.trn", folder, folder + "/vectors.prd"};
  write_problem_files(w, p, setup.network_file, setup.set_file);
  write_production_file(w, p, setup.production_file);
  return setup;
}

// A CSV file of about `megabytes` MB: a header, then rows of 16 numbers
// (as a spreadsheet writes them, up to 4 decimals) and a label of 3.
void write_csv(const std::string& name, double megabytes) {
  std::string text;
  for (int c = 0; c < 16; ++c) {
    text += 'x';
    text += std::to_string(c);
    text += ',';
  }
  text += "kind\n";
  const char* const kinds[] = {"setosa", "versicolor", "virginica"};
  float seed = 16200.0f;
  char number[32];
  for (long row = 0; static_cast<double>(text.size()) < megabytes * 1e6; ++row) {
    for (int c = 0; c < 16; ++c) {
      std::snprintf(number, sizeof number, "%.4g,", static_cast<double>(random_weight(seed, -100.0f, 100.0f)));
      text += number;
    }
    text += kinds[row % 3];
    text += '\n';
  }
  write_file(name, text);
}

// quorvel --import-csv on a CSV file of about 100 MB, beside the t
// command reading the training set it writes: the import should take no
// longer than the reading.
void print_import_row(const std::string& folder, bool quick, int runs, double min_seconds) {
  const std::string csv = folder + "/import.csv";
  const std::string set = folder + "/import.trn";
  write_csv(csv, 100.0);
  std::FILE* devnull = std::fopen("/dev/null", "w");
  if (!devnull) fail("cannot open /dev/null");
  const double import = least_of(
      [&] {
        std::vector<std::string> args = {"quorvel", "--import-csv", csv, set};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        const auto start = Clock::now();
        const int status = run_import_command(static_cast<int>(argv.size()), argv.data(), devnull, stderr);
        const double seconds = seconds_since(start);
        if (status != 0) fail("cannot import " + csv);
        return seconds;
      },
      quick ? 1 : runs, quick ? 0.0 : min_seconds);
  std::fclose(devnull);

  Console con = Console::for_text(Session::repeated(set + "\n", 100));
  Simulator sim(con);
  Network net;
  make_layers(net, 3);
  const int16_t sizes[] = {16, 8, 3};
  int k = 0;
  for (Layer* l = net.first_layer; l; l = l->next) add_nodes(net, l, sizes[k++]);
  sim.install_network(std::move(net), "import.net");
  const double load = least_of(
      [&] {
        sim.training.reset();
        const auto start = Clock::now();
        load_training_set(sim);
        const double seconds = seconds_since(start);
        if (!sim.training_loaded()) fail("cannot read " + set);
        return seconds;
      },
      quick ? 1 : runs, quick ? 0.0 : min_seconds);
  std::printf("import CSV: %.1f MB CSV file, %.1f MB training set written\n", file_megabytes(csv), file_megabytes(set));
  std::printf("%-16s %-16s %12.3e\n", "16-8-3", "import CSV", import);
  std::printf("%-16s %-16s %12.3e\n", "16-8-3", "load set", load);
  std::printf("%-16s import / load set %.2f (goal <= 1)\n\n", "", import / load);
  std::filesystem::remove(csv);
  std::filesystem::remove(set);
}

}  // namespace

int profile_command(const char* workload, const char* command, double seconds) {
  const Row* row = nullptr;
  for (const Row& r : kRows) {
    if (command == std::string(r.command)) row = &r;
  }
  const Workload* w = nullptr;
  const std::vector<Workload> all = standard_workloads();
  for (const Workload& candidate : all) {
    if (candidate.user_commands && candidate.name == workload) w = &candidate;
  }
  if (!row || !w) {
    std::fprintf(stderr, "quorvel-bench: no command '%s' on a workload '%s'\n", command, workload);
    return 2;
  }
  const std::string folder = make_folder();
  Problem p;
  CommandSetup setup = write_command_files(*w, p, folder);
  Session session(setup);
  double total = 0;
  double least = 1e300;
  long runs = 0;
  while (total < seconds) {
    const double s = row->ours(session);
    total += s;
    least = std::min(least, s);
    ++runs;
  }
  std::printf("%s %s: %ld runs, least %.3e s, mean %.3e s\n", workload, command, runs, least, total / runs);
  std::filesystem::remove_all(folder);
  return 0;
}

void print_command_table(bool quick, const char* only) {
  const std::string folder = make_folder();
  const int runs = quick ? 2 : 5;
  const double min_seconds = quick ? 0.1 : 1.0;

  std::printf("Commands a user waits for: seconds, the least of at least %d runs\n", runs);
  bool header_printed = false;
  double load_784_1024 = 0;
  std::vector<Workload> workloads;
  for (const Workload& w : standard_workloads()) {
    if (w.user_commands && (!only || w.name == only)) workloads.push_back(w);
  }
  for (const Workload& w : workloads) {
    Problem p;
    CommandSetup setup = write_command_files(w, p, folder);
    std::unique_ptr<PeerCommands> peer = make_peer(setup);
    if (!header_printed) {
      const std::string peer_name = peer ? peer->name() : "";
      std::printf("%-16s %-16s %12s %12s %12s\n", "workload", "command", "Quorvel s",
                  peer ? (peer_name + " s").c_str() : "", peer ? (peer_name + "/Quorvel").c_str() : "");
      header_printed = true;
    }
    Session session(setup);
    std::map<std::string, double> times;
    std::printf("%-16s network file %.1f MB, training set %.1f MB\n", w.name.c_str(), file_megabytes(setup.network_file),
                file_megabytes(setup.set_file));
    for (const Row& row : kRows) {
      const double ours = least_of([&] { return row.ours(session); }, runs, min_seconds);
      std::printf("%-16s %-16s %12.3e", w.name.c_str(), row.command, ours);
      if (peer && row.peer) {
        PeerCommands& other = *peer;
        const double theirs = least_of([&] { return (other.*row.peer)(); }, runs, min_seconds);
        std::printf(" %12.3e %11.1fx", theirs, theirs / ours);
      }
      std::printf("\n");
      std::fflush(stdout);
      if (row.ours == load_network_once && w.sizes == std::vector<int>{784, 1024, 10}) load_784_1024 = ours;
      times[row.command] = ours;
    }
    // On a shared machine the rows above are measured under different
    // loads; the ratios to an epoch take the least of each over rounds that
    // run the commands in turn, so that each is met in every condition.
    const char* const ratio_rows[] = {"train 20 epochs", "compile", "find error", "2000 productions",
                                      "anneal 20 epochs"};
    for (int round = 0; round < (quick ? 1 : 4); ++round) {
      for (const char* name : ratio_rows) {
        for (const Row& row : kRows) {
          if (row.command == std::string(name)) times[name] = std::min(times[name], row.ours(session));
        }
      }
    }
    // An epoch of a 2000-pair set, for the productions' goal: the cost of
    // an epoch is that of its pairs.
    const double epoch = times["train 20 epochs"] / kAnnealingEpochs;
    print_goals(w.name, epoch, epoch * 2000.0 / w.pairs, times["compile"], times["find error"],
                times["2000 productions"], times["anneal 20 epochs"]);
    std::printf("\n");
  }
  if (!only || std::string(only) == "16-8-3") print_import_row(folder, quick, runs, min_seconds);
  if (load_784_1024 > 0) {
    // Reading is linear in the file: twice the edges, about twice the time.
    const Workload twice{"784-2048-10", {784, 2048, 10}, 20, 1, 0, 1};
    Problem p;
    make_problem(twice, p);
    CommandSetup setup{twice, p, folder + "/twice.net", folder + "/twice.trn", folder};
    write_problem_files(twice, p, setup.network_file, setup.set_file);
    Session session(setup);
    const double load = least_of([&] { return load_network_once(session); }, runs, min_seconds);
    std::printf("load network 784-2048-10 (twice the edges of 784-1024-10): %.3e s, %.2f x the time\n\n", load,
                load / load_784_1024);
  }
  // QUORVEL_BENCH_KEEP keeps the files, for profiling a command on them.
  if (std::getenv("QUORVEL_BENCH_KEEP")) {
    std::printf("files kept in %s\n", folder.c_str());
  } else {
    std::filesystem::remove_all(folder);
  }
}

}  // namespace quorvel::bench
