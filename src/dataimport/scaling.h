// The scaling of input columns to a range: each column's minimum and
// maximum, kept in a small text file so that a held-out set or new inputs
// are scaled exactly as the training set was.
//
// File format (lines; '#' begins a comment line):
//   range LOW HIGH          the range the columns are mapped to
//   MIN MAX NAME...         one line per input column, in order; NAME (the
//                           column's header, maybe empty) is the rest of the line
// The numbers are written in the shortest form that reads back as the same
// single-precision value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::dataimport {

struct Scaling {
  float low = 0.0f;
  float high = 1.0f;
  std::vector<float> min;
  std::vector<float> max;
  std::vector<std::string> names;
};

std::string scaling_text(const Scaling& scaling);

// Reads a scaling file. False with `error` naming the line at a fault.
bool parse_scaling(std::string_view text, Scaling& scaling, std::string& error);

// x mapped from [min, max] to [low, high]: in double precision,
// low + (high - low) * ((x - min) / (max - min)), rounded once to single
// precision at the end. A column whose minimum and maximum are equal is
// taken as one unit wide, so that its value maps to low. Values outside
// [min, max] (a held-out row) map outside [low, high]: nothing is clipped.
inline float scale_value(float x, float min, float max, float low, float high) {
  const double width = max > min ? static_cast<double>(max) - static_cast<double>(min) : 1.0;
  const double share = (static_cast<double>(x) - static_cast<double>(min)) / width;
  return static_cast<float>(static_cast<double>(low) + (static_cast<double>(high) - static_cast<double>(low)) * share);
}

// A float in the shortest text that reads back (as strtof reads it) as
// the same value, appended to `out`.
void append_shortest(std::string& out, float value);
char* write_shortest(char* p, float value);

}  // namespace quorvel::dataimport
