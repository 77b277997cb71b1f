// Recall: input vectors presented to the network's first layer, the
// forward pass, the outputs read. On the compiled forward pass where that
// is faster than the walk over the records, with the same values and the
// same activations left in the records as the walk leaves.
#pragma once

#include <memory>
#include <vector>

#include "network/forward.h"
#include "training/engine/engine.h"

namespace quorvel {

class Network;
struct Node;

class Recall {
 public:
  // For `vectors` vectors or so at a time (the compiled pass pays only
  // for enough of them). The network needs a node in its first and last
  // layers and must not change while the recall is in use.
  Recall(const Network& net, const Transfer& tf, int vectors, const engine::Options& options = {});
  ~Recall();

  int inputs() const { return static_cast<int>(inputs_.size()); }
  int outputs() const { return static_cast<int>(outputs_.size()); }
  bool compiled() const { return engine_ != nullptr; }

  // Runs `count` vectors of inputs() values each, one after the other in
  // `in`, through the network: `out` gets outputs() values for each. The
  // records are left as presenting the vectors in turn leaves them: with
  // the activations of the last.
  void run(const std::vector<float>& in, int count, std::vector<float>& out);
  // forward_pass on the input activations the records hold.
  void forward();

 private:
  // One vector over the records: its inputs presented, the forward pass,
  // its outputs read into `out`.
  void walk(const float* in, float* out);

  const Network& net_;
  Transfer tf_;
  std::vector<Node*> inputs_, outputs_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace quorvel
