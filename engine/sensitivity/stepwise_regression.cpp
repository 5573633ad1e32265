// The augmented matrix A has q = 2 p + 1 rows and columns: rows and columns 0 .. p hold the correlation
// matrix of the inputs (0 .. p-1) and the output (p); row j (j < p) has 1 in column p + 1 + j and row
// p + 1 + j has -1 in column j. A Gauss-Jordan step on A[k][k] enters input k; afterwards A[p+1+j][p] is the
// standardised coefficient of an input j in the model, A[p+1+j][p+1+j] the diagonal of the inverse of the
// model's correlation matrix, and A[p][p] the share of the output's variance left unexplained. The step
// on row j and column p + 1 + j takes input j out again.
#include "sensitivity/stepwise_regression.h"

#include <cmath>
#include <new>
#include <vector>

#include "stats/stats_status.h"
#include "vxk/value_markers.h"

namespace vxk::sensitivity {

namespace {

// Below this residual share every remaining input enters (its F is taken as infinite).
constexpr double kSmallResidual = 0.0001;
// Residuals and inverse diagonals closer to 0 than this count as 0.
constexpr double kNearZero = 1e-05;
constexpr double kInfiniteF = 1e34;

bool usable(float x) { return !isErrorValue(x) && !isFilteredValue(x); }

// The error marker is a not-a-number, and arithmetic on it gives other not-a-numbers: an entry that
// depends on a variable without values is recognised as not a number.
bool unknown(double x) { return std::isnan(x); }

class StepwiseRegression {
 public:
  StepwiseRegression(std::size_t p, std::size_t n)
      : p_(p),
        q_(2 * p + 1),
        n_(n),
        a_(q_ * q_),
        means_(p + 1),
        scales_(p + 1),
        fToRemove_(p),
        criteria_(p),
        inModel_(p),
        justRemoved_(p),
        skipped_(p) {}

  std::int16_t buildMatrix(const SimulationSeries& series, std::int32_t output, std::span<const std::int32_t> inputs);
  void run();
  void writeResults(const RegressionResults& results) const;

 private:
  double& at(std::size_t row, std::size_t column) { return a_[row * q_ + column]; }
  double at(std::size_t row, std::size_t column) const { return a_[row * q_ + column]; }

  // Reads variable v and keeps its deviations from its mean (0 where it has no usable value).
  std::int16_t readVariable(const SimulationSeries& series, SeriesKind kind, std::int32_t index, std::size_t v,
                            std::span<float> stored, std::span<float> deviations);
  void correlate(std::span<const float> deviations);
  // The input to enter next, or -1 when none passes the F test.
  std::ptrdiff_t chooseEntry(std::ptrdiff_t df);
  void removeWeakInputs(std::ptrdiff_t& df);
  // Gauss-Jordan step on (row, column) dividing by pivot; false for a zero pivot.
  bool step(std::size_t row, std::size_t column, double pivot);

  std::size_t p_, q_, n_;
  std::vector<double> a_;
  std::vector<double> means_, scales_;
  std::vector<double> fToRemove_, criteria_;
  std::vector<char> inModel_, justRemoved_, skipped_;
};

std::int16_t StepwiseRegression::readVariable(const SimulationSeries& series, SeriesKind kind, std::int32_t index,
                                              std::size_t v, std::span<float> stored, std::span<float> deviations) {
  if (const std::int16_t status = series.read(kind, index, stored); status != stats::kStatusOk) return status;
  double sum = 0;
  std::size_t count = 0;
  for (const float x : stored) {
    if (!usable(x)) continue;
    sum += x;
    ++count;
  }
  if (count == 0) {
    means_[v] = scales_[v] = kErrorDouble;
    std::fill(deviations.begin(), deviations.end(), 0.0f);
    return stats::kStatusOk;
  }
  const double mean = sum / static_cast<double>(count);
  double squares = 0;
  for (std::size_t i = 0; i < n_; ++i) {
    if (!usable(stored[i])) {
      deviations[i] = 0;
      continue;
    }
    const double d = stored[i] - mean;
    squares += d * d;
    deviations[i] = static_cast<float>(d);
  }
  means_[v] = mean;
  scales_[v] = std::sqrt(squares);
  return stats::kStatusOk;
}

// Pairwise sums over the observations where both variables have values: a missing value's deviation is
// 0 and adds nothing. Four columns at a time share each load and keep four independent sums going.
void StepwiseRegression::correlate(std::span<const float> deviations) {
  const std::size_t variables = p_ + 1;
  auto column = [&](std::size_t v) { return deviations.data() + v * n_; };
  auto store = [&](std::size_t v, std::size_t w, double sum) {
    double r;
    if (isErrorValue(scales_[v]) || isErrorValue(scales_[w]))
      r = kErrorDouble;
    else if (const double product = scales_[v] * scales_[w]; product == 0)
      r = 0;
    else
      r = sum / product;
    at(v, w) = at(w, v) = r;
  };
  for (std::size_t v = 0; v < variables; ++v) {
    at(v, v) = 1;
    const float* x = column(v);
    std::size_t w = v + 1;
    for (; w + 4 <= variables; w += 4) {
      const float *y0 = column(w), *y1 = column(w + 1), *y2 = column(w + 2), *y3 = column(w + 3);
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (std::size_t i = 0; i < n_; ++i) {
        const double d = x[i];
        s0 += d * y0[i];
        s1 += d * y1[i];
        s2 += d * y2[i];
        s3 += d * y3[i];
      }
      store(v, w, s0);
      store(v, w + 1, s1);
      store(v, w + 2, s2);
      store(v, w + 3, s3);
    }
    for (; w < variables; ++w) {
      const float* y = column(w);
      double s = 0;
      for (std::size_t i = 0; i < n_; ++i) s += static_cast<double>(x[i]) * y[i];
      store(v, w, s);
    }
  }
}

std::int16_t StepwiseRegression::buildMatrix(const SimulationSeries& series, std::int32_t output,
                                             std::span<const std::int32_t> inputs) {
  std::vector<float> stored(n_);
  std::vector<float> deviations((p_ + 1) * n_);
  for (std::size_t v = 0; v <= p_; ++v) {
    const bool isOutput = v == p_;
    const std::int16_t status =
        readVariable(series, isOutput ? SeriesKind::output : SeriesKind::input, isOutput ? output : inputs[v], v,
                     stored, std::span(deviations).subspan(v * n_, n_));
    if (status != stats::kStatusOk) return status;
  }
  correlate(deviations);
  for (std::size_t j = 0; j < p_; ++j) {
    at(j, p_ + 1 + j) = 1;
    at(p_ + 1 + j, j) = -1;
  }
  return stats::kStatusOk;
}

bool StepwiseRegression::step(std::size_t row, std::size_t column, double pivot) {
  if (pivot == 0) return false;
  // Row `row` stays as it was until every other row has used it.
  const double* pivotRow = &a_[row * q_];
  for (std::size_t i = 0; i < q_; ++i) {
    if (i == row) continue;
    double* target = &a_[i * q_];
    const double factor = target[column] / pivot;
    for (std::size_t c = 0; c < q_; ++c) target[c] -= pivotRow[c] * factor;
  }
  for (std::size_t c = 0; c < q_; ++c) a_[row * q_ + c] /= pivot;
  return true;
}

std::ptrdiff_t StepwiseRegression::chooseEntry(std::ptrdiff_t df) {
  const std::size_t p = p_;
  for (std::size_t j = 0; j < p; ++j) {
    const double diagonal = at(j, j);
    criteria_[j] = diagonal == 0 ? kErrorDouble : at(j, p) * at(p, j) / diagonal;
    skipped_[j] = 0;
  }
  const double rYY = at(p, p);
  for (;;) {
    std::ptrdiff_t best = -1;
    for (std::size_t j = 0; j < p; ++j) {
      if (inModel_[j] || skipped_[j] || unknown(criteria_[j])) continue;
      if (best < 0 || criteria_[j] > criteria_[static_cast<std::size_t>(best)]) best = static_cast<std::ptrdiff_t>(j);
    }
    if (best < 0) return -1;
    const double c = criteria_[static_cast<std::size_t>(best)];
    const double f =
        rYY > kSmallResidual && std::abs(c - rYY) > kNearZero ? static_cast<double>(df) * c / (rYY - c) : kInfiniteF;
    if (f > kFToEnter) return best;
    skipped_[static_cast<std::size_t>(best)] = 1;
  }
}

void StepwiseRegression::removeWeakInputs(std::ptrdiff_t& df) {
  const std::size_t p = p_;
  std::fill(justRemoved_.begin(), justRemoved_.end(), 0);
  const double rYY = std::abs(at(p, p)) < kNearZero ? 0 : at(p, p);
  for (std::size_t j = 0; j < p; ++j) {
    if (!inModel_[j]) continue;
    const double inverse = std::abs(at(p + 1 + j, p + 1 + j)) < kNearZero ? 0 : at(p + 1 + j, p + 1 + j);
    const double beta = at(j, p);
    fToRemove_[j] = rYY == 0 || inverse == 0 ? kInfiniteF : static_cast<double>(df + 1) * beta * beta / (rYY * inverse);
  }
  for (std::size_t j = 0; j < p; ++j) {
    if (!inModel_[j] || !(fToRemove_[j] < kFToRemove)) continue;
    if (!step(j, p + 1 + j, at(p + 1 + j, p + 1 + j))) return;
    justRemoved_[j] = 1;
    inModel_[j] = 0;
    ++df;
  }
}

void StepwiseRegression::run() {
  auto df = static_cast<std::ptrdiff_t>(n_) - 2;
  for (int pass = 0; pass < kMostRegressionPasses; ++pass) {
    const std::ptrdiff_t chosen = chooseEntry(df);
    // An input taken out in the previous pass would only cycle in and out again.
    if (chosen < 0 || justRemoved_[static_cast<std::size_t>(chosen)]) return;
    const auto k = static_cast<std::size_t>(chosen);
    inModel_[k] = 1;
    --df;
    if (!step(k, k, at(k, k))) return;
    removeWeakInputs(df);
  }
}

void StepwiseRegression::writeResults(const RegressionResults& results) const {
  const std::size_t p = p_;
  const double scaleY = scales_[p];
  double intercept = means_[p];
  for (std::size_t j = 0; j < p; ++j) {
    const double beta = inModel_[j] ? at(p + 1 + j, p) : 0;
    // An input without spread (or without values) can enter only once the output is explained; it
    // carries no coefficient.
    const bool scaled = beta != 0 && scales_[j] > 0 && !isErrorValue(scales_[j]) && !isErrorValue(scaleY);
    const double coefficient = scaled ? beta * scaleY / scales_[j] : 0;
    if (coefficient != 0) intercept -= coefficient * means_[j];
    if (!results.standardised.empty()) results.standardised[j] = beta;
    if (!results.coefficients.empty()) results.coefficients[j] = coefficient;
  }
  if (!results.coefficients.empty()) results.coefficients[p] = intercept;
  if (results.rSquared) *results.rSquared = 1 - at(p, p);
}

}  // namespace

std::int16_t stepwiseRegression(const SimulationSeries& series, std::int32_t output,
                                std::span<const std::int32_t> inputs, const RegressionResults& results) {
  if (inputs.size() > kMostRegressionInputs) return stats::kStatusOutOfMemory;
  try {
    StepwiseRegression regression(inputs.size(), static_cast<std::size_t>(std::max(series.length(), 0)));
    if (const std::int16_t status = regression.buildMatrix(series, output, inputs); status != stats::kStatusOk)
      return status;
    regression.run();
    regression.writeResults(results);
  } catch (const std::bad_alloc&) {
    return stats::kStatusOutOfMemory;
  }
  return stats::kStatusOk;
}

}  // namespace vxk::sensitivity
