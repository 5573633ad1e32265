// The simulation settings a workbook carries as defined names ("VexaHasSettings", "VexaNumIterations", ...):
// written from the model program's settings object when its settings dialog closes with OK, and read by the
// add-in workbook's runs. A workbook without them runs with the add-in workbook's own defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vexa/addins/addin_workbooks.h"
#include "vexa/automation/dispatch.h"
#include "vexa/host/workbook.h"
#include "vexa/xll/application.h"

namespace vexa::addins {

// The most iterations a run whose count is "auto" may take before its outputs have converged.
inline constexpr int32_t kAutoStopIterations = 10000;

// A workbook without settings, and each setting a workbook's names leave out, take the settings object's
// built-in defaults.
struct RunSettings {
  int32_t simulations = 1;
  int32_t iterations = 100;
  // The iteration count "auto" (-1): the run stops once every output's statistics change by less than
  // autoStopPercent between two tests, after at most kAutoStopIterations.
  bool autoStop = false;
  double autoStopPercent = 1.5;
  int32_t samplingType = 3;  // Latin Hypercube
  int32_t seed = 0;          // 0: a fresh seed
  bool sameSeedEachSimulation = false;
  int32_t sampleSaving = 1;  // the inputs marked with VexaCollect()
  bool pauseOnError = false;
  bool updateDisplay = false;
  int32_t resultsUpdateEvery = 100;
  bool monitorConvergence = false;
  bool realTimeResults = false;
  bool showResultsWindowAtEnd = true;  // the results window comes forward with the run's results
};

// The report settings a workbook carries ("VexaExcelReportsToGenerate", "VexaExcelReportsGoInNewWorkbook",
// "VexaTemplateSheetName"), written with the others when the model program's "VEXA Reports" dialog closes with OK.
struct ReportSettings {
  int32_t reports = 0;  // bit n - 1 for report n
  bool newWorkbook = true;
  std::string templateSheet = "myTemplate";
};

// Whether the workbook carries settings (its name "VexaHasSettings" is TRUE).
VEXA_ADDINS_API bool CarriesRunSettings(const host::Workbook* workbook);

// The settings of the workbook's names; a name that is missing or not a plain constant keeps the default.
VEXA_ADDINS_API RunSettings RunSettingsOf(const host::Workbook* workbook);

// The report settings of the workbook's names; none when it carries no settings.
VEXA_ADDINS_API std::optional<ReportSettings> ReportSettingsOf(const host::Workbook* workbook);

// Every setting of the model program's settings object ("VexaSettings") written as names of each open
// workbook of the host (not the add-in workbooks).
void WriteSettingsToWorkbooks(xll::Application& application, automation::Dispatch& settings);

}  // namespace vexa::addins
