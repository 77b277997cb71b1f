// The interpreter's "show curve [log]" and "save curve FILE".
#include <cstdio>

#include "base/format.h"
#include "base/safe_replace.h"
#include "lpci/curve_chart.h"
#include "lpci/dialogues/lpci.h"
#include "state/simulator.h"

namespace quorvel {

void show_curve(Simulator& sim, CommandLine& line) {
  // The optional log is taken only if it comes next; another word stays on the line as the next
  // command.
  const CurveScale scale = line.words.take_if("log") ? CurveScale::log : CurveScale::linear;
  sim.con.clear_screen();
  sim.con.print(curve_chart(sim.error_curve, scale));
}

void save_curve(Simulator& sim, CommandLine& line) {
  Console& con = sim.con;
  std::optional<std::string> name = line.words.next_word();
  if (!name) {
    con.print("No file name for 'save curve' specified\n");
    return;
  }
  // The whole table is made in memory before the file is touched.
  const std::string text = curve_table(sim.error_curve);
  // The same safe replace as a network's save: a failure keeps an earlier file.
  const Status saved = replace_file(*name, text);
  // The message is put together first because fit_lines works on the finished text, whose length
  // depends on the file name. The status kind is asked for only after a failure, to tell a closed
  // folder from the other causes.
  std::string message;
  if (saved) {
    appendf(message, "Error curve written to %s (%zu points)\n", name->c_str(), sim.error_curve.samples().size());
  } else if (saved.kind() == Status::Kind::folder_closed) {
    appendf(message,
            "Can't write the error curve to %s: its folder takes no new file, and writing over the file "
            "in place could destroy it\n",
            name->c_str());
  } else {
    appendf(message, "Can't write the error curve to %s\n", name->c_str());
  }
  con.print(fit_lines(message));
}

}  // namespace quorvel
