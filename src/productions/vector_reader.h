// The input vectors of a production file, read as productions from a file
// read them, vector after vector:
//
//   skip white space (the end of the file ends the run); read the next n
//   numbers; discard the rest of the line; a vector cut short by a word
//   that is not a number is dropped, one cut short by the end of the file
//   ends the run.
//
// A large file is read a few megabytes at a time, each piece cut into runs
// of lines read at once on several threads. A run of lines is read as
// though a vector began at its first line; the vectors are then taken in
// order, each one from a run where the reading above reaches the place
// that run found it at, and read again one by one where it does not (a
// vector across lines, a word that is no plain decimal, the end of the
// piece), so the vectors and the place the file is left at are those of
// reading them one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/scan.h"

namespace quorvel {

class ThreadPool;

// Reads the next `count` numbers of the production file. Returns ok when
// all were read, mismatch at a token that is not a number (left unread),
// end when the file ended first.
Scan read_file_vector(CharSource& in, int count, std::vector<float>& values);

// The vectors of plain decimals that a run of text holds: those whose
// first number starts in [from, to) of `text` (after white space), each
// read through its line end, as reading vector by vector from its first
// number reads it. A vector that is not all plain decimals (read_plain_float)
// or that the text ends in is not taken; the reading goes on at the next
// line.
struct PlainVectors {
  std::vector<std::size_t> starts;     // where each vector's first number begins
  std::vector<std::size_t> line_ends;  // the line end after it
  std::vector<float> values;           // n values for each
  void clear() {
    starts.clear();
    line_ends.clear();
    values.clear();
  }
};
void read_plain_vectors(std::string_view text, std::size_t from, std::size_t to, int n, PlainVectors& out);

class VectorReader {
 public:
  // Vectors of n values from `in`, on `pool` (which may be null: one
  // thread), `piece` characters read in runs at a time.
  static constexpr std::size_t kPiece = std::size_t{4} << 20;
  VectorReader(CharSource& in, int n, ThreadPool* pool, std::size_t piece = kPiece)
      : in_(in), n_(n), pool_(pool), piece_(piece) {}

  // Appends up to `most` vectors to `values`; returns how many. Sets
  // `ended` when the file ended.
  int read(std::vector<float>& values, int most, bool& ended);

 private:
  // Reads the piece of the file from the present place on in runs.
  void read_piece();
  // The run's vector that starts at `at`, or null.
  const float* prepared(std::uint64_t at, std::uint64_t& line_end);
  // One vector by the scanner: 1 read, 0 dropped, -1 the end.
  int read_one(std::vector<float>& values);

  CharSource& in_;
  int n_;
  ThreadPool* pool_;
  std::size_t piece_;
  std::vector<float> one_;
  // The piece read in runs: [piece_begin_, piece_end_) of the input.
  std::uint64_t piece_begin_ = 0, piece_end_ = 0;
  std::vector<std::uint64_t> run_ends_;  // each run's end, in the input
  std::vector<PlainVectors> runs_;
  std::size_t run_ = 0, vector_ = 0;  // where the last vector was found
  bool no_pieces_ = false;             // the source has no text in memory to read ahead
};

}  // namespace quorvel
