// A growing sample kept in ascending order in blocks of bounded length: values join in time proportional to a
// block, not to the whole sample, and any value is found by its rank.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vxk::stats {

class RankedValues {
 public:
  // Valid values (no error marker) in any order join the sample, each after the values equal to it, with
  // negative zeros before positive ones, as a sort of the whole sample orders them. Whether one of them
  // equals another value of the sample.
  bool insert(std::span<const double> values);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // How many of the values differ from each other (zeros of both signs are one value).
  std::size_t distinct() const { return distinct_; }
  // How many values are below t, and how many are not above it: the ranks a search of the sorted sample gives.
  std::size_t below(double t) const;
  std::size_t upTo(double t) const;
  // The value of rank `rank` (from 0) in ascending order; rank < size().
  double operator[](std::size_t rank) const;
  // The first of the values equal to the largest: the maximum as a scan in ascending order finds it (a
  // negative zero before positive ones).
  double firstOfLargest() const;
  std::vector<double> values() const;

 private:
  void insertOne(double x, bool& tie);
  // The first values of a sample, ascending, cut into blocks.
  bool takeFirst(const std::vector<double>& ascending);
  std::size_t start(std::size_t block) const;

  std::vector<std::vector<double>> blocks_;
  std::vector<double> lasts_;  // each block's last value, searched without reaching into the blocks
  std::size_t size_ = 0;
  std::size_t distinct_ = 0;
  mutable std::vector<std::size_t> starts_;  // rank of each block's first value; empty until looked at
};

}  // namespace vxk::stats
