// Fuzz target: the training-set reader. The first byte chooses the sizes
// of the network's first and last layers (1 to 8 nodes each); the rest is
// the file. A set that is read is then used as the program uses it: the
// error measure, a short training run and the training-set listing.
#include <cstdint>
#include <string>

#include "base/scan.h"
#include "edit/dialogues/edit.h"
#include "fuzz/fuzz_support.h"
#include "training/dialogues/training_dialogues.h"
#include "training/training_set.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int16_t n_in = static_cast<int16_t>(1 + (data[0] & 7));
  const int16_t n_out = static_cast<int16_t>(1 + ((data[0] >> 3) & 7));
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  TrainingSet set;
  CharSource in = CharSource::of_text(text);
  const Status read = read_training_pairs(in, n_in, n_out, set);
  if (!read.ok()) return 0;

  // Every pair is whole, and there are no more pairs than numbers.
  long pairs = 0;
  for (const TrainingPair* p = set.first; p; p = p->next) {
    int ins = 0;
    for (const VectorValue* v = p->inputs; v; v = v->next) ++ins;
    int outs = 0;
    for (const VectorValue* v = p->outputs; v; v = v->next) ++outs;
    fuzz::require(ins == n_in && outs == n_out, "every pair is whole");
    ++pairs;
  }
  fuzz::require(pairs >= 1 && pairs <= static_cast<long>(text.size()), "pairs bounded by the file");

  Console con = Console::for_text(std::string(200, '\n'));
  Simulator sim(con);
  fuzz::build_network(sim, {n_in, 3, n_out});
  sim.training = std::move(set);
  (void)compute_error(sim);
  train(sim, 2, false);
  try {
    view_training_set(sim);
  } catch (const InputEnded&) {
    // more pauses than the scripted Enters: the listing still ended
  }
  return 0;
}
