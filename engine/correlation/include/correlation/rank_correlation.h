// Rank-order correlation of the members of a correlation group (Iman and Conover, simple form): columns of
// van der Waerden normal scores, each a random permutation, are multiplied by the Cholesky factor of the
// normal-score correlations that give the target rank-order correlations; each member's block of uniforms is sorted and handed to the iterations in the order of
// its column of correlated scores. The uniforms of a Latin Hypercube run keep one per stratum.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "correlation/matrix_repair.h"

namespace vxk::correlation {

enum class CorrelationKind : int16_t { IndepC = 0, DepC = 1, Corrmat = 2 };

// What a group keeps from one pass to the next (its order block).
struct GroupOrder {
  // Matrix groups: n columns of M iteration numbers, column c sorted by the correlated scores of column c
  // (the first is the iteration with the smallest score). Pair groups: the numbers 0 .. M-1 of the
  // independent column.
  std::vector<int32_t> numbers;
  // Pair groups: the independent column's M scores.
  std::vector<float> scores;

  bool empty() const { return numbers.empty(); }
};

// Where a pass draws from. The uniforms must be fresh draws of the engine's generator, strictly between 0
// and 1, untouched by any armed or pre-generated value.
struct SampleSources {
  std::function<double()> nextUniform;
  double (*normalQuantile)(double probability) = nullptr;  // the standard normal's inverse distribution
};

// The progress window as a pass sees it.
class CorrelationProgress {
 public:
  virtual ~CorrelationProgress() = default;
  virtual std::string caption() const = 0;
  virtual void setCaption(std::string_view text) = 0;
  virtual void setPercent(int percent) = 0;
};

struct CorrelationPass {
  CorrelationKind kind = CorrelationKind::Corrmat;
  int32_t strataCount = 0;  // M, the iterations of one block
  bool latinHypercube = false;
  int32_t order = 0;  // n: 2 for pair groups
  // n x n rank-order correlations, row-major. Only the upper triangle counts; the pass makes it symmetric
  // with a unit diagonal, takes it to normal-score terms, checks and repairs it, then factors it in place.
  std::span<double> matrix;
  int32_t column = 0;                       // the member's matrix column (0 for VexaIndepC, 1 for VexaDepC)
  CorrelationProgress* progress = nullptr;  // null: no progress shown
};

// Fills `samples` (M uniforms, one per iteration of the block) for one member. A matrix group with a kept
// order only draws new uniforms. Status 0; 12 when memory runs out or the user refused to repair an
// invalid matrix (`report` then holds the set flags); 2 when the matrix cannot be checked (the error flag
// is then set, so the run stops).
int16_t CorrelateGroupSamples(const CorrelationPass& pass, const SampleSources& sources, MatrixReport& report,
                              GroupOrder& kept, std::span<float> samples);

// The M normal scores, at probabilities 1/(M+1) .. M/(M+1).
std::vector<float> NormalScoreTable(const SampleSources& sources, int32_t m);

// M scores, a random permutation of the table's, and the numbers 0 .. M-1.
void MakeNormalScores(const SampleSources& sources, std::span<const float> table, std::span<float> scores,
                      std::span<int32_t> numbers);

// Factors the upper triangle of the n x n row-major matrix in place (U with U^T U = C). Returns the index
// of the first non-positive pivot, or n; after such a pivot the rest of the triangle stays partly reduced.
int32_t CholeskyFactor(std::span<double> matrix, int32_t n, std::span<double> work);

// A group member's samples cover blocks of strataCount iterations: they are made at the block's first
// iteration and read at the iteration's row. Empty for a negative iteration or a strata count below 1.
struct SampleBlockPosition {
  int32_t block;
  int32_t row;
};
std::optional<SampleBlockPosition> SampleBlockOf(int32_t iteration, int32_t strataCount);

}  // namespace vxk::correlation
