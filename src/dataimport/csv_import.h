// A CSV file converted into a training set (or a production file) in the
// program's own formats: columns chosen as inputs and targets, a column of
// class labels made one-hot, inputs scaled, a held-out share split off.
//
// The steps, each on the whole text:
//   1. the delimiter (given, or found from the first lines);
//   2. the first records: a count line (two whole numbers, the rows and the
//      input columns, then perhaps the class names), then a header (a
//      record with a word where the next record has a number), or given;
//   3. every record after them: as wide as the first, each input a finite
//      number, each target a number or (one target column) a label;
//   4. labels: sorted (words by their bytes, class numbers by value), or
//      in the order of the count line's names or of a list given;
//   5. the held-out rows: the first of a seeded shuffle of all rows
//      (std::mt19937_64, each draw below a bound by rejection), each part
//      then written in the file's order;
//   6. scaling: each input column's minimum and maximum over the rows
//      written to the main output (or a scaling given), see scaling.h;
//   7. the texts: a row a line, the inputs then the targets, each number
//      in the shortest form that reads back as the same float.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataimport/scaling.h"

namespace quorvel::dataimport {

enum class HeaderRule { detect, present, absent };

struct ImportOptions {
  // Columns, each a header name, a column number from 1, or a range of
  // numbers "2-5". Inputs by default: every column that is not a target
  // or left out; the target by default: the last column.
  std::vector<std::string> inputs;
  std::vector<std::string> targets;
  std::vector<std::string> ignored;
  bool productions = false;  // inputs only: a production file
  bool no_target = false;    // every column not left out is an input (a production file)
  bool classes = false;      // the target column holds class numbers
  HeaderRule header = HeaderRule::detect;
  char delimiter = 0;        // 0: found from the text
  bool scale = false;
  bool symmetric = false;    // scale to [-1, 1] instead of [0, 1]
  std::optional<Scaling> scale_from;
  std::optional<std::vector<std::string>> labels_from;
  double split = 0.0;        // share of the rows held out, 0 for none
  std::uint64_t seed = 1;
  int threads = 1;           // threads that read the rows
  // The least text each reading thread takes; a text of less than two such
  // shares is read on one thread.
  std::size_t least_per_thread = std::size_t{1} << 20;
};

struct ImportResult {
  // The training set or production file, and the held-out rows, each in
  // pieces to be written one after another.
  std::vector<std::string> output;
  std::vector<std::string> held_out;
  std::string labels;    // the label list, a label a line in node order, when the target holds
                         // labels and no list was given
  std::string scaling;   // the scaling file, when --scale made one
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::size_t inputs = 0;
  std::size_t targets = 0;  // target values a row: the classes' count when one-hot
  std::size_t classes = 0;  // 0: the targets are numbers
  std::size_t held_out_rows = 0;
};

// Converts `text`. False with `error` (naming the line and the column) at
// the first fault; `result` is then of no use.
bool import_csv(std::string_view text, const ImportOptions& options, ImportResult& result, std::string& error);

// The pieces of a text, joined.
std::string joined(const std::vector<std::string>& pieces);

// A label list file: one label a line (a trailing CR dropped), blank lines skipped.
std::vector<std::string> parse_label_list(std::string_view text);

}  // namespace quorvel::dataimport
