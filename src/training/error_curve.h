// The error of every 20th epoch of the training runs since the network was
// built or loaded, as the runs print it, and beside it the test set's error
// when one was held out: what "show curve" draws and "save curve" writes.
//
// The curve is kept in bounded memory, however long the runs: when it holds
// kMostSamples, every other sample is dropped, and from then on only every
// other sample taken is kept; and so on, each time it fills. The samples
// kept are then every spacing()-th of those taken: the first, and one
// every 20 x spacing() epochs of a run.
#pragma once

#include <cstddef>
#include <vector>

namespace quorvel {

struct ErrorSample {
  long epoch = 0;   // epochs trained since the build or load, this one included
  float error = 0.0f;
  float eta = 0.0f;  // eta after the epoch
  bool eta_reset = false;  // eta went back to its start value since the sample kept before
  bool tested = false;      // a test set was held out: test_error is its error measure
  float test_error = 0.0f;
};

class ErrorCurve {
 public:
  static constexpr std::size_t kMostSamples = std::size_t{1} << 16;

  // Takes the sample of an epoch: kept when it is one of every spacing()
  // taken, else its eta reset is carried to the next sample kept. Throws
  // std::bad_alloc, with the curve as it was, when there is no room for
  // it (at most kMostSamples samples, about 1.5 MB).
  void add(const ErrorSample& sample);
  // Counts epochs trained, whose samples have been added.
  void count_epochs(long epochs) { epochs_ += epochs; }
  void clear();

  const std::vector<ErrorSample>& samples() const { return samples_; }
  long epochs() const { return epochs_; }  // trained since the build or load
  long spacing() const { return spacing_; }

 private:
  std::vector<ErrorSample> samples_;
  long epochs_ = 0;
  long spacing_ = 1;
  long taken_ = 0;              // samples added since the build or load
  bool reset_pending_ = false;  // an eta reset in a sample not kept
};

}  // namespace quorvel
