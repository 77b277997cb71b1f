// The network as a Graphviz DOT diagram, left to right, a rank per layer.
// Up to kDotNodeLimit nodes every node is drawn, labelled with its number
// and threshold, and every edge the forward pass sums, its width and
// colour from its weight (blue positive, red negative, fuller the larger);
// edges that read the previous input's activations are dashed. Above that
// each layer is one box with its node count, and each pair of connected
// layers one arrow with its edge count.
#pragma once

#include <string>

#include "export/export_plan.h"

namespace quorvel {

constexpr int kDotNodeLimit = 300;

std::string dot_diagram(const ExportPlan& plan, const std::string& name);

}  // namespace quorvel
