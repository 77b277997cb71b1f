// The network as one self-contained C99 source file: a header part, the
// weights and thresholds as static const float arrays, and
// `void NAME_forward(const float *input, float *output)`, which computes
// what the program's recall computes in the same order and precision, so
// that its outputs are the same bits.
#pragma once

#include <string>

#include "export/export.h"
#include "export/export_plan.h"

namespace quorvel {

// A C identifier from a file name: the name without its folder and its
// last extension, every character but letters, digits and _ made _, and
// "net_" in front when that does not start with a letter.
std::string c_identifier_for(const std::string& path);

// The source file. `name` is a C identifier; `source` names the network in
// the opening comment.
PiecedText c_source_text(const ExportPlan& plan, const std::string& name, const std::string& source);
// The same in one string.
std::string c_source(const ExportPlan& plan, const std::string& name, const std::string& source);

// A float as a C literal of the same value: the shortest decimal form that
// reads back to it, with the f suffix; INFINITY and NAN (math.h) for the
// others.
std::string c_float_literal(float value);

}  // namespace quorvel
