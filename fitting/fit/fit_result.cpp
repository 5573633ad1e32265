// The fit result record, its exports and its file.
#include "fit_result.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include <vexa/win/regular_file.h>

#include "binary_file.h"
#include "gof_tests.h"
#include "handles.h"

namespace tailrix {
namespace {

// Stored as the first field of a result file. The fields after it carry no tags, so a change to
// what is written or its order needs a new number here.
constexpr int16_t kResultFileVersion = 1;
// Twice the largest number of bins a test builds.
constexpr int32_t kMaxStoredBins = 2 * kMaxChiSqBins;

// ReadTest must take the same fields in the same order and widths, since nothing in the file marks
// where one ends.
void WriteTest(BinaryWriter& out, const GofTestRecord& test) {
  out.putDouble(test.statistic);
  out.putInt32(test.count);
  out.putDoubles(test.criticalValues, kCriticalLevels);
  out.putInt16(test.PValueFlag);
  out.putDouble(test.pLow);
  out.putDouble(test.pHigh);
  // The bin count precedes the bins so that the reader can size its vector first.
  out.putInt32(static_cast<int32_t>(test.bins.size()));
  for (const ChiSqBinRecord& bin : test.bins) {
    out.putDouble(bin.binMin);
    out.putDouble(bin.binMax);
    out.putDouble(bin.actualOccupation);
    out.putDouble(bin.theoreticalOccupation);
  }
}

// Single read failures are not reported from here; FitResultRecord::Read asks the reader once at
// the end whether any occurred.
void ReadTest(BinaryReader& in, GofTestRecord& test) {
  in.getDouble(test.statistic);
  in.getInt32(test.count);
  in.getDoubles(test.criticalValues, kCriticalLevels);
  in.getInt16(test.PValueFlag);
  in.getDouble(test.pLow);
  in.getDouble(test.pHigh);
  int32_t bins = 0;
  // A refused count returns before the resize, so a damaged file cannot ask for an arbitrary
  // amount of memory.
  if (!in.getCount(bins, kMaxStoredBins, sizeof(ChiSqBinRecord))) return;
  test.bins.resize(static_cast<std::size_t>(bins));
  for (ChiSqBinRecord& bin : test.bins) {
    in.getDouble(bin.binMin);
    in.getDouble(bin.binMax);
    in.getDouble(bin.actualOccupation);
    in.getDouble(bin.theoreticalOccupation);
  }
}

// Lets a unique_ptr close the stream on every return path. The unique_ptr does not call it for
// null, so fclose gets only an open file.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The state of a test that has not run: no statistic, no critical values, no bins, and a p-value
// interval of 0 to 1 that says nothing yet satisfies the probability check made when a file is
// read.
void GofTestRecord::Init() {
  statistic = NotAvailableValue;
  count = 0;
  for (double& value : criticalValues) value = NotAvailableValue;
  PValueFlag = 1;
  pLow = 0.0;
  pHigh = 1.0;
  bins.clear();
}

// Starts the record as invalid, not estimated and with its tests not run. FitDistribution raises
// valid only at its end, so a fit that stops early keeps these values where it wrote nothing.
void FitResultRecord::Init(int16_t id, double inputDensityScale) {
  distribution.Init(id);
  valid = 0;
  givenParameters = 0;
  densityScale = inputDensityScale;
  estimationKind = NotEstimated;
  for (GofTestRecord& test : tests) test.Init();
  rmsError = NotAvailableValue;
}

// Writes the version ahead of the fields, but Read does not take it back: ReadFitResult consumes
// it first to decide whether the rest can be read at all.
void FitResultRecord::Write(BinaryWriter& out) const {
  out.putInt16(kResultFileVersion);
  distribution.WriteRecord(out);
  out.putInt16(valid);
  out.putInt16(givenParameters);
  out.putDouble(densityScale);
  out.putInt16(estimationKind);
  for (const GofTestRecord& test : tests) WriteTest(out, test);
  out.putDouble(rmsError);
}

// Expects the reader to stand just behind the version. The p-value test below is phrased as a
// negation so that NaN bounds are refused too.
int16_t FitResultRecord::Read(BinaryReader& in) {
  int16_t code = distribution.ReadRecord(in);
  if (code != 0) return code;
  in.getInt16(valid);
  in.getInt16(givenParameters);
  in.getDouble(densityScale);
  in.getInt16(estimationKind);
  for (GofTestRecord& test : tests) ReadTest(in, test);
  in.getDouble(rmsError);
  // One question covers all the reads above, and it comes before the values are judged.
  if (in.failed()) return TAILRIX_READ_ERROR;
  // Held to the rules of the fit that makes a result: p-values are probabilities, and a valid fit's
  // distribution passes the library's check.
  for (const GofTestRecord& test : tests)
    if (!(test.pLow >= 0 && test.pLow <= 1 && test.pHigh >= 0 && test.pHigh <= 1)) return TAILRIX_READ_ERROR;
  // The file holds no data mean, so the check gets NotAvailableValue where the fit passes
  // input.mean. An invalid result skips it, since its parameters may never have been completed.
  if (valid != 0) return distribution.Check(NotAvailableValue);
  return 0;
}

// The lookup names the FitResult kind, which is what makes the cast from an untyped pointer
// correct. Null passes through, and the exports below test for it.
FitResultRecord* ResultOfHandle(int32_t handle) {
  return static_cast<FitResultRecord*>(ObjectOfHandle(handle, ObjectKind::FitResult));
}

// On success the caller owns the record in result; on any error result stays null and the partly
// read record is freed by its unique_ptr.
int16_t ReadFitResult(std::FILE* file, FitResultRecord*& result) {
  result = nullptr;
  BinaryReader in(file);
  int16_t version = 0;
  if (!in.getInt16(version)) return TAILRIX_READ_ERROR;
  // Version 1 is the only one written; 0 or below is no version at all.
  if (version != kResultFileVersion) return TAILRIX_UNSUPPORTED_FILE_FORMAT;
  auto record = std::unique_ptr<FitResultRecord>(new (std::nothrow) FitResultRecord);
  if (!record) return TAILRIX_OUT_OF_MEMORY;
  int16_t code = 0;
  // Sizing the bin vectors can throw, and that must become a return code here.
  try {
    code = record->Read(in);
    // The result fills the file: bytes after it mean the counts read were not the ones written.
    if (code == 0 && std::fgetc(file) != EOF) code = TAILRIX_READ_ERROR;
  } catch (const std::bad_alloc&) {
    code = TAILRIX_OUT_OF_MEMORY;
  }
  if (code == 0) result = record.release();
  return code;
}

}  // namespace tailrix

using namespace tailrix;

namespace {

// The test record of index 0..2, or null.
GofTestRecord* TestOf(FitResultRecord& result, int16_t test) {
  // The index is checked before it reaches the array. CurveErrorIndex has no test record, so
  // ResultGetTestValue deals with it separately.
  return test >= ChiSquareTestIndex && test <= ADTestIndex ? &result.tests[test] : nullptr;
}

}  // namespace

int16_t ResultFree(int32_t handle) {
  FitResultRecord* result = ResultOfHandle(handle);
  if (result == nullptr) return TAILRIX_INVALID_POINTER;
  // The handle is withdrawn before the object goes, so it never refers to freed memory.
  ReleaseHandle(handle);
  delete result;
  return 0;
}

// Hands back the result's own handle, because the record was registered together with its
// distribution. No new object arises: freeing the result ends the distribution too.
int16_t ResultGetDistPtr(int32_t handle, int32_t* distribution) {
  if (ResultOfHandle(handle) == nullptr || distribution == nullptr) return TAILRIX_INVALID_POINTER;
  *distribution = handle;
  return 0;
}

int16_t ResultIsValid(int32_t handle) {
  FitResultRecord* result = ResultOfHandle(handle);
  // A bad handle and a failed fit both read as 0.
  return result == nullptr ? 0 : result->valid;
}

int16_t ResultGetTestValue(int32_t handle, int16_t whichStatistic, double* value) {
  FitResultRecord* result = ResultOfHandle(handle);
  if (result == nullptr || value == nullptr) return TAILRIX_INVALID_POINTER;
  // The curve error belongs to the whole record and not to a test, so it is answered before the
  // index is looked up.
  if (whichStatistic == CurveErrorIndex) {
    *value = result->rmsError;
    return 0;
  }
  GofTestRecord* test = TestOf(*result, whichStatistic);
  if (test == nullptr) return TAILRIX_INVALID_STATISTIC;
  *value = test->statistic;
  return 0;
}

// Takes either a position in the table of critical values or a significance level, as paramIsIndex
// says. The output is set to NotAvailableValue early, so a refused request leaves no stale number.
int16_t ResultGetCriticalValue(int32_t handle, int16_t whichTest, double alphaOrIndex, int16_t paramIsIndex,
                               double* value) {
  FitResultRecord* result = ResultOfHandle(handle);
  if (result == nullptr || value == nullptr) return TAILRIX_INVALID_POINTER;
  *value = NotAvailableValue;
  GofTestRecord* test = TestOf(*result, whichTest);
  if (test == nullptr) return TAILRIX_INVALID_STATISTIC;
  int index = -1;
  if (paramIsIndex != 0) {
    // The range is compared while still a double, so NaN and huge values never reach the cast. The
    // cast truncates, so 2.9 selects entry 2.
    if (alphaOrIndex > -1 && alphaOrIndex < kCriticalLevels) index = static_cast<int>(alphaOrIndex);
  } else {
    index = AlphaToCriticalValueIndex(alphaOrIndex);
  }
  if (index >= 0 && index < kCriticalLevels) {
    *value = test->criticalValues[index];
    return 0;
  }
  // For a level outside the table only chi-square can be computed on demand, from the degrees of
  // freedom kept in count; the other tests have just their stored values.
  if (whichTest != ChiSquareTestIndex) return TAILRIX_INVALID_CRITICAL_VALUE_INDEX;
  *value = ChiSqCriticalValue(test->count, alphaOrIndex);
  return 0;
}

int16_t ResultGetPValueInfo(int32_t handle, int16_t whichTest, int16_t* flag, double* low, double* high) {
  FitResultRecord* result = ResultOfHandle(handle);
  // All outputs are tested before the first is written, so an error leaves none of them half
  // filled.
  if (result == nullptr || flag == nullptr || low == nullptr || high == nullptr) return TAILRIX_INVALID_POINTER;
  GofTestRecord* test = TestOf(*result, whichTest);
  if (test == nullptr) return TAILRIX_INVALID_STATISTIC;
  *flag = test->PValueFlag;
  *low = test->pLow;
  *high = test->pHigh;
  return 0;
}

int16_t ResultGetChiSqDegreesOfFreedom(int32_t handle, int16_t* degrees) {
  FitResultRecord* result = ResultOfHandle(handle);
  if (result == nullptr || degrees == nullptr) return TAILRIX_INVALID_POINTER;
  *degrees = static_cast<int16_t>(result->tests[ChiSquareTestIndex].count & 0xFFFF);
  return 0;
}

int16_t ResultGetChiSqNumBins(int32_t handle, int16_t* bins) {
  FitResultRecord* result = ResultOfHandle(handle);
  if (result == nullptr || bins == nullptr) return TAILRIX_INVALID_POINTER;
  *bins = result->tests[ChiSquareTestIndex].binCount();
  return 0;
}

int16_t ResultGetChiSqBinInfo(int32_t handle, int16_t bin, double* binMin, double* binMax, double* actualOccupation,
                              double* theoreticalOccupation) {
  FitResultRecord* result = ResultOfHandle(handle);
  if (result == nullptr || binMin == nullptr || binMax == nullptr || actualOccupation == nullptr ||
      theoreticalOccupation == nullptr)
    return TAILRIX_INVALID_POINTER;
  const GofTestRecord& test = result->tests[ChiSquareTestIndex];
  // Bins count from 0. Negative numbers must be refused before the conversion to size_t, where -1
  // would become an enormous index.
  if (bin < 0 || bin >= test.binCount()) return TAILRIX_INDEX_OUT_OF_RANGE;
  const ChiSqBinRecord& record = test.bins[static_cast<std::size_t>(bin)];
  *binMin = record.binMin;
  *binMax = record.binMax;
  *actualOccupation = record.actualOccupation;
  *theoreticalOccupation = record.theoreticalOccupation;
  return 0;
}

int16_t ResultGetStatistics(int32_t handle, DistStatsRecord* record) {
  FitResultRecord* result = ResultOfHandle(handle);
  if (result == nullptr || record == nullptr) return TAILRIX_INVALID_POINTER;
  return result->distribution.Stats(*record);
}

int16_t ResultWriteToFile(const char* path, int32_t handle) {
  FitResultRecord* result = ResultOfHandle(handle);
  if (result == nullptr || path == nullptr) return TAILRIX_INVALID_POINTER;
  // The lambda supplies only the contents; opening and replacing the file, and the code returned,
  // are left to WriteFileReplacing.
  return WriteFileReplacing(path, [&](BinaryWriter& out) { result->Write(out); });
}

int16_t ResultReadFromFile(const char* path, int32_t* handle) {
  if (path == nullptr || handle == nullptr) return TAILRIX_INVALID_POINTER;
  *handle = 0;
  std::unique_ptr<std::FILE, FileCloser> file(
      vexa::win::openRegularStream(path, std::numeric_limits<std::uintmax_t>::max()));
  if (!file) return TAILRIX_COULD_NOT_OPEN_FILE;
  FitResultRecord* read = nullptr;
  int16_t code = ReadFitResult(file.get(), read);
  if (code != 0) return code;
  // Ownership is taken at once, so a failed registration frees the record on return.
  std::unique_ptr<FitResultRecord> result(read);
  *handle = RegisterObject(ObjectKind::FitResult, result.get(), &result->distribution);
  if (*handle == 0) return TAILRIX_OUT_OF_MEMORY;
  // Given up only after registration has succeeded; from then on the record lives until
  // ResultFree, and keeping it here would destroy it under a live handle.
  result.release();
  return 0;
}
