/*
 * Holds a distribution's parameters and turns them into densities, cumulative values, inverses and
 * statistics by way of the density library. CallDensity passes the shift and truncation limits
 * first and then picks the library routine by id. Evaluate wraps that call, answers the infinite
 * and not-available markers itself and turns floating-point errors into a status. Stats builds its
 * record from one statistics call and several inverses, and Check runs all of these to judge the
 * object, which setting defaults, copying or reading a record does not do.
 */
#include "dist_object.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "binary_file.h"
#include "library_binding.h"
#include "numerics.h"

namespace tailrix {
namespace {

struct Defaults {
  int count;
  double arguments[5];
  std::vector<double> table0, table1;
};

const std::vector<double> kOneToFour = {1, 2, 3, 4};
const std::vector<double> kTwoOneTwoOne = {2, 1, 2, 1};

// Default arguments and tables of ids 1..37.
const Defaults& DefaultsOf(int16_t id) {
  static const Defaults table[] = {
      {2, {2, 2}, {}, {}},                            // 1 Beta
      {4, {2, 2, -2, 2}, {}, {}},                     // 2 BetaGeneral
      {4, {-2, 0.4, 0.1, 2}, {}, {}},                 // 3 BetaSubj
      {2, {5, 0.5}, {}, {}},                          // 4 Binomial
      {1, {5}, {}, {}},                               // 5 Chisq
      {2, {0, 5}, kOneToFour, {0.2, 0.4, 0.7, 0.8}},  // 6 Cumul
      {0, {}, kOneToFour, kTwoOneTwoOne},             // 7 Discrete
      {0, {}, kOneToFour, {}},                        // 8 Duniform
      {1, {1}, {}, {}},                               // 9 Erf
      {2, {2, 1}, {}, {}},                            // 10 Erlang
      {1, {1}, {}, {}},                               // 11 Expon
      {2, {1, 1}, {}, {}},                            // 12 Extvalue
      {2, {2, 1}, {}, {}},                            // 13 Gamma
      {2, {0, 5}, kOneToFour, kTwoOneTwoOne},         // 14 General
      {1, {0.5}, {}, {}},                             // 15 Geomet
      {2, {0, 5}, {}, kOneToFour},                    // 16 Histogrm
      {3, {3, 3, 6}, {}, {}},                         // 17 Hypergeo
      {2, {1, 8}, {}, {}},                            // 18 IntUniform
      {2, {1, 1}, {}, {}},                            // 19 Invgauss
      {2, {0, 1}, {}, {}},                            // 20 Logistic
      {3, {0, 5, 5}, {}, {}},                         // 21 Loglogistic
      {2, {1, 1}, {}, {}},                            // 22 Lognorm
      {2, {0, 1}, {}, {}},                            // 23 Lognorm2
      {2, {1, 0.5}, {}, {}},                          // 24 Negbin
      {2, {0, 1}, {}, {}},                            // 25 Normal
      {2, {2, 1}, {}, {}},                            // 26 Pareto
      {2, {3, 3}, {}, {}},                            // 27 Pareto2
      {2, {3, 3}, {}, {}},                            // 28 Pearson5
      {3, {5, 5, 1}, {}, {}},                         // 29 Pearson6
      {3, {0, 4, 10}, {}, {}},                        // 30 Pert
      {1, {1}, {}, {}},                               // 31 Poisson
      {1, {1}, {}, {}},                               // 32 Rayleigh
      {1, {6}, {}, {}},                               // 33 Student
      {3, {-2, 0, 3}, {}, {}},                        // 34 Triang
      {5, {0, 1, 4, 10, 90}, {}, {}},                 // 35 Trigen
      {2, {-1, 1}, {}, {}},                           // 36 Uniform
      {2, {1, 1}, {}, {}},                            // 37 Weibull
  };
  // The rows stand in id order, so id 1 is row 0. There is no range check here: the caller must
  // have confirmed 1..37, as SetDefaults does.
  return table[id - 1];
}

bool IsFinite(double value) { return std::isfinite(value); }

// A whole-number argument as the density library reads it.
int16_t Whole(double value) { return static_cast<int16_t>(static_cast<int32_t>(std::trunc(value))); }

}  // namespace

bool PDFIdIsDiscrete(int16_t id) {
  switch (id) {
    case 4:
    case 7:
    case 8:
    case 15:
    case 17:
    case 18:
    case 24:
    case 31: return true;
    default: return false;
  }
}

void DistObject::Init(int16_t newId) {
  id = newId;
  for (double& argument : arguments) argument = 0;
  shift = 0;
  truncationMin = MinusInfinityValue;
  truncationMax = PlusInfinityValue;
  ClearTables();
}

void DistObject::ClearTables() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  for (auto& table : tables) std::vector<double>().swap(table);
}

void DistObject::Assign(const DistObject& source) {
  // Copying an object onto itself has to stop here, because ClearTables would empty the source
  // before its tables are copied.
  if (&source == this) return;
  ClearTables();
  id = source.id;
  for (int i = 0; i < 5; ++i) arguments[i] = source.arguments[i];
  shift = source.shift;
  truncationMin = source.truncationMin;
  truncationMax = source.truncationMax;
  for (int which = 0; which < 2; ++which) {
    try {
      tables[which] = source.tables[which];
    } catch (const std::bad_alloc&) {
      tables[which].clear();  // out of memory: the table stays empty
    }
  }
}

int16_t DistObject::SetDefaults(int16_t newId) {
  ClearTables();
  id = newId;
  shift = 0;
  truncationMin = MinusInfinityValue;
  truncationMax = PlusInfinityValue;
  // By now an invalid id is already stored, with the tables emptied and shift and limits reset;
  // only the arguments stay as they were.
  if (newId < kFirstDistributionId || newId > kLastDistributionId) return TAILRIX_INVALID_DISTRIBUTION_TYPE;
  const Defaults& defaults = DefaultsOf(newId);
  // Arguments beyond the id's own count keep their former values: changing to Expon sets
  // arguments[0] to 1 and leaves the other four.
  for (int i = 0; i < defaults.count; ++i) arguments[i] = defaults.arguments[i];
  ReplaceTable(0, static_cast<int32_t>(defaults.table0.size()), defaults.table0.data());
  ReplaceTable(1, static_cast<int32_t>(defaults.table1.size()), defaults.table1.data());
  return 0;
}

// The old contents go first, so values must not point into the same table, and an allocation
// failure leaves it empty. The limit of 32767 values is not tested here but left to the callers.
int16_t DistObject::ReplaceTable(int which, int32_t count, const double* values) {
  std::vector<double>& table = tables[which == 0 ? 0 : 1];
  std::vector<double>().swap(table);
  if (count < 1 || values == nullptr) return 0;
  try {
    table.assign(values, values + count);
  } catch (const std::bad_alloc&) {
    return TAILRIX_OUT_OF_MEMORY;
  }
  return 0;
}

// The id is tested before the binding, so a bad id is reported as such even when the libraries
// failed to load. Past those two tests the status is the library routine's own.
int16_t DistObject::CallDensity(int16_t mode, double x, double* values, int16_t* flags) const {
  if (id < kFirstDistributionId || id > kLastDistributionId) return TAILRIX_INVALID_DISTRIBUTION_TYPE;
  // An unbound library (its load failed) has nothing to answer with.
  if (!LibrariesBound()) return TAILRIX_PDF_ERROR;
  // The routines below take no shift or limits as parameters; these are set ahead of each call so
  // that those of another object do not apply.
  DENSITY(pdfSetShiftAndTruncationLimits)(shift, truncationMin, truncationMax);
  const double* a = arguments;
  const double* t0 = tables[0].empty() ? nullptr : tables[0].data();
  const double* t1 = tables[1].empty() ? nullptr : tables[1].data();
  auto count0 = static_cast<int16_t>(tables[0].size());
  auto count1 = static_cast<int16_t>(tables[1].size());
  // Routines that take paired tables get the smaller size, so they are not told of more entries
  // than both hold: 4 and 3 give 3. Check reports such a mismatch.
  int16_t n = count0 < count1 ? count0 : count1;
  unsigned char scratch[12];
#define TAIL x, values, scratch, flags
  switch (id) {
    case 1: return DENSITY(pdfBeta)(mode, a[0], a[1], TAIL);
    case 2: return DENSITY(pdfBetaGeneral)(mode, a[0], a[1], a[2], a[3], TAIL);
    case 3: return DENSITY(pdfBetaSubj)(mode, a[0], a[1], a[2], a[3], TAIL);
    case 4: return DENSITY(pdfBinomial)(mode, Whole(a[0]), a[1], TAIL);
    case 5: return DENSITY(pdfChisq)(mode, Whole(a[0]), TAIL);
    case 6: return DENSITY(pdfCumul)(mode, n, a[0], a[1], t0, t1, TAIL);
    case 7: return DENSITY(pdfDiscrete)(mode, t0, t1, n, TAIL);
    case 8: return DENSITY(pdfDuniform)(mode, t0, count0, TAIL);
    case 9: return DENSITY(pdfErf)(mode, a[0], TAIL);
    case 10: return DENSITY(pdfErlang)(mode, Whole(a[0]), a[1], TAIL);
    case 11: return DENSITY(pdfExpon)(mode, a[0], TAIL);
    case 12: return DENSITY(pdfExtvalue)(mode, a[0], a[1], TAIL);
    case 13: return DENSITY(pdfGamma)(mode, a[0], a[1], TAIL);
    case 14: return DENSITY(pdfGeneral)(mode, n, a[0], a[1], t0, t1, TAIL);
    case 15: return DENSITY(pdfGeomet)(mode, a[0], TAIL);
    // Uses the second table alone, so its own size is passed; n would be 0 with the first table
    // empty, as it is by default.
    case 16: return DENSITY(pdfHistogrm)(mode, count1, a[0], a[1], t1, TAIL);
    case 17: return DENSITY(pdfHypergeo)(mode, Whole(a[0]), Whole(a[1]), Whole(a[2]), TAIL);
    case 18: return DENSITY(pdfIntUniform)(mode, a[0], a[1], TAIL);
    case 19: return DENSITY(pdfInvgauss)(mode, a[0], a[1], TAIL);
    case 20: return DENSITY(pdfLogistic)(mode, a[0], a[1], TAIL);
    case 21: return DENSITY(pdfLoglogistic)(mode, a[0], a[1], a[2], TAIL);
    case 22: return DENSITY(pdfLognorm)(mode, a[0], a[1], TAIL);
    case 23: return DENSITY(pdfLognorm2)(mode, a[0], a[1], TAIL);
    case 24: return DENSITY(pdfNegbin)(mode, Whole(a[0]), a[1], TAIL);
    case 25: return DENSITY(pdfNormal)(mode, a[0], a[1], TAIL);
    case 26: return DENSITY(pdfPareto)(mode, a[0], a[1], TAIL);
    case 27: return DENSITY(pdfPareto2)(mode, a[0], a[1], TAIL);
    case 28: return DENSITY(pdfPearson5)(mode, a[0], a[1], TAIL);
    case 29: return DENSITY(pdfPearson6)(mode, a[0], a[1], a[2], TAIL);
    case 30: return DENSITY(pdfPert)(mode, a[0], a[1], a[2], TAIL);
    case 31: return DENSITY(pdfPoisson)(mode, a[0], TAIL);
    case 32: return DENSITY(pdfRayleigh)(mode, a[0], TAIL);
    case 33: return DENSITY(pdfStudent)(mode, Whole(a[0]), TAIL);
    case 34: return DENSITY(pdfTriang)(mode, a[0], a[1], a[2], TAIL);
    case 35: return DENSITY(pdfTrigen)(mode, a[0], a[1], a[2], a[3], a[4], TAIL);
    case 36: return DENSITY(pdfUniform)(mode, a[0], a[1], TAIL);
    default: return DENSITY(pdfWeibull)(mode, a[0], a[1], TAIL);
  }
#undef TAIL
}

// Use out only when the status is 0: some failures leave it untouched and others have already
// written it.
int16_t DistObject::Evaluate(int16_t mode, double x, double& out) const {
  if (mode == kModeDensity || mode == kModeCumulative) {
    if (x == NotAvailableValue) {
      out = NotAvailableValue;
      return 0;
    }
    // At the infinite ends the answers are known, density 0 and cumulative 1 or 0, so the library
    // is not called and the id is not looked at.
    if (x == PlusInfinityValue) {
      out = mode == kModeDensity ? 0.0 : 1.0;
      return 0;
    }
    if (x == MinusInfinityValue) {
      out = 0.0;
      return 0;
    }
  }
  // Statistics mode is refused because it yields several values and out holds one; Stats goes to
  // CallDensity directly for it.
  if (mode != kModeCheck && mode != kModeDensity && mode != kModeCumulative && mode != kModeInverse) {
    return TAILRIX_PDF_ERROR;
  }
  double values[6] = {};
  int16_t flags[6] = {};
  int16_t status = CallDensity(mode, x, values, flags);
  if (status == TAILRIX_INVALID_DISTRIBUTION_TYPE) return status;
  // An unbounded inverse is a valid answer at the two ends, so 0 and 1 become the infinity markers
  // with status 0. For any other p the failure status stays.
  if (mode == kModeInverse && status == DENS_STATUS_UNBOUNDED) {
    if (x == 0.0) {
      out = MinusInfinityValue;
      status = 0;
    } else if (x == 1.0) {
      out = PlusInfinityValue;
      status = 0;
    } else {
      out = NotAvailableValue;
    }
  } else if (mode != kModeCheck) {
    // Infinity and NaN from the library are not passed on: out keeps its value and the nonzero
    // status 4 reports the failure.
    if (IsFinite(values[0]))
      out = values[0];
    else
      status = 4;
  }
  if (FPErrorOccurred()) status = TAILRIX_MATH_ERROR;
  return status;
}

int16_t DistObject::Stats(DistStatsRecord& record) const {
  double values[6] = {};
  int16_t flags[6] = {};
  int16_t status = CallDensity(kModeStatistics, 0, values, flags);
  if (status == TAILRIX_INVALID_DISTRIBUTION_TYPE) return status;
  if (status != 0) {
    // A failed call still fills the whole record, so the caller finds markers instead of old
    // contents; an invalid id has returned above and leaves the record untouched.
    for (int entry = 0; entry < 12; ++entry) SetStat(record, entry, NotAvailableValue, kFlagNotAvailable);
  } else {
    status = FillStats(record, values, flags);
  }
  if (FPErrorOccurred()) status = TAILRIX_MATH_ERROR;
  return status;
}

int16_t DistObject::FillStats(DistStatsRecord& record, const double* values, const int16_t* flags) const {
  // The library's first five values are in the order of the entries from mean to mode. The sixth
  // belongs to the expected entry, which is number 6 because the median takes 5.
  for (int entry = kStatMean; entry <= kStatMode; ++entry) SetStat(record, entry, values[entry], flags[entry]);
  SetStat(record, kStatExpected, values[5], flags[5]);
  double median = 0;
  if (Evaluate(kModeInverse, 0.5, median) == 0)
    SetStat(record, kStatMedian, median, kFlagExact);
  else
    SetStat(record, kStatMedian, NotAvailableValue, kFlagNoValue);
  const DistStatsEntry& variance = record.entries[kStatVariance];
  // Needs the variance entry set above. A marker is copied as it is, without a square root; a
  // variance of 4 gives 2 under the same flag.
  SetStat(record, kStatStdDev, IsSpecialValue(variance.value) ? variance.value : std::sqrt(variance.value),
          variance.flag);
  double minimum = Inverse(0.0);
  double maximum = Inverse(1.0);
  SetStat(record, kStatMinimum, minimum, minimum == NotAvailableValue ? kFlagNoValue : kFlagExact);
  SetStat(record, kStatMaximum, maximum, maximum == NotAvailableValue ? kFlagNoValue : kFlagExact);
  double p01 = Inverse(0.01);
  double p99 = Inverse(0.99);
  // Long tails are cut from the display range: an end gives way to its percentile when it is
  // infinite or farther from it than p01 is from p99. With p01 = 1 and p99 = 5, a minimum of 0 is
  // kept, but -10 is replaced by 1.
  double left = minimum == MinusInfinityValue || p99 - p01 < p01 - minimum ? p01 : minimum;
  double right = maximum == PlusInfinityValue || p99 - p01 < maximum - p99 ? p99 : maximum;
  SetStat(record, kStatDisplayLeft, left, IsSpecialValue(left) ? kFlagNoValue : kFlagExact);
  SetStat(record, kStatDisplayRight, right, IsSpecialValue(right) ? kFlagNoValue : kFlagExact);
  return FPErrorOccurred() ? TAILRIX_MATH_ERROR : 0;
}

// The first failing test decides the status. The not-available marker as x leaves out the trial
// evaluations, and Stats is run for its status alone, its record being dropped.
int16_t DistObject::Check(double x) const {
  double scratch = 0;
  int16_t status = Evaluate(kModeCheck, 0, scratch);
  if (status != 0) return status;
  DistStatsRecord record;
  status = Stats(record);
  if (status != 0) return status;
  if (x != NotAvailableValue) {
    if (Evaluate(kModeDensity, x, scratch) != 0 || Evaluate(kModeCumulative, x, scratch) != 0) {
      return TAILRIX_PDF_ERROR;
    }
  }
  // Sizes are compared only when both tables are filled, because some distributions use just one,
  // such as Duniform and Histogrm.
  if (!tables[0].empty() && !tables[1].empty() && tables[0].size() != tables[1].size()) {
    return TAILRIX_TABLE_SIZE_MISMATCH;
  }
  return 0;
}

double DistObject::Density(double x) const {
  double out = NotAvailableValue;
  return Evaluate(kModeDensity, x, out) == 0 ? out : NotAvailableValue;
}

double DistObject::Cumulative(double x) const {
  double out = NotAvailableValue;
  return Evaluate(kModeCumulative, x, out) == 0 ? out : NotAvailableValue;
}

double DistObject::Inverse(double p) const {
  double out = NotAvailableValue;
  return Evaluate(kModeInverse, p, out) == 0 ? out : NotAvailableValue;
}

int16_t DistObject::WriteRecord(BinaryWriter& out) const {
  if (!out.hasFile()) return TAILRIX_INVALID_POINTER;
  // The fields go out in the order ReadRecord takes them, each table with its count ahead of it;
  // the two methods must change together.
  out.putInt16(id);
  for (double argument : arguments) out.putDouble(argument);
  out.putDouble(shift);
  out.putDouble(truncationMin);
  out.putDouble(truncationMax);
  for (const auto& table : tables) {
    out.putInt32(static_cast<int32_t>(table.size()));
    out.putDoubles(table.data(), static_cast<int32_t>(table.size()));
  }
  return out.failed() ? TAILRIX_WRITE_ERROR : 0;
}

int16_t DistObject::ReadRecord(BinaryReader& in) {
  if (!in.hasFile()) return TAILRIX_INVALID_POINTER;
  // The object is filled in place, so after an error it can hold a mix of new and old fields with
  // tables missing.
  ClearTables();
  in.getInt16(id);
  for (double& argument : arguments) in.getDouble(argument);
  in.getDouble(shift);
  in.getDouble(truncationMin);
  in.getDouble(truncationMax);
  for (auto& table : tables) {
    int32_t count = 0;
    // Without an acceptable count the start of the next table is unknown, so reading stops and the
    // remaining tables stay empty.
    if (!in.getCount(count, kMaxTableCount, 8)) break;
    try {
      table.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
      return TAILRIX_OUT_OF_MEMORY;
    }
    if (!in.getDoubles(table.data(), count)) table.clear();
  }
  return in.failed() ? TAILRIX_READ_ERROR : 0;
}

}  // namespace tailrix
