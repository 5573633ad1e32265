// Tables of a family's inverse, for the many samples of one family and parameters in a long run:
//
// - a continuous family's inverse cumulative as piecewise polynomials of degree 5 in the probability,
//   Newton's interpolation through the family's own cumulative at the Chebyshev-Lobatto points of each
//   interval of values, the intervals shortened until the probability's error |u - F(x(u))| stays below
//   kTableError between the nodes; the probabilities below kTailProbability and above 1 - kTailProbability
//   are left to the family's own quantile;
// - a discrete family's cumulative probabilities at each of its values between those two probabilities,
//   searched from a guide index: the same value as the family's own quantile (which searches the same
//   cumulative), beyond them that quantile itself.
//
// A table is a function of the family's model alone, so every process and thread that builds one for the
// same parameters gets the same table. Tables are kept for the library's life, one per family and
// parameters, and shared by every prepared inverse of those.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace denslib {

// The largest error in probability of a continuous table, and the share of the probability at each end that
// the family's own quantile keeps.
constexpr double kTableError = 1e-12;
constexpr double kTailProbability = 1e-10;

// One interval's polynomial in t = u - start: c0 + t (c1 + (t - t1) (c2 + (t - t2) (c3 + (t - t3) (c4 + (t - t4) c5)))).
struct InversePiece {
  double start;
  std::array<double, 4> nodes;  // t1 .. t4
  std::array<double, 6> coefficients;

  double value(double u) const {
    const double t = u - start;
    double r = coefficients[5];
    for (int j = 3; j >= 0; --j) r = r * (t - nodes[j]) + coefficients[j + 1];
    return r * t + coefficients[0];
  }
};

// The smallest index i of a sorted `edges` (first .. last) with u < edges[i + 1], from the guide's entry for u.
struct GuideIndex {
  double first = 0, scale = 0;
  std::vector<std::uint32_t> entries;

  void build(std::span<const double> edges, std::size_t buckets);
  std::uint32_t start(double u) const {
    const double at = (u - first) * scale;
    return entries[at < static_cast<double>(entries.size()) ? static_cast<std::size_t>(at) : entries.size() - 1];
  }
};

struct ContinuousTable {
  double uFirst = 0, uLast = 0;  // the table serves uFirst <= u < uLast
  double lower = 0, upper = 0;   // the support's ends
  std::vector<double> starts;    // each piece's first probability, then uLast
  std::vector<InversePiece> pieces;
  GuideIndex guide;

  bool serves(double u) const { return u >= uFirst && u < uLast; }
  double value(double u) const {
    std::uint32_t i = guide.start(u);
    while (starts[i + 1] <= u) ++i;
    while (starts[i] > u) --i;
    const double x = pieces[i].value(u);
    return x < lower ? lower : (x > upper ? upper : x);
  }
  std::size_t bytes() const { return starts.size() * 8 + pieces.size() * sizeof(InversePiece) + guide.entries.size() * 4; }
};

struct DiscreteTable {
  double first = 0;                  // the value of cumulatives[1]
  std::vector<double> cumulatives;  // F below the first value, then F at each value
  GuideIndex guide;

  // Serves below < t <= the last cumulative probability.
  bool serves(double t) const { return t > cumulatives.front() && t <= cumulatives.back(); }
  // The smallest value whose cumulative probability reaches t.
  double value(double t) const {
    std::uint32_t i = guide.start(t);
    while (cumulatives[i] < t) ++i;
    while (cumulatives[i - 1] >= t) --i;
    return first + (i - 1);
  }
  std::size_t bytes() const { return cumulatives.size() * 8 + guide.entries.size() * 4; }
};

// A family and its parameters, bit for bit.
using TableKey = std::array<std::uint64_t, 6>;

// The table of `key`, built by `build` (which answers none where no table serves) the first time it is
// asked for; none once the tables kept pass their limit.
const ContinuousTable* keptTable(const TableKey& key, std::optional<ContinuousTable> (*build)(const void*),
                                 const void* model);
const DiscreteTable* keptTable(const TableKey& key, std::optional<DiscreteTable> (*build)(const void*),
                               const void* model);

// Newton's divided differences of the values xs at the probabilities ts (ts[0] = 0), into the piece.
void fitPiece(const std::array<double, 6>& ts, const std::array<double, 6>& xs, double start, InversePiece& piece);

// The probability between the doubles on either side of x: what the last place of a value can tell.
template <class M>
double ulpProbability(const M& m, double x) {
  return std::abs(m.cdf(std::nextafter(x, std::numeric_limits<double>::infinity())) -
                  m.cdf(std::nextafter(x, -std::numeric_limits<double>::infinity())));
}

// The piece of values [a, b] (cumulative probabilities fa and fb, of which `known` holds the one already
// computed: fa when growing to the right, fb to the left), and its largest error in probability at the points
// between its nodes, less what one unit in the last place of the value there moves the probability (which no
// value of doubles does better, the family's own quantile neither).
template <class M>
double fitPieceOver(const M& m, double a, double b, bool rightward, double known, InversePiece& piece, double& fa,
                    double& fb) {
  std::array<double, 6> xs{}, us{}, ts{};
  const double half = 0.5 * (b - a), middle = a + half;
  for (int j = 0; j < 6; ++j) {
    xs[j] = j == 0 ? a : j == 5 ? b : middle - half * std::cos(j * std::numbers::pi / 5);
    us[j] = (rightward && j == 0) || (!rightward && j == 5) ? known : m.cdf(xs[j]);
  }
  fa = us[0], fb = us[5];
  for (int j = 0; j < 6; ++j) {
    ts[j] = us[j] - us[0];
    if (j > 0 && !(ts[j] > ts[j - 1])) return std::numeric_limits<double>::infinity();
  }
  fitPiece(ts, xs, us[0], piece);
  double error = 0;
  for (int j = 0; j < 5; ++j) {
    const double u = us[0] + 0.5 * (ts[j] + ts[j + 1]);
    const double x = piece.value(u), f = m.cdf(x);
    if (!(x >= xs[j] && x <= xs[j + 1])) return std::numeric_limits<double>::infinity();  // not monotone
    double e = std::abs(u - f);
    if (e > 0.3 * kTableError) e -= ulpProbability(m, x);
    if (!(e >= 0)) e = e < 0 ? 0 : std::numeric_limits<double>::infinity();
    error = std::max(error, e);
  }
  return error;
}

// The continuous table of a model with lower(), upper(), cdf(x) and quantile(u): pieces grown from the median
// to either tail, each as long as its error allows; a side whose values no piece can follow further (where
// the family's cumulative loses its precision) ends there. None where the pieces would not cover 99 % of
// the probability within kMostPieces.
template <class M>
std::optional<ContinuousTable> buildContinuousTable(const M& m) {
  constexpr std::size_t kMostPieces = 4096;
  constexpr double kBuildError = 0.3 * kTableError;  // the error between the nodes is checked at points only
  ContinuousTable table;
  table.lower = m.lower();
  table.upper = m.upper();
  const double first = std::max(m.quantile(kTailProbability), table.lower);
  const double last = std::min(m.quantile(1 - kTailProbability), table.upper);
  const double median = m.quantile(0.5);
  if (!std::isfinite(first) || !std::isfinite(last) || !(first < median && median < last)) return std::nullopt;
  const double quartiles = m.quantile(0.75) - m.quantile(0.25);
  const double firstStep = std::isfinite(quartiles) && quartiles > 0 ? quartiles / 8 : (last - first) / 64;
  const double medianProbability = m.cdf(median);
  std::vector<InversePiece> left, right;
  std::size_t tries = 0;
  // Grows pieces from the median towards `end`; the probability where they stop.
  const auto grow = [&](bool rightward, double end, std::vector<InversePiece>& pieces) {
    double from = median, known = medianProbability, step = firstStep;
    while (rightward ? from < end : from > end) {
      if (left.size() + right.size() >= kMostPieces || ++tries > 8 * kMostPieces) break;
      // Towards a bound of the support, a piece spans at most 15/16 of its distance from the bound: the values
      // of a piece are good to a unit in the last place of its largest, which a density rising without limit
      // at the bound (a beta's or gamma's of shape below 1) would turn into large errors in probability.
      const double bound = rightward ? table.upper : table.lower;
      const double near = std::isfinite(bound) ? bound + (from - bound) / 16 : end;
      const double to = rightward ? std::min({from + step, end, near}) : std::max({from - step, end, near});
      const double a = rightward ? from : to, b = rightward ? to : from;
      if (!(0.5 * (b - a) > 64 * std::numeric_limits<double>::epsilon() * std::abs(a + 0.5 * (b - a)))) break;
      InversePiece piece{};
      double fa = 0, fb = 0;
      const double error = fitPieceOver(m, a, b, rightward, known, piece, fa, fb);
      const double change = error == 0 ? 2.0 : 0.9 * std::pow(kBuildError / error, 1.0 / 6);
      step = (b - a) * std::clamp(change, 0.2, 2.0);
      if (!(error <= kBuildError)) continue;
      pieces.push_back(piece);
      from = to;
      known = rightward ? fb : fa;
    }
    return known;
  };
  table.uFirst = grow(false, first, left);
  table.uLast = grow(true, last, right);
  if (!(table.uFirst <= 0.005 && table.uLast >= 0.995)) return std::nullopt;
  table.pieces.assign(left.rbegin(), left.rend());
  table.pieces.insert(table.pieces.end(), right.begin(), right.end());
  // Each piece checked again at seven points of its probabilities: a table that misses anywhere is none.
  for (std::size_t i = 0; i < table.pieces.size(); ++i) {
    const double from = table.pieces[i].start;
    const double to = i + 1 < table.pieces.size() ? table.pieces[i + 1].start : table.uLast;
    for (int k = 1; k < 8; ++k) {
      const double u = from + k * (to - from) / 8, x = table.pieces[i].value(u);
      if (!(std::abs(u - m.cdf(x)) - ulpProbability(m, x) <= kTableError / 2)) return std::nullopt;
    }
  }
  for (const InversePiece& piece : table.pieces) table.starts.push_back(piece.start);
  table.starts.push_back(table.uLast);
  table.guide.build(table.starts, 2 * table.pieces.size());
  return table;
}

// The discrete table of a model with lower(), upper(), cdf(k) and quantile(t); none beyond kMostValues values.
template <class M>
std::optional<DiscreteTable> buildDiscreteTable(const M& m) {
  constexpr double kMostValues = 65536;
  const double first = m.quantile(kTailProbability), last = m.quantile(1 - kTailProbability);
  if (!std::isfinite(first) || !std::isfinite(last) || !(first <= last) || last - first + 1 > kMostValues)
    return std::nullopt;
  DiscreteTable table;
  table.first = first;
  table.cumulatives.push_back(first > m.lower() ? m.cdf(first - 1) : 0.0);
  for (double k = first; k <= last; ++k) table.cumulatives.push_back(m.cdf(k));
  for (const double f : table.cumulatives)
    if (!(f >= 0 && f <= 1)) return std::nullopt;
  if (!(table.cumulatives.back() > table.cumulatives.front())) return std::nullopt;
  table.guide.build(table.cumulatives, table.cumulatives.size());
  return table;
}

}  // namespace denslib
