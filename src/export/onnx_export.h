// The network as an ONNX model (opset 13), built on the ONNX schema's own
// classes and serialized by the protocol-buffer library: float32 input
// "input" and output "output", both [batch, nodes] with a dynamic batch.
//
// Each layer's net input is one Gemm (transB=1) from the first layer below
// it that it takes edges from, with the thresholds as its C, and a Gemm and
// an Add for each further layer below; then the transfer function: Div by
// M*T, Sigmoid, Mul by M; symmetric, Div by 2*M*T, Tanh, Mul by M/2 (the
// same function). Missing edges are zero weights; several edges between
// the same two nodes add up.
#pragma once

#include <optional>
#include <string>

#include "export/export_plan.h"

namespace quorvel {

// The IR version written, the one that came with opset 13.
constexpr int kOnnxIrVersion = 7;
constexpr int kOnnxOpset = 13;

struct OnnxResult {
  std::string bytes;  // the model file, when `status` is ok
  Status status;      // a format failure: why the network has no model
};

// The model of a network that is a function of its inputs (see
// as_a_function); `name` becomes the graph's name.
OnnxResult onnx_model(const ExportPlan& plan, const std::string& name);

}  // namespace quorvel
