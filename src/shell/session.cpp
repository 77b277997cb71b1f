#include "shell/session.h"

#include <new>

#include "base/format.h"
#include "console/end_request.h"
#include "shell/dialogues.h"
#include "shell/main_menu.h"
#include "shell/out_of_memory.h"
#include "state/simulator.h"

namespace quorvel {

void load_start_files(Simulator& sim, const StartFiles& files) {
  Console& con = sim.con;
  // Each file as its menu command: a failed allocation ends the dialogue,
  // with the same message, and the program goes on.
  auto as_a_command = [&](auto load) {
    try {
      load();
    } catch (const std::bad_alloc&) {
      con.drop_type_ahead();
      recover_from_bad_alloc(sim);
    }
    con.drop_type_ahead();
  };
  if (!files.network.empty()) {
    as_a_command([&] {
      con.type_ahead("y");  // load network from file? (nothing is in memory yet)
      con.type_ahead_name(files.network);
      build_or_load_network(sim);
    });
  }
  if (!files.training.empty()) {
    as_a_command([&] {
      con.type_ahead_name(files.training);
      load_training_set(sim);
    });
  }
}

bool quit_confirmed(Simulator& sim) {
  Console& con = sim.con;
  if (!con.has_line_editor() || !sim.unsaved_changes || !sim.network_defined()) return true;
  // On one line when it fits 80 columns with the answer, else the
  // question on a line of its own.
  std::string text = "The network " + sim.network_name + " has changes that are not saved.";
  const std::string question = "Quit anyway?";
  const std::size_t answer = std::char_traits<char>::length(" (y/n): ") + 1;  // and the reply
  if (text.size() + 1 + question.size() + answer <= 80) {
    text += " " + question;
  } else {
    text = fit_lines(text) + "\n" + question;
  }
  con.print("\n" + text);
  return con.ask_yes_no() == 1;
}

void run_main_menu(Simulator& sim) {
  for (;;) {
    try {
      main_menu(sim);
      return;
    } catch (const InputEnded&) {
      // A script's end, or a hang-up or SIGTERM: no question.
      if (!sim.con.has_line_editor() || end_signal) throw;
      // Ctrl-D in the question itself ends the program too.
      if (quit_confirmed(sim)) throw;
    }
  }
}

}  // namespace quorvel
