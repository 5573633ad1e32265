// The outcome profile of an evaluated tree seen from one of its nodes: the distinct end values below it,
// each with its probability relative to that node, and the profile's statistics.
#include "outcome_profile.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "caller_records.h"
#include "exports.h"
#include "node_values.h"
#include "tree_table.h"
#include "tree_walk.h"

namespace kestra {
namespace {

struct Profile {
  std::vector<double> values;
  std::vector<double> probabilities;
};
Profile profile;

constexpr int kInsertionCutOff = 20;

void SwapPairs(std::vector<double>& keys, std::vector<double>& values, int a, int b) {
  std::swap(keys[std::size_t(a)], keys[std::size_t(b)]);
  std::swap(values[std::size_t(a)], values[std::size_t(b)]);
}

}  // namespace

// Sorts two parallel arrays by the first, ascending: the largest key placed last guards the quicksort's scans,
// ranges of 20 or fewer are left to one final insertion sort.
void SortPairs(std::vector<double>& keys, std::vector<double>& values) {
  const int n = int(keys.size());
  if (n < 2) return;
  int largest = 0;
  for (int i = 1; i < n; ++i)
    if (keys[std::size_t(i)] > keys[std::size_t(largest)]) largest = i;
  SwapPairs(keys, values, largest, n - 1);
  std::vector<std::pair<int, int>> ranges{{0, n - 2}};
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    while (hi - lo + 1 > kInsertionCutOff) {
      SwapPairs(keys, values, (lo + hi) / 2, lo);
      const double pivot = keys[std::size_t(lo)];
      int i = lo + 1, j = hi;
      while (true) {
        while (keys[std::size_t(i)] < pivot) ++i;
        while (keys[std::size_t(j)] > pivot) --j;
        if (i > j) break;
        SwapPairs(keys, values, i++, j--);
      }
      SwapPairs(keys, values, lo, j);
      ranges.emplace_back(lo, j - 1);
      lo = i;
    }
  }
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && keys[std::size_t(j)] < keys[std::size_t(j - 1)]; --j) SwapPairs(keys, values, j, j - 1);
}

}  // namespace kestra

using namespace kestra;

KESTRA_API int32_t DendCalcProfile(const char* workbookName, int16_t isTree, int32_t tree, int16_t start,
                                   uint8_t valueKind, int32_t* leftOut) {
  if (tree < 0 || tree >= kTreeSlots) return FindWorkbookTrees(workbookName) < 0 ? -1 : -2;
  const TreeLookup found = LookUpTreeNode(workbookName, isTree != 0 ? tree : tree + kTreeSlots, start);
  if (found.code != 0) return found.code;
  profile = Profile{};
  int32_t left = 0;
  const DendTreeRecord& record = *found.record;
  const ZeroCountedProbability origin = found.node->pathProbability;
  WalkTree(record, found.nodeNumber, [&] {
    const DendNode& node = *NodeAt(record, Trees().walkNode);
    if (node.type != kEndNode) return true;
    const NodeValue p = EffectiveValue(Quotient(node.pathProbability, origin));
    // The certainty equivalent of an end node is its value; kinds other than utility take the value.
    const NodeValue x = valueKind == 1 ? node.expectedUtility : node.expectedValue;
    // An end that cannot be reached is no outcome; one whose value or probability is not numeric is left out,
    // and counted, whatever its probability.
    if (p.notNumeric != 0 || x.notNumeric != 0) {
      ++left;
    } else if (p.value != 0) {
      profile.values.push_back(x.value);
      profile.probabilities.push_back(p.value);
    }
    return true;
  });
  SortPairs(profile.values, profile.probabilities);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < profile.values.size(); ++i) {
    if (kept > 0 && profile.values[i] == profile.values[kept - 1]) {
      profile.probabilities[kept - 1] += profile.probabilities[i];
    } else {
      profile.values[kept] = profile.values[i];
      profile.probabilities[kept] = profile.probabilities[i];
      ++kept;
    }
  }
  profile.values.resize(kept);
  profile.probabilities.resize(kept);
  if (leftOut != nullptr) *leftOut = left;
  return int32_t(kept);
}

// Copies the profile's pairs; its size, or kArrayTooShort (nothing written) when it holds more than the capacity.
KESTRA_API int32_t DendGetProfile(double* values, double* probabilities, int32_t capacity) {
  const int32_t n = int32_t(profile.values.size());
  if (n > 0 && (values == nullptr || probabilities == nullptr || n > capacity)) return kArrayTooShort;
  for (int32_t i = 0; i < n; ++i) {
    values[i] = profile.values[std::size_t(i)];
    probabilities[i] = profile.probabilities[std::size_t(i)];
  }
  return n;
}

// Minimum, maximum, mean, standard deviation, skewness, kurtosis, mode and whether the mode is unique, into
// the caller's 58-byte record.
KESTRA_API int16_t DendCalcProfileStats(uint8_t* stats) {
  const std::vector<double>& v = profile.values;
  const std::vector<double>& p = profile.probabilities;
  const std::size_t n = v.size();
  if (n == 0) return 0;
  double minimum = v[0], maximum = v[0], total = 0, weighted = 0;
  for (std::size_t i = 0; i < n; ++i) {
    minimum = std::min(minimum, v[i]);
    maximum = std::max(maximum, v[i]);
    total += p[i];
    weighted += v[i] * p[i];
  }
  const double mean = weighted / total;
  double m2 = 0, m3 = 0, m4 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = v[i] - mean;
    m2 += p[i] * d * d;
    m3 += p[i] * d * d * d;
    m4 += p[i] * d * d * d * d;
  }
  const double variance = m2 / total;
  double deviation = 0, skewness = 0, kurtosis = 0;
  if (variance > 0) {
    deviation = std::sqrt(variance);
    skewness = m3 / (deviation * total * variance);
    kurtosis = m4 / (variance * total * variance);
  }
  std::size_t best = 0;
  int16_t ties = 1;
  for (std::size_t i = 1; i < n; ++i) {
    if (p[i] == p[best]) {
      ++ties;
    } else if (p[i] > p[best]) {
      best = i;
      ties = 1;
    }
  }
  const double fields[] = {minimum, maximum, mean, deviation, skewness, kurtosis, v[best]};
  for (std::size_t f = 0; f < 7; ++f) PutField(stats, 8 * f, fields[f]);
  PutField<int16_t>(stats, 56, ties == 1 ? 1 : 2);
  return 1;
}
