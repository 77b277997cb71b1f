// Fuzz target: the whole program on what the user types, from the banner
// to the end of the input, in a scratch folder holding the sample files.
// Shell escapes are taken out ("!" becomes a blank), file names cannot leave
// the folder ("/" becomes "_"), and no number typed has more than one digit,
// so that no network, run or schedule grows beyond what a fuzzer can afford.
#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "console/console.h"
#include "shell/program.h"
#include "state/simulator.h"

using namespace quorvel;

namespace {

const char* const kFiles[][2] = {
    {"xor.net",
     "3 0.010000 0.900000 0 0 1.000000 0.010000 0.700000\n2\n1  1    0.000000    0.000000\n"
     "1  2    0.000000    0.000000\n2\n2  1    0.000000    0.000000\n2  2    0.000000    0.000000\n"
     "1\n3  1    0.000000    0.000000\n1  1  0.427301  2  2\n1  1  -0.612114  1  2\n"
     "1  2  0.783390  2  2\n1  2  0.240271  1  2\n2  1  -0.518806  1  3\n2  2  0.905614  1  3\n"},
    {"xor.trn", "0 0 0\n0 1 1\n1 0 1\n1 1 0\n"},
    {"prod.txt", "0 0 first\n0 1\n1 0\n1 1 last\n"},
};

void reset_scratch_folder() {
  if (DIR* dir = opendir(".")) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        unlink(entry->d_name);
      }
    }
    closedir(dir);
  }
  for (const auto& file : kFiles) std::ofstream(file[0], std::ios::binary) << file[1];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* temp = std::getenv("TMPDIR");
  std::string folder = std::string(temp && *temp ? temp : "/tmp") + "/quorvel-fuzz-session-XXXXXX";
  if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string typed;
  typed.reserve(size);
  bool digit_before = false;
  for (std::size_t i = 0; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '!') c = ' ';
    if (c == '/') c = '_';
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (digit && digit_before) continue;
    digit_before = digit;
    typed += c;
  }
  reset_scratch_folder();
  Console con = Console::for_text(typed);
  Simulator sim(con);
  sim.fixed_seed = 16200.0f;
  run_program(sim);
  return 0;
}
