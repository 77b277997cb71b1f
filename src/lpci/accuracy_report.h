// The text of "show accuracy": the share of pairs answered right and the
// confusion matrix, within 80 columns.
#pragma once

#include <string>

#include "training/accuracy.h"

namespace quorvel {

// Classes wider than this many matrix columns are shown as a list of the
// largest confusions instead; that many entries at most.
constexpr int kListedConfusions = 10;

// `title` leads the first line ("Training set xor.trn").
std::string accuracy_report(const Accuracy& a, const std::string& title);

}  // namespace quorvel
