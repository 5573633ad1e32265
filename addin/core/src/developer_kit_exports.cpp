// The developer kit's data exports for macro code: statistics, percentiles, targets, raw values and
// sensitivities of an input or output of the last run, and the name and address of the n-th input or
// output. Simulations, inputs and outputs count from 1 here and from 0 in the engine. Every export answers
// a status: 0, 71 (no input or output of that kind has that name or address), 72 (index out of range), or
// the engine's own.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "addin_state.h"
#include "data_sources.h"
#include "engine_binding.h"
#include "exports.h"
#include "reference_text.h"
#include "run_state.h"
#include "vxk/lifecycle.h"
#include "vxk/model_info.h"
#include "vxk/results_store.h"
#include "vxk/sensitivity.h"
#include "vxk/series_statistics.h"

namespace kestra {
namespace {

constexpr int16_t kNoSuchItem = 71;
constexpr int16_t kIndexOutOfRange = 72;
// Names, addresses and positions are all looked up in this one set; an index taken from one set
// need not mean the same item in the other.
constexpr int16_t kRunSet = 1;
constexpr int16_t kReadMode = 1;
constexpr int16_t kApplyFilters = 1;

int32_t Handle() { return Addin().engineHandle; }

// The index of the input or output (kind fixed by the export) that the text names; 71 when none.
int16_t Identify(const char* id, int16_t flag, int16_t kind, int32_t* index) {
  // IdentifyDataSource writes the kind back through its pointer, so it gets a local copy. The null
  // test has to come before that call, which builds a string from the text. A nonzero flag means
  // the text is an address, zero that it is a name.
  int16_t wanted = kind, found = 0;
  if (id == nullptr) return kNoSuchItem;
  if (int16_t status = IdentifyDataSource(Handle(), kRunSet, id, flag != 0 ? 1 : 0, &wanted, index, &found))
    return status;
  return found ? 0 : kNoSuchItem;
}

// What one export wants from InputOrOutputQuery. A null pointer means "not asked for", so an
// export names just its own members and the rest stay out of the engine call. The pointers belong
// to the caller and have to stay valid until the query returns.
struct Request {
  SampleStatistics* statistics = nullptr;
  double* mode = nullptr;
  const double* target = nullptr;
  double* probability = nullptr;
  const double* wantedProbability = nullptr;  // `probabilities` of them, their values into `value`
  int32_t probabilities = 1;
  double* value = nullptr;
  double* data = nullptr;
};

// Answers an export in up to three steps: the text becomes the engine's index, one statistics call
// fills what the request asks for, and the raw values are read if wanted. The statistics call is
// made for a data-only request too, so its failure ends the export before the values are read.
int16_t InputOrOutputQuery(int16_t kind, const char* id, int16_t flag, int32_t simulation, const Request& r) {
  int32_t index = -1;
  if (int16_t status = Identify(id, flag, kind, &index)) return status;
  if (int16_t status = ENGINE(VXK4_CalcAllInputOrOutputStatistics)(
          Handle(), kind, simulation - 1, index, r.statistics, r.mode, r.target ? 1 : 0, r.target, r.probability,
          r.wantedProbability ? r.probabilities : 0, r.wantedProbability, r.value))
    return status;
  if (r.data == nullptr) return 0;
  int32_t count = 0;
  // The number of points fixes the range to read: 100 points are read as 0 to 99. The caller's
  // array must hold at least as many values as VexaGetNumDataPoints answers for the same
  // simulation.
  if (int16_t status = VexaGetNumDataPoints(simulation, &count)) return status;
  return ENGINE(VXK4_GetDoubleInputOrOutputData)(Handle(), kind, simulation - 1, index, 0, count - 1, r.data,
                                                 kApplyFilters);
}

// Finds the n-th input or output in the engine's own order, then turns its workbook, sheet and
// cell numbers into address text. Either buffer may be null. The name is filled before the address
// is looked up, so a failure in the later steps can leave a name without an address.
int16_t NameAndAddress(int16_t kind, int32_t index, char* name, char* address) {
  const int32_t handle = Handle();
  int32_t inputs = 0, outputs = 0;
  if (int16_t status = ENGINE(VXK4_GetNumInputsAndOutputs)(handle, kRunSet, &inputs, &outputs)) return status;
  // Widened to 64 bits so that subtracting 1 from the smallest 32-bit index cannot overflow; it
  // then fails the range check like any other negative position.
  const int64_t position = static_cast<int64_t>(index) - 1;
  if (position < 0 || position >= (kind == kSourceInput ? inputs : outputs)) return kIndexOutOfRange;
  // With both buffers null the call is a plain test of whether the index exists.
  if (name == nullptr && address == nullptr) return 0;
  int32_t workbook = 0, sheet = 0, cell = 0;
  const auto at = static_cast<int32_t>(position);
  const int16_t status =
      kind == kSourceInput
          ? ENGINE(VXK4_GetOrderedInputInfo)(handle, kRunSet, at, &workbook, &sheet, &cell, nullptr, nullptr, nullptr,
                                             name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
          : ENGINE(VXK4_GetOrderedOutputInfo)(handle, kRunSet, at, &workbook, &sheet, &cell, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, name, nullptr, nullptr, nullptr);
  if (status != 0) return status;
  if (address == nullptr) return 0;
  std::vector<char> book(VXK_MODEL_INFO_TEXT_BUFFER), sheetName(VXK_MODEL_INFO_TEXT_BUFFER),
      cellName(VXK_MODEL_INFO_TEXT_BUFFER);
  int32_t sheets = 0, cells = 0, inputCount = 0, outputCount = 0;
  // The three numbers found above are used from the outside in, because a sheet is numbered within
  // its workbook and a cell within its sheet.
  if (int16_t s =
          ENGINE(VXK4_SetGetWorkbookWithInputOrOutput)(handle, kRunSet, kReadMode, workbook, &sheets, book.data()))
    return s;
  if (int16_t s = ENGINE(VXK4_SetGetSheetWithInputOrOutput)(handle, kRunSet, kReadMode, workbook, sheet, &cells,
                                                            sheetName.data()))
    return s;
  if (int16_t s =
          ENGINE(VXK4_SetGetCellWithInputOrOutput)(handle, kRunSet, kReadMode, workbook, sheet, cell, cellName.data(),
                                                   nullptr, nullptr, &inputCount, &outputCount))
    return s;
  // Quoted as the add-in's own lookups read it back (an apostrophe of a name written twice).
  const std::string text = SheetQualifier(book.data(), sheetName.data()) + cellName.data();
  // Longer text is cut to fit, with its ending zero kept. The caller's buffer must have at least
  // KESTRA_ADDRESS_BUFFER characters.
  std::snprintf(address, KESTRA_ADDRESS_BUFFER, "%s", text.c_str());
  return 0;
}

}  // namespace
}  // namespace kestra

using namespace kestra;

int16_t VexaGetNumDataPoints(int32_t simulation, int32_t* count) {
  int32_t simulations = 0, current = 0, iterations = 0, iteration = 0, strata = 0;
  const int16_t status = ENGINE(VXK4_SetGetSimulationParameters)(Handle(), kReadMode, &simulations, &current,
                                                                 &iterations, &iteration, &strata);
  const int32_t at = simulation - 1;
  // The last simulation answers the iteration number the engine reports, the earlier ones the full
  // count. With 3 simulations, 1000 iterations and iteration 400, simulations 1 and 2 give 1000
  // and simulation 3 gives 400. Simulations 0 and 4 give 0 points, which is not an error status.
  const int32_t points = at < 0 || at >= simulations ? 0 : at == simulations - 1 ? iteration : iterations;
  // The count is left untouched when the engine fails, so callers must test the status first.
  if (status == 0 && count != nullptr) *count = points;
  return status;
}

int16_t VexaGetInputStatistics(const char* id, int16_t flag, int32_t simulation, SampleStatistics* statistics) {
  return InputOrOutputQuery(kSourceInput, id, flag, simulation, {.statistics = statistics});
}
int16_t VexaGetOutputStatistics(const char* id, int16_t flag, int32_t simulation, SampleStatistics* statistics) {
  return InputOrOutputQuery(kSourceOutput, id, flag, simulation, {.statistics = statistics});
}
int16_t VexaGetInputMode(const char* id, int16_t flag, int32_t simulation, double* mode) {
  return InputOrOutputQuery(kSourceInput, id, flag, simulation, {.mode = mode});
}
int16_t VexaGetOutputMode(const char* id, int16_t flag, int32_t simulation, double* mode) {
  return InputOrOutputQuery(kSourceOutput, id, flag, simulation, {.mode = mode});
}
// The probability's address is passed on, which works because the query finishes before this
// parameter goes out of scope.
int16_t VexaGetInputPercentile(const char* id, int16_t flag, int32_t simulation, double probability, double* value) {
  return InputOrOutputQuery(kSourceInput, id, flag, simulation, {.wantedProbability = &probability, .value = value});
}
int16_t VexaGetOutputPercentile(const char* id, int16_t flag, int32_t simulation, double probability, double* value) {
  return InputOrOutputQuery(kSourceOutput, id, flag, simulation, {.wantedProbability = &probability, .value = value});
}
int16_t GetOutputStatisticsAndPercentiles(const char* id, int16_t flag, int32_t simulation, SampleStatistics* statistics,
                                          int32_t count, const double* probabilities, double* values) {
  // Checked before the look-up, so bad arguments are reported even for an unknown name. A count of
  // 0 with null arrays is allowed and asks for the statistics alone.
  if (count < 0 || (count > 0 && (probabilities == nullptr || values == nullptr))) return kStatusParameterError;
  return InputOrOutputQuery(
      kSourceOutput, id, flag, simulation,
      {.statistics = statistics, .wantedProbability = probabilities, .probabilities = count, .value = values});
}
// The pointer, not the number, marks a target as wanted, so a target of 0 is a real question.
int16_t VexaGetInputTarget(const char* id, int16_t flag, int32_t simulation, double target, double* probability) {
  return InputOrOutputQuery(kSourceInput, id, flag, simulation, {.target = &target, .probability = probability});
}
int16_t VexaGetOutputTarget(const char* id, int16_t flag, int32_t simulation, double target, double* probability) {
  return InputOrOutputQuery(kSourceOutput, id, flag, simulation, {.target = &target, .probability = probability});
}
// A null array skips the reading step: the status then tells just whether the item was found and
// its statistics call succeeded.
int16_t VexaGetInputData(const char* id, int16_t flag, int32_t simulation, double* values) {
  return InputOrOutputQuery(kSourceInput, id, flag, simulation, {.data = values});
}
int16_t VexaGetOutputData(const char* id, int16_t flag, int32_t simulation, double* values) {
  return InputOrOutputQuery(kSourceOutput, id, flag, simulation, {.data = values});
}

int16_t VexaGetNumInputsWithSavedSamples(int32_t* count) {
  return ENGINE(VXK4_GetNumInputsWithSavedSamples)(Handle(), count);
}

int32_t VexaSensitivitiesGetNumInputsUsed() { return ENGINE(VXK4_SensitivitiesGetNumInputsUsed)(Handle(), -1); }

int16_t VexaStepwiseRegression(const char* id, int16_t flag, int32_t simulation, int32_t* inputs, double* a, double* b,
                               double* c) {
  int32_t output = -1;
  if (int16_t status = Identify(id, flag, kSourceOutput, &output)) return status;
  const int16_t status = ENGINE(VXK4_StepwiseRegression2)(Handle(), simulation - 1, output, -1, inputs, a, b, c);
  // The engine numbers the inputs from 0 and macro code from 1, so input 0 is handed back as 1.
  // This happens after success alone, and the array must hold as many elements as
  // VexaSensitivitiesGetNumInputsUsed answers.
  if (status == 0 && inputs != nullptr)
    for (int32_t i = 0, n = VexaSensitivitiesGetNumInputsUsed(); i < n; ++i) ++inputs[i];
  return status;
}

// Runs the regression merely to obtain the list of inputs, then asks for the correlation of the
// output with each of them. Unlike in VexaStepwiseRegression, the inputs array is required, since
// the list is read back here.
int16_t VexaOutputToInputsCorrelations(const char* id, int16_t flag, int32_t simulation, int32_t* inputs,
                                       double* coefficients) {
  int32_t output = -1;
  if (int16_t status = Identify(id, flag, kSourceOutput, &output)) return status;
  const int32_t n = VexaSensitivitiesGetNumInputsUsed();
  if (int16_t status =
          ENGINE(VXK4_StepwiseRegression2)(Handle(), simulation - 1, output, -1, inputs, nullptr, nullptr, nullptr))
    return status;
  if (int16_t status = ENGINE(VXK4_CalcInputOrOutputToInputsCorrCoeffs)(
          Handle(), 1, static_cast<int16_t>(simulation - 1), static_cast<int16_t>(output), n, inputs, coefficients))
    return status;
  // Renumbering has to wait until here: the correlation call above takes the engine's numbers from
  // 0, and raising them earlier would pair the coefficients with the wrong inputs.
  for (int32_t i = 0; i < n; ++i) ++inputs[i];
  return 0;
}

// The output's index is resolved as for the other sensitivities, but no input numbers come back,
// so nothing is renumbered afterwards.
int16_t VexaFindSignificantInputs(const char* id, int16_t flag, int32_t simulation, int32_t count, const double* lows,
                                  const double* highs, double* significance, double* medians, double* percentiles) {
  int32_t output = -1;
  if (int16_t status = Identify(id, flag, kSourceOutput, &output)) return status;
  return ENGINE(VXK4_FindSignif)(Handle(), simulation - 1, output, count, lows, highs, significance, medians,
                                 percentiles);
}

// Counts from 1: index 1 is the engine's position 0, and index 0 answers 72.
int16_t VexaGetInputNameAndAddressFromIndex(int32_t index, char* name, char* address) {
  return NameAndAddress(kSourceInput, index, name, address);
}
int16_t VexaGetOutputNameAndAddressFromIndex(int32_t index, char* name, char* address) {
  return NameAndAddress(kSourceOutput, index, name, address);
}
