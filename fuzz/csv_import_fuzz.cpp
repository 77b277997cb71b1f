// Fuzz target: the CSV converter. The first byte chooses the options (a
// production file, class numbers, the header rule, scaling, a split, the
// delimiter); the rest is the file. A file converted gives a row a line of
// as many numbers as the summary says, in the two parts the split makes;
// read on three threads in small parts it gives the same text or the same
// refusal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataimport/csv_import.h"
#include "fuzz/fuzz_support.h"

using namespace quorvel;
using namespace quorvel::dataimport;

namespace {

// The lines of `text` and the numbers on each, which must all be alike.
std::size_t count_rows(const std::string& text, std::size_t per_row) {
  std::size_t rows = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = text.find('\n', begin);
    fuzz::require(end != std::string::npos, "every row ends its line");
    std::size_t numbers = 0;
    const std::string line = text.substr(begin, end - begin);
    for (const char* p = line.c_str(); *p;) {
      char* after = nullptr;
      std::strtof(p, &after);
      fuzz::require(after != p, "a row holds numbers only");
      ++numbers;
      p = after;
      while (*p == ' ') ++p;
    }
    fuzz::require(numbers == per_row, "every row as wide as the summary says");
    ++rows;
    begin = end + 1;
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  ImportOptions options;
  options.productions = choice & 1;
  options.classes = !options.productions && (choice & 2);
  options.header = (choice & 12) == 4 ? HeaderRule::present : (choice & 12) == 8 ? HeaderRule::absent : HeaderRule::detect;
  options.scale = choice & 16;
  options.symmetric = choice & 32;
  if (choice & 64) options.split = 0.3;
  if (choice & 128) options.delimiter = ';';

  ImportResult one;
  std::string error_one;
  const bool ok = import_csv(text, options, one, error_one);
  options.threads = 3;
  options.least_per_thread = 16;
  ImportResult three;
  std::string error_three;
  fuzz::require(import_csv(text, options, three, error_three) == ok, "threads change nothing");
  fuzz::require(error_one == error_three, "the same refusal on threads");
  if (!ok) {
    fuzz::require(!error_one.empty(), "a refusal says why");
    return 0;
  }
  fuzz::require(joined(one.output) == joined(three.output) && joined(one.held_out) == joined(three.held_out),
                "the same text on threads");
  const std::size_t per_row = one.inputs + one.targets;
  fuzz::require(one.inputs >= 1 && (options.productions ? one.targets == 0 : one.targets >= 1), "inputs and targets");
  fuzz::require(count_rows(joined(one.output), per_row) + one.held_out_rows == one.rows, "every row written");
  fuzz::require(count_rows(joined(one.held_out), per_row) == one.held_out_rows, "the held-out rows");
  if (one.classes) fuzz::require(one.targets == one.classes, "one node a class");
  return 0;
}
