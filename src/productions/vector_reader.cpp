#include "productions/vector_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>

#include "base/thread_pool.h"

namespace quorvel {

namespace {

std::size_t skip_blanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_blank_char(text[pos])) ++pos;
  return pos;
}

}  // namespace

Scan read_file_vector(CharSource& in, int count, std::vector<float>& values) {
  values.assign(static_cast<std::size_t>(count), 0.0f);
  for (float& v : values) {
    Scan r = scan_float(in, v);
    if (r != Scan::ok) return r;
  }
  return Scan::ok;
}

void read_plain_vectors(std::string_view text, std::size_t from, std::size_t to, int n, PlainVectors& out) {
  const std::size_t size = text.size();
  for (std::size_t pos = skip_blanks(text, from); pos < to; pos = skip_blanks(text, pos)) {
    const std::size_t start = pos;
    const std::size_t kept = out.values.size();
    bool plain = true;
    for (int k = 0; k < n && plain; ++k) {
      pos = skip_blanks(text, pos);
      float value = 0.0f;
      std::size_t length = 0;
      // Not followed by anything in the text, a number may go on past it.
      plain = read_plain_float(text.substr(pos), false, value, length) != FloatForm::other;
      if (plain) {
        out.values.push_back(value);
        pos += length;
      }
    }
    const void* line_end = std::memchr(text.data() + pos, '\n', size - pos);
    if (!plain || !line_end) out.values.resize(kept);
    if (!line_end) return;
    pos = static_cast<std::size_t>(static_cast<const char*>(line_end) - text.data());
    if (plain) {
      out.starts.push_back(start);
      out.line_ends.push_back(pos);
    }
  }
}

void VectorReader::read_piece() {
  const std::uint64_t at = in_.offset();
  const std::string_view text = in_.window(piece_);
  // A mapped file's window is all the rest of it: a piece of it is read,
  // to the first line end past the piece's length.
  std::size_t piece = text.size();
  if (piece > piece_) {
    const void* line_end = std::memchr(text.data() + piece_, '\n', text.size() - piece_);
    if (line_end) piece = static_cast<std::size_t>(static_cast<const char*>(line_end) - text.data()) + 1;
  }
  piece_begin_ = at;
  piece_end_ = at + piece;
  run_ = vector_ = 0;
  if (text.empty()) {
    runs_.clear();
    run_ends_.clear();
    return;
  }
  // Runs of about equal length, each but the first from a line's start;
  // four for each thread, so that on a busy machine the threads that run
  // ahead read the runs of one the system holds up.
  const std::size_t count = pool_ ? 4 * static_cast<std::size_t>(thread_count(pool_)) : 1;
  std::vector<std::size_t> bounds{0};
  for (std::size_t r = 1; r < count; ++r) {
    std::size_t b = std::max(bounds.back(), piece / count * r);
    if (b > 0 && b < piece && text[b - 1] != '\n') {
      const void* line_end = std::memchr(text.data() + b, '\n', piece - b);
      b = line_end ? static_cast<std::size_t>(static_cast<const char*>(line_end) - text.data()) + 1 : piece;
    }
    bounds.push_back(b);
  }
  bounds.push_back(piece);
  runs_.resize(count);
  run_ends_.resize(count);
  std::vector<std::exception_ptr> failures(count);
  parallel_for(pool_, static_cast<int>(count), [&](int r) {
    const std::size_t i = static_cast<std::size_t>(r);
    try {
      runs_[i].clear();
      // A number and its blank take four characters or so.
      runs_[i].values.reserve((bounds[i + 1] - bounds[i]) / 4);
      read_plain_vectors(text, bounds[i], bounds[i + 1], n_, runs_[i]);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  for (std::size_t r = 0; r < count; ++r) run_ends_[r] = at + bounds[r + 1];
}

const float* VectorReader::prepared(std::uint64_t at, std::uint64_t& line_end) {
  if (at < piece_begin_ || at >= piece_end_) return nullptr;
  // The places asked for only grow: the search goes on from the last.
  while (run_ < runs_.size() && at >= run_ends_[run_]) {
    ++run_;
    vector_ = 0;
  }
  if (run_ == runs_.size()) return nullptr;
  const PlainVectors& run = runs_[run_];
  const std::uint64_t place = at - piece_begin_;
  while (vector_ < run.starts.size() && run.starts[vector_] < place) ++vector_;
  if (vector_ == run.starts.size() || run.starts[vector_] != place) return nullptr;
  line_end = piece_begin_ + run.line_ends[vector_];
  return run.values.data() + vector_ * static_cast<std::size_t>(n_);
}

int VectorReader::read_one(std::vector<float>& values) {
  const Scan r = read_file_vector(in_, n_, one_);
  if (r == Scan::end) return -1;
  skip_to_newline(in_);
  if (r == Scan::mismatch) return 0;
  values.insert(values.end(), one_.begin(), one_.end());
  return 1;
}

int VectorReader::read(std::vector<float>& values, int most, bool& ended) {
  int got = 0;
  while (got < most) {
    if (skip_white(in_) == EOF) {
      ended = true;
      break;
    }
    const std::uint64_t at = in_.offset();
    if (at >= piece_end_ && !no_pieces_) {
      read_piece();
      no_pieces_ = piece_end_ == piece_begin_;
    }
    std::uint64_t line_end = 0;
    if (const float* v = prepared(at, line_end)) {
      // The vector as the scanner would read it: its numbers and the rest
      // of its line.
      const std::size_t length = static_cast<std::size_t>(line_end - at);
      if (in_.window(length).size() >= length) {
        values.insert(values.end(), v, v + n_);
        in_.advance(length);
        ++got;
        continue;
      }
    }
    const int r = read_one(values);
    if (r < 0) {
      ended = true;
      break;
    }
    got += r;
  }
  return got;
}

}  // namespace quorvel
