/*
 * Scores a network's answers against its targets, working on flat arrays that hold one row per
 * pair. set_rows supplies a set's values in that layout, forward_outputs turns the input rows into
 * output rows in the same order, and count_accuracy walks targets and outputs in step to fill the
 * confusion matrix. The fallback pass in forward_outputs writes into the network's own nodes, so a
 * KeptActivations guard surrounds it.
 */
#include "training/accuracy.h"

#include <cassert>
#include <memory>
#include <new>

#include "network/records.h"
#include "training/engine/engine.h"

namespace quorvel {

float range_middle(const Transfer& tf) { return tf.symmetric ? 0.0f : tf.amplitude * 0.5f; }

namespace {

// The position of the largest of n values, the first of equal largest ones.
int largest_at(const float* v, int n) {
  int at = 0;
  for (int j = 1; j < n; ++j) {
    // The strict comparison keeps the first of equal values.
    if (v[j] > v[at]) at = j;
  }
  return at;
}

// The position of the single largest of n values; -1 when another equals it.
int single_largest_at(const float* v, int n) {
  const int at = largest_at(v, n);
  for (int j = 0; j < n; ++j) {
    // Written as "not less" so that a NaN counts as a tie too. For 0.2, 0.9, 0.9 the largest is at
    // 1, the value at 2 is not below it, and the result is -1.
    if (j != at && !(v[j] < v[at])) return -1;
  }
  return at;
}

}  // namespace

Accuracy count_accuracy(const float* targets, const float* outputs, int64_t pairs, int n_out, const Transfer& tf) {
  assert(n_out >= 1);
  Accuracy a;
  a.one_node = n_out == 1;
  a.classes = a.one_node ? 2 : n_out;
  a.pairs = pairs;
  a.confusion.assign(static_cast<size_t>(a.classes) * static_cast<size_t>(a.classes), 0);
  const float middle = range_middle(tf);
  for (int64_t p = 0; p < pairs; ++p) {
    const float* t = targets + p * n_out;
    const float* o = outputs + p * n_out;
    int target = 0;
    int answer = 0;
    if (n_out == 1) {
      // Above or below the middle; a target at the middle has no class.
      target = t[0] > middle ? 1 : t[0] < middle ? 0 : -1;
      answer = o[0] > middle ? 1 : 0;
    } else {
      target = single_largest_at(t, n_out);
      answer = largest_at(o, n_out);
    }
    // This must come before the matrix is indexed, since a target of -1 would give a place outside
    // it.
    if (target < 0) {
      ++a.tied;
      continue;
    }
    if (target == answer) ++a.correct;
    // With 3 classes, target 2 and answer 1 land at 2 * 3 + 1 = 7.
    ++a.confusion[static_cast<size_t>(target) * static_cast<size_t>(a.classes) + static_cast<size_t>(answer)];
  }
  return a;
}

KeptActivations::KeptActivations(const Network& net) : net_(net) {
  for (Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) kept_.push_back(node->activation);
  }
}

// Relies on the same walk order as the constructor and checks no bounds, so layers and nodes must
// not be added or removed while the object lives.
KeptActivations::~KeptActivations() {
  const float* v = kept_.data();
  for (Layer* layer = net_.first_layer; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) node->activation = *v++;
  }
}

// The result points at either own or rows, so it is valid only as long as that object. After a
// null result, rows may be partly filled.
const PairRows* set_rows(const TrainingPair* pairs, const PairRows* own, int n_in, int n_out, PairRows& rows) {
  if (own && own->n_in == n_in && own->n_out == n_out) return own;
  rows = PairRows{};
  rows.n_in = n_in;
  rows.n_out = n_out;
  for (const TrainingPair* p = pairs; p; p = p->next) {
    int k = 0;
    for (const VectorValue* v = p->inputs; v; v = v->next, ++k) rows.inputs.push_back(v->value);
    if (k != n_in) return nullptr;
    k = 0;
    for (const VectorValue* v = p->outputs; v; v = v->next, ++k) rows.targets.push_back(v->value);
    if (k != n_out) return nullptr;
    ++rows.pairs;
  }
  return &rows;
}

void forward_outputs(const Network& net, const PairRows& rows, const Transfer& tf, std::vector<float>& out) {
  assert(rows.n_in == count_input_nodes(net) && rows.n_out == count_output_nodes(net));
  out.clear();
  if (rows.pairs <= 0) return;
  std::unique_ptr<engine::Engine> compiled;
  try {
    compiled = engine::Engine::compile_forward(net, nullptr, tf, rows.pairs);
  } catch (const std::bad_alloc&) {
    // Without room for the compiled arrays the records are walked.
  }
  // A null engine, whether returned or left by the failed allocation, leads to the walk below.
  if (compiled) {
    compiled->recall(rows.inputs.data(), rows.pairs, out);
    return;
  }
  // The walk: every activation is put back afterwards.
  const KeptActivations kept(net);
  Layer* last = last_layer(net);
  out.reserve(static_cast<size_t>(rows.pairs) * static_cast<size_t>(rows.n_out));
  for (int p = 0; p < rows.pairs; ++p) {
    const float* x = rows.inputs.data() + static_cast<size_t>(p) * static_cast<size_t>(rows.n_in);
    int k = 0;
    for (Node* node = net.first_layer->first_node; node; node = node->next) node->activation = x[k++];
    forward_pass(net, tf);
    // The outputs are copied now because the next pair's pass overwrites them.
    for (Node* node = last->first_node; node; node = node->next) out.push_back(node->activation);
  }
}

}  // namespace quorvel
