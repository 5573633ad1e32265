// The input data file: one data set with its bounds, filter record and chi-square bins. The statistics
// are not stored; reading computes them again. Every count read is checked against the library's limits
// and against the set's own counts before anything is allocated for it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include <vexa/win/regular_file.h>

#include "binary_file.h"
#include "handles.h"
#include "input_data_set.h"
#include "input_file.h"
#include "numerics.h"

namespace tailrix {
namespace {

constexpr int16_t kFileVersion = 1;

// The largest file the format holds: every array at the library's limits.
constexpr std::uintmax_t kLargestInputFile = 44 + 2 * (4 + 8 * std::uintmax_t(kMaxSamplePoints)) +
                                             2 * (4 + 16 * std::uintmax_t(kMaxCurvePoints)) + 8 + 8 + 4 + 2 + 2 + 4 +
                                             4 + 8 * (std::uintmax_t(kMaxChiSqBins) + 1);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

void WriteInputData(BinaryWriter& out, const InputDataSet& set) {
  out.putInt16(kFileVersion);
  out.putInt16(set.discrete);
  out.putInt16(set.lowerBoundType);
  out.putDouble(set.lowerBound);
  out.putInt16(set.upperBoundType);
  out.putDouble(set.upperBound);
  out.putInt16(set.dataType);
  out.putInt32(set.numPoints);
  out.putInt32(set.numSamples);
  out.putInt16(set.densityNormalized);
  out.putDouble(set.densityScale);
  auto count = [](const auto& array) { return static_cast<int32_t>(array.size()); };
  out.putInt32(count(set.values));
  out.putDoubles(set.values.data(), count(set.values));
  out.putInt32(count(set.counts));
  out.putDoubles(set.counts.data(), count(set.counts));
  out.putInt32(count(set.curve));
  for (const CurvePoint& point : set.curve) {
    out.putDouble(point.x);
    out.putDouble(point.y);
  }
  out.putInt32(count(set.cumulative));
  out.putDoubles(set.cumulative.data(), count(set.cumulative));
  out.putZeros(8 * static_cast<int64_t>(set.cumulative.size()));
  out.putDouble(set.filterMin);
  out.putDouble(set.filterMax);
  out.putInt32(set.numFiltered);
  out.putInt16(set.binStyle);
  out.putInt16(set.numBins);
  out.putInt32(0);
  out.putInt32(count(set.binEdges));
  out.putDoubles(set.binEdges.data(), count(set.binEdges));
}

namespace {

// A counted array of doubles; `limit` bounds its count.
void ReadArray(BinaryReader& in, std::vector<double>& array, int32_t limit, int64_t elementSize = 8) {
  int32_t n = 0;
  if (!in.getCount(n, limit, elementSize)) return;
  array.resize(static_cast<std::size_t>(n));
  in.getDoubles(array.data(), n);
}

// Whether a discrete set's counts are whole and not negative and its running totals add them up to the
// number of observations.
bool RunningTotalsAgree(const InputDataSet& set) {
  double running = 0;
  for (std::size_t i = 0; i < set.counts.size(); ++i) {
    if (!(set.counts[i] >= 0) || !IsWholeNumber(set.counts[i])) return false;
    running += set.counts[i];
    if (set.cumulative[i] != running) return false;
  }
  return running == set.numSamples;
}

// Whether the arrays read agree with the set's kind and counts, so that every look-up stays inside them.
bool CountsAgree(const InputDataSet& set) {
  auto n = static_cast<std::size_t>(set.numPoints);
  auto is = [](const auto& array, std::size_t size) { return array.size() == size; };
  if (set.binStyle != EqualProbabilities && set.binStyle != EqualIntervals && set.binStyle != Custom) return false;
  if (set.numBins < 0 || set.numBins > kMaxChiSqBins) return false;
  if (set.numSamples < 0 || set.numFiltered < 0 || set.numFiltered > INT32_MAX - set.numSamples) return false;
  if (!set.binEdges.empty() && set.binEdges.size() != static_cast<std::size_t>(set.numBins) + 1) return false;
  switch (set.dataType) {
    case SampledValues:
      if (set.numPoints < 1 || set.numPoints > kMaxSamplePoints || !is(set.values, n) || !set.curve.empty())
        return false;
      if (set.discrete) return is(set.counts, n) && is(set.cumulative, n) && RunningTotalsAgree(set);
      return set.counts.empty() && set.cumulative.empty() && set.numSamples == set.numPoints;
    case DensityCurve:
      return set.numPoints >= 1 && set.numPoints <= kMaxCurvePoints && is(set.curve, n) && is(set.cumulative, n) &&
             set.values.empty() && set.counts.empty();
    case CumulativeCurve:
      return set.numPoints >= 1 && set.numPoints <= kMaxCurvePoints && is(set.curve, n) && set.cumulative.empty() &&
             set.values.empty() && set.counts.empty();
    default: return true;  // the statistics pass refuses the kind
  }
}

// A loaded set passes the checks of the calls that make one: every value a number within the library's
// range (a sample's values, a curve's points).
int16_t CheckValues(const InputDataSet& set) {
  auto check = [](double value) -> int16_t {
    if (std::isnan(value)) return TAILRIX_INVALID_VALUE;
    if (value > kLargestDataValue) return TAILRIX_VALUE_TOO_LARGE;
    if (value < -kLargestDataValue) return TAILRIX_VALUE_TOO_SMALL;
    return 0;
  };
  for (double value : set.values)
    if (int16_t code = check(value)) return code;
  for (const CurvePoint& point : set.curve)
    for (double value : {point.x, point.y})
      if (int16_t code = check(value)) return code;
  return 0;
}

// A loaded set keeps the rules of the calls that make one (InputDefine, InputSetBounds): a file that breaks
// them is refused with the code the call would give, since every later look-up relies on them.
int16_t CheckRules(const InputDataSet& set) {
  if (set.IsSample()) {
    for (std::size_t i = 0; i < set.values.size(); ++i) {
      if (set.discrete && !IsWholeNumber(set.values[i])) return TAILRIX_NON_INTEGRAL_DISCRETE;
      // Sorted, and a discrete value stored once with its count.
      if (i > 0 && (set.values[i] < set.values[i - 1] || (set.discrete && set.values[i] == set.values[i - 1])))
        return TAILRIX_READ_ERROR;
    }
    return 0;
  }
  if (set.discrete) return TAILRIX_CURVE_DISCRETE;
  if (set.numPoints < 3) return TAILRIX_INSUFFICIENT_DATA;
  for (std::size_t i = 0; i < set.curve.size(); ++i) {
    const CurvePoint& point = set.curve[i];
    if (set.dataType == DensityCurve && !(point.y >= 0)) return TAILRIX_NEGATIVE_Y_VALUE;
    if (set.dataType == CumulativeCurve && !(point.y >= 0 && point.y <= 1)) return TAILRIX_CUMULATIVE_OUT_OF_RANGE;
    if (i == 0) continue;
    const CurvePoint& before = set.curve[i - 1];
    if (point.x == before.x) return TAILRIX_SAME_X_VALUE;
    if (point.x < before.x) return TAILRIX_READ_ERROR;  // curves are stored sorted
    if (set.dataType == CumulativeCurve && point.y < before.y) return TAILRIX_DESCENDING_P_VALUE;
  }
  return 0;
}

// The bounds as InputSetBounds takes them: none for discrete data, and a sample within its fixed bounds.
int16_t CheckBounds(const InputDataSet& set) {
  for (int16_t type : {set.lowerBoundType, set.upperBoundType})
    if (type < Unsure || type > Fixed) return TAILRIX_READ_ERROR;
  if (set.discrete && (set.lowerBoundType != Unsure || set.upperBoundType != Unsure))
    return TAILRIX_BOUNDS_FOR_DISCRETE;
  if (set.IsSample()) {
    if (set.lowerBoundType == Fixed && set.lowerBound > set.dataMin) return TAILRIX_MIN_BELOW_FIXED_BOUND;
    if (set.upperBoundType == Fixed && set.upperBound < set.dataMax) return TAILRIX_MAX_ABOVE_FIXED_BOUND;
  }
  return 0;
}

int16_t ReadSet(BinaryReader& in, InputDataSet& set) {
  in.getInt16(set.discrete);
  in.getInt16(set.lowerBoundType);
  in.getDouble(set.lowerBound);
  in.getInt16(set.upperBoundType);
  in.getDouble(set.upperBound);
  in.getInt16(set.dataType);
  in.getInt32(set.numPoints);
  in.getInt32(set.numSamples);
  in.getInt16(set.densityNormalized);
  in.getDouble(set.densityScale);
  ReadArray(in, set.values, kMaxSamplePoints);
  ReadArray(in, set.counts, kMaxSamplePoints);
  int32_t points = 0;
  if (in.getCount(points, kMaxCurvePoints, 16)) {
    set.curve.resize(static_cast<std::size_t>(points));
    for (CurvePoint& point : set.curve) {
      in.getDouble(point.x);
      in.getDouble(point.y);
    }
  }
  ReadArray(in, set.cumulative, kMaxCurvePoints > kMaxSamplePoints ? kMaxCurvePoints : kMaxSamplePoints, 16);
  in.skip(8 * static_cast<int64_t>(set.cumulative.size()));
  in.getDouble(set.filterMin);
  in.getDouble(set.filterMax);
  in.getInt32(set.numFiltered);
  in.getInt16(set.binStyle);
  in.getInt16(set.numBins);
  in.skip(4);
  ReadArray(in, set.binEdges, kMaxChiSqBins + 1);
  if (in.failed() || !CountsAgree(set)) return TAILRIX_READ_ERROR;
  if (int16_t code = CheckValues(set)) return code;
  if (int16_t code = CheckRules(set)) return code;
  set.numBinIntervals = set.binEdges.empty() ? 0 : static_cast<int16_t>(set.binEdges.size() - 1);
  if (int16_t code = ComputeInputStatistics(set)) return code;
  return CheckBounds(set);
}

}  // namespace

int16_t WriteInputDataFile(const char* path, const InputDataSet& set) {
  return WriteFileReplacing(path, [&](BinaryWriter& out) { WriteInputData(out, set); });
}

int16_t ReadInputData(std::FILE* file, InputDataSet*& result) {
  result = nullptr;
  BinaryReader in(file);
  int16_t version = 0;
  if (!in.getInt16(version)) return TAILRIX_READ_ERROR;
  // Version 1 is the only one written; 0 or below is no version at all.
  if (version != kFileVersion) return TAILRIX_UNSUPPORTED_FILE_FORMAT;
  auto set = std::unique_ptr<InputDataSet>(new (std::nothrow) InputDataSet);
  if (!set) return TAILRIX_OUT_OF_MEMORY;
  int16_t code = 0;
  try {
    code = ReadSet(in, *set);
    // The set fills the file: bytes after it mean the counts read were not the ones written.
    if (code == 0 && std::fgetc(file) != EOF) code = TAILRIX_READ_ERROR;
  } catch (const std::bad_alloc&) {
    code = TAILRIX_OUT_OF_MEMORY;
  }
  if (code == 0) result = set.release();
  return code;
}

}  // namespace tailrix

using namespace tailrix;

int16_t InputWriteToFile(const char* path, int32_t handle) {
  InputDataSet* set = InputOfHandle(handle);
  if (set == nullptr || path == nullptr) return TAILRIX_INVALID_POINTER;
  return WriteInputDataFile(path, *set);
}

int16_t InputReadFromFile(const char* path, int32_t* handle) {
  if (handle == nullptr || path == nullptr) return TAILRIX_INVALID_POINTER;
  *handle = 0;
  File file(vexa::win::openRegularStream(path, kLargestInputFile));
  if (!file) return TAILRIX_COULD_NOT_OPEN_FILE;
  InputDataSet* set = nullptr;
  int16_t code = ReadInputData(file.get(), set);
  if (code != 0) return code;
  *handle = RegisterObject(ObjectKind::InputData, set, nullptr);
  if (*handle == 0) {
    delete set;
    return TAILRIX_OUT_OF_MEMORY;
  }
  return 0;
}
