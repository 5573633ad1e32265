// The twelve statistics worksheet functions (VexaMin ... VexaPercentile): a statistic of the distribution of
// a data source (a cell, or the name of an input or output), from the statistics cache filled while the
// functions recalculate during a simulation, else from the engine's results, else from the workbook's
// hidden statistics sheet.
#include <cmath>
#include <string>
#include <vector>

#include "addin_state.h"
#include "call_excel.h"
#include "data_sources.h"
#include "engine_binding.h"
#include "exports.h"
#include "hidden_statistics_sheet.h"
#include "run_state.h"
#include "spreadsheet_calls.h"
#include "statistics_cache.h"
#include "value_conversion.h"
#include "vxk/model_info.h"
#include "vxk/results_store.h"

namespace kestra {
namespace {

// The exported functions at the end pass these numbers as bare literals, so a value changed here
// must be changed there too.
enum StatisticCode : int16_t {
  kMinimum = 0,
  kMaximum = 1,
  kMean = 2,
  kStdDev = 3,
  kVariance = 4,
  kSkewness = 5,
  kKurtosis = 6,
  kMode = 7,
  kTarget = 8,
  kPercentile = 9,
  kRange = 10,
  kData = 11,
};

// ComputeStatistic turns each failure into a cell error: an unknown name into not available, a bad
// source into the reference error, a value that is no number into the value error.
enum ResolveStatus { kResolved = 0, kNoSuchName = 1, kBadSource = 2, kNotANumber = 3 };

constexpr int16_t kRunSet = 1;
// As an int16_t this is -1, the same value as kUnidentifiedSource.
constexpr int16_t kNoKind = static_cast<int16_t>(0xFFFF);

struct ResolvedSource {
  StatisticsKey key{};
  int16_t kind = kNoKind;
  int32_t index = 0;
  double value = 0;
};

// The engine's fully qualified address of the n-th input or output of the run's model.
std::string AddressOfModelItem(int16_t kind, int32_t index) {
  const int32_t handle = Addin().engineHandle;
  int32_t workbook = 0, sheet = 0, cell = 0;
  const int16_t status =
      kind == kSourceInput
          ? ENGINE(VXK4_GetOrderedInputInfo)(handle, kRunSet, index, &workbook, &sheet, &cell, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
          : ENGINE(VXK4_GetOrderedOutputInfo)(handle, kRunSet, index, &workbook, &sheet, &cell, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (status != 0) return {};
  std::vector<char> address(VXK_MODEL_INFO_ADDRESS_BUFFER, '\0');
  if (ENGINE(VXK4_GetWorkbookSheetCellFullyQualifiedCellAddress)(handle, kRunSet, workbook, sheet, cell,
                                                                 address.data()) != 0)
    return {};
  return address.data();
}

// Turns the argument into a cell key, a kind and index, and the cell's present number. Text, given
// directly or held by the referenced cell, is looked up as a name, and the engine tells its cell;
// any other reference stands for the cell itself. So a reference to B2 holding the text Profit
// reads the source named Profit, while B2 holding 12.5 is itself the source.
int ResolveDataSource(const XLOPER* source, ResolvedSource* out) {
  std::string address, name;
  bool byName = false;
  const int type = TypeOf(*source);
  if (type == xltypeRef || type == xltypeSRef) {
    XLOPER cell{};
    // When this fails, address stays empty and byName false, so the check after both branches
    // returns kBadSource.
    if (CallExcel(xlCoerce, &cell, 1, const_cast<XLOPER*>(source)) == xlretSuccess) {
      if (TypeOf(cell) == xltypeStr) {
        char text[256] = "";
        XloperToCString(&cell, text, sizeof text);
        name = text;
        byName = true;
      } else {
        address = FormatReferenceText(source);
        int16_t kind = kSourceTarget, found = 0;
        int32_t index = -1;
        IdentifyDataSource(Addin().engineHandle, kRunSet, address.c_str(), 1, &kind, &index, &found);
        // A cell that is not found is still accepted, as an unidentified source; only an unknown
        // name is refused.
        out->kind = found ? int16_t{kSourceTarget} : kUnidentifiedSource;
        out->index = found ? index : 0;
      }
      FreeXloper(&cell);
    }
  } else if (type == xltypeStr) {
    char text[256] = "";
    XloperToCString(source, text, sizeof text);
    name = text;
    byName = true;
  } else {
    return kBadSource;
  }
  if (byName) {
    int16_t kind = kSourceAnyKind, found = 0;
    int32_t index = -1;
    IdentifyDataSource(Addin().engineHandle, kRunSet, name.c_str(), 0, &kind, &index, &found);
    if (!found) return kNoSuchName;
    out->kind = kind;
    out->index = index;
    address = AddressOfModelItem(kind, index);
  }
  if (address.empty() || !CellKeyOfAddress(address, &out->key)) return kBadSource;
  XLMREF area{};
  area.count = 1;
  area.reftbl[0] = XLREF{out->key.row, out->key.row, out->key.column, out->key.column};
  XLOPER cell{};
  cell.xltype = xltypeRef;
  cell.val.mref.lpmref = &area;
  cell.val.mref.idSheet = out->key.sheetId;
  XLOPER number{};
  // The reference points at area, which must outlive this call. Success is judged by the result's
  // type alone; number starts zeroed, which is not xltypeNum.
  CallExcel(xlCoerce, &number, 2, &cell, MakeTempInt(xltypeNum));
  const bool isNumber = TypeOf(number) == xltypeNum;
  if (isNumber) out->value = number.val.num;
  FreeXloper(&number);
  return isNumber ? kResolved : kNotANumber;
}

// The 0-based simulation the sim # argument names; below 0 when it names none.
int32_t SimulationOf(const XLOPER* simulation) {
  const RunState& run = Run();
  // Left out, the argument means the simulation being run, or the first one outside a run.
  if (TypeOf(*simulation) == xltypeMissing) return run.runInProgress ? run.driverSimulation : 0;
  XLOPER number{};
  CallExcel(xlCoerce, &number, 2, const_cast<XLOPER*>(simulation), MakeTempInt(xltypeNum));
  int32_t result = -9999;
  // The bound keeps the cast within int32_t, and a NaN fails it too. 2.7 gives simulation 1, while
  // 0.5 gives -1, which ComputeStatistic answers with the value error.
  if (TypeOf(number) == xltypeNum && std::fabs(number.val.num) < 2147483647.0)
    result = static_cast<int32_t>(std::trunc(number.val.num)) - 1;
  FreeXloper(&number);
  return result;
}

// The single static result is overwritten by the next answer, so the pointer is good only until
// then. The copy is shallow: pass values that own no memory, such as numbers and error constants.
XLOPER* Answer(const XLOPER& value) {
  static XLOPER result;
  result = value;
  return &result;
}

XLOPER* AnswerNumber(double value) {
  // The marker has all bits set, which makes it a NaN, so it is turned into an error value before
  // it reaches a cell.
  if (IsMissingValue(value)) return Answer(Constants().notAvailable);
  XLOPER number{};
  number.xltype = xltypeNum;
  number.val.num = value;
  return Answer(number);
}

// The record the statistic is computed from: the cache's, or one loaded into it; null when none.
StatisticsRecord* FindRecord(const ResolvedSource& source, int32_t simulation, StatisticsRecord* local) {
  // Three cases follow: the simulation being run, where the call also records this iteration's
  // value; another simulation during a run, answered from the cache alone; and no run, where the
  // stores are tried in turn. Formulas on one source share its record, and the first to add a
  // value in an iteration is the only one that does.
  const RunState& run = Run();
  if (run.runInProgress && simulation == run.driverSimulation) {
    if (source.kind == kSourceInput) {
      // An input's value is the engine's sample of this iteration, whatever its cell shows.
      double sample = 0;
      // Without a usable sample nothing is added: the statistic rests on earlier iterations, and
      // valuesByIteration gets a gap once a later sample arrives.
      if (ENGINE(VXK4_GetDoubleInputOrOutputData)(Addin().engineHandle, kSourceInput, simulation, source.index,
                                                  run.driverIteration, run.driverIteration, &sample, 0) != 0 ||
          IsMissingValue(sample))
        return FindStatisticsRecord(source.key, source.kind, source.index, simulation);
      return FindOrAddStatisticsRecord(source.key, sample, source.kind, source.index, simulation);
    }
    return FindOrAddStatisticsRecord(source.key, source.value, source.kind, source.index, simulation);
  }
  StatisticsRecord* record = FindStatisticsRecord(source.key, source.kind, source.index, simulation);
  if (record != nullptr || run.runInProgress) return record;
  const uint16_t mode = DataSourceMode();
  // The loader reports success but hands back no record, hence the second search. The hidden sheet
  // is tried only when the engine gave nothing.
  if ((mode == kSourceBothStores || mode == kSourceEngineOnly) &&
      LoadRecordFromEngine(source.key, source.kind, source.index, simulation))
    record = FindStatisticsRecord(source.key, source.kind, source.index, simulation);
  if (record == nullptr && (mode == kSourceBothStores || mode == kSourceHiddenSheetOnly) &&
      LoadRecordFromHiddenSheet(source.key))
    record = FindStatisticsRecord(source.key, source.kind, source.index, simulation);
  // A cell that is neither input nor output still has the one value it holds now, taken as the
  // first simulation. It goes into the caller's local record, not the cache, so later calls do not
  // find it as simulation data.
  if (record == nullptr && source.kind != kSourceInput && source.kind != kSourceOutput && simulation == 0) {
    AddIterationValue(local, source.value);
    record = local;
  }
  return record;
}

XLOPER* Statistic(StatisticsRecord* record, int16_t code, double parameter) {
  const auto* sorted = static_cast<const double*>(record->sortedValues.data);
  const int32_t n = record->sortedValues.count;
  double result = 0;
  switch (code) {
    case kMinimum:
    case kMaximum:
    case kMean:
    case kRange:
      UpdateRecordStatistics(record);
      if (code == kMinimum) return AnswerNumber(record->statistics.min);
      if (code == kMaximum) return AnswerNumber(record->statistics.max);
      if (code == kMean) return AnswerNumber(record->statistics.mean);
      // Subtracting with the NaN marker need not keep its exact bits, so a missing bound is passed
      // on explicitly. With 2.5 and 9 the range is 6.5.
      if (IsMissingValue(record->statistics.max) || IsMissingValue(record->statistics.min))
        return AnswerNumber(kMissingValue);
      return AnswerNumber(record->statistics.max - record->statistics.min);
    case kStdDev:
    case kVariance:
    case kSkewness:
    case kKurtosis: {
      UpdateRecordStatistics(record);
      if (record->statistics.count < 2) return AnswerNumber(0);
      const SampleStatistics& s = record->statistics;
      return AnswerNumber(code == kStdDev     ? s.stdDev
                          : code == kVariance ? s.variance
                          : code == kSkewness ? s.skewness
                                              : s.kurtosis);
    }
    case kMode:
      if (ENGINE(VXK4_CalcDoubleArrayMode)(n, sorted, &result) != 0) return Answer(Constants().valueError);
      return AnswerNumber(result);
    case kTarget:
    case kPercentile:
      // One engine routine serves both, with 0 for a target value and 1 for a probability.
      if (ENGINE(VXK4_CalcDoubleArrayTarget)(n, sorted, code == kTarget ? 0 : 1, parameter, &result) != 0)
        return Answer(Constants().valueError);
      return AnswerNumber(result);
    case kData: {
      const double point = std::trunc(parameter);
      const auto* values = static_cast<const double*>(record->valuesByIteration.data);
      // Compared as doubles before the cast, so an out-of-range point never becomes an index. With
      // 3 stored values, points 0 to 2 answer and 3 gives not available.
      if (point < 0 || point >= record->valuesByIteration.count) return AnswerNumber(kMissingValue);
      return AnswerNumber(values[static_cast<int32_t>(point)]);
    }
    default: return Answer(Constants().valueError);
  }
}

XLOPER* ComputeStatistic(const XLOPER* source, const XLOPER* simulationArgument, int16_t code, double parameter) {
  // Checked first because the steps below call the engine.
  if (!EngineBound()) return Answer(Constants().notAvailable);
  const int32_t simulation = SimulationOf(simulationArgument);
  if (simulation < 0) return Answer(Constants().valueError);
  ResolvedSource resolved;
  switch (ResolveDataSource(source, &resolved)) {
    case kNoSuchName: return Answer(Constants().notAvailable);
    case kBadSource: return Answer(Constants().referenceError);
    case kNotANumber: return Answer(Constants().valueError);
    default: break;
  }
  StatisticsRecord local;
  InitStatisticsRecord(&local, resolved.key, resolved.kind, resolved.index, simulation);
  StatisticsRecord* record = FindRecord(resolved, simulation, &local);
  XLOPER* result = record != nullptr ? Statistic(record, code, parameter) : Answer(Constants().notAvailable);
  // Answer has already copied the number, so result does not point into local, and a record in the
  // cache is not touched.
  FreeStatisticsRecord(&local);
  return result;
}

}  // namespace
}  // namespace kestra

using kestra::ComputeStatistic;

XLOPER* VexaMin(XLOPER* source, XLOPER* simulation) { return ComputeStatistic(source, simulation, 0, 0); }
XLOPER* VexaMax(XLOPER* source, XLOPER* simulation) { return ComputeStatistic(source, simulation, 1, 0); }
XLOPER* VexaMean(XLOPER* source, XLOPER* simulation) { return ComputeStatistic(source, simulation, 2, 0); }
XLOPER* VexaStdDev(XLOPER* source, XLOPER* simulation) { return ComputeStatistic(source, simulation, 3, 0); }
XLOPER* VexaVariance(XLOPER* source, XLOPER* simulation) { return ComputeStatistic(source, simulation, 4, 0); }
XLOPER* VexaSkewness(XLOPER* source, XLOPER* simulation) { return ComputeStatistic(source, simulation, 5, 0); }
XLOPER* VexaKurtosis(XLOPER* source, XLOPER* simulation) { return ComputeStatistic(source, simulation, 6, 0); }
XLOPER* VexaMode(XLOPER* source, XLOPER* simulation) { return ComputeStatistic(source, simulation, 7, 0); }
XLOPER* VexaTarget(XLOPER* source, double target, XLOPER* simulation) {
  return ComputeStatistic(source, simulation, 8, target);
}
XLOPER* VexaPercentile(XLOPER* source, double probability, XLOPER* simulation) {
  return ComputeStatistic(source, simulation, 9, probability);
}
XLOPER* VexaRange(XLOPER* source, XLOPER* simulation) { return ComputeStatistic(source, simulation, 10, 0); }
XLOPER* VexaData(XLOPER* source, int32_t dataPoint, XLOPER* simulation) {
  // Data points count from 1 in the formula and from 0 in the record: 1 becomes 0, and 0 becomes
  // -1, answered as not available. Converting before subtracting keeps the smallest int32_t from
  // overflowing.
  return ComputeStatistic(source, simulation, 11, static_cast<double>(dataPoint) - 1);
}
