// The import of a project of version 3.5: the results program reads the old file and hands back its model and
// run settings; the settings become the project's, the workbooks the model names are opened, and each input and
// output cell's formula is rewritten in the functions of this version. Cells that cannot be converted are
// skipped and listed in a conversion log.
#include "version35_import.h"

#include <chrono>
#include <fstream>
#include <optional>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/automation/server.h>

#include "defaults_file.h"
#include "excel_application.h"
#include "input_definition.h"
#include "messages.h"
#include "output_definition.h"
#include "results_link.h"
#include "vb_util.h"
#include "vexa_settings.h"
#include "vxk_lib.h"
#include "xl_correlations.h"

namespace vxkmodel {
namespace {

using vexa::automation::Variant;

// Returned before anything is touched, so a caller that gets it can start the results program and
// call again.
constexpr ErrorCode kResultsNotRunning = -4113;

// Argument places of Load35File after the file name, in the order the results program fills them.
enum Load35Argument : std::size_t {
  // The values are indexes into the argument vector of the call, with place 0 for the file name,
  // so a name may not be moved or dropped even when it is not read here. kInputStartPos and
  // kInputEndPos are such places: the functions are located anew in the saved formula.
  // kArgumentCount comes to 34 and sizes the vector.
  kNumWorkbooks = 1, kWorkbooks, kNumOutputs, kOutputAddr, kOutputNames, kOutputRangeNames, kOutputRangePositions,
  kNumInputs, kInputAddr, kInputNames, kInputFormulas, kInputStartPos, kInputEndPos, kInputLocked,
  kMatrixSize, kMatrix, kCorrelatedInputs, kHasResults, kIterations, kSimulations, kPauseOnError, kUpdateDisplay,
  kSamplingType, kSeed, kStandardRecalc, kCollect, kMonitorConvergence, kMonitorCheckFreq, kAutoStop,
  kAutoStopConvergence, kExecuteMacro, kMacroName, kMacroTiming, kArgumentCount
};

// Item i (from 1) of a one-based array argument; empty outside it.
Variant Item(const Variant& array, int32_t i) {
  try {
    // The index is checked by the throw of at(), which also covers a value that holds no array.
    return array.array().at({i});
  } catch (const std::exception&) {
    return Variant();
  }
}

// A text that is missing or cannot be converted reads as empty, so it does not stop the import.
// The numbers and flags in ModelOf have no such guard: their exceptions pass up to LoadVexa35File,
// which gives up the whole import.
std::string Text(const Variant& value) {
  try {
    return value.isEmpty() ? std::string() : value.toString();
  } catch (const std::exception&) {
    return {};
  }
}

// Expects the vector as the call has filled it, with kArgumentCount places. It builds a model of
// its own and may throw half way, so the caller's model is assigned only once all of it has been
// read.
Version35Model ModelOf(std::vector<vexa::automation::Argument>& args) {
  const auto at = [&](std::size_t i) -> const Variant& { return args[i].value; };
  Version35Model model;
  // The count handed back drives the loop, not the array's size. With a count of 3 and an array of
  // two names the third entry becomes an empty name, which ConvertVersion35Model passes over.
  for (int32_t i = 1; i <= at(kNumWorkbooks).toInt32(); ++i) model.workbooks.push_back(Text(Item(at(kWorkbooks), i)));
  for (int32_t i = 1; i <= at(kNumOutputs).toInt32(); ++i)
    model.outputs.push_back({Text(Item(at(kOutputAddr), i)), Text(Item(at(kOutputNames), i)),
                             Text(Item(at(kOutputRangeNames), i)), Item(at(kOutputRangePositions), i).toInt32()});
  for (int32_t i = 1; i <= at(kNumInputs).toInt32(); ++i)
    model.inputs.push_back({Text(Item(at(kInputAddr), i)), Text(Item(at(kInputNames), i)),
                            Text(Item(at(kInputFormulas), i)), Item(at(kInputLocked), i).toBool()});
  model.matrixSize = at(kMatrixSize).toInt16();
  for (int32_t k = 1; k <= model.matrixSize; ++k) {
    model.correlatedInputs.push_back(Item(at(kCorrelatedInputs), k).toInt32());
    // Element (k, l) lands at index (k - 1) * matrixSize + (l - 1); in a matrix of size 3, element
    // (2, 1) is at index 3. The element is read without Item, so one that is missing fails the
    // import rather than passing as a correlation.
    for (int32_t l = 1; l <= model.matrixSize; ++l) model.matrix.push_back(at(kMatrix).array().at({k, l}).toDouble());
  }
  model.hasSimulationResults = at(kHasResults).toBool();
  model.numIterations = at(kIterations).toInt32();
  model.numSimulations = at(kSimulations).toInt16();
  model.pauseOnError = at(kPauseOnError).toBool();
  model.updateDisplay = at(kUpdateDisplay).toBool();
  model.samplingType = at(kSamplingType).toInt16();
  model.randomNumberSeed = at(kSeed).toInt32();
  model.standardRecalc = at(kStandardRecalc).toInt16();
  model.collectDistribution = at(kCollect).toBool();
  model.monitorConvergence = at(kMonitorConvergence).toBool();
  model.monitorCheckFreq = at(kMonitorCheckFreq).toInt32();
  model.autoStop = at(kAutoStop).toBool();
  model.autoStopConvergence = at(kAutoStopConvergence).toDouble();
  model.executeMacro = at(kExecuteMacro).toBool();
  model.macroName = Text(at(kMacroName));
  model.macroExecutionTime = at(kMacroTiming).toInt16();
  return model;
}

// The problems of one import, numbered from 1, written to the log as they come when it could be opened.
class ConversionLog {
 public:
  ConversionLog() {
    // The log lies in a folder of this user's own under TEMP, never at a fixed name another user could hold.
    std::filesystem::path folder;
    // Without a folder the path stays empty and the file unopened, but problems are still counted.
    if (MakeWorkFolder("conversion-", folder) != 0) return;
    path_ = folder / "Conversion.txt";
    // Binary mode keeps the line ends as Add writes them; in text mode Windows would turn "\r\n"
    // into "\r\r\n".
    file_.open(path_, std::ios::binary | std::ios::trunc);
    if (!file_) path_.clear();
  }
  void Add(const std::string& text) {
    // Counted before and apart from the writing, because the closing message to the user depends
    // on the count even when there is no file.
    ++count_;
    if (file_) file_ << count_ << " : " << text << "\r\n";
  }
  int count() const { return count_; }
  // The log's path; empty when it could not be written.
  std::filesystem::path Close() {
    // Closing flushes the text, so the file is complete by the time the user is told its path.
    file_.close();
    return path_;
  }

 private:
  std::filesystem::path path_;
  std::ofstream file_;
  int count_ = 0;
};

// True only when workbook, sheet and cell are all there, since the callers look the cell up by all
// three. After false the parts may be incomplete and are not to be used.
bool Split(const std::string& reference, ExcelRefParts& parts) {
  return VxkLib::SplitExcelRef(reference, parts) && !parts.Workbook.empty() && !parts.Sheet.empty() &&
         !parts.Cell.empty();
}

// Workbook "Book1.xls", sheet "My Sheet" and cell "A1" give "'[Book1.xls]My Sheet'!A1"; the quotes
// are needed for names with blanks.
std::string Qualified(const ExcelRefParts& parts) {
  return "'[" + parts.Workbook + "]" + parts.Sheet + "'!" + parts.Cell;
}

// A cell that is not found and one whose formula cannot be read both give no value; callers do not
// tell the two apart.
std::optional<std::string> CellFormula(const ExcelApplication& excel, const ExcelRefParts& parts) {
  const auto range = excel.GetRange(parts.Workbook, parts.Sheet, parts.Cell);
  if (!range) return std::nullopt;
  try {
    return vexa::automation::get(*range, "Formula").toString();
  } catch (const vexa::automation::AutomationError&) {
    return std::nullopt;
  }
}

// The runs of consecutive inputs in one cell: [first, last) index pairs.
std::vector<std::pair<std::size_t, std::size_t>> CellRuns(const std::vector<Version35Input>& inputs) {
  // Addresses A1, A1, B1 give the pairs (0, 2) and (2, 3). Only neighbours are joined: an address
  // that comes back after another one starts a new run. The runs depend on the inputs alone, so
  // two calls with the same list give the same order.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t first = 0; first < inputs.size();) {
    std::size_t last = first + 1;
    while (last < inputs.size() && inputs[last].address == inputs[first].address) ++last;
    runs.emplace_back(first, last);
    first = last;
  }
  return runs;
}

// Each run's cell still holds the formula that was saved: the check of its first input.
std::vector<bool> CheckInputCells(const ExcelApplication& excel, const Version35Model& model, ConversionLog& log) {
  // Holds one flag per run, in the order of CellRuns, and ConvertVersion35Model pairs them by
  // index. Each branch therefore has to reach the push_back, and each refusal logs its reason.
  std::vector<bool> convertible;
  for (const auto& [first, last] : CellRuns(model.inputs)) {
    const Version35Input& input = model.inputs[first];
    ExcelRefParts parts;
    bool ok = false;
    if (!Split(input.address, parts)) {
      log.Add("Invalid Input Reference : " + input.address);
    } else if (const auto formula = CellFormula(excel, parts); !formula) {
      // This is also the outcome for a cell in a workbook that was missing or could not be opened.
      log.Add("Could not locate cell " + input.address);
    } else if (UpperCase(Trim(*formula)) != UpperCase(Trim(input.formula))) {
      // Case and outer blanks are ignored in the comparison, so "=a1+1 " still matches "=A1+1".
      // The check matters because ConvertInputCell starts from the saved formula, and writing that
      // over an edited cell would lose the user's change.
      log.Add("Cannot convert input(s) in cell " + input.address +
              " - cell formula has changed since .sim file was saved.");
    } else {
      ok = true;
    }
    convertible.push_back(ok);
  }
  return convertible;
}

// The correlation text of each input (empty for an input outside the matrix); the matrix written into the
// workbook of its first correlated input.
std::vector<std::string> ConvertCorrelationMatrix(ExcelApplication& excel, const Version35Model& model,
                                                  ConversionLog& log) {
  // Lined up with model.inputs by index. Each early return hands back these empty texts, so the
  // inputs are still converted, only without a reference to the matrix.
  std::vector<std::string> texts(model.inputs.size());
  const int n = model.matrixSize;
  if (n <= 0) return texts;
  const auto input = [&](int k) -> const Version35Input* {
    // Row k counts from 1 and so does the input number stored for it. With correlatedInputs {0,
    // 3}, row 1 has no input and row 2 gives inputs[2]. A number outside the list is treated like
    // none.
    const int32_t i = model.correlatedInputs[static_cast<std::size_t>(k - 1)];
    return i >= 1 && i <= static_cast<int32_t>(model.inputs.size()) ? &model.inputs[static_cast<std::size_t>(i - 1)]
                                                                    : nullptr;
  };
  int firstRow = 1;
  while (firstRow <= n && !input(firstRow)) ++firstRow;
  // No row has an input, so there is no workbook to put the matrix in and nothing is logged.
  if (firstRow > n) return texts;
  ExcelRefParts target;
  if (!Split(input(firstRow)->address, target)) {
    log.Add("Correlation Matrix Conversion Failed: Could not resolve reference to first input : " +
            input(firstRow)->address);
    return texts;
  }
  // The workbook may be missing from the old file's folder or have failed to open; the user was
  // told of that earlier, but the lost matrix gets its own log line.
  if (!excel.WorkbookIsOpen(target.Workbook)) {
    log.Add("Correlation Matrix Conversion Failed: Could not find workbook : " + target.Workbook);
    return texts;
  }
  if (XLCorrelations::Object sheet;
      XLCorrelations::FindCorrelationSheet(excel, target.Workbook, sheet, false) && XLCorrelations::MatrixCount(sheet) > 0) {
    // A workbook that has matrices already is left as it is, and its inputs are converted without
    // their correlation.
    log.Add("Correlation Matrix Conversion Failed: Workbook " + target.Workbook +
            " already has correlation matricies.");
    return texts;
  }
  std::vector<std::string> labels;
  // The texts are kept per matrix row until the matrix has been written, and only then handed to
  // the inputs.
  std::vector<std::string> rowTexts(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    const Version35Input* in = input(k);
    if (!in) {
      // The placeholder keeps label k beside row k; skipping the row would shift the labels after
      // it.
      labels.emplace_back("-----");
      continue;
    }
    std::string label = "Input # " + std::to_string(k);
    ExcelRefParts parts;
    const bool splits = Split(in->address, parts);
    const bool sameBook = splits && parts.Workbook == target.Workbook;
    // An input in the matrix's own workbook is labelled "Sheet1!A1" and one in another workbook by
    // its full address, each with the input's name on a second line. An address that cannot be
    // split keeps the numbered label.
    if (splits) label = (sameBook ? parts.Sheet + "!" + parts.Cell : in->address) + "\n" + in->name;
    labels.push_back(label);
    // A workbook-level name of another workbook is that workbook's quoted name and the name, as the model's own
    // correlation functions write it: the scan refuses the bracketed form.
    rowTexts[static_cast<std::size_t>(k - 1)] =
        sameBook ? "VexaCorrmat(Vexa35Matrix," + std::to_string(k) + ")"
                 : "VexaCorrmat('" + target.Workbook + "'!Vexa35Matrix," + std::to_string(k) + ")";
  }
  int index = 0;
  if (const ErrorCode code = XLCorrelations::WriteMatrix(&excel, target.Workbook, "Vexa35Matrix",
                                                         "VEXA 3.5 Correlation Matrix", n, model.matrix, labels, index);
      code != 0) {
    // The texts are still empty here, so no formula will refer to a matrix that was not written.
    log.Add("Correlation Matrix Conversion Failed: " + MessageForCode(code));
    return texts;
  }
  // Turns the order by row into the order by input. With correlatedInputs {3, 1}, row 1 goes to
  // texts[2] and row 2 to texts[0]. If two rows name the same input, the later row wins.
  for (int k = 1; k <= n; ++k)
    if (const int32_t i = model.correlatedInputs[static_cast<std::size_t>(k - 1)];
        i >= 1 && i <= static_cast<int32_t>(texts.size()))
      texts[static_cast<std::size_t>(i - 1)] = rowTexts[static_cast<std::size_t>(k - 1)];
  return texts;
}

// The saved formula of a cell with its distribution functions rebuilt in this version's form.
void ConvertInputCell(ExcelApplication& excel, const Version35Model& model, std::size_t first, std::size_t last,
                      const std::vector<std::string>& correlations, ConversionLog& log) {
  // The inputs of a run share one address, and CheckInputCells has compared only the first one's
  // formula with the cell, so that is the formula to build on.
  const Version35Input& head = model.inputs[first];
  ExcelRefParts parts;
  if (!Split(head.address, parts)) {
    log.Add("Error parsing Excel reference " + head.address);
    return;
  }
  const std::string reference = Qualified(parts);
  std::string formula = head.formula;
  if (std::string reformatted; VxkLib::ReformatSpecialFunctionFormula(formula, reformatted, false))
    formula = reformatted;
  FormulaFunctionPositions positions;
  if (const ErrorCode code = VxkLib::LocateFunctionsInFormula(formula, positions, false); code != 0) {
    log.Add("Error finding functions in cell " + reference + " : " + MessageForCode(code));
    return;
  }
  // The j-th function found is paired with the j-th input of the run. With differing numbers the
  // names, locks and correlations would land on the wrong functions, so the cell is left alone.
  const std::size_t expected = last - first;
  if (static_cast<std::size_t>(positions.DistributionCount()) != expected) {
    log.Add("Expected " + std::to_string(expected) + " in cell " + reference + ", but found " +
            std::to_string(positions.DistributionCount()));
    return;
  }
  std::string result = formula;
  // Works from the last function to the first, because a replacement may change the length of the
  // text. With functions at 2 and 20, replacing the one at 20 leaves position 2 valid, while the
  // other order would shift the second. Parsing reads the unchanged formula, and only result is
  // edited.
  for (std::size_t j = expected; j-- > 0;) {
    const Version35Input& input = model.inputs[first + j];
    const int start = positions.DistributionStart[j];
    InputDefinition definition;
    if (definition.ParseVexaFormula(formula, start, false) != 0) {
      log.Add("Error parsing function in " + reference);
      // A failure at any function leaves before the cell is written, so a cell never ends up with
      // some of its functions converted.
      return;
    }
    // A correlation already given in the formula itself takes precedence over the one from the
    // matrix.
    if (definition.CorrelationString.empty()) definition.CorrelationString = correlations[first + j];
    const std::string name = Trim(input.name);
    definition.Name = name.empty() ? VxkLib::kNoValue : name;
    definition.Locked = input.locked;
    std::string text;
    if (definition.GetAtVexaFunctionString(text, false) != 0) {
      log.Add("Error constructing VEXA function for " + reference);
      return;
    }
    result = ReplaceRange(result, start, positions.DistributionEnd[j], text);
  }
  (void)excel.SetCellFormula(reference, result, false);
}

void ConvertOutputCell(ExcelApplication& excel, const Version35Output& output, ConversionLog& log) {
  const std::string failed = "Conversion of output cell " + output.address + " failed: ";
  ExcelRefParts parts;
  std::optional<std::string> formula;
  // The cell's present formula is read, not a saved one. A cell that is both input and output has
  // its input functions converted by now, and the output function has to go around that result.
  if (!Split(output.address, parts) || !(formula = CellFormula(excel, parts))) {
    log.Add(failed + "Could not resolve Excel reference.");
    return;
  }
  const std::string name = output.name.empty() ? VxkLib::kNoValue : output.name;
  if (const ErrorCode code =
          AddOutput::WrapInOutputFunction(*formula, name, output.rangeName, output.rangePosition, false);
      code != 0) {
    log.Add(failed + MessageForCode(code));
    return;
  }
  std::string written = *formula;
  if (excel.SetCellFormula(Qualified(parts), written, false) != 0)
    log.Add(failed + "Could not write cell formula " + *formula);
}

}  // namespace

void ApplyVersion35Settings(const Version35Model& model, VexaSettings& settings) {
  SimulationSettings& sim = settings.sim;
  // With auto-stop the count is stored as -1 and the old file's number of iterations is dropped.
  sim.NumIterations = model.autoStop ? -1 : model.numIterations;
  // Auto-stop goes with a single simulation: 5 simulations become 1, while a count of 1 or less is
  // kept.
  sim.NumSimulations = model.autoStop && model.numSimulations > 1 ? int16_t(1) : model.numSimulations;
  sim.AutoStopPercChange = model.autoStopConvergence;
  sim.UpdateDisplay = model.updateDisplay;
  sim.PauseOnError = model.pauseOnError;
  sim.SamplingType = model.samplingType;
  settings.SetStandardRecalc(model.standardRecalc);
  sim.CollectDistributionSamples = model.collectDistribution ? 2 : 0;
  // A seed of 1234 is fixed at 1234. Both 0 and -1 leave the fixed seed off with 1 as its stored
  // value, and -1 also asks for a different seed in each simulation.
  sim.UseFixedSeed = model.randomNumberSeed != 0 && model.randomNumberSeed != -1;
  sim.FixedSeed = sim.UseFixedSeed ? model.randomNumberSeed : 1;
  sim.UseDifferentSeedForEachSim = model.randomNumberSeed == -1;
  // The two arrays run in parallel, in the order of macroExecutionTime less one: a time of 3 picks
  // slot 2, the macro after each recalculation. The old file has one macro, so the other slots are
  // switched off and emptied; a time outside 1 to 4 switches off all four.
  bool* runs[] = {&sim.RunBeforeSimMacro, &sim.RunBeforeRecalcMacro, &sim.RunAfterRecalcMacro, &sim.RunAfterSimMacro};
  std::string* macros[] = {&sim.BeforeSimMacro, &sim.BeforeRecalcMacro, &sim.AfterRecalcMacro, &sim.AfterSimMacro};
  for (int slot = 0; slot < 4; ++slot) {
    *runs[slot] = model.executeMacro && model.macroExecutionTime == slot + 1;
    *macros[slot] = *runs[slot] ? model.macroName : std::string();
  }
  sim.ResultsUpdateFreq = model.monitorCheckFreq;
  // From here on the values are fixed, not taken from the old file, so that nothing of the
  // project's earlier settings lingers in these fields.
  sim.RealTimeResults = false;
  sim.MonitorConvergence = model.monitorConvergence;
  sim.UpdateStatFunctions = true;
  sim.StatFunctionsUpdateFreq = 1;
  settings.report = ReportSettings();
  settings.report.TemplateSheetName.clear();
}

void ConvertVersion35Model(ExcelApplication& excel, const Version35Model& model, const std::filesystem::path& simFile) {
  ConversionLog log;
  const std::filesystem::path folder = simFile.parent_path();
  // Held in an optional so that it can be ended before the closing message rather than at the end
  // of the function.
  std::optional<ProcessBracket> batch(&excel);
  for (const std::string& workbook : model.workbooks) {
    if (workbook.empty() || excel.WorkbookIsOpen(workbook)) continue;
    const std::filesystem::path path = folder / workbook;
    std::error_code error;
    // The overload with an error code does not throw, so a path that cannot be examined is
    // reported as not found.
    if (!std::filesystem::is_regular_file(path, error))
      ShowMessage("Could not find workbook " + path.string() + ".");
    else if (excel.OpenWorkbook(path.string()) != 0)
      ShowMessage("Could not load workbook " + path.string() + ".");
  }
  // The checks come before the first write, so they compare the saved formulas with cells the
  // import has not touched.
  const std::vector<bool> convertible = CheckInputCells(excel, model, log);
  // Has to precede the input cells, whose new formulas take in these texts and refer to the matrix
  // by its name.
  const std::vector<std::string> correlations = ConvertCorrelationMatrix(excel, model, log);
  // The same call on the same list as in CheckInputCells, which is what makes convertible[r]
  // belong to runs[r].
  const auto runs = CellRuns(model.inputs);
  for (std::size_t r = 0; r < runs.size(); ++r)
    if (convertible[r]) ConvertInputCell(excel, model, runs[r].first, runs[r].second, correlations, log);
  // Outputs come last because they wrap whatever formula the cell holds after the input
  // conversion.
  for (const Version35Output& output : model.outputs) ConvertOutputCell(excel, output, log);
  batch.reset();
  const std::filesystem::path written = log.Close();
  if (log.count() > 0)
    ShowMessage("There were " + std::to_string(log.count()) + " error(s) encountered when converting this model." +
                (written.empty() ? std::string() : "  Examine the file " + written.string() + " for more details."));
}

// Goes from call to model to settings to workbooks. The settings and workbooks are not touched
// until the whole answer has been read.
ErrorCode ResultsApp::LoadVexa35File(const std::filesystem::path& fileName, ExcelApplication* excel,
                                     VexaSettings& settings) {
  if (!server_) return kResultsNotRunning;
  std::vector<vexa::automation::Argument> args(kArgumentCount);
  args[0].value = Variant(fileName.string());
  // All places after the file name are passed by reference, since the results program returns its
  // answers in them.
  for (std::size_t i = 1; i < args.size(); ++i) args[i].byRef = true;
  Version35Model model;
  try {
    const auto timeout = vexa::automation::ScopedCallTimeout(std::chrono::milliseconds(kResultsCallTimeoutMs));
    const Variant answer = server_->invoke("Load35File", vexa::automation::CallKind::Method, args);
    // The results program answers nothing, or a code of its own.
    if (!answer.isEmpty() && answer.toInt16() != 0) return answer.toInt16();
    // Inside the try block, so an answer that cannot be converted counts as a failed call too.
    model = ModelOf(args);
  } catch (const std::exception& problem) {
    // Nothing was imported: the import failed, whatever an older version made of it.
    ShowMessage(std::string("Error calling VEXA-Results function Load35File : ") + problem.what());
    return errors::ResultsProgramNotStarted;
  }
  ApplyVersion35Settings(model, settings);
  // The settings have been applied by now, so with this code the project has the old run settings
  // but no converted model.
  if (!excel || !excel->OLEReference()) return errors::NoSpreadsheet;
  ConvertVersion35Model(*excel, model, fileName);
  // Cells that were skipped do not change the code; the user learns of them from the log and its
  // message.
  return 0;
}

}  // namespace vxkmodel
