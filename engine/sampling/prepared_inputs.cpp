#include "sampling/prepared_inputs.h"

#include <algorithm>

#include "lifecycle/run_services.h"
#include "sampling/distribution_parameters.h"

namespace vxk::prepared {

namespace {

// How many of a family's parameters, first in its call, are whole numbers (the block's integers).
int WholeNumberParameters(DistributionKind kind) {
  using K = DistributionKind;
  switch (kind) {
    case K::Binomial:
    case K::Chisq:
    case K::Erlang:
    case K::Negbin:
    case K::Student: return 1;
    case K::Hypergeo: return 3;
    default: return 0;
  }
}

// The table families, whose prepared inverse reads its numbers where they were given: a plain call's
// numbers are not kept where they stay (the records move as the table grows), so only a table of the
// input's own is prepared for them.
bool IsTableFamily(int16_t kind) {
  using K = DistributionKind;
  switch (static_cast<K>(kind)) {
    case K::Cumul:
    case K::Discrete:
    case K::Duniform:
    case K::General:
    case K::Histogrm: return true;
    default: return false;
  }
}

// A table of a family's inverse costs about a millisecond to build and saves a microsecond or more at each
// sample of a costly family: it is asked for in runs of this many iterations at least.
constexpr int32_t kTabledIterations = 2000;

// Whether the input's record is prepared with a table: in a long run, for an input whose parameters the
// model keeps the same at every iteration. Both depend on the run and the model alone, so that every process
// of a run (and every run) samples an input alike; parameters that change from iteration to iteration keep
// the family's own quantile.
bool TablesPay(int16_t input) {
  const EngineInstanceState* state = AttachedInstance();
  return state && state->iterationCount >= kTabledIterations && ConstantParametersInput(*state, input);
}

}  // namespace

int16_t EvaluateThroughBlock(const PlainCall& call, double u, double& value) {
  DistributionParameterBlock& block = ParameterBlock();
  block.kind = static_cast<DistributionKind>(call.kind);
  // A call is prepared only when its whole-number parameters are whole numbers of their range.
  const int whole = std::min<int>(WholeNumberParameters(block.kind), call.count);
  for (int i = 0; i < whole; ++i) block.integers[i] = static_cast<int16_t>(call.parameters[i]);
  std::copy_n(call.parameters + whole, call.count - whole, block.doubles);
  block.densityMode = kDensityInverse;
  block.x = u;
  const int16_t status = EvaluateDistribution();
  value = block.statistics[0];
  return status;
}

const PreparedInput& Prepare(int16_t input, const void* preparer, const PlainCall& call) {
  if (static_cast<std::size_t>(input) >= preparedInputs.size()) preparedInputs.resize(input + std::size_t{1});
  ++preparedChanges;
  PreparedInput& p = preparedInputs[input];
  // The tabled entry prepares as the plain one does, with a table where the family has one.
  const void* tabled = preparer && TablesPay(input) ? DensityEntry(DensityFunction::PrepareTabledInverse) : nullptr;
  p.preparer = preparer;
  p.call = call;
  p.inverse = DensInverse{};
  p.usable = preparer && !IsTableFamily(call.kind) &&
             reinterpret_cast<pdfPrepareInverse_fn>(tabled ? tabled : preparer)(call.kind, call.parameters, call.count,
                                                                                &p.inverse) == DENS_STATUS_OK &&
             p.inverse.inverse;
  return p;
}

const PreparedInput& PrepareLimited(int16_t input, const void* preparer, const PlainCall& call, const Limits& limits) {
  if (static_cast<std::size_t>(input) >= preparedInputs.size()) preparedInputs.resize(input + std::size_t{1});
  ++preparedChanges;
  PreparedInput& p = preparedInputs[input];
  // The tabled entry prepares as the limited one does, with the family's table where it serves the band.
  const void* tabled =
      preparer && TablesPay(input) ? DensityEntry(DensityFunction::PrepareTabledLimitedInverse) : nullptr;
  p.preparer = preparer;
  p.call = call;
  p.limits = limits;
  p.inverse = DensInverse{};
  p.usable = preparer && !IsTableFamily(call.kind) &&
             reinterpret_cast<pdfPrepareLimitedInverse_fn>(tabled ? tabled : preparer)(
                 call.kind, call.parameters, call.count, limits[0], limits[1], limits[2], &p.inverse) ==
                 DENS_STATUS_OK &&
             p.inverse.inverse;
  return p;
}

int16_t EvaluateLimitedThroughBlock(const PlainCall& call, const Limits& limits, double u, double& value) {
  if (auto set = reinterpret_cast<pdfSetShiftAndTruncationLimits_fn>(
          DensityEntry(DensityFunction::SetShiftAndTruncationLimits)))
    set(limits[0], limits[1], limits[2]);
  return EvaluateThroughBlock(call, u, value);
}

const PreparedInput& PrepareTable(int16_t input, const void* preparer, int16_t kind, std::span<const double> table) {
  const auto at = static_cast<std::size_t>(input);
  if (at >= preparedInputs.size()) preparedInputs.resize(at + 1);
  if (at >= preparedTables.size()) preparedTables.resize(at + 1);
  ++preparedChanges;
  std::vector<double>& kept = preparedTables[at];
  kept.assign(table.begin(), table.end());
  PreparedInput& p = preparedInputs[at];
  p.preparer = preparer;
  p.call = PlainCall{};
  p.call.kind = kind;
  p.call.count = kTableCall;
  p.inverse = DensInverse{};
  p.usable = preparer &&
             reinterpret_cast<pdfPrepareInverse_fn>(preparer)(kind, kept.data(), static_cast<int16_t>(kept.size()),
                                                              &p.inverse) == DENS_STATUS_OK &&
             p.inverse.inverse;
  return p;
}

int16_t EvaluateTableThroughBlock(int16_t kind, std::span<const double> table, double u, double& value) {
  DistributionParameterBlock& block = ParameterBlock();
  block.kind = static_cast<DistributionKind>(kind);
  // The numbers first (min and max), then the arrays of one length, as the entry point stores them.
  using K = DistributionKind;
  const bool bounded = block.kind == K::Cumul || block.kind == K::General || block.kind == K::Histogrm;
  const std::size_t numbers = bounded ? 2 : 0;
  const std::size_t arrays = block.kind == K::Histogrm || block.kind == K::Duniform ? 1 : 2;
  const std::size_t length = (table.size() - numbers) / arrays;
  std::copy_n(table.data(), numbers, block.doubles);
  for (std::size_t i = 0; i < arrays; ++i) block.arrays[i] = table.data() + numbers + i * length;
  block.integers[0] = static_cast<int16_t>(length);
  block.densityMode = kDensityInverse;
  block.x = u;
  const int16_t status = EvaluateDistribution();
  value = block.statistics[0];
  return status;
}

}  // namespace vxk::prepared

namespace vxk {

void ForgetPreparedInputs() {
  for (prepared::PreparedInput& p : prepared::preparedInputs) p.preparer = nullptr;
  ++prepared::preparedChanges;
}

}  // namespace vxk
