// A sample that a run lengthens between readings (a series of the run under way, read again at each live
// update): it keeps what the statistics of the whole sample need, so that taking in the values added costs what
// they cost and not what the whole sample does. Only the central moments still take one pass over the values
// kept, which no running sum repeats bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "stats/sample_moments.h"
#include "vxk/sample_statistics.h"

namespace vxk::stats {

class GrowingSample {
 public:
  // Takes in the values that follow those taken before, as a reading of the whole series gives them: doubles in
  // store order, error markers kept, filtered markers left out. False, with the sample as it was, when a value is
  // not a number other than the error marker, which has no place in an order.
  bool append(std::span<const double> values);
  // The same, keeping the values given as the sample's own when they are its first.
  bool append(std::vector<double>&& values);

  std::span<const double> values() const { return given_; }
  std::span<const double> ordered() const { return ordered_; }  // the valid values, ascending
  const SampleFirstPass& firstPass() const { return first_; }
  bool ties() const { return distinct_ < ordered_.size(); }
  // calcSampleMode's answer for the ordered values, with isDiscreteSample's rule.
  void mode(double& mode) const;
  std::size_t keptValues() const { return given_.size() + ordered_.size(); }

 private:
  // All of append but keeping the values given.
  bool takeIn(std::span<const double> values);
  void takeFirst(std::vector<double>&& added);
  void takeMore(const std::vector<double>& added);

  std::vector<double> given_;
  std::vector<double> ordered_;
  SampleFirstPass first_;
  std::size_t distinct_ = 0;
  // The value whose run of equal values is the longest, the smallest on equal runs, and that length.
  double longestRunValue_ = 0;
  std::size_t longestRun_ = 0;
};

}  // namespace vxk::stats
