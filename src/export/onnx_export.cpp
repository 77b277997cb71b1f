#include "export/onnx_export.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <vector>

#include <onnx/onnx.pb.h>  // generated from the distribution's schema

#include "base/version.h"

namespace quorvel {

static_assert(std::endian::native == std::endian::little, "raw tensor data is little-endian");
static_assert(kOnnxIrVersion == onnx::IR_VERSION_2020_5_8, "the IR version of opset 13");

namespace {

// A protocol buffer message above 2 GB cannot be written.
constexpr std::uint64_t kMaxWeightBytes = (std::uint64_t{1} << 31) - (std::uint64_t{1} << 24);

class GraphBuilder {
 public:
  explicit GraphBuilder(onnx::GraphProto& graph) : graph_(graph) {}

  // A float initializer of the given shape and values.
  void constant(const std::string& name, const std::vector<std::int64_t>& dims, const std::vector<float>& values) {
    onnx::TensorProto* t = graph_.add_initializer();
    t->set_name(name);
    t->set_data_type(onnx::TensorProto::FLOAT);
    for (std::int64_t d : dims) t->add_dims(d);
    t->set_raw_data(values.data(), values.size() * sizeof(float));
  }

  onnx::NodeProto* node(const std::string& op, const std::vector<std::string>& inputs, const std::string& output) {
    onnx::NodeProto* n = graph_.add_node();
    n->set_op_type(op);
    n->set_name(output);
    for (const std::string& in : inputs) n->add_input(in);
    n->add_output(output);
    return n;
  }

  static void int_attribute(onnx::NodeProto* n, const std::string& name, std::int64_t value) {
    onnx::AttributeProto* a = n->add_attribute();
    a->set_name(name);
    a->set_type(onnx::AttributeProto::INT);
    a->set_i(value);
  }

  // A float32 [batch, width] value of the graph's signature.
  static void signature(onnx::ValueInfoProto* v, const std::string& name, int width) {
    v->set_name(name);
    onnx::TypeProto_Tensor* t = v->mutable_type()->mutable_tensor_type();
    t->set_elem_type(onnx::TensorProto::FLOAT);
    t->mutable_shape()->add_dim()->set_dim_param("batch");
    t->mutable_shape()->add_dim()->set_dim_value(width);
  }

 private:
  onnx::GraphProto& graph_;
};

}  // namespace

OnnxResult onnx_model(const ExportPlan& plan, const std::string& name) {
  OnnxResult result;
  result.status = as_a_function(plan);
  if (!result.status) return result;
  const int layers = plan.layers();

  // For each layer, the layers below it that it takes edges from (a layer
  // without any takes a zero matrix from the first, so that its value still
  // has the batch's rows); and the weight bytes that makes.
  std::vector<std::vector<bool>> feeds(static_cast<std::size_t>(layers) + 1,
                                       std::vector<bool>(static_cast<std::size_t>(layers) + 1, false));
  std::uint64_t weight_bytes = 0;
  for (int l = 2; l <= layers; ++l) {
    if (plan.layer_size(l) == 0) continue;
    bool any = false;
    for (std::size_t e = plan.edge_first[plan.layer_first[l - 1]]; e < plan.edge_first[plan.layer_first[l]]; ++e) {
      const int source = plan.edges[e].source;
      if (plan.removed(source)) continue;
      const int k = plan.nodes[static_cast<std::size_t>(source)].layer;
      assert(k < l);  // as_a_function refused the rest
      any = true;
      if (!feeds[l][k]) weight_bytes += 4ull * plan.layer_size(k) * plan.layer_size(l);
      feeds[l][k] = true;
    }
    if (!any) {
      feeds[l][1] = true;
      weight_bytes += 4ull * plan.layer_size(1) * plan.layer_size(l);
    }
  }
  if (weight_bytes > kMaxWeightBytes) {
    result.status = Status::failed(Status::Kind::format,
                                   "the network's weight matrices would take more than the 2 GB an ONNX file can hold");
    return result;
  }

  onnx::ModelProto model;
  model.set_ir_version(onnx::IR_VERSION_2020_5_8);
  model.set_producer_name("quorvel");
  model.set_producer_version(kVersion);
  onnx::OperatorSetIdProto* opset = model.add_opset_import();
  opset->set_domain("");
  opset->set_version(kOnnxOpset);
  onnx::GraphProto& graph = *model.mutable_graph();
  graph.set_name(name);
  graph.set_doc_string("Layers 1 to " + std::to_string(layers) + " of a quorvel network; M " +
                       std::to_string(plan.tf.amplitude) + ", T " + std::to_string(plan.tf.temperature) +
                       (plan.tf.symmetric ? ", symmetric" : ""));
  GraphBuilder g(graph);
  GraphBuilder::signature(graph.add_input(), "input", plan.inputs());
  GraphBuilder::signature(graph.add_output(), "output", plan.outputs());

  // The value of each layer: the input, or its transfer's output.
  std::vector<std::string> value(static_cast<std::size_t>(layers) + 1);
  value[1] = "input";
  for (int l = 2; l <= layers; ++l) {
    const int n = plan.layer_size(l);
    if (n == 0) continue;
    const std::string L = std::to_string(l);
    const int first = plan.layer_first[l - 1];
    // The thresholds, with what removed nodes add as constants; each
    // weight matrix row j for node j, column i for node i of the layer below.
    std::vector<float> bias(static_cast<std::size_t>(n));
    std::vector<std::vector<float>> w(static_cast<std::size_t>(l));
    for (int k = 1; k < l; ++k) {
      if (feeds[l][k]) w[k].assign(static_cast<std::size_t>(n) * plan.layer_size(k), 0.0f);
    }
    for (int j = 0; j < n; ++j) {
      float constant = 0.0f;
      for (std::size_t e = plan.edge_first[first + j]; e < plan.edge_first[first + j + 1]; ++e) {
        const PlanEdge& edge = plan.edges[e];
        const PlanNode& source = plan.nodes[static_cast<std::size_t>(edge.source)];
        if (plan.removed(edge.source)) {
          constant = edge.weight * source.activation + constant;
          continue;
        }
        const int k = source.layer;
        const int i = edge.source - plan.layer_first[k - 1];
        float& cell = w[k][static_cast<std::size_t>(j) * plan.layer_size(k) + i];
        cell = cell + edge.weight;
      }
      bias[static_cast<std::size_t>(j)] = constant + plan.nodes[static_cast<std::size_t>(first + j)].threshold;
    }
    g.constant("threshold" + L, {n}, bias);
    std::string sum;
    for (int k = 1; k < l; ++k) {
      if (!feeds[l][k]) continue;
      const std::string K = std::to_string(k);
      const std::string weights = "weight" + K + "_" + L;
      g.constant(weights, {n, plan.layer_size(k)}, w[k]);
      std::vector<float>().swap(w[k]);
      if (sum.empty()) {
        sum = "net" + L + "_from" + K;
        GraphBuilder::int_attribute(g.node("Gemm", {value[k], weights, "threshold" + L}, sum), "transB", 1);
      } else {
        const std::string term = "net" + L + "_term" + K;
        GraphBuilder::int_attribute(g.node("Gemm", {value[k], weights}, term), "transB", 1);
        const std::string next = "net" + L + "_to" + K;
        g.node("Add", {sum, term}, next);
        sum = next;
      }
    }
    // The transfer function.
    const float mt = plan.tf.amplitude * plan.tf.temperature;
    const float divisor = plan.tf.symmetric ? 2.0f * mt : mt;
    const float factor = plan.tf.symmetric ? plan.tf.amplitude / 2.0f : plan.tf.amplitude;
    std::string x = sum;
    if (divisor != 1.0f) {
      g.constant("divisor" + L, {1}, {divisor});
      x = "scaled" + L;
      g.node("Div", {sum, "divisor" + L}, x);
    }
    const std::string s = "logistic" + L;
    g.node(plan.tf.symmetric ? "Tanh" : "Sigmoid", {x}, s);
    value[l] = s;
    if (factor != 1.0f) {
      g.constant("amplitude" + L, {1}, {factor});
      value[l] = "activation" + L;
      g.node("Mul", {s, "amplitude" + L}, value[l]);
    }
  }
  // The last layer's value is the output: its last node renamed (the last
  // layer has nodes, so it made the graph's last node), or the input passed
  // on for a network of one layer.
  if (layers == 1) {
    g.node("Identity", {"input"}, "output");
  } else {
    assert(value[layers] == graph.node(graph.node_size() - 1).output(0));
    onnx::NodeProto* last = graph.mutable_node(graph.node_size() - 1);
    last->set_output(0, "output");
    last->set_name("output");
  }
  if (!model.SerializeToString(&result.bytes)) {
    result.status = Status::failed(Status::Kind::format, "the ONNX model could not be serialized");
  }
  return result;
}

}  // namespace quorvel
