/*
 * Computes a logistic transfer function, its slope, and the pass that carries activations through
 * the layers. forward_pass feeds each node's weighted sum plus threshold to transfer. The slope
 * functions start from an output of transfer, not from its input.
 */
#include "network/forward.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "network/records.h"

namespace quorvel {

float transfer(const Transfer& tf, float x) {
  const float mt = tf.amplitude * tf.temperature;
  const float z = -(x / mt);
  const double e = std::exp(static_cast<double>(z));
  // Sums and quotients with the constants 1.0 and 0.5 are taken in double
  // and stored in single precision, one rounding each.
  const float d = static_cast<float>(e + 1.0);
  float s = static_cast<float>(1.0 / static_cast<double>(d));
  if (tf.symmetric) s = static_cast<float>(static_cast<double>(s) - 0.5);
  return tf.amplitude * s;
}

bool usable_amplitude(float m) {
  if (!std::isfinite(m)) return false;
  // The largest finite float needs 48 bytes here: sign, 39 digits, point, six decimals and
  // terminator.
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(m));
  return std::strtof(text, nullptr) != 0.0f;
}

float transfer_slope(const Transfer& tf, float y) {
  return transfer_slope(tf, 1.0 / static_cast<double>(tf.temperature), y);
}

float transfer_slope(const Transfer& tf, double inv_t, float y) {
  // Dividing by the amplitude recovers the logistic value: M = 2, T = 1, y = 1, not symmetric,
  // gives u = 0.5 and slope 0.25.
  const float u = y / tf.amplitude;
  const double ud = u;
  if (tf.symmetric) return static_cast<float>((ud + 0.5) * inv_t * (0.5 - ud));
  return static_cast<float>(ud * inv_t * (1.0 - ud));
}

void forward_pass(const Network& net, const Transfer& tf) {
  if (!net.first_layer) return;
  // The first layer keeps its activations as the inputs. List order matters: later layers read
  // activations computed earlier in this pass.
  for (Layer* layer = net.first_layer->next; layer; layer = layer->next) {
    for (Node* node = layer->first_node; node; node = node->next) {
      float net_input = 0.0f;
      for (Edge* e = node->in_edges; e; e = e->next_in) {
        net_input = e->weight * e->source->activation + net_input;
      }
      net_input = net_input + node->threshold;
      node->activation = transfer(tf, net_input);
    }
  }
}

}  // namespace quorvel
