// Fuzz target: the interpreter's reading and splitting of command lines,
// with the set and show commands and the annealing run they feed. The
// bytes are what the user types at the "LPCI> " prompt. Shell escapes are
// taken out ("!" becomes a blank) and file names cannot leave the scratch
// folder ("/" becomes "_"); the network trains in converge mode towards an
// error every network reaches, so each training run stops after 20 epochs.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "lpci/dialogues/lpci.h"
#include "lpci/words.h"
#include "shell/dialogues.h"

using namespace quorvel;

namespace {

bool is_separator(char c) { return c == ' ' || c == ';'; }

// The words of a line are its runs of other characters, in order.
void check_splitting(const std::string& line) {
  WordReader words(line);
  std::string joined;
  while (std::optional<std::string> w = words.next_word()) {
    fuzz::require(!w->empty(), "no empty word");
    for (char c : *w) fuzz::require(!is_separator(c), "no separator inside a word");
    joined += *w;
  }
  std::string expected;
  for (char c : line) {
    if (!is_separator(c)) expected += c;
  }
  fuzz::require(joined == expected, "the words hold every other character, in order");

  WordReader rest(line);
  while (std::optional<std::string> text = rest.text_to_semicolon()) {
    fuzz::require(!text->empty() && text->find(';') == std::string::npos, "command text has no semicolon");
  }
}

void empty_scratch_folder() {
  DIR* dir = opendir(".");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      unlink(entry->d_name);
    }
  }
  closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* temp = std::getenv("TMPDIR");
  std::string folder = std::string(temp && *temp ? temp : "/tmp") + "/quorvel-fuzz-lpci-XXXXXX";
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string typed(reinterpret_cast<const char*>(data), size);
  for (char& c : typed) {
    if (c == '!') c = ' ';
    if (c == '/') c = '_';
  }
  std::size_t start = 0;
  while (start <= typed.size()) {
    std::size_t end = typed.find('\n', start);
    if (end == std::string::npos) end = typed.size();
    check_splitting(typed.substr(start, end - start));
    start = end + 1;
  }

  {
    Console con = Console::for_text(typed);
    Simulator sim(con);
    fuzz::build_network(sim, {2, 3, 1});
    fuzz::set_training(sim, 4);
    sim.epochs_to_run = 5;
    sim.converge_mode = true;
    sim.target_error = 1.0e30f;
    try {
      for (;;) run_lpci(sim);  // "exit" returns; the end of the input ends it
    } catch (const InputEnded&) {
    }
  }
  empty_scratch_folder();
  return 0;
}
