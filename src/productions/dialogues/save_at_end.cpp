// The production save file at the end of the program.
#include <cstdio>

#include "productions/dialogues/productions.h"
#include "state/simulator.h"

namespace quorvel {

bool close_production_save_at_end(Simulator& sim) {
  std::FILE* fp = sim.production_save_fp.release();
  if (!fp) return true;
  bool failed = std::ferror(fp) != 0;
  failed = std::fclose(fp) != 0 || failed;
  // The screen has been cleared for the last time: standard error is the
  // one place left where the loss can be told.
  if (failed) {
    std::fprintf(stderr, "The productions could not all be written to %s.\n", sim.production_save_file.c_str());
  }
  return !failed;
}

}  // namespace quorvel
