#include "training/training_set.h"

#include "base/memory.h"
#include "network/footprint.h"
#include "network/records.h"

namespace quorvel {

namespace {

// Appends one value to a vector, keeping track of its tail.
void append_value(TrainingSet& set, VectorValue*& head, VectorValue*& tail, float v) {
  VectorValue* cell = set.new_vector_value();
  cell->value = v;
  if (tail) {
    tail->next = cell;
  } else {
    head = cell;
  }
  tail = cell;
}

}  // namespace

Status read_training_pairs(CharSource& in, int16_t n_in, int16_t n_out, TrainingSet& set,
                                 memory::GrowthCheck* growth) {
  // Each value is kept twice: in its list and in the set's rows. The rows
  // grow by doubling, so their room (and, as they move, the old room next
  // to the new) comes to about two floats a value.
  const std::uint64_t pair_size =
      pair_bytes() + static_cast<std::uint64_t>(n_in + n_out) * (value_bytes() + 2 * sizeof(float));
  PairRows& rows = set.rows;
  rows.n_in = n_in;
  rows.n_out = n_out;
  rows.pairs = 0;
  // One number is always read ahead; a read that fails keeps the last one,
  // so a pair cut short is filled up with the file's last number.
  float v = 0.0f;
  Scan r = scan_float(in, v);
  if (r == Scan::end) return Status::failed(Status::Kind::no_number);
  if (r == Scan::mismatch) return Status::failed(Status::Kind::not_a_number);
  TrainingPair* last_pair = nullptr;
  for (;;) {
    if (growth && !growth->add(pair_size)) return Status::failed(Status::Kind::no_memory, growth->message());
    TrainingPair* pair = set.new_training_pair();
    if (last_pair) {
      last_pair->next = pair;
    } else {
      set.first = pair;
    }
    last_pair = pair;
    VectorValue* tail = nullptr;
    for (int k = 0; k < n_in; ++k) {
      append_value(set, pair->inputs, tail, v);
      rows.inputs.push_back(v);
      r = scan_float(in, v);
      if (r == Scan::mismatch) return Status::failed(Status::Kind::not_a_number);
    }
    tail = nullptr;
    for (int k = 0; k < n_out; ++k) {
      append_value(set, pair->outputs, tail, v);
      rows.targets.push_back(v);
      r = scan_float(in, v);
      if (r == Scan::mismatch) return Status::failed(Status::Kind::not_a_number);
    }
    ++rows.pairs;
    // The read right after the pair's last target met the end of the file.
    if (r == Scan::end) return Status();
  }
}

}  // namespace quorvel
