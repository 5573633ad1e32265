#include "stats/ranked_values.h"

#include <algorithm>
#include <cmath>

namespace vxk::stats {

namespace {

// Long enough that a sample of a million values has a few hundred blocks, short enough that an insertion
// moves a few kilobytes.
constexpr std::size_t kBlockLength = 2048;

// Ascending order with negative zeros before positive ones.
bool before(double a, double b) { return a < b || (a == 0 && b == 0 && std::signbit(a) && !std::signbit(b)); }

}  // namespace

bool RankedValues::insert(std::span<const double> values) {
  bool tie = false;
  for (const double x : values) insertOne(x, tie);
  return tie;
}

void RankedValues::insertOne(double x, bool& tie) {
  starts_.clear();
  ++size_;
  if (blocks_.empty()) {
    blocks_.push_back({x});
    blocks_.back().reserve(kBlockLength);
    return;
  }
  // The first block with a value after x, else the last one.
  auto block = std::upper_bound(blocks_.begin(), blocks_.end() - 1, x,
                                [](double v, const std::vector<double>& b) { return before(v, b.back()); });
  std::vector<double>& values = *block;
  const auto at = std::upper_bound(values.begin(), values.end(), x, before);
  // An equal value stands just before x, or just after it (a zero of the other sign), maybe in a neighbour.
  const bool equalBefore = at != values.begin() ? *(at - 1) == x
                                                : block != blocks_.begin() && (block - 1)->back() == x;
  const bool equalAfter = at != values.end() ? *at == x : block + 1 != blocks_.end() && (block + 1)->front() == x;
  tie = tie || equalBefore || equalAfter;
  values.insert(at, x);
  if (values.size() < 2 * kBlockLength) return;
  std::vector<double> upper(values.begin() + static_cast<std::ptrdiff_t>(kBlockLength), values.end());
  upper.reserve(2 * kBlockLength);
  values.resize(kBlockLength);
  blocks_.insert(block + 1, std::move(upper));
}

void RankedValues::countStarts() const {
  starts_.resize(blocks_.size());
  std::size_t rank = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    starts_[b] = rank;
    rank += blocks_[b].size();
  }
}

double RankedValues::operator[](std::size_t rank) const {
  if (starts_.size() != blocks_.size()) countStarts();
  const auto b = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), rank) - starts_.begin()) - 1;
  return blocks_[b][rank - starts_[b]];
}

double RankedValues::firstOfLargest() const {
  const double largest = blocks_.back().back();
  const auto block = std::lower_bound(blocks_.begin(), blocks_.end() - 1, largest,
                                      [](const std::vector<double>& b, double v) { return b.back() < v; });
  return *std::lower_bound(block->begin(), block->end(), largest);
}

std::vector<double> RankedValues::values() const {
  std::vector<double> all;
  all.reserve(size_);
  for (const auto& b : blocks_) all.insert(all.end(), b.begin(), b.end());
  return all;
}

}  // namespace vxk::stats
