#include "productions/recall.h"

#include <cmath>
#include <new>

#include "network/records.h"

namespace quorvel {

namespace {

// Whether compiling pays for `vectors` vectors at a time: the compiled pass
// is set up by reading every edge once, about what one walk costs, and
// then runs many times faster.
bool worth_compiling(const Network& net, int vectors) {
  constexpr long kWork = 16384;  // edges times vectors
  return vectors >= 4 && engine::has_edges(net, (kWork + vectors - 1) / vectors);
}

}  // namespace

Recall::Recall(const Network& net, const Transfer& tf, int vectors, const engine::Options& options)
    : net_(net), tf_(tf) {
  for (Node* n = net.first_layer ? net.first_layer->first_node : nullptr; n; n = n->next) inputs_.push_back(n);
  Layer* last = last_layer(net);
  for (Node* n = last ? last->first_node : nullptr; n; n = n->next) outputs_.push_back(n);
  if (!options.force && !worth_compiling(net, vectors)) return;
  try {
    engine_ = engine::Engine::compile_forward(net, nullptr, tf, vectors, options);
  } catch (const std::bad_alloc&) {
    // Without room for the compiled arrays the walk does it.
    engine_.reset();
  }
}

Recall::~Recall() = default;

void Recall::walk(const float* in, float* out) {
  for (std::size_t i = 0; i < inputs_.size(); ++i) inputs_[i]->activation = in[i];
  forward_pass(net_, tf_);
  for (std::size_t j = 0; j < outputs_.size(); ++j) out[j] = outputs_[j]->activation;
}

void Recall::run(const std::vector<float>& in, int count, std::vector<float>& out) {
  const std::size_t n_in = inputs_.size();
  const std::size_t n_out = outputs_.size();
  out.resize(static_cast<std::size_t>(count) * n_out);
  if (count <= 0) return;
  if (!engine_) {
    for (std::size_t v = 0; v < static_cast<std::size_t>(count); ++v) walk(in.data() + v * n_in, out.data() + v * n_out);
    return;
  }
  engine_->recall(in.data(), count, out);
  // A NaN anywhere on the way makes every output NaN (the layers are fully
  // connected), and which NaN comes out of a sum of two is up to the code
  // the compiler made of the walk: such vectors are walked.
  bool last_walked = false;
  for (std::size_t v = 0; v < static_cast<std::size_t>(count); ++v) {
    float* o = out.data() + v * n_out;
    bool nan = false;
    for (std::size_t j = 0; j < n_out; ++j) nan = nan || std::isnan(o[j]);
    if (!nan) continue;
    walk(in.data() + v * n_in, o);
    last_walked = v + 1 == static_cast<std::size_t>(count);
  }
  if (!last_walked) engine_->write_back_activations();
}

void Recall::forward() {
  std::vector<float> in(inputs_.size());
  for (std::size_t i = 0; i < inputs_.size(); ++i) in[i] = inputs_[i]->activation;
  std::vector<float> out;
  run(in, 1, out);
}

}  // namespace quorvel
