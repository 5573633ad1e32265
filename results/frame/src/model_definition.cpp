/*
 * Rebuilds the output and input records from the engine's ordered model description and reports
 * whether the model differs from the records held before. ReadModelDefinition copies the old
 * identities first, refills the outputs, then the inputs, then the sheet and workbook flags, and
 * compares last. All reading goes through ModelSource, whose engine version turns a failed item
 * read into nullopt. Outputs are read before inputs because the first workbook name met fills an
 * empty ResultsDocumentName.
 */
#include "model_definition.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine_link.h"
#include "text_utilities.h"

namespace vxkrslts {
namespace {

constexpr int16_t kModelSet = 1;
constexpr int16_t kRead = 1;
constexpr int32_t kLastPosition = 2100000000;

// Only the cell, sheet, workbook and range position count as identity, so a new name alone does
// not mark the model as changed. Inputs have no range and carry position 0.
struct VariableIdentity {
  std::string cell, sheet, workbook;
  int16_t position = 0;
  friend bool operator==(const VariableIdentity&, const VariableIdentity&) = default;
};

struct ModelIdentity {
  std::vector<VariableIdentity> outputs, inputs;
};

// Returns copies, so an identity taken before the rebuild survives the overwriting of the records.
ModelIdentity IdentityOf(const ResultLists& lists) {
  ModelIdentity identity;
  for (int32_t i = 1; i <= lists.OutputCount; ++i) {
    const OutputResultRecord& o = lists.outputs[i];
    identity.outputs.push_back({o.Cell, o.SheetName, o.WorkbookName, static_cast<int16_t>(o.PositionInRange)});
  }
  for (int32_t i = 1; i <= lists.InputCount; ++i) {
    const InputResultRecord& in = lists.inputs[i];
    identity.inputs.push_back({in.Cell, in.SheetName, in.WorkbookName, 0});
  }
  return identity;
}

// Element 0 is a spare, so simulation numbers index directly: 3 simulations give 4 elements, used
// as 1 to 3. The three statistics go back to zero, while SimPairs is only resized.
template <typename Record>
void SizeSimulationArrays(Record& record, int32_t simulations) {
  record.SimMinimum.assign(simulations + 1, 0.0F);
  record.SimMaximum.assign(simulations + 1, 0.0F);
  record.SimMean.assign(simulations + 1, 0.0F);
  record.SimPairs.resize(simulations + 1);
}

std::string WithoutDollars(std::string address) { return RemoveChar(address, '$'); }

// The characters start + 1 to end of the formula, kept within it.
std::string FunctionTextOf(const std::string& formula, int32_t start, int32_t end) {
  // For "=10+Fn(1,2)" with start 4 and end 11 the result is "Fn(1,2)". Bounds that make no sense
  // give an empty text, and an end past the formula is cut by substr.
  if (start < 0 || end <= start || static_cast<std::size_t>(start) >= formula.size()) return {};
  return formula.substr(start, static_cast<std::size_t>(end - start));
}

void ReadOutputs(ModelSource& source, ResultLists& lists) {
  ModelSource::OutputInfo info;
  ModelSource::CellPosition cell;
  std::string previousRangeName;
  int32_t position = 0;
  lists.OutputRangeCount = 0;
  // Place 0 stays empty so that a range number indexes its member list directly.
  lists.RangeMemberLists.assign(1, {});
  for (int32_t i = 1; i <= lists.OutputCount; ++i) {
    // A failing read leaves the texts of the previous output.
    if (auto read = source.outputInfo(i)) info = std::move(*read);
    if (auto read = source.cellPosition(info.position)) cell = std::move(*read);
    // Positions count up only while consecutive outputs share a range: two outputs of range R
    // followed by one outside give 1, 2, 1. Starting again at kLastPosition keeps the int32_t from
    // overflowing.
    if (!info.inRange || info.rangeName != previousRangeName || position >= kLastPosition)
      position = 1;
    else
      ++position;
    previousRangeName = info.rangeName;

    OutputResultRecord& out = lists.outputs[i];
    out.Cell = WithoutDollars(cell.address);
    out.SheetName = cell.sheetName;
    out.PositionInRange = position;
    out.WorkbookName = cell.workbookName;
    out.Name = info.name;
    // A model with a single output shows no range; the empty name also skips the numbering below.
    out.RangeName = info.inRange && lists.OutputCount != 1 ? info.rangeName : std::string();
    out.RangeNumber = 0;
    if (!out.RangeName.empty()) {
      // Searches back by name, so in R, R, S, R the fourth output still gets the number of the
      // first two. When none is found, the range count and the member lists must grow together.
      for (int32_t j = i - 1; j >= 1 && out.RangeNumber == 0; --j)
        if (lists.outputs[j].RangeName == out.RangeName) out.RangeNumber = lists.outputs[j].RangeNumber;
      if (out.RangeNumber == 0) {
        out.RangeNumber = ++lists.OutputRangeCount;
        lists.RangeMemberLists.emplace_back();
      }
      // Outputs 1 and 2 in one range give "1#2#".
      lists.RangeMemberLists[out.RangeNumber] += std::to_string(i) + "#";
    }

    if (lists.ResultsDocumentName.empty()) lists.ResultsDocumentName = out.WorkbookName;
    if (i >= 2) {
      // The output before this one was alone in its range: it becomes a plain output.
      OutputResultRecord& alone = lists.outputs[i - 1];
      const std::string& twoBefore = lists.outputs[i - 2].RangeName;
      // Alone means that the range name differs from both neighbours, so the check waits until the
      // following output is read. For R, S, S the second output turns the first, named Cost, into
      // "R/ Cost", while the third leaves S in place.
      if (!alone.RangeName.empty() && out.RangeName != alone.RangeName && alone.RangeName != twoBefore) {
        alone.RangeNumber = 0;
        alone.Name = alone.RangeName + "/ " + alone.Name;
        alone.RangeName.clear();
      }
    }
  }
}

void ReadInputs(ModelSource& source, ResultLists& lists, RunSettings& settings, int32_t engineInputs) {
  lists.InputCount = engineInputs;
  const int32_t mode = source.saveInputSamplesMode();
  if (mode == 0) {
    // Only the count is zeroed and old records may stay in the vector, so loops must go by
    // InputCount and not by the vector's size.
    lists.InputCount = 0;
    settings.CollectInputSamples = 0;
    return;
  }
  settings.CollectInputSamples = 1;
  lists.inputs.resize(static_cast<std::size_t>(lists.InputCount) + 1);
  for (int32_t i = 1; i <= lists.InputCount; ++i) SizeSimulationArrays(lists.inputs[i], settings.Simulations);
  ModelSource::InputInfo info;
  ModelSource::CellPosition cell;
  for (int32_t i = 1; i <= lists.InputCount; ++i) {
    if (auto read = source.inputInfo(i)) info = std::move(*read);
    // When input 4 is the first without samples, InputCount becomes 3 and the vector keeps 4
    // elements, counting the spare slot 0.
    if (mode == 1 && info.collect == 0) {
      lists.InputCount = i - 1;  // the inputs whose samples the engine keeps come first
      lists.inputs.resize(static_cast<std::size_t>(i));
      break;
    }
    if (auto read = source.cellPosition(info.position)) cell = std::move(*read);
    InputResultRecord& in = lists.inputs[i];
    in.Name = info.name;
    in.Cell = WithoutDollars(cell.address);
    in.SheetName = cell.sheetName;
    in.WorkbookName = cell.workbookName;
    if (lists.ResultsDocumentName.empty()) lists.ResultsDocumentName = in.WorkbookName;
    in.FunctionText = FunctionTextOf(cell.formula, info.formulaStart, info.formulaEnd);
  }
}

}  // namespace

// Comparing neighbours is enough: if no pair differs, the whole list shares one sheet and
// workbook. The lambda can only set a flag, so both are cleared first.
void NoteSheetsAndWorkbooks(ResultLists& lists) {
  lists.SeveralSheets = 0;
  lists.SeveralWorkbooks = 0;
  const auto differ = [&](const auto& a, const auto& b) {
    if (a.SheetName != b.SheetName) lists.SeveralSheets = -1;
    if (a.WorkbookName != b.WorkbookName) lists.SeveralWorkbooks = -1;
  };
  for (int32_t i = 2; i <= lists.OutputCount; ++i) differ(lists.outputs[i], lists.outputs[i - 1]);
  for (int32_t i = 2; i <= lists.InputCount; ++i) differ(lists.inputs[i], lists.inputs[i - 1]);
  // Joins the two lists: outputs all on Sheet1 and inputs all on Sheet2 pass both loops above
  // without a difference. The count check guards inputs[1], which need not exist.
  if (lists.InputCount > 0)
    for (int32_t i = 1; i <= lists.OutputCount; ++i) differ(lists.outputs[i], lists.inputs[1]);
}

// The bound matters when a text fills the buffer without a NUL; all `size` characters are then
// returned.
std::string CutAtNul(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

bool ReadModelDefinition(ModelSource& source, ResultLists& lists, RunSettings& settings, int32_t simulationCount) {
  const bool previousModel = lists.OutputCount >= 1 || lists.InputCount >= 1;
  const ModelIdentity previous = IdentityOf(lists);

  const ModelSource::Counts counts = source.counts();
  // A negative count is treated as none. The extra element is slot 0, so record i sits at index i.
  lists.OutputCount = std::max(counts.outputs, 0);
  lists.outputs.resize(static_cast<std::size_t>(lists.OutputCount) + 1);
  lists.OutputUpdateFlags.assign(kReportWindowKinds, std::vector<int16_t>(lists.OutputCount + 1, 0));
  for (int32_t i = 1; i <= lists.OutputCount; ++i) SizeSimulationArrays(lists.outputs[i], settings.Simulations);
  ReadOutputs(source, lists);
  ReadInputs(source, lists, settings, std::max(counts.inputs, 0));
  NoteSheetsAndWorkbooks(lists);
  // A run's results hold no input function: those come only from results files.
  lists.inputFunctions.assign(1, {});

  // Without earlier records nothing can be out of date, so a first run reports no change even when
  // the simulation counts differ.
  if (!previousModel) return false;
  const ModelIdentity current = IdentityOf(lists);
  return current.outputs != previous.outputs || current.inputs != previous.inputs ||
         simulationCount != settings.Simulations;
}

ModelSource::Counts EngineModelSource::counts() {
  Counts counts;
  RESULTS_ENGINE(engine_, VXK4_GetNumInputsAndOutputs, int16_t(1), handle_, kModelSet, &counts.inputs, &counts.outputs);
  return counts;
}

std::optional<ModelSource::OutputInfo> EngineModelSource::outputInfo(int32_t orderNumber) {
  OutputInfo info;
  int32_t item = 0, start = 0, end = 0, positionInRange = 0;
  int16_t inRange = 0, flag2 = 0, useDefault = 0;
  std::vector<char> name(VXK_MODEL_INFO_TEXT_BUFFER, '\0'), rangeName(VXK_MODEL_INFO_TEXT_BUFFER, '\0');
  // The engine numbers the outputs from 0, so order number 1 is passed as 0. Its positionInRange
  // is received but not handed on, as ReadOutputs counts positions itself.
  if (RESULTS_ENGINE(engine_, VXK4_GetOrderedOutputInfo, int16_t(1), handle_, kModelSet, orderNumber - 1,
                     &info.position.workbook, &info.position.sheet, &info.position.cell, &item, &start, &end, &inRange,
                     &flag2, name.data(), rangeName.data(), &positionInRange, &useDefault) != 0)
    return std::nullopt;
  info.inRange = inRange == 1;
  info.name = CutAtNul(name.data(), name.size());
  info.rangeName = CutAtNul(rangeName.data(), rangeName.size());
  return info;
}

std::optional<ModelSource::InputInfo> EngineModelSource::inputInfo(int32_t orderNumber) {
  InputInfo info;
  int32_t item = 0;
  int16_t useDefault = 0;
  // One block serves four text results, each part starting VXK_MODEL_INFO_TEXT_BUFFER characters
  // after the one before.
  std::vector<char> name(VXK_MODEL_INFO_TEXT_BUFFER, '\0'), texts(4 * VXK_MODEL_INFO_TEXT_BUFFER, '\0');
  char* text = texts.data();
  if (RESULTS_ENGINE(engine_, VXK4_GetOrderedInputInfo, int16_t(1), handle_, kModelSet, orderNumber - 1,
                     &info.position.workbook, &info.position.sheet, &info.position.cell, &item, &info.formulaStart,
                     &info.formulaEnd, name.data(), &useDefault, &info.collect, text, text + VXK_MODEL_INFO_TEXT_BUFFER,
                     text + 2 * VXK_MODEL_INFO_TEXT_BUFFER, text + 3 * VXK_MODEL_INFO_TEXT_BUFFER) != 0)
    return std::nullopt;
  info.name = CutAtNul(name.data(), name.size());
  return info;
}

std::optional<ModelSource::CellPosition> EngineModelSource::cellPosition(const Position& at) {
  std::vector<char> address(VXK_MODEL_INFO_TEXT_BUFFER, '\0'), formula(VXK_MODEL_INFO_TEXT_BUFFER, '\0'),
      second(VXK_MODEL_INFO_TEXT_BUFFER, '\0'), workbook(VXK_MODEL_INFO_TEXT_BUFFER, '\0'),
      sheet(VXK_MODEL_INFO_TEXT_BUFFER, '\0');
  int32_t inputs = 0, outputs = 0, sheets = 0, cells = 0;
  // The || stops at the first failing call, and a result is returned only when all three succeed,
  // so a CellPosition is never half filled.
  const bool failed =
      RESULTS_ENGINE(engine_, VXK4_SetGetCellWithInputOrOutput, int16_t(1), handle_, kModelSet, kRead, at.workbook,
                     at.sheet, at.cell, address.data(), formula.data(), second.data(), &inputs, &outputs) != 0 ||
      RESULTS_ENGINE(engine_, VXK4_SetGetWorkbookWithInputOrOutput, int16_t(1), handle_, kModelSet, kRead, at.workbook,
                     &sheets, workbook.data()) != 0 ||
      RESULTS_ENGINE(engine_, VXK4_SetGetSheetWithInputOrOutput, int16_t(1), handle_, kModelSet, kRead, at.workbook,
                     at.sheet, &cells, sheet.data()) != 0;
  if (failed) return std::nullopt;
  return CellPosition{CutAtNul(address.data(), address.size()), CutAtNul(formula.data(), formula.size()),
                      CutAtNul(workbook.data(), workbook.size()), CutAtNul(sheet.data(), sheet.size())};
}

int32_t EngineModelSource::saveInputSamplesMode() {
  // If the engine writes nothing, the mode stays 0 and ReadInputs keeps no inputs.
  int32_t mode = 0;
  RESULTS_ENGINE(engine_, VXK4_SetGetSimulationSaveInputSamplesMode, int16_t(1), handle_, kRead, &mode);
  return mode;
}

}  // namespace vxkrslts
