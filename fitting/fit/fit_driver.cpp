// The fit driver and the table of family units it dispatches to by distribution id.
#include "fit_driver.h"

#include <memory>
#include <new>

#include "curve_fit.h"
#include "families.h"
#include "gof_tests.h"
#include "handles.h"

namespace tailrix {
namespace {

using LogLFunction = double (*)(const InputDataSet&, const DistObject&);

// One row of the dispatch table: the domain class decides which data CheckFitDomain lets through,
// and the function pointers do the family's work. Rows are filled by position, so a change in
// field order must be carried into each row. fitSample and fitCurve have the same type, and the
// compiler would not notice if they were exchanged.
struct FamilyUnit {
  int16_t id;
  DomainClass domain;
  FitSampleFunction fitSample;
  CurveStartFunction curveStart;  // null: the family never meets curve data, or has its own curve fit
  FitSampleFunction fitCurve;     // null: the generic curve fit
  LogLFunction logL;
};

// The arguments a log-likelihood takes from a distribution.
const double* Args(const DistObject& d) { return d.arguments; }

// The lambdas capture nothing, so they convert to plain function pointers. Each one unpacks a
// distribution into the parameter order of its family's log-likelihood, taking d.shift where the
// family has a separate shift. Ids 22 and 23 share the Lognorm functions and differ only in the
// selector, 0 or 1.
constexpr FamilyUnit kFamilies[] = {
    {2, DomainClass::Bounded, BetaGeneralFitSample, BetaGeneralCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) {
       return BetaGeneralLogL(in, Args(d)[0], Args(d)[1], Args(d)[2], Args(d)[3]);
     }},
    {4, DomainClass::Discrete, BinomialFitSample, nullptr, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return BinomialLogL(in, Args(d)[0], Args(d)[1]); }},
    {5, DomainClass::Positive, ChisqFitSample, nullptr, ChisqFitCurve,
     [](const InputDataSet& in, const DistObject& d) { return ChisqLogL(in, d.shift, Args(d)[0]); }},
    {9, DomainClass::Unbounded, ErfFitSample, ErfCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return ErfLogL(in, Args(d)[0]); }},
    {10, DomainClass::Positive, ErlangFitSample, nullptr, ErlangFitCurve,
     [](const InputDataSet& in, const DistObject& d) { return ErlangLogL(in, d.shift, Args(d)[0], Args(d)[1]); }},
    {11, DomainClass::Positive, ExponFitSample, ExponCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return ExponLogL(in, d.shift, Args(d)[0]); }},
    {12, DomainClass::Unbounded, ExtvalueFitSample, ExtvalueCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return ExtvalueLogL(in, Args(d)[0], Args(d)[1]); }},
    {13, DomainClass::Positive, GammaFitSample, GammaCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return GammaLogL(in, d.shift, Args(d)[0], Args(d)[1]); }},
    {15, DomainClass::Geometric, GeometFitSample, nullptr, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return GeometLogL(in, Args(d)[0]); }},
    {17, DomainClass::Discrete, HypergeoFitSample, nullptr, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return HypergeoLogL(in, Args(d)[0], Args(d)[1], Args(d)[2]); }},
    {18, DomainClass::Discrete, IntUniformFitSample, nullptr, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return IntUniformLogL(in, Args(d)[0], Args(d)[1]); }},
    {19, DomainClass::Positive, InvgaussFitSample, InvgaussCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return InvgaussLogL(in, d.shift, Args(d)[0], Args(d)[1]); }},
    {20, DomainClass::Unbounded, LogisticFitSample, LogisticCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return LogisticLogL(in, Args(d)[0], Args(d)[1]); }},
    {21, DomainClass::Positive, LoglogisticFitSample, LoglogisticCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) {
       // The location gamma is the first argument here and not d.shift, unlike the other families
       // of the Positive class.
       return LoglogisticLogL(in, Args(d)[0], Args(d)[1], Args(d)[2]);
     }},
    {22, DomainClass::Positive, [](const InputDataSet& in, FitResultRecord& r) { return LognormFitSample(in, 0, r); },
     [](const InputDataSet& in, DistObject& s, DistObject& t) { return LognormCurveStart(in, 0, s, t); }, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return LognormLogL(in, 0, d.shift, Args(d)[0], Args(d)[1]); }},
    {23, DomainClass::Positive, [](const InputDataSet& in, FitResultRecord& r) { return LognormFitSample(in, 1, r); },
     [](const InputDataSet& in, DistObject& s, DistObject& t) { return LognormCurveStart(in, 1, s, t); }, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return LognormLogL(in, 1, d.shift, Args(d)[0], Args(d)[1]); }},
    {24, DomainClass::Discrete, NegbinFitSample, nullptr, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return NegbinLogL(in, Args(d)[0], Args(d)[1]); }},
    {25, DomainClass::Unbounded, NormalFitSample, NormalCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return NormalLogL(in, Args(d)[0], Args(d)[1]); }},
    {26, DomainClass::Pareto, ParetoFitSample, ParetoCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return ParetoLogL(in, d.shift, Args(d)[0], Args(d)[1]); }},
    {27, DomainClass::Positive, Pareto2FitSample, Pareto2CurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return Pareto2LogL(in, d.shift, Args(d)[0], Args(d)[1]); }},
    {28, DomainClass::Positive, Pearson5FitSample, Pearson5CurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return Pearson5LogL(in, d.shift, Args(d)[0], Args(d)[1]); }},
    {29, DomainClass::Positive, Pearson6FitSample, Pearson6CurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) {
       return Pearson6LogL(in, d.shift, Args(d)[0], Args(d)[1], Args(d)[2]);
     }},
    {31, DomainClass::Discrete, PoissonFitSample, nullptr, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return PoissonLogL(in, Args(d)[0]); }},
    {32, DomainClass::Positive, RayleighFitSample, RayleighCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return RayleighLogL(in, d.shift, Args(d)[0]); }},
    {33, DomainClass::Unbounded, StudentFitSample, nullptr, StudentFitCurve,
     [](const InputDataSet& in, const DistObject& d) { return StudentLogL(in, Args(d)[0]); }},
    {34, DomainClass::Bounded, TriangFitSample, TriangCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return TriangLogL(in, Args(d)[0], Args(d)[1], Args(d)[2]); }},
    {36, DomainClass::Bounded, UniformFitSample, UniformCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return UniformLogL(in, Args(d)[0], Args(d)[1]); }},
    {37, DomainClass::Positive, WeibullFitSample, WeibullCurveStart, nullptr,
     [](const InputDataSet& in, const DistObject& d) { return WeibullLogL(in, d.shift, Args(d)[0], Args(d)[1]); }},
};

// Scans the table and returns a pointer into it, which nobody has to free. An id without a row,
// such as 3 or 14, gives null, and callers must test for that before using the unit.
const FamilyUnit* FamilyOf(int16_t id) {
  for (const FamilyUnit& unit : kFamilies)
    if (unit.id == id) return &unit;
  return nullptr;
}

// True for a side on which the data set claims no bound; Fixed and BoundedUnknown both fail it.
bool UnsureOrOpen(int16_t type) { return type == Unsure || type == Open; }

}  // namespace

// Answers 0 when the family can describe this kind of data, otherwise the code of the first rule
// broken: the id, then discrete against continuous, then the bound types, and for Pareto the
// values themselves. It estimates nothing, so it can also serve a probe without data.
int16_t CheckFitDomain(int16_t id, const InputDataSet& input) {
  const FamilyUnit* unit = FamilyOf(id);
  if (unit == nullptr) return TAILRIX_INVALID_DISTRIBUTION_TYPE;
  const bool discrete = input.discrete != 0;
  const int16_t lower = input.lowerBoundType, upper = input.upperBoundType;
  switch (unit->domain) {
    case DomainClass::Bounded:
      if (discrete) return TAILRIX_DATA_DOMAIN_INCONSISTENT;
      // A family with two finite ends cannot describe data declared open on either side; a fixed,
      // unknown or unsure bound is acceptable.
      if (lower == Open || upper == Open) return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
      return 0;
    case DomainClass::Discrete: return discrete ? 0 : TAILRIX_DATA_DOMAIN_INCONSISTENT;
    case DomainClass::Unbounded:
      if (discrete) return TAILRIX_DATA_DOMAIN_INCONSISTENT;
      // The reverse of the bounded case: the support runs to infinity both ways, so a bound
      // claimed on either side contradicts it.
      if (!UnsureOrOpen(lower) || !UnsureOrOpen(upper)) return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
      return 0;
    case DomainClass::Positive:
    case DomainClass::Geometric:
    case DomainClass::Pareto:
      // One test serves three classes, because only Geometric wants discrete data. Discrete data
      // for a Positive family compares true with false and is refused; for Geometric it compares
      // true with true and passes.
      if (discrete != (unit->domain == DomainClass::Geometric)) return TAILRIX_DATA_DOMAIN_INCONSISTENT;
      // These families start at a finite lower end and run to infinity above, so the lower side
      // may not be open and the upper side may not be bounded.
      if (lower == Open || !UnsureOrOpen(upper)) return TAILRIX_INCOMPATIBLE_BOUND_TYPE;
      // The data minimum means something only for a sample with points, so curve data and empty
      // sets skip the value checks.
      if (unit->domain == DomainClass::Pareto && input.IsSample() && input.numPoints > 0) {
        // Written as a negated comparison so that a NaN minimum is refused along with zero and
        // negative ones.
        if (!(input.dataMin > 0)) return TAILRIX_DATA_RANGE_INCONSISTENT;
        if (lower == Fixed && !(input.lowerBound > 0)) return TAILRIX_FIXED_LOWER_BOUND_INCONSISTENT;
      }
      return 0;
  }
  return TAILRIX_INVALID_DISTRIBUTION_TYPE;
}

// Chooses the estimator from the data type and the id already stored in result.distribution, so
// the record must be initialised before the call. Samples go to the family's fitSample; curve data
// goes to the family's own fitCurve if it has one, otherwise to the generic fit.
int16_t EstimateParameters(const InputDataSet& input, FitResultRecord& result) {
  const FamilyUnit* unit = FamilyOf(result.distribution.id);
  if (input.dataType == SampledValues) {
    if (unit == nullptr) return TAILRIX_INVALID_DISTRIBUTION_TYPE;
    return unit->fitSample(input, result);
  }
  if (!input.IsCurve()) return TAILRIX_INVALID_INPUT_DATA_TYPE;
  if (unit != nullptr && unit->fitCurve != nullptr) return unit->fitCurve(input, result);
  return GenericCurveFit(input, result);
}

int16_t GetCurveFitStart(int16_t id, const InputDataSet& input, DistObject& start, DistObject& steps) {
  // The range is tested before the id is used to set defaults on the two objects.
  if (id < 2 || id > kLastDistributionId) return TAILRIX_INVALID_DISTRIBUTION_TYPE;
  // Defaults go in first because a family's start writes only what it needs: ErfCurveStart, for
  // instance, sets one argument and leaves the shift alone.
  start.SetDefaults(id);
  steps.SetDefaults(id);
  const FamilyUnit* unit = FamilyOf(id);
  // Families without a start, which are the discrete ones and those with their own curve fit, get
  // the same code as an unknown id. By then start and steps have already been overwritten with
  // defaults.
  if (unit == nullptr || unit->curveStart == nullptr) return TAILRIX_INVALID_DISTRIBUTION_TYPE;
  return unit->curveStart(input, start, steps);
}

double FitCalcLogL(const InputDataSet& input, const DistObject& distribution) {
  const FamilyUnit* unit = FamilyOf(distribution.id);
  // A log-likelihood needs individual observations, so curve data gives NotAvailableValue, as does
  // an id without a row.
  double value = unit != nullptr && input.IsSample() ? unit->logL(input, distribution) : NotAvailableValue;
  // Keeps a fault raised by this evaluation from being blamed on a later calculation that tests
  // the status.
  ResetFloatingPoint();
  return value;
}

// Runs the domain check, the estimate or copy of parameters, the distribution check and the
// goodness-of-fit tests in that order. Each step runs only while code is 0, so the first error is
// the one returned. The caller owns the record, also after a failed fit, where it is marked
// invalid.
int16_t FitDistribution(const InputDataSet& input, int16_t mode, const DistObject& given, FitResultRecord*& result) {
  // The status is sticky, so old faults must go before the later test can speak for this fit
  // alone.
  ResetFloatingPoint();
  result = new (std::nothrow) FitResultRecord;
  if (result == nullptr) return TAILRIX_OUT_OF_MEMORY;
  FitResultRecord& record = *result;
  // Initialised before anything can fail, so that a refused fit still leaves a record with defined
  // contents.
  record.Init(given.id, input.densityScale);
  int16_t code = 0;
  try {
    code = CheckFitDomain(given.id, input);
    if (code == 0) {
      // Given parameters replace only the estimation; the domain check before and the checks and
      // tests after apply to them just the same.
      if (mode == GivenParameters) {
        record.estimationKind = ParametersGiven;
        record.givenParameters = 1;
        record.distribution.Assign(given);
      } else {
        code = EstimateParameters(input, record);
      }
    }
    // An estimator may return 0 although its arithmetic overflowed or produced a NaN. This catches
    // that before the parameters are checked and tested.
    if (code == 0 && FPErrorOccurred()) code = TAILRIX_MATH_ERROR;
    if (code == 0 && record.distribution.Check(input.mean) != 0) code = TAILRIX_PDF_ERROR;
    if (code == 0) code = RunGofTests(input, record);
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes an ordinary error code here; the record survives and is marked
    // invalid below.
    code = TAILRIX_OUT_OF_MEMORY;
  }
  // Set last, so a valid record has passed the tests' stage as well as the estimation.
  record.valid = code == 0 ? 1 : 0;
  ResetFloatingPoint();
  return code;
}

}  // namespace tailrix

using namespace tailrix;

int16_t FitDistribution(int32_t input, int16_t mode, int32_t distribution, int32_t* result) {
  // Tested on its own before the handles, because the output is zeroed before they are looked up.
  if (result == nullptr) return TAILRIX_INVALID_POINTER;
  *result = 0;
  InputDataSet* set = InputOfHandle(input);
  DistObject* given = DistributionOfHandle(distribution);
  if (set == nullptr || given == nullptr) return TAILRIX_INVALID_POINTER;
  FitResultRecord* record = nullptr;
  int16_t code = tailrix::FitDistribution(*set, mode, *given, record);
  // Only a failed allocation leaves no record. After other errors the record is still registered,
  // so the caller can receive a handle together with an error code and has to free it.
  if (record == nullptr) return code;
  *result = RegisterObject(ObjectKind::FitResult, record, &record->distribution);
  // Without a handle nobody could reach the record again, so it is deleted here.
  if (*result == 0) {
    delete record;
    return TAILRIX_OUT_OF_MEMORY;
  }
  return code;
}

// Answers whether a family suits a kind of data before there is any, by running the fit's own
// domain check on a probe set that carries only the discrete flag and the bounds.
int16_t FitDistAllowed(int32_t id, int16_t discrete, int16_t lowerType, int16_t upperType) {
  // The full 32-bit id is tested before it is narrowed; otherwise 65538 would become 2 and pass
  // for a real family.
  if (id < kFirstDistributionId || id > kLastDistributionId) return TAILRIX_INVALID_DISTRIBUTION_TYPE;
  InputDataSet probe;
  InitInputDataSet(probe);
  probe.discrete = discrete;
  probe.lowerBoundType = lowerType;
  // A positive value, so a fixed lower bound is not refused merely for the number chosen here.
  probe.lowerBound = 1.0;
  probe.upperBoundType = upperType;
  probe.upperBound = 10.0;
  return CheckFitDomain(static_cast<int16_t>(id), probe);
}

double FitCalcLogL(int32_t input, int32_t distribution) {
  InputDataSet* set = InputOfHandle(input);
  DistObject* dist = DistributionOfHandle(distribution);
  // A bad handle gives the same NotAvailableValue as a likelihood that cannot be computed; this
  // export has no separate error code.
  if (set == nullptr || dist == nullptr) return NotAvailableValue;
  return tailrix::FitCalcLogL(*set, *dist);
}
