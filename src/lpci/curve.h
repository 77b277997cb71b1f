// The error curve: "show curve" draws the error of every 20th epoch since
// the network was built or loaded; "save curve FILE" writes it as two
// columns, epoch and error, for a plotting program.
#pragma once

#include <string>

#include "lpci/words.h"
#include "training/error_curve.h"

namespace quorvel {

struct Simulator;

// The chart, at most 80 columns by 23 lines.
std::string curve_chart(const ErrorCurve& curve);
// The two-column text.
std::string curve_table(const ErrorCurve& curve);

void show_curve(Simulator& sim);
// False, having taken nothing, when `word` is not "save".
bool do_save(Simulator& sim, const std::string& word, WordReader& words);

}  // namespace quorvel
