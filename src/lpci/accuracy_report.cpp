/*
 * Turns the counts of an Accuracy into text, gathered in one string. The share of right pairs and
 * the number left out come first; with no counted pair the report ends there. Otherwise the widest
 * entry decides the form: a matrix when all its columns fit the line, or else a sorted list of the
 * largest off-diagonal counts.
 */
#include "lpci/accuracy_report.h"

#include <algorithm>
#include <cinttypes>
#include <tuple>
#include <vector>

#include "base/format.h"

namespace quorvel {

namespace {

constexpr int kWidth = 80;
constexpr int kRowLabel = 8;  // "  target" and the row numbers under it

// Divides by ten until one digit is left, so 0 and 9 give 1 and 10 gives 2. A minus sign would not
// be counted.
int digits(int64_t n) {
  int d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// A class's name: its output node's number, or below/above the middle.
std::string class_name(const Accuracy& a, int c) {
  if (a.one_node) return c == 0 ? "below" : "above";
  return std::to_string(c + 1);
}

}  // namespace

std::string accuracy_report(const Accuracy& a, const std::string& title) {
  std::string out;
  appendf(out, "%s: %" PRId64 " pairs\n", title.c_str(), a.pairs);
  const int64_t counted = a.counted();
  // Guards the percentage below against a division by zero.
  if (counted > 0) {
    appendf(out, "  right: %" PRId64 " of %" PRId64 " (%.2f%%)", a.correct, counted,
            100.0 * static_cast<double>(a.correct) / static_cast<double>(counted));
  } else {
    appendf(out, "  right: 0 of 0");
  }
  out += a.one_node ? ", the output on the target's side of the middle\n"
                    : ", the largest output where the largest target is\n";
  appendf(out, "  left out: %" PRId64 " pairs whose targets have %s\n", a.tied,
          a.one_node ? "the middle value" : "no single largest value");
  if (counted == 0) return out;

  int64_t most = 0;
  for (int64_t n : a.confusion) most = std::max(most, n);
  // A column holds the widest count or class name plus one space. With a largest count of 120 and
  // 18 classes, cell is 4 and the line takes 8 + 18 * 4 = 80, which still fits; a 19th class would
  // switch to the list.
  int cell = digits(most);
  for (int c = 0; c < a.classes; ++c) cell = std::max(cell, static_cast<int>(class_name(a, c).size()));
  cell += 1;
  if (kRowLabel + a.classes * cell <= kWidth) {
    out += a.one_node ? "  rows: the target's side; columns: the output's side\n"
                      : "  rows: the largest target's node; columns: the largest output's node\n";
    std::string line(kRowLabel, ' ');
    for (int c = 0; c < a.classes; ++c) appendf(line, "%*s", cell, class_name(a, c).c_str());
    out += line + "\n";
    for (int r = 0; r < a.classes; ++r) {
      line.clear();
      appendf(line, "%*s", kRowLabel, class_name(a, r).c_str());
      for (int c = 0; c < a.classes; ++c) appendf(line, "%*" PRId64, cell, a.at(r, c));
      out += line + "\n";
    }
    return out;
  }
  // Too many classes for a matrix: the largest confusions, most first.
  std::vector<std::tuple<int64_t, int, int>> wrong;
  for (int r = 0; r < a.classes; ++r) {
    for (int c = 0; c < a.classes; ++c) {
      // The count is stored negated so that the plain ascending sort puts the largest first, with
      // ties in order of target node, then output node.
      if (r != c && a.at(r, c) > 0) wrong.emplace_back(-a.at(r, c), r, c);
    }
  }
  std::sort(wrong.begin(), wrong.end());
  appendf(out, "  %d classes, too many for a matrix; the largest confusions (%zu in all):\n", a.classes,
          wrong.size());
  const size_t shown = std::min(wrong.size(), static_cast<size_t>(kListedConfusions));
  for (size_t k = 0; k < shown; ++k) {
    const auto [minus, r, c] = wrong[k];
    appendf(out, "    target node %5d, largest output node %5d: %" PRId64 " pairs\n", r + 1, c + 1, -minus);
  }
  return out;
}

}  // namespace quorvel
