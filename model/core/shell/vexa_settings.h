// A project's simulation and report settings: what the add-in runs a simulation with and which reports it
// makes at the end. Kept in the project's files and as the user's defaults, shown in the two settings
// dialogs, and read and written by the add-in through the automation class "VexaSettings". The standard
// recalc (what distribution functions return outside a run) is the engine instance's own sampling word.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <vexa/automation/dispatch.h>

#include "binary_record.h"
#include "error_codes.h"

namespace vxkmodel {

class ExcelApplication;
class Project;
class FormVexaSettings;
class FormVexaReports;

enum SamplingType : int16_t { kMonteCarlo = 2, kLatinHypercube = 3 };

struct SimulationSettings {
  int32_t NumIterations = 100;  // -1: stop on convergence
  int16_t NumSimulations = 1;
  double AutoStopPercChange = 1.5;
  bool UpdateDisplay = false;
  bool PauseOnError = false;
  bool MinimizeOnStart = false;
  int16_t SamplingType = kLatinHypercube;
  int16_t CollectDistributionSamples = 2;  // 0 none, 1 inputs marked with collect, 2 all
  bool UseFixedSeed = false;
  int32_t FixedSeed = 1;
  bool UseDifferentSeedForEachSim = false;
  bool RunBeforeSimMacro = false;
  std::string BeforeSimMacro;
  bool RunBeforeRecalcMacro = false;
  std::string BeforeRecalcMacro;
  bool RunAfterRecalcMacro = false;
  std::string AfterRecalcMacro;
  bool RunAfterSimMacro = false;
  std::string AfterSimMacro;
  int32_t ResultsUpdateFreq = 100;
  bool RealTimeResults = false;
  bool MonitorConvergence = false;
  int32_t StatFunctionsUpdateFreq = 1;
  bool UpdateStatFunctions = true;

  bool operator==(const SimulationSettings&) const = default;
};

struct ReportSettings {
  bool ShowVexaWindowAtEndOfSimulation = true;
  bool GenerateExcelReportsAtEndOfSimulation = false;
  bool ExcelReportsGoInNewWorkbook = true;
  int32_t ExcelReportsToGenerate = 0;  // bit i-1 for report i
  std::string TemplateSheetName = "myTemplate";

  bool operator==(const ReportSettings&) const = default;
};

// The settings records. A reader refuses (false) a record cut short, followed by other bytes, or holding a
// value that no dialog could show; a simulation record may end before its last field (MinimizeOnStart False).
void WriteSimSettings(RecordWriter& file, const SimulationSettings& settings, int16_t standardRecalc);
bool ReadSimSettings(RecordReader& file, SimulationSettings& settings, int16_t& standardRecalc);
void WriteReportSettings(RecordWriter& file, const ReportSettings& settings);
bool ReadReportSettings(RecordReader& file, ReportSettings& settings);

class VexaSettings {
 public:
  VexaSettings();
  ~VexaSettings();
  VexaSettings(const VexaSettings&) = delete;
  VexaSettings& operator=(const VexaSettings&) = delete;

  // The user's defaults (empty folder) or the project's files.
  ErrorCode Init(Project* project, const std::filesystem::path& folder);
  // "SimSettings.bff", then "ReportSettings.bff" of the folder; -4203 for a file that cannot be opened, -4205
  // for a damaged one (nothing changed then).
  ErrorCode LoadFromDisk(const std::filesystem::path& folder);
  ErrorCode SaveToDisk(const std::filesystem::path& folder) const;
  // Always 0: the defaults file's entries, else the built-in defaults.
  ErrorCode LoadDefaults();
  ErrorCode SaveSimDefaults() const;
  // The report settings and the simulation settings become the defaults.
  ErrorCode SaveReportDefaults() const;

  // Every setting from the workbook's defined name "Vexa" + its name, in the order of the names the add-in
  // workbook writes; a name that is missing, of another type or holding a value no dialog shows leaves its
  // setting as it was. -4900 without a spreadsheet, -4216 for a workbook whose "VexaHasSettings" is not TRUE.
  ErrorCode ReadSettingsFromExcelWorkbook(const ExcelApplication* excel, const std::string& workbook);

  // The engine instance's sampling word: 0 true expected value, 1 expected value, 2 Monte Carlo sample.
  int16_t StandardRecalc() const;
  void SetStandardRecalc(int16_t value);

  // The dialog of the simulation (0) or the report settings (1); for the add-in modeless and topmost.
  // False while the program is busy.
  bool ShowDialog(int16_t simOrReportSettings, bool calledByExternalApp);
  bool PollForDialogClose() const { return dialogClosed_; }
  // Called by the dialogs' buttons: 0 OK, 1 Cancel, 4 Generate Reports Now. The values are taken over only
  // when the form's entries have passed their checks.
  void DialogClosed(int16_t dialogCloseMode);
  FormVexaSettings* simulationForm() const { return simForm_.get(); }
  FormVexaReports* reportForm() const { return reportForm_.get(); }

  SimulationSettings sim;
  ReportSettings report;
  // 0 OK, 1 Cancel, 2 OK with a changed standard recalc (for the add-in), 4 Generate Reports Now.
  int16_t DialogCloseMode = 0;

 private:
  Project* project_ = nullptr;
  int16_t dialogKind_ = 0;
  bool forExternalApp_ = false;
  bool dialogClosed_ = true;
  std::unique_ptr<FormVexaSettings> simForm_;
  std::unique_ptr<FormVexaReports> reportForm_;
};

// A new project made for the spreadsheet takes the settings its active workbook carries, when it carries any.
void TakeActiveWorkbookSettings(VexaSettings& settings, const ExcelApplication* excel);

// The open project's settings as the automation class "VexaSettings" (not creatable: reached through
// Server.VexaSettings); each call finds the settings of the project open at that time.
class VexaSettingsObject : public vexa::automation::Dispatch {
 public:
  explicit VexaSettingsObject(std::function<VexaSettings&()> settings) : settings_(std::move(settings)) {}
  vexa::automation::Variant invoke(std::string_view member, vexa::automation::CallKind kind,
                                   std::span<vexa::automation::Argument> args) override;

 private:
  std::function<VexaSettings&()> settings_;
};

}  // namespace vxkmodel
