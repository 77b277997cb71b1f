#include "training/error_curve.h"

#include <algorithm>
#include <cassert>

namespace quorvel {

void ErrorCurve::add(const ErrorSample& sample) {
  if (taken_ % spacing_ != 0) {
    ++taken_;
    reset_pending_ = reset_pending_ || sample.eta_reset;
    return;
  }
  if (samples_.size() == kMostSamples) {
    // Full: keep the samples at even places (taken 0, 2 x spacing, ...),
    // each dropped one's reset carried to the sample after it.
    bool carried = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
      if (i % 2 == 1) {
        carried = carried || samples_[i].eta_reset;
        continue;
      }
      samples_[kept] = samples_[i];
      samples_[kept].eta_reset = samples_[kept].eta_reset || carried;
      carried = false;
      ++kept;
    }
    samples_.resize(kept);
    reset_pending_ = reset_pending_ || carried;
    spacing_ *= 2;
    // The sample taken now is kMostSamples x the old spacing: one of every
    // new spacing too.
    assert(taken_ % spacing_ == 0);
  }
  if (samples_.size() == samples_.capacity()) {
    samples_.reserve(std::min(kMostSamples, std::max<std::size_t>(64, 2 * samples_.capacity())));
  }
  ErrorSample kept = sample;
  kept.eta_reset = kept.eta_reset || reset_pending_;
  samples_.push_back(kept);
  reset_pending_ = false;
  ++taken_;
}

void ErrorCurve::clear() { *this = ErrorCurve(); }

}  // namespace quorvel
