// The error curve drawn and written: the error of every 20th epoch since
// the network was built or loaded (of every 40th, 80th, ... once the curve
// has been thinned), and the test error beside it when a
// test set was held out, as a chart or as columns (epoch, error, and the
// test error when there is one) for a plotting program.
#pragma once

#include <string>

#include "lpci/words.h"
#include "training/error_curve.h"

namespace quorvel {

// How the error axis is drawn: the chart names a logarithmic one.
enum class CurveScale { linear, log };

// The chart, at most 80 columns by 23 lines: the training error '*', the
// test error 'o' and a legend naming the scale when there is one.
std::string curve_chart(const ErrorCurve& curve, CurveScale scale = CurveScale::linear);
// The text of columns.
std::string curve_table(const ErrorCurve& curve);

}  // namespace quorvel
