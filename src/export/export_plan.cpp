#include "export/export_plan.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <cassert>
#include <cstdint>

#include "base/thread_pool.h"
#include "base/threads.h"
#include "network/records.h"

namespace quorvel {

namespace {

// Reading an edge of the lists, a miss of the cache each, costs about as
// much as 64 multiply-adds, in the units the thread count is chosen in.
constexpr double kMacsPerEdge = 64.0;

// Node index by record address: open addressing, the table at least twice
// the nodes, so that the lookup per edge stays a probe or two.
class NodeTable {
 public:
  explicit NodeTable(std::size_t count) { resize(count); }
  void insert(const Node* node, int index) {
    if (2 * (used_ + 1) > slots_.size()) resize(2 * used_ + 2);
    place(node, index);
  }
  // -1 when the node is not there.
  int find(const Node* node) const {
    for (std::size_t at = slot(node); slots_[at].first; at = (at + 1) & mask_) {
      if (slots_[at].first == node) return slots_[at].second;
    }
    return -1;
  }

 private:
  void resize(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    std::vector<std::pair<const Node*, int>> old(size, {nullptr, -1});
    old.swap(slots_);
    mask_ = size - 1;
    used_ = 0;
    for (const auto& [node, index] : old) {
      if (node) place(node, index);
    }
  }
  void place(const Node* node, int index) {
    std::size_t at = slot(node);
    while (slots_[at].first && slots_[at].first != node) at = (at + 1) & mask_;
    if (!slots_[at].first) ++used_;
    slots_[at] = {node, index};
  }
  std::size_t slot(const Node* node) const {
    const auto bits = reinterpret_cast<std::uintptr_t>(node);
    return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask_;
  }
  std::vector<std::pair<const Node*, int>> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

}  // namespace

int ExportPlan::target_of(std::size_t e) const {
  const auto after = std::upper_bound(edge_first.begin(), edge_first.end(), e);
  return static_cast<int>(after - edge_first.begin()) - 1;
}

ExportPlan plan_export(const Network& net, const Transfer& tf) {
  assert(net.first_layer);
  ExportPlan plan;
  plan.tf = tf;
  // The nodes, layer by layer.
  for (const Layer* layer = net.first_layer; layer; layer = layer->next) {
    plan.layer_first.push_back(static_cast<int>(plan.nodes.size()));
    for (const Node* n = layer->first_node; n; n = n->next) {
      plan.nodes.push_back({layer->number, n->number, n->threshold, n->activation});
    }
  }
  plan.live = static_cast<int>(plan.nodes.size());
  plan.layer_first.push_back(plan.live);

  NodeTable table(static_cast<std::size_t>(plan.live));
  std::vector<const Node*> live_nodes;
  live_nodes.reserve(static_cast<std::size_t>(plan.live));
  for (const Layer* layer = net.first_layer; layer; layer = layer->next) {
    for (const Node* n = layer->first_node; n; n = n->next) {
      table.insert(n, static_cast<int>(live_nodes.size()));
      live_nodes.push_back(n);
    }
  }

  // The in-lists of layers 2 and up, in the forward pass's order, walked in
  // runs of nodes on the thread pool: following the lists, an edge record
  // after another far apart in memory, is most of the time here. In-lists
  // mostly run through a layer's nodes one after the other (down, as
  // connecting them leaves them, or up): the node next to the last source
  // is tried before the table. A source not in the table (a removed node)
  // is marked -1 and resolved afterwards, in order.
  const int first_computed = plan.layer_first[std::min(1, plan.layers())];
  const int computed = plan.live - first_computed;
  std::size_t estimate = 0;  // the edges of full connections between neighbours
  for (int l = 2; l <= plan.layers(); ++l) {
    estimate += static_cast<std::size_t>(plan.layer_size(l - 1)) * static_cast<std::size_t>(plan.layer_size(l));
  }
  const int threads = computed > 1 ? default_threads(kMacsPerEdge * static_cast<double>(estimate)) : 1;
  const int runs = std::min(computed, threads > 1 ? 8 * threads : 1);
  struct Run {
    std::vector<PlanEdge> edges;
    std::vector<const Node*> missing;  // the sources marked -1, in order
  };
  std::vector<Run> walked(static_cast<std::size_t>(std::max(runs, 1)));
  std::vector<std::size_t> counts(static_cast<std::size_t>(plan.live), 0);
  auto walk = [&](int r) {
    Run& run = walked[static_cast<std::size_t>(r)];
    const int from = first_computed + static_cast<int>(static_cast<long>(computed) * r / runs);
    const int to = first_computed + static_cast<int>(static_cast<long>(computed) * (r + 1) / runs);
    // Room for a full connection's share, but not more than a few
    // megabytes ahead of what a sparse network holds.
    run.edges.reserve(std::min<std::size_t>(estimate / static_cast<std::size_t>(runs) + 16, std::size_t{1} << 20));
    int last = -1;
    const auto is = [&](int k, const Node* n) {
      return k >= 0 && k < plan.live && live_nodes[static_cast<std::size_t>(k)] == n;
    };
    for (int k = from; k < to; ++k) {
      const std::size_t before = run.edges.size();
      for (const Edge* e = live_nodes[static_cast<std::size_t>(k)]->in_edges; e; e = e->next_in) {
        const int source = is(last - 1, e->source)   ? last - 1
                           : is(last + 1, e->source) ? last + 1
                                                     : table.find(e->source);
        if (source < 0) run.missing.push_back(e->source);
        last = source;
        run.edges.push_back({source, e->weight});
      }
      counts[static_cast<std::size_t>(k)] = run.edges.size() - before;
    }
  };
  if (runs > 1) {
    // The runs allocate; an allocation that fails on a worker ends them all
    // and is thrown again here.
    std::atomic<bool> failed{false};
    std::shared_ptr<ThreadPool> pool = shared_pool(threads);
    parallel_for(pool.get(), runs, [&](int r) {
      if (failed.load(std::memory_order_relaxed)) return;
      try {
        walk(r);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    });
    if (failed) throw std::bad_alloc();
  } else if (runs == 1) {
    walk(0);
  }

  // The runs joined in order; the removed sources numbered as first met.
  plan.edge_first.assign(static_cast<std::size_t>(plan.live) + 1, 0);
  std::size_t total = 0;
  for (int k = 0; k < plan.live; ++k) {
    plan.edge_first[static_cast<std::size_t>(k)] = total;
    total += counts[static_cast<std::size_t>(k)];
  }
  plan.edge_first[static_cast<std::size_t>(plan.live)] = total;
  plan.edges.reserve(total);
  for (Run& run : walked) {
    std::size_t next_missing = 0;
    for (PlanEdge edge : run.edges) {
      if (edge.source < 0) {
        const Node* n = run.missing[next_missing++];
        edge.source = table.find(n);
        if (edge.source < 0) {
          edge.source = static_cast<int>(plan.nodes.size());
          table.insert(n, edge.source);
          plan.nodes.push_back({n->layer, n->number, n->threshold, n->activation});
        }
      }
      plan.edges.push_back(edge);
    }
    std::vector<PlanEdge>().swap(run.edges);
  }
  assert(plan.edges.size() == total);

  // The first edge that reads a live node of the same or a later layer.
  for (int k = first_computed; k < plan.live && !plan.first_state_edge; ++k) {
    const int layer = plan.nodes[static_cast<std::size_t>(k)].layer;
    for (std::size_t e = plan.edge_first[static_cast<std::size_t>(k)]; e < plan.edge_first[static_cast<std::size_t>(k) + 1]; ++e) {
      const int source = plan.edges[e].source;
      if (source < plan.live && plan.nodes[static_cast<std::size_t>(source)].layer >= layer) {
        plan.first_state_edge = e;
        break;
      }
    }
  }
  return plan;
}

std::string node_name(const ExportPlan& plan, int node) {
  const PlanNode& n = plan.nodes[static_cast<std::size_t>(node)];
  return std::string(plan.removed(node) ? "removed node " : "node ") + std::to_string(n.number) + " of layer " +
         std::to_string(n.layer);
}

std::string edge_name(const ExportPlan& plan, std::size_t e) {
  return "the edge from " + node_name(plan, plan.edges[e].source) + " to " + node_name(plan, plan.target_of(e));
}

Status as_a_function(const ExportPlan& plan) {
  const auto refused = [](std::string why) { return Status::failed(Status::Kind::format, std::move(why)); };
  if (plan.inputs() == 0) return refused("the network has no input node");
  if (plan.outputs() == 0) return refused("the network has no output node");
  if (plan.first_state_edge) {
    return refused(edge_name(plan, *plan.first_state_edge) +
                   " reads the activation the previous input left: the network is not a function of its inputs");
  }
  return Status();
}

}  // namespace quorvel
