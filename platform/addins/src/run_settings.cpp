/*
 * Carries the simulation settings in a workbook as defined names that begin with "Vexa", so they
 * travel with it. Writing takes each setting from the model program's settings object, turns it
 * into a constant formula and defines it in the workbooks that have a window. Reading goes the
 * other way: a name counts when its formula is a plain constant, and otherwise the default in the
 * returned structure stands. The name VexaHasSettings gates both readers, so without it the
 * remaining names are ignored.
 */
#include "vexa/addins/run_settings.h"

#include <charconv>
#include <cstdlib>

#include "vexa/automation/errors.h"
#include "vexa/automation/objects.h"
#include "vexa/host/host.h"

namespace vexa::addins {
namespace {

// The settings that travel as names, in the order the model program reads them back.
constexpr const char* kSettings[] = {
    "NumIterations", "NumSimulations", "AutoStopPercChange", "UpdateDisplay", "PauseOnError", "MinimizeOnStart",
    "SamplingType", "StandardRecalc", "CollectDistributionSamples", "UseFixedSeed", "FixedSeed",
    "UseDifferentSeedForEachSim", "RunBeforeSimMacro", "BeforeSimMacro", "RunBeforeRecalcMacro",
    "BeforeRecalcMacro", "RunAfterRecalcMacro", "AfterRecalcMacro", "RunAfterSimMacro", "AfterSimMacro",
    "ResultsUpdateFreq", "RealTimeResults", "MonitorConvergence", "UpdateStatFunctions", "StatFunctionsUpdateFreq",
    "ShowVexaWindowAtEndOfSimulation", "GenerateExcelReportsAtEndOfSimulation", "ExcelReportsGoInNewWorkbook",
    "ExcelReportsToGenerate", "TemplateSheetName"};

// A constant as a name's formula: a number, TRUE or FALSE, or a text in double quotes (inner quotes doubled).
std::string ConstantFormula(const automation::Variant& value) {
  switch (value.type()) {
    case automation::VariantType::Boolean: return value.toBool() ? "=TRUE" : "=FALSE";
    case automation::VariantType::String: {
      std::string text = "=\"";
      // Doubling keeps an inner quote from ending the constant: a"b becomes ="a""b", which TextOf
      // turns back into a"b.
      for (char c : value.toString()) text += c == '"' ? std::string("\"\"") : std::string(1, c);
      return text + "\"";
    }
    default: return "=" + value.toString();
  }
}

// The number of a name whose formula is a plain constant (TRUE is 1, FALSE 0); none otherwise.
std::optional<double> NumberOf(const host::Workbook& workbook, const std::string& name) {
  const host::NameDefinition* definition = workbook.findName(name);
  if (!definition) return std::nullopt;
  std::string_view formula = definition->formula;
  if (formula.starts_with('=')) formula.remove_prefix(1);
  if (formula == "TRUE") return 1.0;
  if (formula == "FALSE") return 0.0;
  double value = 0;
  const auto [end, error] = std::from_chars(formula.data(), formula.data() + formula.size(), value);
  // The whole text has to be consumed, so "=1000" gives 1000, while "=10*2" stops at the asterisk
  // and "=Sheet1!A1" does not start as a number; both give none.
  if (error != std::errc() || end != formula.data() + formula.size()) return std::nullopt;
  return value;
}

// The text of a name whose formula is a text constant ("=\"myTemplate\"", inner quotes doubled); none otherwise.
std::optional<std::string> TextOf(const host::Workbook& workbook, const std::string& name) {
  const host::NameDefinition* definition = workbook.findName(name);
  if (!definition) return std::nullopt;
  std::string_view formula = definition->formula;
  if (formula.starts_with('=')) formula.remove_prefix(1);
  if (formula.size() < 2 || formula.front() != '"' || formula.back() != '"') return std::nullopt;
  std::string text;
  // The bounds leave out the outer quotes. For "a""b" the loop takes a, then one quote while
  // skipping its twin, then b, and stops before the closing quote.
  for (std::size_t k = 1; k + 1 < formula.size(); ++k) {
    text += formula[k];
    if (formula[k] == '"') ++k;  // the second of a doubled quote
  }
  return text;
}

}  // namespace

bool CarriesRunSettings(const host::Workbook* workbook) {
  // A null workbook, a missing name, a text and FALSE all count as no settings. The readers rely
  // on the null check here before they dereference the pointer.
  return workbook && NumberOf(*workbook, "VexaHasSettings").value_or(0) != 0;
}

RunSettings RunSettingsOf(const host::Workbook* workbook) {
  RunSettings settings;
  if (!CarriesRunSettings(workbook)) return settings;
  // Leaves the field at its default when the name is absent or no constant. The cast follows the
  // field's type: a whole-number field drops the fraction, a bool becomes true for a value other
  // than zero.
  const auto number = [&](const char* name, auto& field) {
    if (const auto value = NumberOf(*workbook, name)) field = static_cast<std::remove_reference_t<decltype(field)>>(*value);
  };
  number("VexaNumSimulations", settings.simulations);
  number("VexaSamplingType", settings.samplingType);
  number("VexaCollectDistributionSamples", settings.sampleSaving);
  number("VexaPauseOnError", settings.pauseOnError);
  number("VexaUpdateDisplay", settings.updateDisplay);
  number("VexaResultsUpdateFreq", settings.resultsUpdateEvery);
  number("VexaMonitorConvergence", settings.monitorConvergence);
  number("VexaRealTimeResults", settings.realTimeResults);
  number("VexaShowVexaWindowAtEndOfSimulation", settings.showResultsWindowAtEnd);
  // The iteration count doubles as the auto-stop switch: 500 is taken as it is, -1 turns auto-stop
  // on, and others such as 0 keep the default. This has to come after VexaNumSimulations is read,
  // because auto-stop overrides that number with 1.
  if (const auto iterations = NumberOf(*workbook, "VexaNumIterations"); iterations && *iterations >= 1) {
    settings.iterations = static_cast<int32_t>(*iterations);
  } else if (iterations && *iterations == -1) {
    settings.autoStop = true;
    settings.iterations = kAutoStopIterations;
    settings.simulations = 1;  // the settings dialog refuses auto-stop with more than one simulation
    number("VexaAutoStopPercChange", settings.autoStopPercent);
  }
  // The seed names matter just when a fixed seed is on. If VexaUseDifferentSeedForEachSim is
  // missing, every simulation gets the same seed.
  if (NumberOf(*workbook, "VexaUseFixedSeed").value_or(0)) {
    number("VexaFixedSeed", settings.seed);
    settings.sameSeedEachSimulation = !NumberOf(*workbook, "VexaUseDifferentSeedForEachSim").value_or(0);
  }
  return settings;
}

std::optional<ReportSettings> ReportSettingsOf(const host::Workbook* workbook) {
  // None, rather than defaults, lets the caller tell a workbook without settings from one that has
  // them.
  if (!CarriesRunSettings(workbook)) return std::nullopt;
  ReportSettings settings;
  // A bit set of eleven reports: a number beyond them is no setting the dialog wrote.
  if (const auto reports = NumberOf(*workbook, "VexaExcelReportsToGenerate");
      reports && *reports >= 0 && *reports < 4096)
    settings.reports = static_cast<int32_t>(*reports);
  if (const auto place = NumberOf(*workbook, "VexaExcelReportsGoInNewWorkbook")) settings.newWorkbook = *place != 0;
  if (auto sheet = TextOf(*workbook, "VexaTemplateSheetName")) settings.templateSheet = std::move(*sheet);
  return settings;
}

void WriteSettingsToWorkbooks(xll::Application& application, automation::Dispatch& settings) {
  // The list is complete before a workbook is touched, so an exception while reading a setting
  // leaves the workbooks as they were.
  std::vector<std::pair<std::string, std::string>> names{{"VexaHasSettings", "=TRUE"}};
  for (const char* setting : kSettings)
    names.emplace_back(std::string("Vexa") + setting, ConstantFormula(automation::get(settings, setting)));
  for (host::Workbook* workbook : application.host().workbooks()) {
    // Workbooks without a window, as the add-in workbooks are, get no settings.
    if (application.windows(*workbook).empty()) continue;
    for (const auto& [name, formula] : names) workbook->defineName(name, formula);
  }
}

}  // namespace vexa::addins
