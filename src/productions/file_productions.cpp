#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "console/pager.h"
#include "network/forward.h"
#include "network/records.h"
#include "productions/productions.h"
#include "productions/production_text.h"
#include "productions/recall.h"
#include "productions/save_writer.h"
#include "productions/vector_io.h"
#include "productions/vector_reader.h"
#include "shell/simulator.h"
#include "training/engine/thread_pool.h"
#include "training/engine/threads.h"

namespace quorvel {

namespace {

// The text of a slice of productions, put together in parts on several
// threads when the slice is large, then shown (and saved) in order, page
// by page: the screen gets each page's productions, and the save file
// writer their records, before the pause that ends it, as though each
// production were shown alone.
class SliceText {
 public:
  explicit SliceText(bool saving) : saving_(saving) {}

  // Productions in a slice: their text some megabytes at most, enough of
  // them to share among the threads.
  static int slice(int values_per_production, const engine::ThreadPool* pool) {
    constexpr long kSliceCharacters = 2 << 20;
    const long each = 64 + 17L * values_per_production;
    return static_cast<int>(std::max<long>(engine::thread_count(pool) * 4L, kSliceCharacters / each));
  }

  // Makes the text on `pool` (which may be null).
  void make(engine::ThreadPool* pool, const float* inputs, int n_inputs, const float* outputs, int n_outputs,
            int vectors) {
    // Threads pay for themselves from some tens of thousands of values.
    const double values = (static_cast<double>(n_inputs) + n_outputs) * vectors;
    const int parts = values < 50000 ? 1 : engine::thread_count(pool);
    while (static_cast<int>(parts_.size()) < parts) parts_.emplace_back(saving_);
    for (ProductionText& text : parts_) text.clear();
    std::vector<std::exception_ptr> failures(parts_.size());
    engine::parallel_for(pool, parts, [&](int part) {
      try {
        ProductionText& text = parts_[static_cast<std::size_t>(part)];
        const int first = static_cast<int>(static_cast<long>(vectors) * part / parts);
        const int last = static_cast<int>(static_cast<long>(vectors) * (part + 1) / parts);
        text.reserve(static_cast<std::size_t>(last - first), n_inputs, n_outputs);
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

  void show(Console& con, Pager& pager, SaveWriter& save) {
    const bool interactive = con.interactive();
    for (const ProductionText& text : parts_) {
      std::size_t shown = 0;
      for (std::size_t i = 0; i < text.size(); ++i) {
        pager.count(text.lines(i));
        if (pager.page_full()) {
          put(con, save, text, shown, i + 1);
          shown = i + 1;
          // A user at the terminal may look at the save file during the
          // pause: it holds what the screen shows by then.
          if (interactive) save.wait(ticket_);
          pager.next_page();
        } else {
          pager.count(1);
        }
      }
      put(con, save, text, shown, text.size());
    }
  }

  // The save writer's ticket for the last of this text: written, the text
  // may be made again.
  std::uint64_t ticket() const { return ticket_; }

 private:
  void put(Console& con, SaveWriter& save, const ProductionText& text, std::size_t from, std::size_t to) {
    if (from == to) return;
    con.print(text.screen(from, to));
    const std::string_view record = text.save(from, to);
    if (!record.empty()) ticket_ = save.write(record);
  }

  bool saving_;
  std::vector<ProductionText> parts_;
  std::uint64_t ticket_ = 0;
};

// Work done on a thread of its own (on the caller's when the system gives
// no thread); finish() waits for it and throws what it threw.
class Background {
 public:
  Background() = default;
  ~Background() { join(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  template <class Work>
  void start(Work work) {
    assert(!thread_.joinable());
    failure_ = nullptr;
    auto run = [this, work] {
      try {
        work();
      } catch (...) {
        failure_ = std::current_exception();
      }
    };
    try {
      thread_ = std::thread(run);
    } catch (const std::system_error&) {
      run();
    }
  }
  void finish() {
    join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::thread thread_;
  std::exception_ptr failure_;
};

// The recall of the first batch, its compiled pass set up in the
// background while the batch is read, when the file is large enough to
// hold the vectors that pay for it.
class EarlyRecall {
 public:
  EarlyRecall(const Network& net, const Transfer& tf, std::FILE* fp, int count, int batch) {
    struct stat file{};
    if (fstat(fileno(fp), &file) != 0 || !S_ISREG(file.st_mode)) return;
    // A vector takes two characters a number at least.
    const long most = std::min<long>(batch, static_cast<long>(file.st_size) / 2 / std::max(count, 1));
    if (!Recall::worth_compiling(net, static_cast<int>(most))) return;
    setup_.start([this, &net, tf, most] { recall_ = std::make_unique<Recall>(net, tf, static_cast<int>(most)); });
  }

  // The recall for a first batch of `vectors`: the one set up early when
  // it decided for the compiled pass as one made now would.
  std::unique_ptr<Recall> take(const Network& net, const Transfer& tf, int vectors) {
    setup_.finish();
    if (recall_ && recall_->compiled() == Recall::worth_compiling(net, vectors)) return std::move(recall_);
    recall_.reset();
    return std::make_unique<Recall>(net, tf, vectors);
  }

 private:
  std::unique_ptr<Recall> recall_;
  Background setup_;  // declared last: ends before recall_ is dropped
};

// The next batch of vectors read in the background.
class ReadAhead {
 public:
  void start(VectorReader& reader, std::vector<float>& batch, int most) {
    got_ = 0;
    ended_ = false;
    reading_.start([this, &reader, &batch, most] { got_ = reader.read(batch, most, ended_); });
  }
  // The vectors read; `ended` when the file ended.
  int finish(bool& ended) {
    reading_.finish();
    ended = ended_;
    return got_;
  }

 private:
  int got_ = 0;
  bool ended_ = false;
  Background reading_;  // declared last: ends before the fields it writes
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

  {
    // The writer and the threads end with this block: the save file has
    // every record of the run before the last pause.
    CharSource in = CharSource::of_file_blocks(sim.production_fp.get());
    const int count = count_nodes(sim.net.first_layer->first_node);
    Pager pager(con, "\nMore productions coming, press 'enter':  ", kListingPageLines);
    pager.clearing();
    // A few threads read the file (and make the text of large batches when
    // the compiled pass has no threads of its own).
    constexpr int kMostThreads = 8;
    const int reading_threads = std::min(kMostThreads, engine::default_threads(1e18));
    std::unique_ptr<engine::ThreadPool> pool, text_pool;
    if (reading_threads > 1) pool = std::make_unique<engine::ThreadPool>(reading_threads);
    VectorReader reader(in, count, pool.get());
    // Two slices of text: one is made and shown while the save file writer
    // may still be writing the other. The writer is dropped (and so done)
    // before them.
    SliceText texts[2] = {SliceText(sim.save_productions()), SliceText(sim.save_productions())};
    SaveWriter save(sim.save_productions() ? sim.production_save_fp.get() : nullptr);
    // The vectors are read a batch at a time and recalled together; each is
    // then shown (and saved) as it would be alone.
    constexpr int kBatch = 1024;
    const Transfer tf = sim.transfer();
    EarlyRecall early(sim.net, tf, sim.production_fp.get(), count, kBatch);
    std::unique_ptr<Recall> recall;
    std::vector<float> batches[2], outputs;
    int turn = 0;
    bool ended = false;
    int vectors = reader.read(batches[0], kBatch, ended);
    // While a batch is recalled and shown, the next is read on a thread of
    // its own (with the threads of `pool`); dropped before the batches and
    // the reader, it is done with them first.
    ReadAhead ahead;
    for (int now = 0; vectors > 0; now ^= 1) {
      const std::vector<float>& batch = batches[now];
      std::vector<float>& next = batches[now ^ 1];
      next.clear();
      if (!ended) ahead.start(reader, next, kBatch);
      if (!recall) recall = early.take(sim.net, tf, vectors);
      recall->run(batch, vectors, outputs);
      // The compiled pass's threads make the text, or threads of its own:
      // those of `pool` are reading the next batch.
      engine::ThreadPool* threads = recall->pool();
      if (!threads && pool) {
        if (!text_pool) text_pool = std::make_unique<engine::ThreadPool>(reading_threads);
        threads = text_pool.get();
      }
      const int n_out = recall->outputs();
      const int slice = SliceText::slice(count + n_out, threads);
      for (int first = 0; first < vectors; first += slice) {
        SliceText& text = texts[turn];
        turn ^= 1;
        save.wait(text.ticket());
        text.make(threads, batch.data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(count), count,
                  outputs.data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(n_out), n_out,
                  std::min(slice, vectors - first));
        text.show(con, pager, save);
      }
      vectors = ended ? 0 : ahead.finish(ended);
    }
  }
  con.pause(1, "To continue press 'Enter': ");
}

}  // namespace quorvel
