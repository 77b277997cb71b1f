// Fuzz target: the production-file reader. The first byte chooses the size
// n of the input and output layers of an n-3-n network (1 to 4); the rest
// is the production file, run through productions from the file (saved to
// a file), its listing, and a recurrent production from the file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "productions/dialogues/productions.h"
#include "shell/dialogues.h"

using namespace quorvel;

namespace {

void run_dialogue(Simulator& sim, void (*dialogue)(Simulator&)) {
  try {
    dialogue(sim);
  } catch (const InputEnded&) {
    // more pauses than the scripted Enters: the dialogue still ended
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int16_t n = static_cast<int16_t>(1 + (data[0] & 3));
  // Enough Enters for every pause, then the recurrent run's cycle count.
  std::string typed(3000, '\n');
  typed += "3\n\n\n";
  Console con = Console::for_text(typed);
  Simulator sim(con);
  fuzz::build_network(sim, {n, 3, n});
  sim.production_fp.reset(fuzz::open_bytes(data + 1, size - 1));
  if (!sim.production_fp) return 0;
  sim.production_file = "fuzz.txt";
  sim.production_save_fp.reset(std::fopen("/dev/null", "w"));

  run_dialogue(sim, productions_from_file);
  run_dialogue(sim, view_production_file);
  sim.recurrent_productions = true;
  run_dialogue(sim, productions_from_file);
  return 0;
}
