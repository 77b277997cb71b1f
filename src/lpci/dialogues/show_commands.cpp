// The show command: the random changes of the annealing schedule.
#include "lpci/curve_chart.h"
#include "lpci/dialogues/lpci.h"
#include "state/simulator.h"

namespace quorvel {

// True means the word was "show", even when its parameter is missing or unknown and only a message
// came of it. For another word it returns false before reading from `words`, which stays
// untouched.
bool do_show(Simulator& sim, const std::string& word, WordReader& words) {
  if (word != "show") return false;
  Console& con = sim.con;
  std::optional<std::string> what = words.next_word();
  if (!what) {
    con.print(" No parameter of 'show' specified\n");
  } else if (*what == "curve") {
    show_curve(sim);
  } else if (*what == "annealingw") {
    con.clear_screen();
    list_annealing_weights(sim);
  } else {
    con.printf("Unexpected parameter of 'show': %s\n", what->c_str());
  }
  return true;
}

}  // namespace quorvel
