// The per-element formulas of training that the walk over the records and
// the compiled engine both apply. Keeping them in one place keeps the two
// identical to the last bit: the operand order, and float against double,
// are part of each formula.
#pragma once

#include <cmath>

namespace quorvel::formulas {

// The weight change of one batch update: the gradient step plus momentum,
// the momentum term being the last step, weight minus previous weight.
// (A template so that the engine applies the same expression to vectors of
// floats, lane by lane, with the same results.)
template <class F>
inline F momentum_step(F eta, F grad, F weight, F prev_weight, F alpha) {
  return eta * grad + (weight - prev_weight) * alpha;
}

// A threshold's batch update; thresholds get no momentum.
inline float updated_threshold(float eta, float threshold_grad, float threshold) {
  return eta * threshold_grad + threshold;
}

// One term of the learning-rate adaptation's sum of change x previous change:
// the product, rounded to single precision, added to the sum.
template <class F>
inline F change_product(F change, F prev_change) {
  return change * prev_change;
}
inline float add_change_product(float change, float prev_change, float sum) {
  return change_product(change, prev_change) + sum;
}

// One output's squared error, the square taken in double and rounded once.
inline float squared_error(float target, float activation) {
  const float d = target - activation;
  return static_cast<float>(std::pow(static_cast<double>(d), 2.0));
}

// The error measure from the sum of squared errors: half of it.
inline float half_error(float sum) { return static_cast<float>(static_cast<double>(sum) / 2.0); }

}  // namespace quorvel::formulas
