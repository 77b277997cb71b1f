#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "base/background.h"
#include "base/thread_pool.h"
#include "base/threads.h"
#include "console/pager.h"
#include "network/forward.h"
#include "network/records.h"
#include "productions/dialogues/production_io.h"
#include "productions/dialogues/productions.h"
#include "productions/production_text.h"
#include "productions/recall.h"
#include "productions/save_writer.h"
#include "productions/vector_reader.h"
#include "state/simulator.h"

namespace quorvel {

namespace {

// A batch of productions: the vectors read, their outputs, and their text,
// made in parts on several threads when the batch is large.
struct Batch {
  explicit Batch(bool saving) : saving(saving) {}

  // Makes the text on `pool` (which may be null).
  void make_text(ThreadPool* pool, int n_inputs, int n_outputs) {
    // Threads pay for themselves from some tens of thousands of values.
    // Up to four parts a thread, of at least some ten thousand values:
    // the threads that run ahead take over the parts of one the system
    // holds up.
    const double values = (static_cast<double>(n_inputs) + n_outputs) * vectors;
    const int threads = thread_count(pool);
    const int parts =
        values < 50000 ? 1 : std::min(vectors, std::clamp(static_cast<int>(values / 12500), threads, 4 * threads));
    while (static_cast<int>(texts.size()) < parts) texts.emplace_back(saving);
    for (ProductionText& text : texts) text.clear();
    std::vector<std::exception_ptr> failures(texts.size());
    parallel_for(pool, parts, [&](int part) {
      try {
        ProductionText& text = texts[static_cast<std::size_t>(part)];
        const int first = static_cast<int>(static_cast<long>(vectors) * part / parts);
        const int last = static_cast<int>(static_cast<long>(vectors) * (part + 1) / parts);
        text.reserve(static_cast<std::size_t>(last - first), n_inputs, n_outputs);
        for (int v = first; v < last; ++v) {
          text.add(inputs.data() + static_cast<std::size_t>(v) * static_cast<std::size_t>(n_inputs), n_inputs,
                   outputs.data() + static_cast<std::size_t>(v) * static_cast<std::size_t>(n_outputs), n_outputs);
        }
      } catch (...) {
        failures[static_cast<std::size_t>(part)] = std::current_exception();
      }
    });
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }

  bool saving;
  std::vector<float> inputs, outputs;
  int vectors = 0;
  bool ended = false;  // the file ends after this batch
  std::vector<ProductionText> texts;
  std::uint64_t ticket = 0;  // the save writer's ticket for the last of its text
};

// Shows a batch page by page: the screen gets each page's productions, and
// the save file writer their records, as though each production were
// shown alone. At the terminal the save file holds what the screen shows
// before each pause, handed to the system (the user may look at it then,
// or the program may be killed there); otherwise the records are handed
// over a part of the batch at a time, and when the input ends at a pause,
// those shown by then. `shown` counts the productions put on the screen.
// False when the user stopped the listing at a pause (Ctrl-C at the
// terminal): the productions shown by then are saved.
bool show(Console& con, Pager& pager, SaveWriter& save, Batch& batch, int& shown) {
  assert(shown == 0);
  const bool interactive = con.interactive();
  for (const ProductionText& text : batch.texts) {
    std::size_t on_screen = 0, saved = 0;
    auto save_shown = [&] {
      const std::string_view record = text.save(saved, on_screen);
      if (!record.empty()) batch.ticket = save.write(record);
      saved = on_screen;
    };
    auto put = [&](std::size_t to) {
      if (on_screen == to) return;
      con.print(text.screen(on_screen, to));
      shown += static_cast<int>(to - on_screen);
      on_screen = to;
      if (interactive) save_shown();
    };
    try {
      for (std::size_t i = 0; i < text.size(); ++i) {
        pager.count(text.lines(i));
        if (pager.page_full()) {
          put(i + 1);
          if (interactive) save.flush();
          if (!pager.next_page()) {
            save_shown();
            return false;
          }
        } else {
          pager.count(1);
        }
      }
      put(text.size());
    } catch (...) {
      save_shown();
      throw;
    }
    save_shown();
  }
  return true;
}

// Vectors in a batch: at most kMostVectors, and a text of some megabytes
// at most.
int batch_vectors(int values_per_production) {
  constexpr int kMostVectors = 1024;
  constexpr long kBatchCharacters = 8L << 20;
  const long each = 64 + 17L * values_per_production;
  return static_cast<int>(std::clamp<long>(kBatchCharacters / each, 16, kMostVectors));
}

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

  {
    // The writer and the threads end with this block: the save file has
    // every record of the run before the last pause.
    CharSource in = CharSource::of_file_blocks(sim.production_fp.get());
    const int count = count_nodes(sim.net.first_layer->first_node);
    Pager pager(con, "\nMore productions coming, press 'enter':  ", kListingPageLines);
    pager.clearing().stops_on_interrupt();
    // One pool reads the file, recalls the vectors and makes their text,
    // a phase at a time: the phases do not compete for the processors.
    const int threads = allowed_threads();
    std::shared_ptr<ThreadPool> pool;
    if (threads > 1) pool = shared_pool(threads);
    VectorReader reader(in, count, pool.get());
    const Transfer tf = sim.transfer();
    std::unique_ptr<Recall> recall;
    const int n_out = count_nodes(last_layer(sim.net)->first_node);
    const int most = batch_vectors(count + n_out);
    // Two batches: one is shown while the next is read, recalled and made
    // text of on a thread of its own; the save file writer may still be
    // writing the one before. Declared in this order, the preparing ends
    // before the writer, and the writer before the batches.
    Batch batches[2] = {Batch(sim.save_productions()), Batch(sim.save_productions())};
    SaveWriter save(sim.save_productions() ? sim.production_save_fp.get() : nullptr);
    auto prepare = [&](Batch& batch) {
      save.wait(batch.ticket);
      batch.inputs.clear();
      batch.inputs.reserve(static_cast<std::size_t>(most) * static_cast<std::size_t>(count));
      batch.ended = false;
      batch.vectors = reader.read(batch.inputs, most, batch.ended);
      if (batch.vectors == 0) return;
      if (!recall) {
        engine::Options options;
        options.threads = std::max(1, thread_count(pool.get()));
        recall = std::make_unique<Recall>(sim.net, tf, batch.vectors, options);
      }
      recall->run(batch.inputs, batch.vectors, batch.outputs);
      batch.make_text(pool.get(), count, n_out);
    };
    Background preparing;
    Batch* showing = nullptr;
    int shown = 0;  // productions of the batch being shown on the screen
    // Cut short during a page's pause (the input ended, or the user stopped
    // the listing): the records are left with the activations of the last
    // production shown, as presenting the vectors one by one leaves them,
    // not those of the batch read ahead.
    auto leave_last_shown = [&] {
      if (showing && recall && shown > 0) {
        const float* v = showing->inputs.data() + static_cast<std::size_t>(shown - 1) * static_cast<std::size_t>(count);
        const std::vector<float> last(v, v + count);
        std::vector<float> out;
        recall->run(last, 1, out);
      }
    };
    try {
      prepare(batches[0]);
      for (int now = 0; batches[now].vectors > 0; now ^= 1) {
        Batch& batch = batches[now];
        Batch& next = batches[now ^ 1];
        next.vectors = 0;
        if (!batch.ended) preparing.start([&prepare, target = &next] { prepare(*target); });
        showing = &batch;
        shown = 0;
        const bool whole = show(con, pager, save, batch, shown);
        if (whole) showing = nullptr;
        preparing.finish();
        if (!whole) {
          leave_last_shown();
          break;
        }
      }
    } catch (...) {
      try {
        preparing.finish();
      } catch (...) {
      }
      leave_last_shown();
      throw;
    }
  }
  // Every record is written; at the terminal it is handed to the system
  // before the pause, as at the pauses between pages.
  flush_save_at_terminal(sim);
  con.pause(1, "To continue press 'Enter': ");
}

}  // namespace quorvel
