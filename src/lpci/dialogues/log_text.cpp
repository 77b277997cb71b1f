/*
 * Appends text to the open log and flushes at once; without a log it does nothing.
 */
#include "lpci/dialogues/log_text.h"

#include <cstdio>

#include "state/simulator.h"

namespace quorvel {

void write_log(Simulator& sim, const std::string& text) {
  if (!sim.log_fp) return;
  std::fwrite(text.data(), 1, text.size(), sim.log_fp.get());
  std::fflush(sim.log_fp.get());
}

}  // namespace quorvel
