#include "correlation/rank_correlation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "correlation/stratum_bitmap.h"
#include "correlation_status.h"
#include "correlation_texts.h"
#include "engine_strings.h"
#include "stats/sorts.h"

namespace vxk::correlation {
namespace {

// Shows "Correlating..." for the pass and puts the window back as it was, whatever way the pass ends.
class ProgressScope {
 public:
  explicit ProgressScope(CorrelationProgress* progress) : progress_(progress) {
    if (progress_) {
      savedCaption_ = progress_->caption();
      progress_->setCaption(LoadEngineString(kStringCorrelating));
    }
  }
  ~ProgressScope() {
    if (progress_) {
      progress_->setPercent(0);
      progress_->setCaption(savedCaption_);
    }
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

  void percent(int value) {
    if (progress_) progress_->setPercent(value);
  }

 private:
  CorrelationProgress* progress_;
  std::string savedCaption_;
};

// The score matrix: per column M scores, and the M iteration numbers that travel with them when sorted.
struct ScoreMatrix {
  ScoreMatrix(int32_t n, int32_t m) : strata(static_cast<std::size_t>(m)), scores(strata * n), numbers(strata * n) {}
  std::span<float> scoreColumn(int32_t c) { return std::span(scores).subspan(c * strata, strata); }
  std::span<int32_t> numberColumn(int32_t c) { return std::span(numbers).subspan(c * strata, strata); }

  std::size_t strata;
  std::vector<float> scores;
  std::vector<int32_t> numbers;
};

// Replaces every row s of the scores by s U, U upper triangular. Columns are done from the last one down,
// so that column j, which needs the old columns 0 .. j, is written only after every column above it.
void MultiplyByFactor(ScoreMatrix& matrix, int32_t n, std::span<const double> factor) {
  std::vector<double> sum(matrix.strata);
  for (int32_t j = n - 1; j >= 0; --j) {
    std::fill(sum.begin(), sum.end(), 0.0);
    for (int32_t k = 0; k <= j; ++k) {
      const double u = factor[static_cast<std::size_t>(k) * n + j];
      const std::span<const float> s = matrix.scoreColumn(k);
      for (std::size_t r = 0; r < matrix.strata; ++r) sum[r] += s[r] * u;
    }
    std::span<float> out = matrix.scoreColumn(j);
    for (std::size_t r = 0; r < matrix.strata; ++r) out[r] = static_cast<float>(sum[r]);
  }
}

// The symmetric matrix with a unit diagonal made from the upper triangle.
void SymmetricFromUpper(std::span<double> a, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    a[static_cast<std::size_t>(i) * n + i] = 1.0;
    for (int32_t j = 0; j < i; ++j) a[static_cast<std::size_t>(i) * n + j] = a[static_cast<std::size_t>(j) * n + i];
  }
}

// u as a float that still lies in stratum k of m: rounding to float must not carry a value near the
// stratum's edge into its neighbour.
float FloatInStratum(double u, int32_t k, int32_t m) {
  float value = static_cast<float>(u);
  while (value > 0 && std::floor(static_cast<double>(value) * m) > k) value = std::nextafter(value, 0.0f);
  while (value < 1 && std::floor(static_cast<double>(value) * m) < k) value = std::nextafter(value, 1.0f);
  return value;
}

// The member's new uniforms, ascending; in a Latin Hypercube run one in each stratum.
std::vector<float> SortedUniforms(const SampleSources& sources, int32_t m, bool latinHypercube) {
  std::vector<float> uniforms(static_cast<std::size_t>(m));
  std::optional<StratumBitmap> strata;
  if (latinHypercube) strata.emplace(m);
  for (float& value : uniforms) {
    const double u = sources.nextUniform();
    if (strata) {
      const StratumBitmap::Pick pick = strata->pick(u);
      value = FloatInStratum(u + static_cast<double>(pick.chosen - pick.natural) / m, pick.chosen, m);
    } else {
      value = static_cast<float>(u);
    }
  }
  stats::sortFloatArray(uniforms);
  return uniforms;
}

// The matrix stage: symmetric, in normal-score terms, checked and repaired, factored; score columns made, multiplied and sorted.
// Fills `scores` (numbers sorted by correlated score) and returns 0, or the pass's failure status.
int16_t SortedScoreColumns(const CorrelationPass& pass, const SampleSources& sources, MatrixReport& report,
                           const GroupOrder& kept, ProgressScope& progress, ScoreMatrix& scores) {
  const int32_t n = pass.order;
  SymmetricFromUpper(pass.matrix, n);
  switch (CheckAndRepairRankMatrix(n, pass.matrix, report)) {
    case MatrixCheck::Valid:
    case MatrixCheck::Repaired: break;
    case MatrixCheck::Refused: return kStatusOutOfMemory;
    case MatrixCheck::Unchecked:
      if (report.errorFlag) *report.errorFlag = 1;
      return kStatusNoConvergence;
  }
  SymmetricFromUpper(pass.matrix, n);
  for (int32_t i = 1; i < n; ++i) std::fill_n(pass.matrix.begin() + static_cast<std::size_t>(i) * n, i, 0.0);
  std::vector<double> work(static_cast<std::size_t>(n));
  // A repaired matrix is singular: its last pivot may be 0 or a rounding below, which leaves that column
  // of the factor as reduced so far, near 0 as it should be.
  CholeskyFactor(pass.matrix, n, work);
  progress.percent(20);

  int32_t firstNew = 0;
  if (pass.kind != CorrelationKind::Corrmat) {
    std::ranges::copy(kept.scores, scores.scoreColumn(0).begin());
    std::ranges::copy(kept.numbers, scores.numberColumn(0).begin());
    firstNew = 1;
  }
  const int32_t lastNew = pass.kind == CorrelationKind::IndepC ? 0 : n;
  if (firstNew < lastNew) {
    // Every column is a permutation of the same M scores: look each up once.
    const std::vector<float> table = NormalScoreTable(sources, pass.strataCount);
    for (int32_t c = firstNew; c < lastNew; ++c)
      MakeNormalScores(sources, table, scores.scoreColumn(c), scores.numberColumn(c));
  }
  progress.percent(40);

  MultiplyByFactor(scores, n, pass.matrix);
  progress.percent(60);

  for (int32_t c = 0; c < n; ++c) stats::sortFloatArray(scores.scoreColumn(c), scores.numberColumn(c));
  progress.percent(80);
  return kStatusOk;
}

}  // namespace

std::vector<float> NormalScoreTable(const SampleSources& sources, int32_t m) {
  std::vector<float> table(static_cast<std::size_t>(m));
  for (int32_t k = 0; k < m; ++k)
    table[k] = static_cast<float>(sources.normalQuantile(static_cast<double>(k + 1) / (m + 1)));
  return table;
}

void MakeNormalScores(const SampleSources& sources, std::span<const float> table, std::span<float> scores,
                      std::span<int32_t> numbers) {
  const auto m = static_cast<int32_t>(scores.size());
  StratumBitmap strata(m);
  for (int32_t i = 0; i < m; ++i) {
    scores[i] = table[strata.pick(sources.nextUniform()).chosen];
    numbers[i] = i;
  }
}

int32_t CholeskyFactor(std::span<double> a, int32_t n, std::span<double> work) {
  auto at = [&](int32_t i, int32_t j) -> double& { return a[static_cast<std::size_t>(i) * n + j]; };
  for (int32_t i = 0; i < n; ++i) {
    double d = at(i, i);
    if (d <= 0) return i;
    d = std::sqrt(d);
    at(i, i) = d;
    work[i] = d;
    for (int32_t j = i + 1; j < n; ++j) {
      const double t = at(i, j) / work[i];
      at(i, j) = t;
      work[j] = t;
      for (int32_t k = i + 1; k <= j; ++k) at(k, j) -= t * work[k];
    }
  }
  return n;
}

int16_t CorrelateGroupSamples(const CorrelationPass& pass, const SampleSources& sources, MatrixReport& report,
                              GroupOrder& kept, std::span<float> samples) {
  const int32_t m = pass.strataCount;
  const int32_t n = pass.order;
  ProgressScope progress(pass.progress);
  try {
    const bool pairGroup = pass.kind != CorrelationKind::Corrmat;
    if (pairGroup && kept.empty()) {
      kept.scores.resize(static_cast<std::size_t>(m));
      kept.numbers.resize(static_cast<std::size_t>(m));
      MakeNormalScores(sources, NormalScoreTable(sources, m), kept.scores, kept.numbers);
    }
    std::optional<ScoreMatrix> scores;
    if (pairGroup || kept.empty()) {
      scores.emplace(n, m);
      if (int16_t status = SortedScoreColumns(pass, sources, report, kept, progress, *scores); status != kStatusOk)
        return status;
      if (!pairGroup) {
        // Keep the sorted numbers of every column for the other members and later blocks.
        kept.numbers = std::move(scores->numbers);
        scores.reset();
      }
      progress.percent(100);
    }
    const std::span<const int32_t> order =
        scores ? std::span<const int32_t>(scores->numberColumn(pass.column))
               : std::span<const int32_t>(kept.numbers).subspan(static_cast<std::size_t>(pass.column) * m, m);

    const std::vector<float> uniforms = SortedUniforms(sources, m, pass.latinHypercube);
    for (int32_t i = 0; i < m; ++i) samples[order[i]] = uniforms[i];
    return kStatusOk;
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
}

std::optional<SampleBlockPosition> SampleBlockOf(int32_t iteration, int32_t strataCount) {
  if (iteration < 0 || strataCount < 1) return std::nullopt;
  return SampleBlockPosition{iteration / strataCount, iteration % strataCount};
}

}  // namespace vxk::correlation
