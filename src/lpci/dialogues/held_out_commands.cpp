// The interpreter's commands of a held-out test set: "set test", "set stop"
// and "show accuracy".
#include <cinttypes>
#include <vector>

#include "base/scan.h"
#include "lpci/accuracy_report.h"
#include "lpci/dialogues/lpci.h"
#include "network/records.h"
#include "state/simulator.h"
#include "training/accuracy.h"
#include "training/dialogues/training_dialogues.h"

namespace quorvel {

void set_test(Simulator& sim, WordReader& words) {
  Console& con = sim.con;
  std::optional<std::string> name = words.next_word();
  if (!name) {
    con.print("No file name for 'set test' specified\n");
    return;
  }
  // The word is tested before any file is tried, so a file named off has to be given with a path,
  // as ./off.
  if (*name == "off") {
    if (sim.test_set) {
      // Whether there is a test set is told by test_set alone; test_file keeps the old name, which
      // the message still needs.
      sim.test_set.reset();
      con.printf("Test set %s dropped\n", sim.test_file.c_str());
    } else {
      con.print("No test set to drop\n");
    }
    return;
  }
  // A file refused leaves the sets in memory as they were.
  TrainingSet set;
  const std::string message = read_set_file(sim, *name, "test set", set);
  if (!message.empty()) {
    con.print(message);
    return;
  }
  // After the move the local set is no longer to be read, so the message takes its count from
  // sim.test_set.
  sim.test_set = std::move(set);
  sim.test_file = *name;
  con.printf("Test set %s: %d pairs, held out from training\n", name->c_str(), sim.test_set->rows.pairs);
}

void set_stop(Simulator& sim, WordReader& words) {
  Console& con = sim.con;
  std::optional<std::string> what = words.next_word();
  long long n = 0;
  if (what && *what == "off") {
    sim.stop_after = 0;
    con.print("Early stopping off\n");
  } else if (what && parse_whole_integer(*what, 1, INT32_MAX, n)) {
    // The parse admits 1 to INT32_MAX, so the cast loses nothing. Zero is kept to mean off, and
    // "set stop 0" therefore gets the synopsis.
    sim.stop_after = static_cast<int32_t>(n);
    con.printf("Early stopping after %d progress lines without a lower test error\n", sim.stop_after);
    // The number is kept all the same, so the two settings may be given in either order.
    if (!sim.test_set) con.print("(it needs a test set: set test FILE)\n");
  } else {
    con.print("Synopsis: set stop N (progress lines, 1 or more), or set stop off\n");
    if (what) words.drop_rest();
  }
}

namespace {

// The report of one set, or the line that says why there is none.
std::string set_accuracy(Simulator& sim, const std::string& title, const TrainingView& set) {
  const int n_in = count_input_nodes(sim.net);
  const int n_out = count_output_nodes(sim.net);
  PairRows made;
  // A network without input or output nodes never reaches set_rows. The result may point into
  // made, which must therefore live as long as rows is used.
  const PairRows* rows = n_in > 0 && n_out > 0 ? set_rows(set.pairs, set.rows, n_in, n_out, made) : nullptr;
  if (!rows) return title + ": its pairs do not fit the network's first and last layers\n";
  std::vector<float> outputs;
  forward_outputs(sim.net, *rows, sim.transfer(), outputs);
  return accuracy_report(count_accuracy(rows->targets.data(), outputs.data(), rows->pairs, n_out, sim.transfer()),
                         title);
}

}  // namespace

void show_accuracy(Simulator& sim) {
  Console& con = sim.con;
  // This comes before the reports, so a set that no longer fits the network ends in the "No test
  // set" line instead of being measured.
  if (sim.drop_unfit_test_set()) say_test_set_dropped(sim);
  con.clear_screen();
  con.print(set_accuracy(sim, "Training set " + sim.training_file, sim.training_view()));
  if (sim.test_set) {
    con.print(set_accuracy(sim, "Test set " + sim.test_file, sim.test_view()));
  } else {
    con.print("No test set (set test FILE)\n");
  }
}

}  // namespace quorvel
