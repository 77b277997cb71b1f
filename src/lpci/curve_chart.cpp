#include "lpci/curve_chart.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/format.h"

namespace quorvel {

namespace {

constexpr int kRows = 18;       // plot rows
constexpr int kLabelWidth = 11; // "%10.6f " before the axis
constexpr int kColumns = 80 - kLabelWidth - 2;

}  // namespace

std::string curve_chart(const ErrorCurve& curve) {
  std::string out;
  const std::vector<ErrorSample>& s = curve.samples;
  if (s.empty()) {
    out += "No error curve yet: the error is taken every 20 epochs of a training run\n";
    out += "(bps, annealing) since the network was built or loaded.\n";
    return out;
  }
  float low = s[0].error;
  float high = s[0].error;
  for (const ErrorSample& p : s) {
    low = std::min(low, p.error);
    high = std::max(high, p.error);
  }
  const long first = s.front().epoch;
  const long last = s.back().epoch;
  auto column_of = [&](long epoch) {
    return last == first ? 0 : static_cast<int>((epoch - first) * (kColumns - 1) / (last - first));
  };
  auto row_of = [&](float error) {
    if (high == low) return kRows / 2;
    const double up = (static_cast<double>(error) - low) / (static_cast<double>(high) - low);
    return static_cast<int>((1.0 - up) * (kRows - 1) + 0.5);
  };
  std::vector<std::string> grid(kRows, std::string(kColumns, ' '));
  std::string resets(kColumns, ' ');
  int reset_count = 0;
  for (const ErrorSample& p : s) {
    grid[static_cast<std::size_t>(row_of(p.error))][static_cast<std::size_t>(column_of(p.epoch))] = '*';
    if (p.eta_reset) {
      resets[static_cast<std::size_t>(column_of(p.epoch))] = '^';
      ++reset_count;
    }
  }

  appendf(out, "Error every 20 epochs, epochs %ld to %ld (%zu points)\n", first, last, s.size());
  for (int r = 0; r < kRows; ++r) {
    std::string label(kLabelWidth, ' ');
    if (r == 0 || r == kRows - 1 || r == kRows / 2) {
      const double value = high == low ? static_cast<double>(high)
                                       : high - (static_cast<double>(high) - low) * r / (kRows - 1);
      label.clear();
      appendf(label, "%10.6f ", value);
    }
    out += label;
    out += '|';
    std::string line = grid[static_cast<std::size_t>(r)];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  out += std::string(kLabelWidth, ' ') + '+' + std::string(kColumns, '-') + '\n';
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
    out += std::string(kLabelWidth - 9, ' ') + "eta reset" + ' ' + resets + '\n';
  } else {
    out += std::string(kLabelWidth - 9, ' ') + "eta reset: none\n";
  }
  return out;
}

std::string curve_table(const ErrorCurve& curve) {
  std::string out = "# epoch error\n";
  for (const ErrorSample& p : curve.samples) {
    appendf(out, "%ld %.9f\n", p.epoch, static_cast<double>(p.error));
  }
  return out;
}

}  // namespace quorvel
