// The error of every 20th epoch of the training runs since the network was
// built or loaded, as the runs print it, and beside it the test set's error
// when one was held out: what "show curve" draws.
#pragma once

#include <vector>

namespace quorvel {

struct ErrorSample {
  long epoch = 0;   // epochs trained since the build or load, this one included
  float error = 0.0f;
  float eta = 0.0f;  // eta after the epoch
  bool eta_reset = false;  // eta went back to its start value since the last sample
  bool tested = false;      // a test set was held out: test_error is its error measure
  float test_error = 0.0f;
};

struct ErrorCurve {
  std::vector<ErrorSample> samples;
  long epochs = 0;  // epochs trained since the build or load

  void clear() {
    samples.clear();
    epochs = 0;
  }
};

}  // namespace quorvel
