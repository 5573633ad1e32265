#include "results_file.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <span>

#include <vexa/win/replacing_file.h>

#include "byte_fields.h"
#include "results_program.h"

namespace vxkrslts {
namespace {

constexpr int16_t kFileVersion = 40;
// The smallest a stored output, input or input function can take: its texts' NULs and numbers.
constexpr std::size_t kSmallestOutput = 7 + 2 + 4;
constexpr std::size_t kSmallestInput = 5;
constexpr std::size_t kSmallestInputFunction = 6 + 2 * 3;

// Every field of the head through one visitor, so that writer and reader cannot disagree.
template <typename Program, typename Field, typename Count>
void VisitHead(Program& p, Field&& field, Count&& count) {
  auto& s = p.settings;
  field(p.resultsAvailable);
  field(p.ResultsStamp);
  for (auto* value : {&s.Simulations, &s.Iterations}) field(*value);
  for (auto* value : {&s.SamplingType, &s.Seed, &s.RecalcMode, &s.PauseOnError, &s.UpdateDisplay, &s.RunMacro})
    field(*value);
  field(s.MacroName);
  for (auto* value : {&s.MacroTiming, &s.AllowMultitask, &s.CollectInputSamples, &s.monitorConvergence,
                      &s.convergenceInterval, &s.autoStop})
    field(*value);
  field(s.convergencePercent);
  field(s.runWord);
  for (auto* text : {&p.defaults.ScenarioText1, &p.defaults.ScenarioText2, &p.defaults.ScenarioText3}) field(*text);
  auto& lists = p.lists;
  field(lists.ResultsDocumentName);
  field(lists.OutputRangeCount);
  count(lists.outputs, kSmallestOutput);
  for (std::size_t i = 1; i < lists.outputs.size(); ++i) {
    auto& o = lists.outputs[i];
    for (auto* text : {&o.Cell, &o.Description, &o.WorkbookName, &o.Name, &o.RangeName, &o.SheetName}) field(*text);
    for (std::size_t k = 1; k <= 3; ++k) field(o.ScenarioText[k]);
    field(o.RangeNumber);
    field(o.PositionInRange);
  }
  count(lists.inputs, kSmallestInput);
  for (std::size_t i = 1; i < lists.inputs.size(); ++i) {
    auto& in = lists.inputs[i];
    for (auto* text : {&in.FunctionText, &in.Cell, &in.WorkbookName, &in.Name, &in.SheetName}) field(*text);
  }
  count(lists.inputFunctions, kSmallestInputFunction);
  for (std::size_t i = 1; i < lists.inputFunctions.size(); ++i) {
    auto& f = lists.inputFunctions[i];
    for (auto* text : {&f.functionText, &f.inputCell, &f.workbookFile, &f.formulaText, &f.inputName,
                       &f.correlationText})
      field(*text);
    field(f.functionMode);
    for (auto& flag : f.correlationFlags) field(flag);
  }
}

// What a read fills before it replaces the results on show.
struct HeadState {
  RunSettings settings;
  DisplayDefaults defaults;
  ResultLists lists;
  int16_t resultsAvailable = 0;
  int32_t ResultsStamp = 0;
};

}  // namespace

void WriteResultsFile(const ResultsProgram& program, const std::filesystem::path& file) {
  FieldWriter out;
  out.put(kFileVersion);
  auto put = [&](const auto& value) {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
      out.putText(value);
    else
      out.put(value);
  };
  auto count = [&](const auto& list, std::size_t) { out.put(static_cast<int32_t>(list.size() - 1)); };
  VisitHead(program, put, count);
  if (!vexa::win::replaceFileContent(file, out.bytes()))
    throw ResultsFileError("Can't write the results file " + file.string());
}

void ReadResultsFile(ResultsProgram& program, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ResultsFileError("Can't open the results file " + file.string());
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FieldReader reader(bytes);
  int16_t version = 0;
  if (!reader.get(version) || version != kFileVersion)
    throw ResultsFileError(file.string() + " is not a results file of this program");
  // Read into a copy: a damaged file changes nothing.
  HeadState loaded{program.settings, program.defaults, ResultLists(), 0, 0};
  auto get = [&](auto& value) {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
      reader.getText(value);
    else
      reader.get(value);
  };
  auto count = [&](auto& list, std::size_t smallest) {
    int32_t n = -1;
    // A count that the rest of the file cannot hold is damage, not a reason to allocate.
    if (!reader.get(n) || n < 0 || n > kVariableLimit || static_cast<std::size_t>(n) * smallest > bytes.size()) {
      reader.fail();
      n = 0;
    }
    list.resize(static_cast<std::size_t>(n) + 1);
  };
  VisitHead(loaded, get, count);
  if (reader.failed() || !reader.atEnd()) throw ResultsFileError(file.string() + " is damaged");
  program.settings = loaded.settings;
  program.defaults = loaded.defaults;
  program.lists = std::move(loaded.lists);
  program.lists.OutputCount = static_cast<int32_t>(program.lists.outputs.size() - 1);
  program.lists.InputCount = static_cast<int32_t>(program.lists.inputs.size() - 1);
  program.resultsAvailable = loaded.resultsAvailable;
  program.ResultsStamp = loaded.ResultsStamp;
}

}  // namespace vxkrslts
