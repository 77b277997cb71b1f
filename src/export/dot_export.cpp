/*
 * Turns an ExportPlan into Graphviz text, held in one string, at one of two levels of detail.
 * dot_diagram picks the level from the count of live nodes; both writers start with header, which
 * opens the graph's brace, and close that brace themselves. They walk the edges target by target,
 * using edge_first to find each node's slice of the edge array. Nodes are named by plan index and
 * boxes by layer number, so a declaration and the arrows that use it must build the same
 * identifier.
 */
#include "export/dot_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "base/format.h"
#include "base/number_text.h"

namespace quorvel {

namespace {

// Text for inside a DOT "...": quotes and backslashes escaped.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  out += escaped(text);
  out += '"';
  return out;
}

// A number as "%.4g" writes it, without printf.
void append_number(std::string& out, double v) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 4);
  out.append(text, end);
}

std::string number(float v) {
  std::string out;
  append_number(out, v);
  return out;
}

void header(std::string& out, const ExportPlan& plan, const std::string& name, const char* note) {
  out += "digraph " + quoted(name) + " {\n";
  out += "  rankdir=LR;\n  ranksep=1.2;\n  labelloc=b;\n";
  // Only the name is escaped. The backslash and n before the note must reach DOT as they are, to
  // be read as a line break; escaping the joined label would double that backslash.
  std::string label = escaped(name) + ": transfer M " + number(plan.tf.amplitude) + ", T " + number(plan.tf.temperature) +
                      (plan.tf.symmetric ? ", symmetric" : "") + "\\n" + note;
  out += "  label=\"" + label + "\";\n";
}

// The colour of a weight: from pale grey at 0 to full blue (positive) or
// red (negative) at the largest magnitude.
void append_colour(std::string& out, float w, float largest) {
  if (!std::isfinite(w)) {
    out += "#000000";
    return;
  }
  // The test on largest avoids dividing by zero when all finite weights are 0. With largest 1, a
  // weight of -0.5 has t 0.5, pale 105 and full 233, which gives #e96969; a weight of 0 gives
  // #d2d2d2, and -1 gives #ff0000.
  const double t = largest > 0 ? std::min(1.0, std::fabs(static_cast<double>(w)) / largest) : 0.0;
  const int pale = static_cast<int>(std::lround(210 * (1 - t)));
  const int full = static_cast<int>(std::lround(210 + 45 * t));
  const int rgb[3] = {w < 0 ? full : pale, pale, w < 0 ? pale : full};
  const char* digits = "0123456789abcdef";
  out += '#';
  for (int c : rgb) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
}

std::string every_node(const ExportPlan& plan, const std::string& name) {
  std::string out;
  header(out, plan, name,
         "node: number and threshold; edge: blue positive, red negative, wider and fuller the larger the weight");
  out += "  node [shape=ellipse, fontsize=10];\n";
  for (int l = 1; l <= plan.layers(); ++l) {
    appendf(out, "  { rank=same; layer%d [shape=plaintext, fontsize=12, label=\"layer %d\"];", l, l);
    // The identifier is the plan index k, because node numbers can repeat from layer to layer; the
    // number appears only in the label.
    for (int k = plan.layer_first[l - 1]; k < plan.layer_first[l]; ++k) {
      const PlanNode& n = plan.nodes[static_cast<std::size_t>(k)];
      appendf(out, "\n    n%d [label=\"%d\\n%s\"];", k, n.number, number(n.threshold).c_str());
    }
    out += " }\n";
  }
  // The layer labels in order, so that layers without edges between them
  // still take their own ranks.
  for (int l = 2; l <= plan.layers(); ++l) appendf(out, "  layer%d -> layer%d [style=invis];\n", l - 1, l);
  for (int k = plan.live; k < static_cast<int>(plan.nodes.size()); ++k) {
    const PlanNode& n = plan.nodes[static_cast<std::size_t>(k)];
    appendf(out, "  n%d [shape=box, style=dashed, label=\"removed node %d\\nof layer %d\\nactivation %s\"];\n", k,
            n.number, n.layer, number(n.activation).c_str());
  }
  // Infinities and NaNs stay out of the scale: a single infinity would bring the share of every
  // finite weight down to 0.
  float largest = 0.0f;
  for (const PlanEdge& e : plan.edges) {
    if (std::isfinite(e.weight)) largest = std::max(largest, std::fabs(e.weight));
  }
  // The first layer has no in-edges in the plan, so targets start at layer 2. With a single layer
  // this index equals live and the loop draws nothing.
  for (int t = plan.layer_first[std::min(1, plan.layers())]; t < plan.live; ++t) {
    const int target_layer = plan.nodes[static_cast<std::size_t>(t)].layer;
    for (std::size_t e = plan.edge_first[t]; e < plan.edge_first[t + 1]; ++e) {
      const PlanEdge& edge = plan.edges[e];
      // A removed node's activation is a constant, so its edge is drawn solid whatever layer the
      // node was in.
      const bool back = !plan.removed(edge.source) && plan.nodes[static_cast<std::size_t>(edge.source)].layer >= target_layer;
      // From 0.3 for a weight of 0 to 3.0 for the largest: with largest 2, a weight of -1 gets
      // 1.65. Non-finite weights take the full width.
      const double width = std::isfinite(edge.weight) && largest > 0
                               ? 0.3 + 2.7 * std::fabs(static_cast<double>(edge.weight)) / largest
                               : 3.0;
      char text[32];
      out += "  n";
      append_int(out, edge.source);
      out += " -> n";
      append_int(out, t);
      out += " [penwidth=";
      out.append(text, std::to_chars(text, text + sizeof text, width, std::chars_format::fixed, 2).ptr);
      out += ", color=\"";
      append_colour(out, edge.weight, largest);
      out += "\", tooltip=\"";
      append_number(out, edge.weight);
      // constraint=false keeps a backward or same-layer edge from influencing the ranks, which
      // would otherwise disturb the left-to-right order.
      out += back ? "\", style=dashed, constraint=false];\n" : "\"];\n";
    }
  }
  out += "}\n";
  return out;
}

std::string layer_boxes(const ExportPlan& plan, const std::string& name) {
  std::string out;
  header(out, plan, name, "one box per layer; an arrow per pair of connected layers, with its edge count");
  out += "  node [shape=box, fontsize=12];\n";
  for (int l = 1; l <= plan.layers(); ++l) {
    const int n = plan.layer_size(l);
    appendf(out, "  layer%d [label=\"layer %d\\n%d node%s\"];\n", l, l, n, n == 1 ? "" : "s");
  }
  // Edge counts by (source layer, target layer); 0 stands for removed nodes.
  std::map<std::pair<int, int>, std::size_t> counts;
  for (int t = plan.layer_first[std::min(1, plan.layers())]; t < plan.live; ++t) {
    const int target_layer = plan.nodes[static_cast<std::size_t>(t)].layer;
    for (std::size_t e = plan.edge_first[t]; e < plan.edge_first[t + 1]; ++e) {
      const int s = plan.edges[e].source;
      // Layers count from 1, which leaves 0 free as the key for removed sources. Three edges from
      // layer 1 and one from a removed node, all into layer 2, give (0, 2) = 1 and (1, 2) = 3.
      ++counts[{plan.removed(s) ? 0 : plan.nodes[static_cast<std::size_t>(s)].layer, target_layer}];
    }
  }
  if (std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.first.first == 0; })) {
    out += "  removed [style=dashed, label=\"removed nodes\"];\n";
  }
  for (int l = 2; l <= plan.layers(); ++l) appendf(out, "  layer%d -> layer%d [style=invis];\n", l - 1, l);
  for (const auto& [pair, count] : counts) {
    const auto [from, to] = pair;
    const bool back = from >= to;
    const std::string source = from == 0 ? "removed" : "layer" + std::to_string(from);
    appendf(out, "  %s -> layer%d [label=\"%zu edge%s\"%s];\n", source.c_str(), to, count, count == 1 ? "" : "s",
            back && from != 0 ? ", style=dashed, constraint=false" : "");
  }
  out += "}\n";
  return out;
}

}  // namespace

std::string dot_diagram(const ExportPlan& plan, const std::string& name) {
  // Removed nodes don't count towards the limit: 300 live nodes are still drawn singly, 301 become
  // boxes.
  return plan.live <= kDotNodeLimit ? every_node(plan, name) : layer_boxes(plan, name);
}

}  // namespace quorvel
