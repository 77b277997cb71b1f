// The production menu's v: the listing of the production input file. It
// changes nothing but the file's read position.
#include <cstdio>
#include <vector>

#include "base/scan.h"
#include "console/pager.h"
#include "network/records.h"
#include "productions/dialogues/productions.h"
#include "state/simulator.h"

namespace quorvel {

namespace {

// Reads up to `n` numbers of one vector. A word that is not a number ends
// the vector early (the word is dropped); so does the end of the file,
// which `ended` then reports.
std::vector<float> read_production_vector(CharSource& in, int n, bool& ended) {
  std::vector<float> values;
  while (static_cast<int>(values.size()) < n) {
    float value = 0.0f;
    Scan r = scan_float(in, value);
    if (r == Scan::end) {
      ended = true;
      break;
    }
    if (r == Scan::mismatch) {
      skip_rest_of_word(in);
      break;
    }
    values.push_back(value);
  }
  return values;
}

}  // namespace

void view_production_file(Simulator& sim) {
  Console& con = sim.con;
  if (!sim.production_open()) {
    con.print_newlines(5);
    con.print_spaces(10);
    con.print("A production FILE has to be OPEN to inspect it.");
    con.pause(18);
    return;
  }
  std::rewind(sim.production_fp.get());
  CharSource in = CharSource::of_file_blocks(sim.production_fp.get());
  // Without a network (or with an empty first layer) a vector is one value.
  int n = sim.network_defined() ? count_input_nodes(sim.net) : 1;
  if (n < 1) n = 1;
  Pager pager(con, "\nMore productions coming, press 'enter':  ", kListingPageLines);
  pager.clearing().stops_on_interrupt();
  bool ended = false;
  while (!ended) {
    const std::vector<float> values = read_production_vector(in, n, ended);
    if (values.empty()) continue;
    const std::size_t last = values.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
      con.printf(" %7.3f", static_cast<double>(values[i]));
      if ((i + 1) % 9 == 0) {
        con.print("\n");
        pager.count(1);
      }
    }
    con.printf(" %7.3f \n", static_cast<double>(values[last]));
    pager.count(1);
    if (pager.page_full() && !pager.next_page()) break;
  }
  con.pause(2);
}

}  // namespace quorvel
