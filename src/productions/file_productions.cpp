#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "console/pager.h"
#include "network/forward.h"
#include "network/records.h"
#include "productions/productions.h"
#include "productions/production_text.h"
#include "productions/recall.h"
#include "productions/vector_io.h"
#include "productions/vector_reader.h"
#include "shell/simulator.h"
#include "training/engine/thread_pool.h"
#include "training/engine/threads.h"

namespace quorvel {

namespace {

// The text of a batch of productions, put together in parts on several
// threads when the batch is large, then shown (and saved) in order, page
// by page: the screen and the save file get each page's productions before
// the pause that ends it, as though each production were shown alone.
class BatchText {
 public:
  BatchText(bool saving, engine::ThreadPool* pool) : pool_(pool) {
    for (int i = 0; i < engine::thread_count(pool); ++i) parts_.emplace_back(saving);
  }

  void make(const float* inputs, int n_inputs, const float* outputs, int n_outputs, int vectors) {
    // Threads pay for themselves from some tens of thousands of values.
    const double values = (static_cast<double>(n_inputs) + n_outputs) * vectors;
    const int parts = values < 50000 ? 1 : static_cast<int>(parts_.size());
    for (ProductionText& text : parts_) text.clear();
    std::vector<std::exception_ptr> failures(parts_.size());
    engine::parallel_for(pool_, parts, [&](int part) {
      try {
        ProductionText& text = parts_[static_cast<std::size_t>(part)];
        const int first = static_cast<int>(static_cast<long>(vectors) * part / parts);
        const int last = static_cast<int>(static_cast<long>(vectors) * (part + 1) / parts);
        for (int v = first; v < last; ++v) {
          text.add(inputs + static_cast<std::size_t>(v) * static_cast<std::size_t>(n_inputs), n_inputs,
                   outputs + static_cast<std::size_t>(v) * static_cast<std::size_t>(n_outputs), n_outputs);
        }
      } catch (...) {
        failures[static_cast<std::size_t>(part)] = std::current_exception();
      }
    });
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }

  void show(Simulator& sim, Pager& pager) {
    for (const ProductionText& text : parts_) {
      std::size_t shown = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        pager.count(text.lines(i));
        if (pager.page_full()) {
          put(sim, text, shown, i + 1);
          shown = i + 1;
          pager.next_page();
        } else {
          pager.count(1);
        }
      }
      put(sim, text, shown, text.size());
    }
  }

 private:
  static void put(Simulator& sim, const ProductionText& text, std::size_t from, std::size_t to) {
    if (from == to) return;
    sim.con.print(text.screen(from, to));
    save_text(sim, text.save(from, to));
  }

  engine::ThreadPool* pool_;
  std::vector<ProductionText> parts_;
};

}  // namespace

void productions_from_file(Simulator& sim) {
  Console& con = sim.con;
  con.clear_screen();
  if (sim.production_open()) std::rewind(sim.production_fp.get());
  if (!sim.network_defined() || !sim.production_open()) {
    con.print_newlines(3);
    con.print("A NETWORK and a PRODUCTION file have to be SPECIFED\n");
    con.print("before doing productions from a file.");
    con.print_newlines(2);
    con.print("To specify a network choose 'b' at the main menu.");
    con.pause(17);
    return;
  }
  if (refuse_empty_layers(sim)) return;
  if (sim.recurrent_productions) {
    run_recurrent_productions(sim, false);
    return;
  }

  CharSource in = CharSource::of_file_blocks(sim.production_fp.get());
  const int count = count_nodes(sim.net.first_layer->first_node);
  Pager pager(con, "\nMore productions coming, press 'enter':  ", kListingPageLines);
  pager.clearing();
  // A few threads read the file and make the text of large batches.
  constexpr int kMostThreads = 8;
  const int threads = std::min(kMostThreads, engine::default_threads(1e18));
  std::unique_ptr<engine::ThreadPool> pool;
  if (threads > 1) pool = std::make_unique<engine::ThreadPool>(threads);
  VectorReader reader(in, count, pool.get());
  BatchText text(sim.save_productions(), pool.get());
  // The vectors are read a batch at a time and recalled together; each is
  // then shown (and saved) as it would be alone.
  constexpr int kBatch = 1024;
  std::optional<Recall> recall;
  std::vector<float> batch, outputs;
  for (bool ended = false; !ended;) {
    batch.clear();
    const int vectors = reader.read(batch, kBatch, ended);
    if (vectors == 0) continue;
    if (!recall) recall.emplace(sim.net, sim.transfer(), vectors);
    recall->run(batch, vectors, outputs);
    text.make(batch.data(), count, outputs.data(), recall->outputs(), vectors);
    text.show(sim, pager);
  }
  con.pause(1, "To continue press 'Enter': ");
}

}  // namespace quorvel
