/*
 * Turns an ExportPlan into the text of one C source: a heading comment, a declaration, a transfer
 * function, arrays for each layer and the forward function that reads them. c_source_text writes
 * it from top to bottom, and c_source joins the result into one string. Short text goes straight
 * into `text.main`, while large arrays may be formatted on the thread pool and kept as inserts
 * tied to an offset in it. The layers are walked twice, for the arrays and for the loops, and both
 * walks must agree on which arrays exist; the `shared` flags carry that choice across.
 */
#include "export/c_export.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/format.h"
#include "base/number_text.h"
#include "base/thread_pool.h"
#include "base/threads.h"
#include "base/version.h"

namespace quorvel {

namespace {

// The longest float literal: "-1.17549435e-38f" (or "-INFINITY").
constexpr std::size_t kWidestFloat = 16;

// Appends a float literal (see c_float_literal) without a temporary string.
void append_float(std::string& out, float value) {
  // std::to_chars would write "nan" or "inf", which are no C constants. The exported source
  // includes math.h, which defines NAN and INFINITY.
  if (std::isnan(value)) {
    out += std::signbit(value) ? "-NAN" : "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INFINITY" : "INFINITY";
    return;
  }
  char text[32];
  // Without a precision, to_chars gives the shortest text that reads back as exactly the same
  // float, whatever the locale.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  assert(ec == std::errc());
  // to_chars writes no terminating zero, so the text is bounded by `end` here and in the searches
  // below.
  out.append(text, end);
  // "1" and "-0" need a point to take the suffix.
  if (!std::memchr(text, '.', static_cast<std::size_t>(end - text)) &&
      !std::memchr(text, 'e', static_cast<std::size_t>(end - text))) {
    // So 1 becomes "1.0f" and -0 becomes "-0.0f", while "1e+10" only takes the suffix: its
    // exponent already makes it a floating constant.
    out += ".0";
  }
  out += 'f';
}

// Values eight to a line, each followed by a comma. `widest` bounds the
// characters one value and its separators take. A large array is made in
// pieces of whole lines on the thread pool and joined in order: formatting
// is most of an export's time.
template <class Value, class Append>
void append_rows(PiecedText& text, const std::vector<Value>& values, Append append, std::size_t widest) {
  std::string& out = text.main;
  constexpr std::size_t kPiece = 1 << 13;  // values, a whole number of lines
  static_assert(kPiece % 8 == 0);
  // Formatting a number costs about as much as 64 multiply-adds, in the
  // units the thread count is chosen in.
  constexpr double kMacsPerValue = 64.0;
  // `i` counts from the start of the whole array. Pieces begin at multiples of 8, so line breaks
  // fall in the same places whether or not the work is split.
  auto format = [&](std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      text += i % 8 == 0 ? "\n    " : " ";
      append(text, values[i]);
      text += ',';
    }
  };
  // Rounds up: 8192 values make one piece, 8193 make two, the second holding a single value. One
  // piece is formatted here without asking for threads.
  const std::size_t pieces = (values.size() + kPiece - 1) / kPiece;
  const int threads = pieces > 1 ? default_threads(kMacsPerValue * static_cast<double>(values.size())) : 1;
  if (threads <= 1) {
    format(out, 0, values.size());
  } else {
    // Each piece's room is made here, so that the tasks do not allocate.
    std::vector<std::string> texts(pieces);
    // The 2 is for a comma and a space, the 5 for the line break and four spaces that open each
    // line. A piece of floats reserves 8192 * 18 + 1024 * 5 = 152576 characters.
    for (std::string& t : texts) t.reserve(kPiece * (widest + 2) + kPiece / 8 * 5);
    std::shared_ptr<ThreadPool> pool = shared_pool(threads);
    parallel_for(pool.get(), static_cast<int>(pieces), [&](int p) {
      const std::size_t from = static_cast<std::size_t>(p) * kPiece;
      format(texts[static_cast<std::size_t>(p)], from, std::min(values.size(), from + kPiece));
    });
    // Nothing is added to `out` in this loop, so all pieces get the same offset and only their
    // order in `inserts` keeps the values in sequence.
    for (std::string& t : texts) text.inserts.emplace_back(out.size(), std::move(t));
  }
  out += '\n';
}

void append_array(PiecedText& text, const char* type, const std::string& name, const std::vector<float>& values) {
  std::string& out = text.main;
  assert(!values.empty());  // C has no empty arrays
  appendf(out, "static const %s %s[%zu] = {", type, name.c_str(), values.size());
  append_rows(text, values, append_float, kWidestFloat);
  out += "};\n";
}

void append_array(PiecedText& text, const char* type, const std::string& name,
                  const std::vector<unsigned long>& values) {
  std::string& out = text.main;
  assert(!values.empty());
  appendf(out, "static const %s %s[%zu] = {", type, name.c_str(), values.size());
  // 20 characters hold any 64-bit integer printed as a long, sign included.
  append_rows(
      text, values, [](std::string& o, unsigned long v) { append_int(o, static_cast<long>(v)); }, 20);
  out += "};\n";
}

// Whether every node of layer l sums the same sources in the same order
// (at least one): its weights are then a matrix and its sources one list.
bool shared_sources(const ExportPlan& plan, int l) {
  // `layer_first[l - 1]` is the index of layer l's first node and `layer_first[l]` is one past its
  // last. `edge_first` bounds each node's edges in the same way.
  const int first = plan.layer_first[l - 1];
  const std::size_t begin = plan.edge_first[first];
  const std::size_t m = plan.edge_first[first + 1] - begin;
  if (m == 0) return false;
  for (int k = first + 1; k < plan.layer_first[l]; ++k) {
    const std::size_t b = plan.edge_first[k];
    // Equal counts must be established first: the source comparison below runs over `m` edges and
    // would otherwise stray into the next node's.
    if (plan.edge_first[k + 1] - b != m) return false;
    for (std::size_t i = 0; i < m; ++i) {
      if (plan.edges[b + i].source != plan.edges[begin + i].source) return false;
    }
  }
  return true;
}

// This text goes only into the heading comment. The arithmetic is written out separately in
// c_source_text, so a change to one has to be made in the other.
const char* transfer_formula(const Transfer& tf) {
  return tf.symmetric ? "f(x) = M * (1 / (1 + exp(-x / (M * T))) - 0.5)" : "f(x) = M / (1 + exp(-x / (M * T)))";
}

}  // namespace

std::string c_float_literal(float value) {
  std::string out;
  append_float(out, value);
  return out;
}

// Keeps what follows the last '/', drops the last extension and replaces every other character C
// does not allow: "nets/xor.v2.net" gives "xor_v2". A dot in first place is not taken for an
// extension, so ".net" becomes "_net" and then "net__net".
std::string c_identifier_for(const std::string& path) {
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) c = '_';
  }
  // Names that start with _ are the C library's.
  const bool letter = !name.empty() && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
  // Also covers a leading digit, as in "3bit" to "net_3bit", and an empty name, which becomes
  // "net_".
  if (!letter) name = "net_" + name;
  return name;
}

std::string c_source(const ExportPlan& plan, const std::string& name, const std::string& source) {
  return c_source_text(plan, name, source).joined();
}

// `name` becomes part of every C identifier written here, so it must itself be a valid one, such
// as c_identifier_for returns. `source` appears only in the heading comment.
PiecedText c_source_text(const ExportPlan& plan, const std::string& name, const std::string& source) {
  const int layers = plan.layers();
  const std::size_t units = plan.nodes.size();
  const bool stateful = plan.stateful();
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // Source indices fit an unsigned short in all but the largest networks.
  const char* index_type = units <= 65535 ? "unsigned short" : "unsigned long";

  PiecedText text;
  std::string& out = text.main;
  // An estimate to save reallocations, not a limit. The edge count is capped because the text of
  // large arrays may go to the inserts instead of `out`.
  out.reserve(std::min<std::size_t>(plan.edges.size(), 1 << 15) * 14 + units * 24 + 4096);
  appendf(out, "/* %s: the network %s, exported by quorvel %s.\n *\n * Layers:", name.c_str(), source.c_str(), kVersion);
  for (int l = 1; l <= layers; ++l) appendf(out, " %d", plan.layer_size(l));
  appendf(out, " (%d nodes, %zu edges summed).\n", plan.live, plan.edges.size());
  out += " * Transfer function: ";
  out += transfer_formula(plan.tf);
  out += " with M = " + c_float_literal(plan.tf.amplitude) + ", T = " + c_float_literal(plan.tf.temperature) +
         ".\n";
  out +=
      " *\n"
      " * Each node's net input is the sum of weight times source activation over\n"
      " * its incoming edges in the program's order, then its threshold, every\n"
      " * step in single precision; the exponential is taken in double precision.\n"
      " * Compiled as C99 without contraction into fused multiply-add (gcc\n"
      " * -std=c99 does not contract; in a GNU mode add -ffp-contract=off) on a\n"
      " * machine whose float arithmetic is single precision (x86-64, ARM), and\n"
      " * linked with -lm, the outputs are the same bits as the program's\n"
      " * productions.\n";
  if (stateful) {
    out += " *\n * STATE: ";
    out += edge_name(plan, *plan.first_state_edge);
    out +=
        "\n * (and maybe others) reads a node of the same or a later layer, which\n"
        " * still holds what the previous input left there, as in the program. The\n"
        " * activations are therefore kept in a static array from one call to the\n"
        " * next, starting from those the network had when it was exported: the\n"
        " * outputs depend on the inputs given before, and the function is not\n"
        " * reentrant.\n";
  }
  out += " */\n\n/* ---- header part ---- */\n";
  appendf(out, "#define %s_INPUTS %d\n#define %s_OUTPUTS %d\n", upper.c_str(), plan.inputs(), upper.c_str(),
          plan.outputs());
  out += "/* input: " + upper + "_INPUTS values; output: " + upper + "_OUTPUTS values. */\n";
  appendf(out, "void %s_forward(const float *input, float *output);\n", name.c_str());
  out += "/* ---- end of the header part ---- */\n\n#include <math.h>\n\n";
  appendf(out,
          "/* Refuses to compile where float expressions are evaluated in more than\n"
          "   single precision. */\n"
          "typedef char %s_needs_single_precision[sizeof(float_t) == sizeof(float) ? 1 : -1];\n\n",
          name.c_str());

  // The transfer function, step by step as the program takes it (none
  // when no node is computed: C warns of an unused function).
  const bool computes = plan.live > plan.inputs() && layers > 1;
  // The product is rounded to float here and exported as one literal, so the C code divides by
  // that very value instead of multiplying again.
  const float mt = plan.tf.amplitude * plan.tf.temperature;
  // The same condition guards the declaration of `x` further down; the loops that use both appear
  // only when some layer after the first has nodes.
  if (computes) {
    appendf(out, "static float %s_transfer(float x)\n{\n", name.c_str());
    out += "    const float z = -(x / " + c_float_literal(mt) + "); /* M * T in single precision */\n";
    out +=
        "    const double e = exp((double)z);\n"
        "    const float d = (float)(e + 1.0);\n"
        "    float s = (float)(1.0 / (double)d);\n";
    if (plan.tf.symmetric) out += "    s = (float)((double)s - 0.5); /* symmetric */\n";
    out += "    return " + c_float_literal(plan.tf.amplitude) + " * s;\n}\n\n";
  }

  // The arrays, layer by layer.
  std::vector<float> floats;
  std::vector<unsigned long> indices;
  // One entry more than there are layers, so that it can be indexed by the layer number, which
  // starts at 1.
  std::vector<bool> shared(static_cast<std::size_t>(layers) + 1, false);
  // The first layer gets no arrays: its activations are copied from the input, and its thresholds
  // are not used.
  for (int l = 2; l <= layers; ++l) {
    const int first = plan.layer_first[l - 1];
    const int n = plan.layer_size(l);
    if (n == 0) continue;
    const std::size_t begin = plan.edge_first[first];
    const std::size_t end = plan.edge_first[plan.layer_first[l]];
    shared[l] = shared_sources(plan, l);
    appendf(out, "/* Layer %d: %d node%s", l, n, n == 1 ? "" : "s");
    out += shared[l] && n > 1 ? ", each summing the same sources in the same order. */\n" : ". */\n";
    floats.clear();
    for (int k = first; k < first + n; ++k) floats.push_back(plan.nodes[static_cast<std::size_t>(k)].threshold);
    append_array(text, "float", name + "_t" + std::to_string(l), floats);
    // A layer whose nodes have no incoming edges still needs its thresholds, but weight and source
    // arrays would be empty.
    if (begin == end) continue;
    floats.clear();
    for (std::size_t e = begin; e < end; ++e) floats.push_back(plan.edges[e].weight);
    append_array(text, "float", name + "_w" + std::to_string(l), floats);
    indices.clear();
    // With shared sources the first node's list serves the whole layer: 3 nodes summing the same 4
    // sources export 12 weights but only 4 indices.
    const std::size_t sources_end = shared[l] ? plan.edge_first[first + 1] : end;
    for (std::size_t e = begin; e < sources_end; ++e) indices.push_back(static_cast<unsigned long>(plan.edges[e].source));
    append_array(text, index_type, name + "_s" + std::to_string(l), indices);
    if (!shared[l]) {
      indices.clear();
      // The offsets count from the layer's own first edge, where its weight and source arrays
      // begin. The loop includes `first + n` to close the last node's range: nodes with 2, 0 and 3
      // edges give 0, 2, 2, 5.
      for (int k = first; k <= first + n; ++k) indices.push_back(static_cast<unsigned long>(plan.edge_first[k] - begin));
      append_array(text, "unsigned long", name + "_f" + std::to_string(l), indices);
    }
  }

  // The activations: the nodes of every layer, then the removed nodes that
  // are still read, which keep the value they had.
  const std::size_t removed = units - static_cast<std::size_t>(plan.live);
  // The static array covers removed nodes as well, so no separate array of held values is written
  // in this case.
  if (stateful) {
    floats.clear();
    for (const PlanNode& n : plan.nodes) floats.push_back(n.activation);
    out += "\n/* The activations, kept from call to call (see STATE above). */\n";
    appendf(out, "static float %s_a[%zu] = {", name.c_str(), units);
    // append_array would declare the array const, but the forward function writes to this one.
    append_rows(text, floats, append_float, kWidestFloat);
    out += "};\n";
  } else if (removed > 0) {
    floats.clear();
    for (std::size_t k = static_cast<std::size_t>(plan.live); k < units; ++k) floats.push_back(plan.nodes[k].activation);
    out += "\n/* Removed nodes an edge still reads: the activations they were left with. */\n";
    append_array(text, "float", name + "_held", floats);
  }

  appendf(out, "\nvoid %s_forward(const float *input, float *output)\n{\n", name.c_str());
  const std::string a = stateful ? name + "_a" : "a";
  // A local C array starts with indeterminate values. The generated code therefore fills it in
  // order: inputs, then held values, then each layer from the second on.
  if (!stateful) appendf(out, "    float a[%zu];\n", units);
  out += "    unsigned long i, j;\n";
  bool any_sparse = false;
  // `k` is declared only if some layer will use the offset loop. This test must match the branches
  // below, or the C code would have an unused or an undeclared variable.
  for (int l = 2; l <= layers; ++l) any_sparse = any_sparse || (plan.layer_size(l) > 0 && !shared[l] &&
                                                                plan.edge_first[plan.layer_first[l - 1]] !=
                                                                    plan.edge_first[plan.layer_first[l]]);
  if (any_sparse) out += "    unsigned long k;\n";
  if (computes) out += "    float x;\n";
  appendf(out, "    for (i = 0; i < %d; ++i) %s[i] = input[i];\n", plan.inputs(), a.c_str());
  if (!stateful && removed > 0) {
    // Removed nodes follow the live ones in the plan, so their values go in from index `live` on,
    // the place source indices expect.
    appendf(out, "    for (i = 0; i < %zu; ++i) a[%d + i] = %s_held[i];\n", removed, plan.live, name.c_str());
  }
  for (int l = 2; l <= layers; ++l) {
    const int first = plan.layer_first[l - 1];
    const int n = plan.layer_size(l);
    if (n == 0) continue;
    const std::string L = std::to_string(l);
    const bool edges = plan.edge_first[first] != plan.edge_first[plan.layer_first[l]];
    appendf(out, "    for (j = 0; j < %d; ++j) {\n        x = 0.0f;\n", n);
    if (shared[l]) {
      // Weights lie node by node, `m` to a row: with m = 4, node 2 and source 1 use weight 2 * 4 +
      // 1 = 9.
      const std::size_t m = plan.edge_first[first + 1] - plan.edge_first[first];
      appendf(out, "        for (i = 0; i < %zu; ++i) x = %s_w%s[j * %zu + i] * %s[%s_s%s[i]] + x;\n", m, name.c_str(),
              L.c_str(), m, a.c_str(), name.c_str(), L.c_str());
    } else if (edges) {
      appendf(out, "        for (k = %s_f%s[j]; k < %s_f%s[j + 1]; ++k) x = %s_w%s[k] * %s[%s_s%s[k]] + x;\n",
              name.c_str(), L.c_str(), name.c_str(), L.c_str(), name.c_str(), L.c_str(), a.c_str(), name.c_str(),
              L.c_str());
    }
    // The threshold is added last, not used as the starting value: float sums depend on their
    // order, and the heading promises the program's own.
    appendf(out, "        x = x + %s_t%s[j];\n", name.c_str(), L.c_str());
    // Each activation is stored at once. In a stateful network, a later node of the same layer
    // that reads this slot gets the new value, while an earlier one has read the value left by the
    // previous call.
    appendf(out, "        %s[%d + j] = %s_transfer(x);\n    }\n", a.c_str(), first, name.c_str());
  }
  // The outputs are the activations of the last layer, copied once every layer has been computed.
  appendf(out, "    for (j = 0; j < %d; ++j) output[j] = %s[%d + j];\n}\n", plan.outputs(), a.c_str(),
          plan.layer_first[layers - 1]);
  return text;
}

}  // namespace quorvel
