// The annealing matrices: their bounds, their random fill and their listing
// on the screen and in the log file.
#include <vector>

#include "console/memory.h"
#include "lpci/lpci.h"
#include "lpci/text.h"
#include "shell/simulator.h"

namespace quorvel {

bool annealing_matrices_fit(Simulator& sim) {
  // Matrices already allocated need no further room, so only a first allocation is measured.
  if (sim.annealing.allocated()) return true;
  std::string shortage;
  if (memory::fits(sim.annealing.bytes(), shortage)) return true;
  sim.con.print(shortage + "\n");
  return false;
}

// Row 0 is left as it is, while column 0 is filled too, since the listing reads the thresholds
// from it. Pairs run from last to first, and that order decides which entry gets which random
// number.
void randomize_annealing_weights(Simulator& sim) {
  AnnealingMatrices& a = sim.annealing;
  for (int i = a.pairs(); i >= 1; --i) {
    for (int r = 1; r < a.rows(i); ++r) {
      for (int c = 0; c < a.columns(i); ++c) a.entry(i, r, c) = sim.random_weight();
    }
  }
}

std::string annealing_weights_rows(const Simulator& sim, const char* lead) {
  std::string out;
  // A blank stands in for the minus sign to keep the digits aligned: 0.5 gives " 0.5000000" and
  // -0.5 gives "-0.5000000".
  const auto sign = [](float v) { return v >= 0.0f ? " " : ""; };
  appendf(out, "%s----From----   -----To-----\n", lead);
  appendf(out, "%sLayer   Unit   Layer   Unit   Weight\n", lead);
  appendf(out, "%s------------   ------------   ----------\n", lead);
  const AnnealingMatrices& a = sim.annealing;
  for (int i = a.pairs(); i >= 1; --i) {
    for (int r = 1; r < a.rows(i); ++r) {
      // Column 0 is skipped here because it holds the thresholds, listed below.
      for (int c = 1; c < a.columns(i); ++c) {
        const float v = a.at(i, r, c);
        appendf(out, "%s%3d     %3d    %3d     %3d   %s%-9.7f\n", lead, i, c, i + 1, r, sign(v),
                static_cast<double>(v));
      }
    }
  }
  appendf(out, "%s----Threshold Value-----\n", lead);
  appendf(out, "%sLayer   Unit   Threshold\n", lead);
  appendf(out, "%s------------   ---------\n", lead);
  for (int i = a.pairs(); i >= 1; --i) {
    for (int r = 1; r < a.rows(i); ++r) {
      const float v = a.at(i, r, 0);
      // Rows of pair i are units of layer i + 1, so pair 1 lists the thresholds of layer 2.
      appendf(out, "%s%3d     %3d    %s%-9.7f\n", lead, i + 1, r, sign(v), static_cast<double>(v));
    }
  }
  return out;
}

void list_annealing_weights(Simulator& sim) { sim.con.print(annealing_weights_rows(sim, "")); }

void log_annealing_weights(Simulator& sim) {
  std::string out = "\n\n -------Annealing Weights Listing--------\n";
  out += annealing_weights_rows(sim, " ");
  write_log(sim, out);
}

}  // namespace quorvel
