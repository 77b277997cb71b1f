// The transfer function, its slope and the forward pass.
#include <gtest/gtest.h>

#include "network/forward.h"
#include "training/training_fixture.h"

namespace quorvel::test {
namespace {

struct TransferCase {
  float m, t;
  int16_t symmetric;
  float x;
  uint32_t y_bits;      // transfer(x)
  uint32_t slope_bits;  // transfer_slope(transfer(x))
};

// Expected bit patterns derived in exact single precision outside the
// program (one rounding per operation, exp in double).
const TransferCase kTransferCases[] = {
    {1.0f, 1.0f, 0, 0.0f, 0x3f000000, 0x3e800000},     // M/2, slope 1/(4T)
    {1.0f, 1.0f, 1, 0.0f, 0x00000000, 0x3e800000},     // 0, slope 1/(4T)
    {2.0f, 1.0f, 0, 0.0f, 0x3f800000, 0x3e800000},     // 1.0, slope 0.25
    {1.0f, 2.0f, 0, 0.0f, 0x3f000000, 0x3e000000},     // T = 2 halves the slope
    {1.0f, 1.0f, 0, 1.0f, 0x3f3b26a8, 0x3e4954a3},
    {1.5f, 0.8f, 0, 0.3f, 0x3f57e034, 0x3e9d869b},
    {1.5f, 0.8f, 1, 0.3f, 0x3dbf019c, 0x3e9d869b},
    {2.0f, 0.5f, 1, -0.7f, 0xbeac396a, 0x3ee308b3},
    {1.0f, 1.0f, 0, -88.0f, 0x0041edc4, 0x0041edc4},   // exp still finite in single
    {1.0f, 1.0f, 0, -89.0f, 0x00000000, 0x00000000},   // exp past the single range
    {1.0f, 1.0f, 0, -1000.0f, 0x00000000, 0x00000000}, // exp past the double range
    {1.0f, 1.0f, 1, -1000.0f, 0xbf000000, 0x00000000}, // -M/2
    {1.0f, 1.0f, 0, 1000.0f, 0x3f800000, 0x00000000},  // exp underflows: M
};

TEST(Transfer, ValuesAndSlopesToTheLastBit) {
  for (const TransferCase& c : kTransferCases) {
    const Transfer tf{c.m, c.t, c.symmetric};
    float y = 0.0f;
    EXPECT_NO_THROW(y = transfer(tf, c.x));
    EXPECT_EQ(bits_of(y), c.y_bits) << c.m << " " << c.t << " " << c.symmetric << " " << c.x;
    EXPECT_EQ(bits_of(transfer_slope(tf, y)), c.slope_bits)
        << c.m << " " << c.t << " " << c.symmetric << " " << c.x;
  }
}

TEST(Transfer, SymmetricSlopeVanishesAtBothEnds) {
  const Transfer tf{1.0f, 1.0f, 1};
  EXPECT_EQ(transfer_slope(tf, 0.5f), 0.0f);
  EXPECT_EQ(transfer_slope(tf, -0.5f), 0.0f);
  const Transfer plain{2.0f, 1.0f, 0};
  EXPECT_EQ(transfer_slope(plain, 1.0f), 0.25f);
}

class ForwardPass : public ::testing::Test {
 protected:
  TempDir dir;
  Bench b;
};

TEST_F(ForwardPass, SumsInTheOrderOfTheInEdgeList) {
  // Three sources of activation 1. Edges are made from node 1, 2, 3, so the
  // target's in-list runs 3, 2, 1: 1 + 1e8 - 1e8 = 0 in single precision,
  // where the opposite order would give 1.
  make_network(b.sim, {3, 1});
  Layer* in = b.sim.net.first_layer;
  Node* out = in->next->first_node;
  const float weights[] = {-1e8f, 1e8f, 1.0f};
  int k = 0;
  for (Node* n = in->first_node; n; n = n->next) {
    n->activation = 1.0f;
    make_edge(b.sim.net, n, out)->weight = weights[k++];
  }
  forward_pass(b.sim.net, b.sim.transfer());
  EXPECT_EQ(out->activation, 0.5f);
  EXPECT_EQ(in->first_node->activation, 1.0f);  // the first layer is never written
}

TEST_F(ForwardPass, NodeWithoutInEdgesGetsTransferOfItsThreshold) {
  make_network(b.sim, {1, 2});
  Node* lonely = b.sim.net.first_layer->next->first_node->next;
  lonely->threshold = 1.0f;
  forward_pass(b.sim.net, b.sim.transfer());
  EXPECT_EQ(bits_of(lonely->activation), 0x3f3b26a8u);
}

TEST_F(ForwardPass, OneLayerNetworkIsLeftAsItIs) {
  make_network(b.sim, {2});
  b.sim.net.first_layer->first_node->activation = 0.25f;
  forward_pass(b.sim.net, b.sim.transfer());
  EXPECT_EQ(b.sim.net.first_layer->first_node->activation, 0.25f);
}

}  // namespace
}  // namespace quorvel::test
