// The forward pass and the transfer function.
#pragma once

#include <cstdint>

namespace quorvel {

class Network;

// The transfer function's settings: amplitude M, temperature T, symmetry.
struct Transfer {
  float amplitude = 1.0f;
  float temperature = 1.0f;
  int16_t symmetric = 0;
};

float transfer(const Transfer& tf, float x);
// True for an amplitude M the transfer function can divide by and the
// network file can hold: finite, and not 0 as the file writes it ("%f", so
// a magnitude below 0.0000005 would be stored as 0 and not read back).
bool usable_amplitude(float m);
float transfer_slope(const Transfer& tf, float y);
// The same with 1.0 / T given, for loops over many values.
float transfer_slope(const Transfer& tf, double inv_t, float y);

// Recomputes the activation of every node after the first layer.
void forward_pass(const Network& net, const Transfer& tf);

}  // namespace quorvel
