#include "stats/ranked_values.h"

#include <algorithm>
#include <cmath>

namespace vxk::stats {

namespace {

// A sample of a million values has a few thousand blocks, looked up by halving; an insertion moves a few
// kilobytes at most.
constexpr std::size_t kBlockLength = 512;

// Ascending order with negative zeros before positive ones.
bool before(double a, double b) { return a < b || (a == 0 && b == 0 && std::signbit(a) && !std::signbit(b)); }

}  // namespace

bool RankedValues::insert(std::span<const double> values) {
  // In ascending order the searches of one batch go over the same blocks.
  std::vector<double> ascending(values.begin(), values.end());
  if (!std::is_sorted(ascending.begin(), ascending.end(), before))
    std::sort(ascending.begin(), ascending.end(), before);
  if (empty()) return takeFirst(ascending);
  bool tie = false;
  for (const double x : ascending) insertOne(x, tie);
  return tie;
}

void RankedValues::insertOne(double x, bool& tie) {
  starts_.clear();
  ++size_;
  if (blocks_.empty()) {
    blocks_.push_back({x});
    blocks_.back().reserve(2 * kBlockLength);
    lasts_.push_back(x);
    distinct_ = 1;
    return;
  }
  // The first block with a value after x, else the last one.
  const auto b =
      static_cast<std::size_t>(std::upper_bound(lasts_.begin(), lasts_.end() - 1, x, before) - lasts_.begin());
  std::vector<double>& values = blocks_[b];
  const auto at = std::upper_bound(values.begin(), values.end(), x, before);
  // An equal value stands just before x, or just after it (a zero of the other sign), maybe in a neighbour.
  const bool equalBefore = at != values.begin() ? *(at - 1) == x : b > 0 && lasts_[b - 1] == x;
  const bool equalAfter = at != values.end() ? *at == x : b + 1 < blocks_.size() && blocks_[b + 1].front() == x;
  tie = tie || equalBefore || equalAfter;
  if (!equalBefore && !equalAfter) ++distinct_;
  values.insert(at, x);
  lasts_[b] = values.back();
  if (values.size() < 2 * kBlockLength) return;
  std::vector<double> upper(values.begin() + static_cast<std::ptrdiff_t>(kBlockLength), values.end());
  upper.reserve(2 * kBlockLength);
  values.resize(kBlockLength);
  lasts_[b] = values.back();
  lasts_.insert(lasts_.begin() + static_cast<std::ptrdiff_t>(b) + 1, upper.back());
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
}

bool RankedValues::takeFirst(const std::vector<double>& ascending) {
  bool tie = false;
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    if (i > 0 && ascending[i] == ascending[i - 1])
      tie = true;
    else
      ++distinct_;
  }
  for (std::size_t from = 0; from < ascending.size(); from += kBlockLength) {
    const std::size_t to = std::min(from + kBlockLength, ascending.size());
    std::vector<double> block;
    block.reserve(2 * kBlockLength);
    block.assign(ascending.begin() + static_cast<std::ptrdiff_t>(from),
                 ascending.begin() + static_cast<std::ptrdiff_t>(to));
    lasts_.push_back(block.back());
    blocks_.push_back(std::move(block));
  }
  size_ = ascending.size();
  starts_.clear();
  return tie;
}

std::size_t RankedValues::start(std::size_t block) const {
  if (starts_.size() != blocks_.size()) {
    starts_.resize(blocks_.size());
    std::size_t rank = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      starts_[b] = rank;
      rank += blocks_[b].size();
    }
  }
  return starts_[block];
}

std::size_t RankedValues::below(double t) const {
  // The blocks before the first whose last value is not below t hold only values below it.
  const auto b = static_cast<std::size_t>(std::lower_bound(lasts_.begin(), lasts_.end(), t) - lasts_.begin());
  if (b == blocks_.size()) return size_;
  return start(b) +
         static_cast<std::size_t>(std::lower_bound(blocks_[b].begin(), blocks_[b].end(), t) - blocks_[b].begin());
}

std::size_t RankedValues::upTo(double t) const {
  const auto b = static_cast<std::size_t>(std::upper_bound(lasts_.begin(), lasts_.end(), t) - lasts_.begin());
  if (b == blocks_.size()) return size_;
  return start(b) +
         static_cast<std::size_t>(std::upper_bound(blocks_[b].begin(), blocks_[b].end(), t) - blocks_[b].begin());
}

double RankedValues::operator[](std::size_t rank) const {
  start(0);
  const auto b = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), rank) - starts_.begin()) - 1;
  return blocks_[b][rank - starts_[b]];
}

double RankedValues::firstOfLargest() const {
  const double largest = lasts_.back();
  const auto b = static_cast<std::size_t>(std::lower_bound(lasts_.begin(), lasts_.end() - 1, largest) - lasts_.begin());
  return *std::lower_bound(blocks_[b].begin(), blocks_[b].end(), largest);
}

std::vector<double> RankedValues::values() const {
  std::vector<double> all;
  all.reserve(size_);
  for (const auto& b : blocks_) all.insert(all.end(), b.begin(), b.end());
  return all;
}

}  // namespace vxk::stats
