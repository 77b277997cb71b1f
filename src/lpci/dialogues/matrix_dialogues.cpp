// The annealing matrices: their bounds, their random fill and their listing
// on the screen and in the log file.
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "base/number_text.h"
#include "lpci/dialogues/log_text.h"
#include "lpci/dialogues/lpci.h"
#include "network/random_weights.h"
#include "state/simulator.h"

namespace quorvel {

bool annealing_matrices_fit(Simulator& sim) {
  if (sim.annealing.allocated()) return true;
  const Status room = memory::fits(sim.annealing.bytes());
  if (room) return true;
  sim.con.print(room.message() + "\n");
  return false;
}

void randomize_annealing_weights(Simulator& sim, float lower, float upper) {
  AnnealingMatrices& a = sim.annealing;
  for (int i = a.pairs(); i >= 1; --i) {
    const int columns = a.columns(i);
    for (int r = 1; r < a.rows(i); ++r) {
      // A row's entries lie side by side.
      float* row = &a.entry(i, r, 0);
      for (int c = 0; c < columns; ++c) row[c] = random_weight(sim.rand_seed, lower, upper);
    }
  }
}

namespace {

// Appends `text` at `p`; returns the end.
char* put(char* p, const char* text) {
  const std::size_t n = std::strlen(text);
  std::memcpy(p, text, n);
  return p + n;
}

// A value as the listing shows it, printf's "%s%-9.7f" with a blank before
// values that are not negative.
char* put_value(char* p, float v) {
  if (v >= 0.0f) *p++ = ' ';
  char* start = p;
  p = write_fixed(p, v, 7);
  while (p - start < 9) *p++ = ' ';
  return p;
}

}  // namespace

std::string annealing_weights_rows(const Simulator& sim, const char* lead) {
  std::string out;
  appendf(out, "%s----From----   -----To-----\n", lead);
  appendf(out, "%sLayer   Unit   Layer   Unit   Weight\n", lead);
  appendf(out, "%s------------   ------------   ----------\n", lead);
  const AnnealingMatrices& a = sim.annealing;
  for (int i = a.pairs(); i >= 1; --i) {
    for (int r = 1; r < a.rows(i); ++r) {
      for (int c = 1; c < a.columns(i); ++c) {
        // lead, then "%3d     %3d    %3d     %3d   " of i, c, i + 1, r
        char line[4 * kNumberRoom];
        char* p = put(line, lead);
        p = put(write_int(p, i, 3), "     ");
        p = put(write_int(p, c, 3), "    ");
        p = put(write_int(p, i + 1, 3), "     ");
        p = put(write_int(p, r, 3), "   ");
        p = put_value(p, a.at(i, r, c));
        *p++ = '\n';
        out.append(line, static_cast<std::size_t>(p - line));
      }
    }
  }
  appendf(out, "%s----Threshold Value-----\n", lead);
  appendf(out, "%sLayer   Unit   Threshold\n", lead);
  appendf(out, "%s------------   ---------\n", lead);
  for (int i = a.pairs(); i >= 1; --i) {
    for (int r = 1; r < a.rows(i); ++r) {
      char line[4 * kNumberRoom];
      char* p = put(line, lead);
      p = put(write_int(p, i + 1, 3), "     ");
      p = put(write_int(p, r, 3), "    ");
      p = put_value(p, a.at(i, r, 0));
      *p++ = '\n';
      out.append(line, static_cast<std::size_t>(p - line));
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
