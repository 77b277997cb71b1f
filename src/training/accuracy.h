// Classification accuracy: whether a network's largest output stands where
// a pair's largest target stands, counted over a set of pairs, with the
// confusion matrix of targets against outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/forward.h"

namespace quorvel {

class Network;
struct PairRows;
struct TrainingPair;

// A pair's class is the position (0 up) of its largest target value; the
// network's answer is the position of its largest output, the first of
// equal largest ones. With one output node there are two classes, 0 below
// and 1 above the middle of the transfer function's range (M/2, or 0 when
// symmetric); an output at the middle counts as below.
struct Accuracy {
  int classes = 0;
  bool one_node = false;  // one output node: class 0 below the middle, 1 above
  int64_t pairs = 0;    // every pair of the set
  int64_t tied = 0;     // pairs whose targets have no single largest value (one node: at the middle); left out
  int64_t correct = 0;  // pairs whose answer is their class
  // classes x classes counts: row the pair's class, column the answer.
  std::vector<int64_t> confusion;

  int64_t counted() const { return pairs - tied; }
  int64_t at(int target, int output) const {
    return confusion[static_cast<size_t>(target) * static_cast<size_t>(classes) + static_cast<size_t>(output)];
  }
};

// The middle of the transfer function's range, which one output node's
// answer is judged against.
float range_middle(const Transfer& tf);

// Counts `pairs` pairs of n_out targets and n_out outputs each, one pair
// after the other in both arrays.
Accuracy count_accuracy(const float* targets, const float* outputs, int64_t pairs, int n_out, const Transfer& tf);

// The values of a set as rows: its own complete rows when they have these
// sizes, else `made`, read from the lists, when every pair holds exactly
// n_in inputs and n_out targets; null when they do not.
const PairRows* set_rows(const TrainingPair* pairs, const PairRows* own, int n_in, int n_out, PairRows& made);

// Every node's activation, kept when made and put back when it goes: a
// forward pass over other values leaves the records as they were.
class KeptActivations {
 public:
  explicit KeptActivations(const Network& net);
  ~KeptActivations();
  KeptActivations(const KeptActivations&) = delete;
  KeptActivations& operator=(const KeptActivations&) = delete;

 private:
  const Network& net_;
  std::vector<float> kept_;
};

// The outputs of the network for the rows' inputs, rows->n_out values a pair,
// on the compiled forward pass; where the engine does not take the layout,
// by walking the records, their activations then put back as they were.
// The rows must fit the network's first and last layers.
void forward_outputs(const Network& net, const PairRows& rows, const Transfer& tf, std::vector<float>& out);

}  // namespace quorvel
