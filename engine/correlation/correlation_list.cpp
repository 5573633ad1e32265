// Named correlation matrices and their instances. Every instance makes its normal score columns and the
// correlated positions of its iterations once per simulation (once per run with a fixed seed); every
// member column then sorts a block of uniforms into those positions.
#include "correlation_list.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "correlation/matrix_repair.h"
#include "correlation/rank_correlation.h"
#include "correlation_status.h"
#include "crc32.h"
#include "engine_library.h"
#include "instance_table.h"
#include "lifecycle/input_uniforms.h"
#include "lifecycle/random_generator.h"
#include "uniform_sources.h"
#include "vxk/correlation.h"
#include "vxk/distributions.h"
#include "vxk/lifecycle.h"

namespace vxk::correlation {
namespace {

// Seeds are reduced below this bound, so the cast to int32_t in SeededGenerator stays
// non-negative.
inline constexpr uint32_t kSeedModulus = 0x80000000u;  // 2^31

// One column's share of an instance. Its generator stands just after the draws of `block`, so a
// later block is reached by drawing on, an earlier one only by reseeding.
struct ListMember {
  bool ready = false;  // samples made from the current positions
  int32_t block = -1;  // the block of iterations the samples cover
  RandomState generator{};
  std::vector<double> samples;  // strataCount uniforms
};

// The flags form a chain: new scores clear positionsReady, and new positions clear ready in every
// member. Code that changes one stage must clear the flag of the next, or stale samples are
// served. Both arrays are stored column after column, so row r of column j is at j * strataCount +
// r.
struct ListInstance {
  std::string name;
  std::vector<double> scores;      // n columns of strataCount normal scores
  std::vector<int32_t> positions;  // n columns: each iteration's place in its column sorted ascending
  std::vector<ListMember> members;
  RandomState generator{};
  uint32_t seed = 1;
  bool scoresReady = false;
  bool positionsReady = false;
};

// `matrix` is kept unrepaired because later registrations are compared with it and the instance
// seed hashes it; sampling multiplies by workMatrix instead.
struct ListMatrix {
  int32_t order = 0;
  std::vector<double> matrix;      // as registered
  std::vector<double> workMatrix;  // checked, repaired, then its Cholesky factor (upper triangle)
  bool prepared = false;
  std::string name;
  std::vector<ListInstance> instances;
};

// Callers hold indices into this vector and into `instances`. Entries are appended, and removed
// singly only when the registration that added them runs out of memory, so an index stays valid
// until ResetList.
std::vector<ListMatrix> list;  // this process's list

bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

RandomState SeededGenerator(uint32_t seed) {
  RandomState generator{};
  // A seed of 0 would draw a seed from the clock: the numbers would no longer repeat.
  SeedRandomState(generator, static_cast<int32_t>(seed == 0 ? 1 : seed));
  return generator;
}

template <typename T>
uint32_t CrcOf(const T& value) {
  return Crc32({reinterpret_cast<const uint8_t*>(&value), sizeof value});
}

uint32_t InstanceSeed(const EngineInstanceState& state, int32_t m, const ListMatrix& matrix,
                      const std::string& instanceName) {
  // With a fixed seed k is 0 in every simulation, so the seed repeats; otherwise simulation 0
  // gives 1, simulation 1 gives 2, and so on.
  const int32_t k = state.runSeedFixed ? 0 : state.currentSimulation + 1;
  const int32_t runSeed = state.runSeed;
  // The unsigned sum may wrap, which is harmless for a seed. Here m is the matrix's index in the
  // list, not a number of strata.
  const uint32_t sum =
      CrcOf(m) +
      Crc32({reinterpret_cast<const uint8_t*>(matrix.matrix.data()), matrix.matrix.size() * sizeof(double)}) +
      Crc32({reinterpret_cast<const uint8_t*>(instanceName.data()), instanceName.size()}) + CrcOf(runSeed) + CrcOf(k);
  return sum % kSeedModulus;
}

// Position t + floor((M - t) u) of a permutation being shuffled: its value, moved to place t.
int32_t ShuffleStep(std::vector<int32_t>& permutation, int32_t t, double u) {
  const auto m = static_cast<int32_t>(permutation.size());
  // With m = 5, t = 2 and u = 0.5 the pick is 2 + floor(1.5) = 3, so places 2 and 3 are swapped.
  // The min keeps the pick inside the vector should the product reach m - t.
  const int32_t pick = std::min(t + static_cast<int32_t>((m - t) * u), m - 1);
  std::swap(permutation[pick], permutation[t]);
  return permutation[t];
}

// n columns of M scores, each a random permutation of the normal scores of 1/(M+1) .. M/(M+1); a column
// equal to every earlier one is drawn again (up to 10 M times).
void MakeSeededNormalScores(RandomState& generator, int32_t m, int32_t n, std::vector<double>& scores) {
  std::vector<double> table(static_cast<std::size_t>(m));
  // Dividing by m + 1 keeps the probabilities strictly between 0 and 1, so the quantiles are
  // finite: m = 3 uses 0.25, 0.5 and 0.75.
  for (int32_t v = 0; v < m; ++v) table[v] = StandardNormalQuantile(static_cast<double>(v + 1) / (m + 1));
  std::vector<int32_t> permutation(static_cast<std::size_t>(m));
  const int64_t attempts = std::max<int64_t>(10 * static_cast<int64_t>(m), 1);
  for (int32_t j = 0; j < n; ++j) {
    std::span<double> column(scores.data() + static_cast<std::size_t>(j) * m, static_cast<std::size_t>(m));
    // The limit ends the search where no different column exists: with m = 1 the columns are all
    // alike, and the last draw is kept after 10 attempts. Each attempt uses m more random numbers.
    for (int64_t attempt = 0; attempt < attempts; ++attempt) {
      std::iota(permutation.begin(), permutation.end(), 0);
      for (int32_t t = 0; t < m; ++t) column[t] = table[ShuffleStep(permutation, t, NextRandom(generator))];
      // The first column has nothing to differ from and is accepted at once.
      bool differs = j == 0;
      for (int32_t earlier = 0; earlier < j && !differs; ++earlier)
        differs = !std::equal(column.begin(), column.end(), scores.begin() + static_cast<std::ptrdiff_t>(earlier) * m);
      if (differs) break;
    }
  }
}

// For every column j the place of each row's correlated score t_j = sum over k <= j of score_k U[k][j] in
// the column sorted ascending (ties by row).
void CorrelateAndOrder(int32_t m, int32_t n, std::span<const double> factor, const std::vector<double>& scores,
                       std::vector<int32_t>& positions) {
  std::vector<std::pair<double, int32_t>> column(static_cast<std::size_t>(m));
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t r = 0; r < m; ++r) {
      double t = 0;
      // Stopping at k = j reads just the upper triangle of the factor, which is stored row by row,
      // unlike the scores.
      for (int32_t k = 0; k <= j; ++k)
        t += scores[static_cast<std::size_t>(k) * m + r] * factor[static_cast<std::size_t>(k) * n + j];
      column[r] = {t, r};
    }
    // Sorting pairs of score and row makes the order unique. Scores 0.3, -1.2, 0.8 sort to rows 1,
    // 0, 2, which gives rows 0, 1, 2 the places 1, 0, 2.
    std::sort(column.begin(), column.end());
    for (int32_t place = 0; place < m; ++place)
      positions[static_cast<std::size_t>(j) * m + column[place].second] = place;
  }
}

// M uniforms (one per stratum for Latin Hypercube), sorted, then handed out by position.
void UniformsByPosition(RandomState& generator, int32_t m, bool latinHypercube, std::span<const int32_t> positions,
                        std::span<double> out) {
  const double inverse = 1.0 / m;
  std::vector<int32_t> permutation(static_cast<std::size_t>(m));
  std::iota(permutation.begin(), permutation.end(), 0);
  std::vector<double> values(static_cast<std::size_t>(m));
  for (int32_t t = 0; t < m; ++t) {
    double u = OpenUniform(generator);
    // The shuffle hands out each stratum once, and u also sets the point within it: with m = 4,
    // stratum 2 and u = 0.5 the value is 2.5 / 4 = 0.625.
    if (latinHypercube) u = (ShuffleStep(permutation, t, u) + u) * inverse;
    values[t] = u;
  }
  // Once sorted, the value at index p is the one for place p, so the output takes the rank order
  // of the correlated scores. Values 0.1, 0.4, 0.9 with positions 1, 0, 2 come out as 0.4, 0.1,
  // 0.9.
  std::stable_sort(values.begin(), values.end());
  for (int32_t r = 0; r < m; ++r) out[r] = values[positions[r]];
}

// Does nothing in simulation 0 or with a fixed seed, where the scores are kept. The later flags
// need no clearing here, since Prepare and the remaking of scores clear positionsReady.
void ApplyNewSimulationReset(const EngineInstanceState& state) {
  if (state.currentSimulation == 0 || state.runSeedFixed) return;
  for (ListMatrix& matrix : list) {
    matrix.prepared = false;
    for (ListInstance& instance : matrix.instances) instance.scoresReady = false;
  }
}

// Checks, repairs and factors the matrix. 0, or 2 when it cannot be checked (the run's error is then set).
int16_t Prepare(EngineInstanceState& state, ListMatrix& matrix) {
  // The check and the factoring overwrite their input, so they work on a fresh copy of the
  // registered values.
  matrix.workMatrix = matrix.matrix;
  int16_t errorFlag = state.correlationError;
  uint8_t cancelled = 0;
  MatrixReport report;
  report.name = matrix.name;
  report.askUser = JobId() == 0;
  report.correctedFile = state.corrmatFileName;
  report.decimalSeparator = state.decimalSeparator;
  report.warningCaption = state.warningCaption;
  if (state.hostWindow != 0)
    report.toHost = [&state](const std::string& text) {
      std::string copy = text;
      VXK4_CorrmatMessage(state.instanceHandle, 1, copy.data());
    };
  // The report points at locals of this function, so it must not be used after the call below; the
  // flag is copied back to the state afterwards.
  report.errorFlag = &errorFlag;
  report.cancelled = &cancelled;
  int16_t status = kStatusOk;
  if (CheckAndRepairRankMatrix(matrix.order, matrix.workMatrix, report) == MatrixCheck::Unchecked) {
    errorFlag = 1;
    status = kStatusNoConvergence;
  }
  state.correlationError = errorFlag;
  // After an error workMatrix holds no factor. SampleFromList returns on a nonzero
  // correlationError before it would read it.
  if (errorFlag == 0) {
    std::vector<double> work(static_cast<std::size_t>(matrix.order));
    CholeskyFactor(matrix.workMatrix, matrix.order, work);
  }
  // Set after a failure too, so the check is not repeated at each sample: the first call returns
  // the status, later ones return kStatusOk without arming anything while correlationError stays
  // set.
  matrix.prepared = true;
  // Positions made with the previous factor are stale, even where the scores are still valid.
  for (ListInstance& instance : matrix.instances) instance.positionsReady = false;
  return status;
}

// Brings the stages up to date in order: matrix factor, scores, positions, then the member's
// samples. Each flag is set only after its work is done, so an allocation failure leaves that
// stage to be redone by the next call.
int16_t SampleFromList(EngineInstanceState& state, int32_t m, int32_t i, int32_t c, int32_t seedOffset) {
  if (m < 0 || m >= static_cast<int32_t>(list.size())) return kStatusParameterError;
  ListMatrix& matrix = list[m];
  if (i < 0 || i >= static_cast<int32_t>(matrix.instances.size()) || c < 0 || c >= matrix.order)
    return kStatusParameterError;
  ListInstance& instance = matrix.instances[i];
  const int32_t strata = state.strataCount;
  const int32_t n = matrix.order;
  // The samples cover blocks of strataCount iterations: an iteration past the first block reads its row
  // of the block's own samples, never past their end.
  const std::optional<SampleBlockPosition> at = SampleBlockOf(state.currentIteration, strata);
  if (!at) return kStatusParameterError;

  if (state.currentSimulation != state.listSimulationSeen) {
    ApplyNewSimulationReset(state);
    state.listSimulationSeen = state.currentSimulation;
    // Recording the iteration as well keeps the next test from resetting a second time in this
    // call.
    state.listIterationSeen = state.currentIteration;
  }
  // Resets once when the iteration reaches a further multiple of iterationCount. With a count of
  // 1000, the first call in iteration 1000 resets, and the other cells of that iteration find it
  // already seen.
  if (state.iterationCount > 0 && state.currentIteration % state.iterationCount == 0 &&
      state.currentIteration > state.listIterationSeen) {
    ApplyNewSimulationReset(state);
    state.listIterationSeen = state.currentIteration;
  }
  int16_t status = matrix.prepared ? kStatusOk : Prepare(state, matrix);
  if (state.correlationError != 0 || status != kStatusOk) return status;

  // Blocks registered before the run knew its strata count are sized now.
  const std::size_t cells = static_cast<std::size_t>(strata) * n;
  if (instance.scores.size() != cells || instance.positions.size() != cells) {
    instance.scores.assign(cells, 0.0);
    instance.positions.assign(cells, 0);
    instance.scoresReady = false;
  }
  if (!instance.scoresReady) {
    // The seed is kept because the members' generators are derived from it later.
    instance.seed = InstanceSeed(state, m, matrix, instance.name);
    instance.generator = SeededGenerator(instance.seed);
    MakeSeededNormalScores(instance.generator, strata, n, instance.scores);
    instance.scoresReady = true;
    instance.positionsReady = false;
  }
  if (!instance.positionsReady) {
    CorrelateAndOrder(strata, n, matrix.workMatrix, instance.scores, instance.positions);
    instance.positionsReady = true;
    // The positions are shared by the instance, so the samples of every column are out of date,
    // not just those of column c.
    for (ListMember& member : instance.members) member.ready = false;
  }
  ListMember& member = instance.members[c];
  if (member.samples.size() != static_cast<std::size_t>(strata)) {
    member.samples.assign(static_cast<std::size_t>(strata), 0.0);
    member.ready = false;
  }
  if (!member.ready || member.block != at->block) {
    // A generator cannot run backwards, so an earlier block means starting again from the seed.
    // The sum is taken in 64 bits before the reduction: seed 5 with offset -1 gives 4294967300,
    // which reduces to 4.
    if (!member.ready || at->block < member.block) {
      member.generator = SeededGenerator(static_cast<uint32_t>(
          (static_cast<uint64_t>(instance.seed) + static_cast<uint32_t>(seedOffset)) % kSeedModulus));
      member.block = -1;
    }
    const std::span<const int32_t> column(instance.positions.data() + static_cast<std::size_t>(c) * strata,
                                          static_cast<std::size_t>(strata));
    // Passes through the skipped blocks as well, so a block's samples are the same whether it is
    // reached step by step or by a jump. Going from block 0 to 3 draws three times and keeps the
    // last.
    while (member.block < at->block) {
      UniformsByPosition(member.generator, strata, state.runSamplingMode == kSamplingLatinHypercube, column,
                         member.samples);
      member.block += 1;
    }
    member.ready = true;
  }
  SetForcedUniform(member.samples[at->row]);
  return kStatusOk;
}

int16_t AddMatrix(EngineInstanceState& state, int32_t n, const double* values, const char* matrixName,
                  const char* instanceName, int32_t column, int32_t* matrixIndex, int32_t* instanceIndex) {
  if (n < 1 || n > 32767 || !values || !matrixName || !instanceName) return kStatusParameterError;
  const std::size_t cells = static_cast<std::size_t>(n) * n;
  // A negative strata count becomes 0; the vectors then stay empty until SampleFromList sizes
  // them.
  const std::size_t strata = static_cast<std::size_t>(std::max(state.strataCount, 0));
  auto found = std::ranges::find_if(list, [&](const ListMatrix& m) { return SameName(m.name, matrixName); });
  const bool newMatrix = found == list.end();
  if (!newMatrix && found->order != n) return kStatusParameterError;
  bool matrixAdded = false;
  bool instanceAdded = false;
  // A registration that runs out of memory leaves the list as it was.
  try {
    if (newMatrix) {
      ListMatrix added;
      added.order = n;
      added.name = matrixName;
      added.matrix.assign(values, values + cells);
      added.workMatrix.resize(cells);
      list.push_back(std::move(added));
      // push_back may move the elements, so the iterator is taken anew; the instance below needs
      // the same.
      found = list.end() - 1;
      matrixAdded = true;
    } else if (state.compareListMatrix != 0 && std::memcmp(found->matrix.data(), values, cells * sizeof(double)) != 0) {
      // Reached when compareListMatrix is nonzero, including its resting value -1. Clearing
      // prepared makes the next sample factor the new values and reorder the positions, while
      // existing scores and their seed are kept.
      std::copy(values, values + cells, found->matrix.begin());
      found->prepared = false;
    }
    ListMatrix& matrix = *found;
    auto instance =
        std::ranges::find_if(matrix.instances, [&](const ListInstance& i) { return SameName(i.name, instanceName); });
    if (instance == matrix.instances.end()) {
      ListInstance added;
      added.name = instanceName;
      added.scores.resize(strata * n);
      added.positions.resize(strata * n);
      added.members.resize(static_cast<std::size_t>(n));
      matrix.instances.push_back(std::move(added));
      instance = matrix.instances.end() - 1;
      instanceAdded = true;
    }
    if (matrixIndex) *matrixIndex = static_cast<int32_t>(found - list.begin());
    if (instanceIndex) *instanceIndex = static_cast<int32_t>(instance - matrix.instances.begin());
    // The indices are already reported and the entries stay in the list when the column is
    // refused.
    if (column < 0 || column >= n) return kStatusInvalidColumn;
    ListMember& member = instance->members[column];
    if (member.samples.empty()) {
      member.samples.resize(strata);
      member.ready = false;
    }
    return kStatusOk;
  } catch (const std::bad_alloc&) {
    // Removing a new matrix also removes the instance added to it, so one pop is enough.
    if (matrixAdded)
      list.pop_back();
    else if (instanceAdded)
      found->instances.pop_back();
    return kStatusOutOfMemory;
  }
}

}  // namespace

int16_t CorrelatedListSample(int32_t matrix, int32_t instance, int32_t column, int32_t seedOffset) {
  EngineInstanceState* state = AttachedInstance();
  if (!state) return kStatusParameterError;
  try {
    return SampleFromList(*state, matrix, instance, column, seedOffset);
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
}

int16_t PairMatrixSample(int32_t column, const char* name, double coefficient, int32_t seedOffset) {
  // Written as a negated range so that NaN is refused too.
  if (!(coefficient >= -1 && coefficient <= 1)) return kStatusInvalidDep;
  EngineInstanceState* state = AttachedInstance();
  if (!state || !name) return kStatusParameterError;
  const double matrix[4] = {1, coefficient, coefficient, 1};
  const std::string matrixName = "(In)Depc " + std::string(name) + " matrix";
  // Column 0 switches the comparison off, so the independent member leaves a registered
  // coefficient alone; column 1 lets the dependent member replace it.
  state->compareListMatrix = static_cast<int16_t>(column);
  int32_t m = -1, i = -1;
  int16_t status = VXK4_AddCorrelationMatrix(state->instanceHandle, 2, matrix, matrixName.c_str(), "1", column, &m, &i);
  if (status == kStatusOk) status = CorrelatedListSample(m, i, column, seedOffset);
  // Restored on success and failure alike, so that ordinary registrations compare their values
  // again.
  state->compareListMatrix = -1;
  return status;
}

}  // namespace vxk::correlation

using namespace vxk;
using namespace vxk::correlation;

namespace {

// Indices handed out earlier are void after this. The list is emptied even when no instance is
// attached.
int16_t ResetList(uint8_t active) {
  list.clear();
  list.shrink_to_fit();
  if (EngineInstanceState* state = AttachedInstance()) {
    state->correlationListActive = active;
    state->compareListMatrix = -1;
  }
  return kStatusOk;
}

}  // namespace

int16_t VXK4_InitializeCorrelations(int32_t) { return ResetList(1); }
int16_t VXK4_FreeCorrelations(int32_t) { return ResetList(0); }

int16_t VXK4_AddCorrelationMatrix(int32_t, int32_t n, const double* matrix, const char* matrixName,
                                  const char* instanceName, int32_t column, int32_t* matrixIndex,
                                  int32_t* instanceIndex) {
  // The handle argument is ignored; the attached instance is used.
  EngineInstanceState* state = AttachedInstance();
  return state ? AddMatrix(*state, n, matrix, matrixName, instanceName, column, matrixIndex, instanceIndex)
               : kStatusParameterError;
}

int16_t VXK4_GetCorrelatedRandomNumbers(double coefficient, int32_t count, double* x, double* y) {
  if (count < 0 || (count > 0 && (!x || !y)) || !(coefficient >= -1 && coefficient <= 1)) return kStatusParameterError;
  if (count == 0) return kStatusOk;
  try {
    const double r = NormalScoreCorrelation(coefficient);
    std::vector<double> factor = {1, r, r, 1};
    std::vector<double> work(2);
    CholeskyFactor(factor, 2, work);
    // The constant seed makes equal arguments give equal numbers on each call.
    RandomState generator = SeededGenerator(1);
    std::vector<double> scores(static_cast<std::size_t>(count) * 2);
    std::vector<int32_t> positions(scores.size());
    MakeSeededNormalScores(generator, count, 2, scores);
    CorrelateAndOrder(count, 2, factor, scores, positions);
    const std::size_t m = static_cast<std::size_t>(count);
    // x and y draw from one generator in turn, so swapping these two calls would change both
    // results. The first m positions belong to x, the next m to y.
    UniformsByPosition(generator, count, true, std::span(positions).first(m), std::span(x, m));
    UniformsByPosition(generator, count, true, std::span(positions).subspan(m, m), std::span(y, m));
    return kStatusOk;
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
}
