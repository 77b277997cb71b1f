/*
 * Renders the samples of an ErrorCurve as a character chart or as plain columns. For the chart,
 * the finite errors are gathered first to find the lowest and highest; these fix the mapping from
 * error to row and from epoch to column. The samples are then marked in a grid, which is printed
 * row by row with the axis, the epoch range and the eta resets below it.
 */
#include "lpci/curve_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/format.h"

namespace quorvel {

namespace {

// With the heading, axis, epochs, resets and legend, one line each, 18 rows make the 23 lines the
// chart may take.
constexpr int kRows = 18;       // plot rows
constexpr int kLabelWidth = 11; // "%10.6f " before the axis
// 80 - 11 - 2 = 67 columns; one of the two characters taken off is the axis.
constexpr int kColumns = 80 - kLabelWidth - 2;

}  // namespace

std::string curve_chart(const ErrorCurve& curve, CurveScale scale) {
  std::string out;
  const std::vector<ErrorSample>& s = curve.samples();
  // The code below needs at least one sample for drawn[0], front() and back().
  if (s.empty()) {
    out += "No error curve yet: the error is taken every 20 epochs of a training run\n";
    out += "(bps, annealing) since the network was built or loaded.\n";
    return out;
  }
  const bool log = scale == CurveScale::log;
  bool tested = false;
  for (const ErrorSample& p : s) tested = tested || p.tested;
  // The errors drawn: the training error of every sample (a run stops
  // before an error that is not finite) and the finite test errors.
  auto drawn_test = [](const ErrorSample& p) { return p.tested && std::isfinite(p.test_error); };
  std::vector<float> drawn;
  for (const ErrorSample& p : s) {
    drawn.push_back(p.error);
    if (drawn_test(p)) drawn.push_back(p.test_error);
  }
  // On the logarithmic axis the smallest positive error is the bottom row;
  // an error of 0 is drawn there too.
  float smallest_positive = 0.0f;
  for (float v : drawn) {
    // A value of 0 means that no positive error has been found yet.
    if (v > 0.0f && (smallest_positive == 0.0f || v < smallest_positive)) smallest_positive = v;
  }
  auto height = [&](float error) -> double {
    if (!log) return error;
    // Raising the error to the smallest positive one keeps a 0 out of the logarithm.
    return std::log10(static_cast<double>(std::max(error, smallest_positive)));
  };
  double low = height(drawn[0]);
  double high = low;
  for (float v : drawn) {
    low = std::min(low, height(v));
    high = std::max(high, height(v));
  }
  if (log && smallest_positive == 0.0f) low = high = 0.0;  // every error 0: one row
  const long first = s.front().epoch;
  const long last = s.back().epoch;
  auto column_of = [&](long epoch) {
    // Scales the epochs to columns 0 to 66: from epoch 20 to 220, epoch 120 lands in 100 * 66 /
    // 200 = 33. A single epoch would divide by zero, so it takes column 0.
    return last == first ? 0 : static_cast<int>((epoch - first) * (kColumns - 1) / (last - first));
  };
  auto row_of = [&](float error) {
    if (high == low) return kRows / 2;
    const double up = (height(error) - low) / (high - low);
    // Row 0 is the top, so the height is turned over, and 0.5 rounds to the nearest row. With
    // errors from 0 to 1, 0.25 gives 0.75 * 17 + 0.5 = 13.25, row 13.
    return static_cast<int>((1.0 - up) * (kRows - 1) + 0.5);
  };
  std::vector<std::string> grid(kRows, std::string(kColumns, ' '));
  std::string resets(kColumns, ' ');
  int reset_count = 0;
  // A cell both curves pass through shows '#'.
  auto mark = [&](float error, long epoch, char m) {
    char& cell = grid[static_cast<std::size_t>(row_of(error))][static_cast<std::size_t>(column_of(epoch))];
    // Repeating the same mark leaves it as it is, and a '#' stays '#' whichever mark follows.
    cell = cell == ' ' || cell == m ? m : '#';
  };
  for (const ErrorSample& p : s) {
    mark(p.error, p.epoch, '*');
    if (drawn_test(p)) mark(p.test_error, p.epoch, 'o');
    if (p.eta_reset) {
      // Resets that fall in the same column share one caret.
      resets[static_cast<std::size_t>(column_of(p.epoch))] = '^';
      ++reset_count;
    }
  }

  appendf(out, "Error every %ld epochs, epochs %ld to %ld (%zu points)%s\n", 20 * curve.spacing(), first, last,
          s.size(), log ? ", logarithmic scale" : "");
  for (int r = 0; r < kRows; ++r) {
    std::string label(kLabelWidth, ' ');
    // Only the top, middle and bottom rows are labelled. Row 9 of 0 to 17 lies just below the
    // centre: for errors from 0 to 1 its label is 1 - 9 / 17 = 0.470588.
    if (r == 0 || r == kRows - 1 || r == kRows / 2) {
      const double at = high == low ? high : high - (high - low) * r / (kRows - 1);
      label.clear();
      if (log) {
        // Heights are base-10 logarithms here, so the label is raised back to an error.
        appendf(label, "%10.3e ", smallest_positive == 0.0f ? 0.0 : std::pow(10.0, at));
      } else {
        appendf(label, "%10.6f ", at);
      }
    }
    out += label;
    out += '|';
    std::string line = grid[static_cast<std::size_t>(r)];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  out += std::string(kLabelWidth, ' ') + '+' + std::string(kColumns, '-') + '\n';
  // One character wider than the plot, as it starts under the axis. The first epoch is set at the
  // left end and the last one ends at the right; a single epoch is written once.
  std::string epochs(kColumns + 1, ' ');
  std::string left;
  appendf(left, "%ld", first);
  std::string right;
  appendf(right, "%ld", last);
  epochs.replace(0, left.size(), left);
  if (last != first) epochs.replace(epochs.size() - right.size(), right.size(), right);
  out += std::string(kLabelWidth, ' ') + epochs + '\n';
  if (reset_count > 0) {
    while (!resets.empty() && resets.back() == ' ') resets.pop_back();
    // Two spaces, the nine letters and one space fill the label and axis width of 12, so each
    // caret stands under its plot column.
    out += std::string(kLabelWidth - 9, ' ') + "eta reset" + ' ' + resets + '\n';
  } else {
    out += std::string(kLabelWidth - 9, ' ') + "eta reset: none\n";
  }
  if (tested) {
    out += std::string(kLabelWidth - 9, ' ') + "* training error   o test error   # both   ";
    out += log ? "logarithmic scale\n" : "linear scale\n";
  }
  return out;
}

std::string curve_table(const ErrorCurve& curve) {
  bool tested = false;
  for (const ErrorSample& p : curve.samples()) tested = tested || p.tested;
  std::string out = tested ? "# epoch error test_error\n" : "# epoch error\n";
  for (const ErrorSample& p : curve.samples()) {
    appendf(out, "%ld %.9f", p.epoch, static_cast<double>(p.error));
    // A sample taken while no test set was held out has no test error.
    if (tested) {
      if (p.tested) {
        appendf(out, " %.9f", static_cast<double>(p.test_error));
      } else {
        // Fills the column so that each row has as many fields as the header names.
        out += " nan";
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace quorvel
