// The error curve drawn and written: the error of every 20th epoch since
// the network was built or loaded, as a chart or as two columns, epoch and
// error, for a plotting program.
#pragma once

#include <string>

#include "lpci/words.h"
#include "training/error_curve.h"

namespace quorvel {

// The chart, at most 80 columns by 23 lines.
std::string curve_chart(const ErrorCurve& curve);
// The two-column text.
std::string curve_table(const ErrorCurve& curve);

}  // namespace quorvel
