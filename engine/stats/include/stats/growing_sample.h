// A sample that a run lengthens between readings (a series of the run under way, read again at each live
// update): it keeps what the statistics of the whole sample need, so that taking in the values added, and
// answering, cost what the values added cost and not what the whole sample does. It keeps the values in order,
// not in the order given: the central moments come from running sums while the run goes on; once the run is
// over the two passes over the values as given, which no running sum repeats bit for bit, give them, and the
// caller reads those values again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stats/ranked_values.h"
#include "stats/sample_moments.h"
#include "vxk/sample_statistics.h"

namespace vxk::stats {

class GrowingSample {
 public:
  // Takes in the values that follow those taken before, as a reading of the whole series gives them: doubles in
  // store order, error markers kept, filtered markers left out. False, with the sample as it was, when a value is
  // not a number other than the error marker, which has no place in an order.
  bool append(std::span<const double> values);

  const RankedValues& ordered() const { return ordered_; }  // the valid values, ascending
  const SampleFirstPass& firstPass() const { return first_; }
  // The running sums of the valid values, taken up to date when asked: a series read once, at a run's end, has
  // no use for them.
  const RunningMoments& moments() const;
  bool ties() const { return ordered_.distinct() < ordered_.size(); }
  // calcSampleMode's answer for the ordered values, with isDiscreteSample's rule.
  void mode(double& mode) const;
  std::size_t keptValues() const { return ordered_.size() + pending_.size(); }

 private:
  // The longest run of equal values once the values added (ascending) have joined the ordered ones; first: they
  // are the sample's first.
  void lengthenRuns(const std::vector<double>& added, bool first);

  RankedValues ordered_;
  SampleFirstPass first_;
  mutable RunningMoments moments_;
  // The valid values, as given, that moments_ has not taken yet: those given before the moments were first asked
  // for (their mean is then the origin of the sums), up to a bound; after that none.
  mutable std::vector<double> pending_;
  // The value whose run of equal values is the longest, the smallest on equal runs, and that length.
  double longestRunValue_ = 0;
  std::size_t longestRun_ = 0;
};

}  // namespace vxk::stats
