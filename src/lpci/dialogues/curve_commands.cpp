// The interpreter's "show curve" and "save curve FILE".
#include <cstdio>

#include "lpci/curve_chart.h"
#include "lpci/dialogues/lpci.h"
#include "state/simulator.h"

namespace quorvel {

void show_curve(Simulator& sim) {
  sim.con.clear_screen();
  sim.con.print(curve_chart(sim.error_curve));
}

void save_curve(Simulator& sim, CommandLine& line) {
  Console& con = sim.con;
  std::optional<std::string> name = line.words.next_word();
  if (!name) {
    con.print("No file name for 'save curve' specified\n");
    return;
  }
  const std::string text = curve_table(sim.error_curve);
  std::FILE* fp = std::fopen(name->c_str(), "w");
  bool ok = fp != nullptr;
  if (fp) {
    ok = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
    ok = (std::fclose(fp) == 0) && ok;
  }
  if (ok) {
    con.printf("Error curve written to %s (%zu points)\n", name->c_str(), sim.error_curve.samples.size());
  } else {
    con.printf("Can't write the error curve to %s\n", name->c_str());
  }
}

}  // namespace quorvel
