/*
 * Writes a scaling as text and reads it back line by line, each number in a form that keeps its
 * exact float value. The reader skips blank and comment lines, takes the range line first and then
 * appends one column per line, so the file's order is the columns' order.
 */
#include "dataimport/scaling.h"

#include <charconv>
#include <cmath>

#include "base/scan.h"

namespace quorvel::dataimport {

// Returns the end of the text and adds no terminating null.
char* write_shortest(char* p, float value) {
  // 24 characters hold any float's shortest form ("-1.17549435e-38").
  return std::to_chars(p, p + 24, value).ptr;
}

void append_shortest(std::string& out, float value) {
  char text[32];
  out.append(text, write_shortest(text, value));
}

std::string scaling_text(const Scaling& s) {
  std::string out =
      "# Input scaling: each input column's minimum and maximum, mapped to the range.\n"
      "range ";
  append_shortest(out, s.low);
  out += ' ';
  append_shortest(out, s.high);
  out += '\n';
  // The three lists run in step: max and names need an entry for each min, an empty string for a
  // nameless column.
  for (std::size_t c = 0; c < s.min.size(); ++c) {
    append_shortest(out, s.min[c]);
    out += ' ';
    append_shortest(out, s.max[c]);
    if (!s.names[c].empty()) out += ' ' + s.names[c];
    out += '\n';
  }
  return out;
}

namespace {

// The next blank-separated word of `line` from `pos`.
std::string_view next_word(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_blank_char(line[pos])) ++pos;
  const std::size_t begin = pos;
  while (pos < line.size() && !is_blank_char(line[pos])) ++pos;
  return line.substr(begin, pos - begin);
}

// A NaN has to be refused here: b < a is false for it, so the check of a column's limits would let
// it pass.
bool finite_number(std::string_view word, float& value) {
  return !word.empty() && parse_whole_float(std::string(word), value) && std::isfinite(value);
}

}  // namespace

bool parse_scaling(std::string_view text, Scaling& s, std::string& error) {
  s = Scaling{};
  bool range_seen = false;
  std::size_t line_number = 0;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    begin = end + 1;
    // Skipped lines count too, so that an error names the line as the file numbers it.
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t pos = 0;
    const std::string_view first = next_word(line, pos);
    if (first.empty() || first[0] == '#') continue;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    float a = 0.0f;
    float b = 0.0f;
    if (!range_seen) {
      // The order of these tests matters: each next_word moves pos on, so LOW is read before HIGH.
      if (first != "range" || !finite_number(next_word(line, pos), a) || !finite_number(next_word(line, pos), b) ||
          !(a < b) || !next_word(line, pos).empty()) {
        error = where + "expected \"range LOW HIGH\" with LOW below HIGH";
        return false;
      }
      s.low = a;
      s.high = b;
      range_seen = true;
      continue;
    }
    // Equal limits pass, as for a constant column. The line "0.5 2 petal length" gives 0.5, 2 and
    // the name "petal length".
    if (!finite_number(first, a) || !finite_number(next_word(line, pos), b) || b < a) {
      error = where + "expected a column's minimum and maximum, the minimum not above the maximum";
      return false;
    }
    while (pos < line.size() && is_blank_char(line[pos])) ++pos;
    s.min.push_back(a);
    s.max.push_back(b);
    s.names.emplace_back(line.substr(pos));
  }
  if (!range_seen || s.min.empty()) {
    error = "no \"range\" line and columns";
    return false;
  }
  return true;
}

}  // namespace quorvel::dataimport
