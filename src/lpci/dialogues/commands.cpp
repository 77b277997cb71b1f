/*
 * Turns the words of a typed line into calls. Table entries pair a word with a function pointer;
 * run_command_word looks the first word up in kCommands and passes the line on, and set, show,
 * save and export take one more word from the same reader for a table of their own. What a handler
 * leaves unread is taken as the next command by the loop that called, so an unknown command or a
 * training run cut short drops that remainder. Tab completion is built from the same entries.
 */
#include "lpci/dialogues/commands.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lpci/dialogues/lpci.h"
#include "state/simulator.h"
#include "training/dialogues/interrupt_window.h"
#include "training/dialogues/training_dialogues.h"

namespace quorvel {

// The flag is cleared only after an interrupted end, since left set it would still stand when the
// next run starts. Other ends leave it alone and are judged by cut_short.
bool train_once(Simulator& sim) {
  const RunEnd end = train(sim);
  if (end == RunEnd::interrupted) interrupt_requested = 0;  // the request has been served
  return !cut_short(end);
}

namespace {

void run_shell_command(Simulator& sim, CommandLine& line) {
  std::optional<std::string> command = line.words.text_to_semicolon();
  if (!command) {
    sim.con.print("command string missing\n");
    return;
  }
  // Our own output comes first on the screen.
  sim.con.flush();
  // The child writes straight to the terminal, so text still held in stdio's buffer would show up
  // after the command's output.
  std::fflush(stdout);
  // system() waits for the command and ignores SIGINT and SIGQUIT in this process meanwhile, so
  // Ctrl-C stops the command and not the simulator.
  const int status = std::system(command->c_str());
  (void)status;  // the command reports its own failures
  sim.con.print("\n\n\n");
}

// The second word of set, show and save, looked up in the command's table.
const Command* second_word(Simulator& sim, std::string_view command, std::span<const Command> table,
                           CommandLine& line) {
  std::optional<std::string> what = line.words.next_word();
  if (!what) {
    // A string_view need not end in a null, so its length goes along as the precision of %.*s.
    sim.con.printf(" No parameter of '%.*s' specified\n", static_cast<int>(command.size()), command.data());
    return nullptr;
  }
  // The word has left the reader by now, found or not; the words after it stay there.
  const Command* found = find_command(table, *what);
  if (!found) {
    sim.con.printf("Unexpected parameter of '%.*s': %s\n", static_cast<int>(command.size()), command.data(),
                   what->c_str());
  }
  return found;
}

// The second word of save and export, which answer every word not in their
// table (and none) with their synopsis, the rest of a wrong line dropped.
void run_second_word_or_synopsis(Simulator& sim, CommandLine& line, std::span<const Command> table,
                                 const char* synopsis) {
  std::optional<std::string> what = line.words.next_word();
  // A missing word and an unknown one both leave c null and get the synopsis.
  const Command* c = what ? find_command(table, *what) : nullptr;
  if (!c) {
    sim.con.print(synopsis);
    // Without this, "save foo bar" would go on to look up bar as a command.
    if (what) line.words.drop_rest();
    return;
  }
  c->run(sim, line);
}

// Command::follows is a span and owns nothing, so these arrays need static lifetime, like the
// tables that point into them.
constexpr std::string_view kOnOff[] = {"off", "on"};
constexpr std::string_view kFile[] = {"FILE"};
constexpr std::string_view kOff[] = {"off"};

// Command::run is a plain function pointer, so a lambda here may not capture. Most of these pass
// on line.words alone because their handlers take a WordReader; set_schedule takes the whole
// CommandLine and fits without a wrapper.
const Command kSetWords[] = {
    {.word = "schedule", .run = set_schedule, .synopsis = "set schedule E L U [;E L U ...]"},
    {.word = "log",
     .run = [](Simulator& sim, CommandLine& line) { set_log(sim, line.words); },
     .synopsis = "set log FILE\nset log",
     .follows = kFile},
    {.word = "trace",
     .run = [](Simulator& sim, CommandLine& line) { set_trace(sim, line.words); },
     .synopsis = "set trace on\nset trace off",
     .follows = kOnOff},
    {.word = "test",
     .run = [](Simulator& sim, CommandLine& line) { set_test(sim, line.words); },
     .synopsis = "set test FILE\nset test off",
     .follows = kFile},
    {.word = "stop",
     .run = [](Simulator& sim, CommandLine& line) { set_stop(sim, line.words); },
     .synopsis = "set stop N\nset stop off",
     .follows = kOff},
};

const Command kShowWords[] = {
    {.word = "annealingw",
     .run =
         [](Simulator& sim, CommandLine&) {
           // The other two show commands clear the screen themselves.
           sim.con.clear_screen();
           list_annealing_weights(sim);
         },
     .synopsis = "show annealingw"},
    {.word = "curve", .run = show_curve, .synopsis = "show curve\nshow curve log"},
    {.word = "accuracy", .run = [](Simulator& sim, CommandLine&) { show_accuracy(sim); }, .synopsis = "show accuracy"},
};

const Command kSaveWords[] = {
    {.word = "curve", .run = save_curve, .synopsis = "save curve FILE", .follows = kFile},
};

// One handler serves all the formats; each lambda fixes the format, as run has no parameter for
// it.
const Command kExportWords[] = {
    {.word = "onnx",
     .run = [](Simulator& sim, CommandLine& line) { export_command(sim, line, ExportFormat::onnx); },
     .synopsis = "export onnx FILE",
     .follows = kFile},
    {.word = "c",
     .run = [](Simulator& sim, CommandLine& line) { export_command(sim, line, ExportFormat::c); },
     .synopsis = "export c FILE",
     .follows = kFile},
    {.word = "dot",
     .run = [](Simulator& sim, CommandLine& line) { export_command(sim, line, ExportFormat::dot); },
     .synopsis = "export dot FILE",
     .follows = kFile},
};

// An entry with its own table of second words leaves its synopsis empty, because the synopses
// stand in that table's entries.
const Command kCommands[] = {
    {.word = "bps",
     .run =
         [](Simulator& sim, CommandLine& line) {
           // In "bps bps bps", an interrupt during the second run also cancels the third.
           if (!train_once(sim)) line.words.drop_rest();
         },
     .synopsis = "bps"},
    {.word = "annealing", .run = [](Simulator& sim, CommandLine&) { run_annealing(sim); }, .synopsis = "annealing"},
    {.word = "set", .run = run_set, .synopsis = {}, .words = kSetWords},
    {.word = "show",
     .run =
         [](Simulator& sim, CommandLine& line) {
           // On null, second_word has already printed the reason.
           if (const Command* c = second_word(sim, "show", kShowWords, line)) c->run(sim, line);
         },
     .synopsis = {},
     .words = kShowWords},
    {.word = "save",
     .run =
         [](Simulator& sim, CommandLine& line) {
           run_second_word_or_synopsis(sim, line, kSaveWords, "Synopsis: save curve FILE\n");
         },
     .synopsis = {},
     .words = kSaveWords},
    {.word = "export",
     .run =
         [](Simulator& sim, CommandLine& line) {
           run_second_word_or_synopsis(sim, line, kExportWords,
                                       "Synopsis: export onnx FILE, export c FILE or export dot FILE\n");
         },
     .synopsis = {},
     .words = kExportWords},
    {.word = "menu", .run = [](Simulator& sim, CommandLine&) { run_menu_mode(sim); }, .synopsis = "menu"},
    {.word = "!", .run = run_shell_command, .synopsis = "! COMMAND", .completes = false},
    {.word = "cls", .run = [](Simulator& sim, CommandLine&) { sim.con.clear_screen(); }, .synopsis = "cls"},
    {.word = "help", .run = [](Simulator& sim, CommandLine&) { show_help(sim); }, .synopsis = "help  or  ?"},
    {.word = "?", .run = [](Simulator& sim, CommandLine&) { show_help(sim); }, .synopsis = "help  or  ?", .completes = false},
    {.word = "exit", .run = [](Simulator& sim, CommandLine&) { sim.leave_interpreter = true; }, .synopsis = "exit"},
};

}  // namespace

std::span<const Command> interpreter_commands() { return kCommands; }

// The match is exact, with no abbreviations, and the first of two equal words would win. The
// pointer returned goes into the table itself, so it is good for as long as the table is.
const Command* find_command(std::span<const Command> table, std::string_view word) {
  for (const Command& c : table) {
    if (c.word == word) return &c;
  }
  return nullptr;
}

void run_set(Simulator& sim, CommandLine& line) {
  if (const Command* c = second_word(sim, "set", kSetWords, line)) c->run(sim, line);
}

void run_command_word(Simulator& sim, std::string_view word, CommandLine& line) {
  if (const Command* c = find_command(kCommands, word)) {
    // Command::run defaults to null, so an entry written without a function is caught here in
    // builds that keep assertions.
    assert(c->run);
    c->run(sim, line);
    return;
  }
  sim.con.printf("unknown command: %.*s\n", static_cast<int>(word.size()), word.data());
  // The words left are probably parameters of the unknown one; run as commands they would bring
  // one complaint after another.
  line.words.drop_rest();
}

// A list of followers is keyed by the single word before it, without that word's parent, so curve
// under show and curve under save share one list.
CompletionWords completion_words() {
  CompletionWords out;
  // Finds the list for a key or appends an empty one. Use the reference at once: a later call may
  // grow out.after and leave it dangling.
  auto follow = [&out](std::string_view key) -> std::vector<std::string>& {
    for (CompletionWords::Follow& f : out.after) {
      if (f.command == key) return f.words;
    }
    out.after.push_back({std::string(key), {}});
    return out.after.back().words;
  };
  auto add = [](std::vector<std::string>& to, std::string_view w) {
    // Shared keys can bring the same word twice, so it is added only when new.
    if (std::find(to.begin(), to.end(), w) == to.end()) to.emplace_back(w);
  };
  for (const Command& c : kCommands) {
    if (!c.completes) continue;
    add(out.commands, c.word);
    for (const Command& second : c.words) {
      add(follow(c.word), second.word);
      for (std::string_view w : second.follows) add(follow(second.word), w);
    }
    for (std::string_view w : c.follows) add(follow(c.word), w);
  }
  // The tables follow the help page's order, the completion lists the alphabet: after "set" come
  // log, schedule, stop, test, trace. The entries of out.after themselves stay in table order.
  std::sort(out.commands.begin(), out.commands.end());
  for (CompletionWords::Follow& f : out.after) std::sort(f.words.begin(), f.words.end());
  return out;
}

}  // namespace quorvel
