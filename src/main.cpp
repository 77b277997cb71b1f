// Quorvel: an interactive back-propagation network simulator.
#include <cstdio>
#include <memory>

#include "base/memory.h"
#include "base/threads.h"
#include "console/console.h"
#include "console/line_editor.h"
#include "lpci/dialogues/commands.h"
#include "shell/options.h"
#include "shell/program.h"
#include "shell/signals.h"
#include "training/engine/kernels.h"
#include "state/simulator.h"

int main(int argc, char** argv) {
  quorvel::StartFiles files;
  const int status = quorvel::parse_options(argc, argv, files, stdout, stderr);
  if (status >= 0) return status;
  quorvel::memory::keep_freed_memory();
  if (auto warning = quorvel::thread_setting_warning()) std::fprintf(stderr, "%s\n", warning->c_str());
  std::fputs(quorvel::engine::kernel_refusal().c_str(), stderr);
  int exit_status = 0;
  {
    quorvel::Console console = quorvel::Console::for_terminal();
    quorvel::prepare_signals(console.interactive());
    // A user at the terminal edits every line; a script is read as it comes.
    if (console.interactive()) {
      console.attach_line_editor(std::make_unique<quorvel::LineEditor>(
          stdin, stdout, quorvel::LineEditor::default_history_file(), quorvel::completion_words()));
    }
    quorvel::Simulator sim(console);
    exit_status = quorvel::run_program(sim, files);
  }
  // The terminal is as it was before; a hang-up or SIGTERM ends the program
  // by that signal.
  quorvel::end_by_signal_asked_for();
  return exit_status;
}
