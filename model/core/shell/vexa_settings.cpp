/*
 * Holds a project's simulation and report settings and moves them between record files, the user's
 * defaults, a workbook's names, two dialogs and the add-in. The writers fix a field order that the
 * readers follow, and the readers' checks also decide which workbook values are taken. The
 * standard recalc travels with the simulation record but is no field of it: it is fetched and set
 * through StandardRecalc and SetStandardRecalc. A dialog runs from ShowDialog to DialogClosed
 * without blocking, and the caller polls for its end. Init has to come first, since ShowDialog
 * opens nothing without a project.
 */
#include "vexa_settings.h"

#include <optional>

#include <QCoreApplication>

#include <vexa/automation/member_table.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/windows.h>

#include "application.h"
#include "defaults_file.h"
#include "engine_link.h"
#include "excel_application.h"
#include "frame_window.h"
#include "messages.h"
#include "model_program.h"
#include "project.h"
#include "settings_dialogs.h"

namespace vxkmodel {
namespace {

using vexa::automation::Variant;

// The two .bff names are files in a project's folder; the two .def names are entries asked of the
// defaults file.
constexpr char kSimFile[] = "SimSettings.bff";
constexpr char kReportFile[] = "ReportSettings.bff";
constexpr char kSimDefaults[] = "SimSettings.def";
constexpr char kReportDefaults[] = "ReportSettings.def";
constexpr int16_t kReportDialog = 1;

// A stored Boolean is -1 or 0; anything else is not a value this program wrote.
bool ReadBool(RecordReader& file, bool& value, bool& valid) {
  const int16_t stored = file.I16();
  // valid is only ever lowered, so one flag can gather the outcome of a whole record. Reading goes
  // on after a bad value, and the caller tests the flag at the end.
  valid = valid && (stored == 0 || stored == -1);
  value = stored != 0;
  return !file.failed();
}

bool InRange(int32_t value, int32_t min, int32_t max) { return value >= min && value <= max; }

// The engine's sampling word outside a run, when no engine is loaded (the program's own tests).
int16_t& StandardRecalcWithoutEngine() {
  static int16_t value = 1;
  return value;
}

}  // namespace

// The order and width of these fields are the file format, and ReadSimSettings has to match them
// one for one. MinimizeOnStart must stay last, because the reader accepts a record that ends just
// before it. The standard recalc is passed in separately, since SimulationSettings has no field
// for it.
void WriteSimSettings(RecordWriter& file, const SimulationSettings& s, int16_t standardRecalc) {
  file.I32(s.NumIterations);
  file.I16(s.NumSimulations);
  file.F64(s.AutoStopPercChange);
  file.Bool(s.UpdateDisplay);
  file.Bool(s.PauseOnError);
  file.I16(s.SamplingType);
  file.I16(standardRecalc);
  file.I16(s.CollectDistributionSamples);
  file.Bool(s.UseFixedSeed);
  file.I32(s.FixedSeed);
  file.Bool(s.UseDifferentSeedForEachSim);
  file.Bool(s.RunBeforeSimMacro);
  file.String(s.BeforeSimMacro);
  file.Bool(s.RunBeforeRecalcMacro);
  file.String(s.BeforeRecalcMacro);
  file.Bool(s.RunAfterRecalcMacro);
  file.String(s.AfterRecalcMacro);
  file.Bool(s.RunAfterSimMacro);
  file.String(s.AfterSimMacro);
  file.I32(s.ResultsUpdateFreq);
  file.Bool(s.RealTimeResults);
  file.Bool(s.MonitorConvergence);
  file.I32(s.StatFunctionsUpdateFreq);
  file.Bool(s.UpdateStatFunctions);
  file.Bool(s.MinimizeOnStart);
}

bool ReadSimSettings(RecordReader& file, SimulationSettings& settings, int16_t& standardRecalc) {
  // Everything is read into a local copy, so a refused record leaves both output arguments as the
  // caller had them.
  SimulationSettings s;
  bool valid = true;
  s.NumIterations = file.I32();
  s.NumSimulations = file.I16();
  s.AutoStopPercChange = file.F64();
  ReadBool(file, s.UpdateDisplay, valid);
  ReadBool(file, s.PauseOnError, valid);
  s.SamplingType = file.I16();
  const int16_t recalc = file.I16();
  s.CollectDistributionSamples = file.I16();
  ReadBool(file, s.UseFixedSeed, valid);
  s.FixedSeed = file.I32();
  ReadBool(file, s.UseDifferentSeedForEachSim, valid);
  ReadBool(file, s.RunBeforeSimMacro, valid);
  s.BeforeSimMacro = file.String();
  ReadBool(file, s.RunBeforeRecalcMacro, valid);
  s.BeforeRecalcMacro = file.String();
  ReadBool(file, s.RunAfterRecalcMacro, valid);
  s.AfterRecalcMacro = file.String();
  ReadBool(file, s.RunAfterSimMacro, valid);
  s.AfterSimMacro = file.String();
  s.ResultsUpdateFreq = file.I32();
  ReadBool(file, s.RealTimeResults, valid);
  ReadBool(file, s.MonitorConvergence, valid);
  s.StatFunctionsUpdateFreq = file.I32();
  ReadBool(file, s.UpdateStatFunctions, valid);
  // Files of earlier versions end here.
  if (!file.failed() && !file.atEnd()) ReadBool(file, s.MinimizeOnStart, valid);
  // atEnd refuses a record with bytes left over. NumIterations may be -1 or at least 1, so 0 and
  // -2 are refused. A NaN in AutoStopPercChange fails both comparisons and is refused as well.
  valid = valid && !file.failed() && file.atEnd() && (s.NumIterations == -1 || s.NumIterations >= 1) &&
          s.NumSimulations >= 1 && (s.SamplingType == kMonteCarlo || s.SamplingType == kLatinHypercube) &&
          InRange(recalc, 0, 2) && InRange(s.CollectDistributionSamples, 0, 2) && s.ResultsUpdateFreq >= 1 &&
          s.StatFunctionsUpdateFreq >= 1 && s.AutoStopPercChange >= 0 && s.AutoStopPercChange <= 100;
  if (!valid) return false;
  settings = std::move(s);
  standardRecalc = recalc;
  return true;
}

void WriteReportSettings(RecordWriter& file, const ReportSettings& s) {
  file.Bool(s.ShowVexaWindowAtEndOfSimulation);
  file.Bool(s.GenerateExcelReportsAtEndOfSimulation);
  file.Bool(s.ExcelReportsGoInNewWorkbook);
  file.I32(s.ExcelReportsToGenerate);
  file.String(s.TemplateSheetName);
}

bool ReadReportSettings(RecordReader& file, ReportSettings& settings) {
  ReportSettings s;
  bool valid = true;
  ReadBool(file, s.ShowVexaWindowAtEndOfSimulation, valid);
  ReadBool(file, s.GenerateExcelReportsAtEndOfSimulation, valid);
  ReadBool(file, s.ExcelReportsGoInNewWorkbook, valid);
  s.ExcelReportsToGenerate = file.I32();
  s.TemplateSheetName = file.String();
  // The report choice is a bit mask, so its largest value has one bit set for each report: a count
  // of 3 would allow 0 to 7. Negative masks are refused too.
  valid = valid && !file.failed() && file.atEnd() && InRange(s.ExcelReportsToGenerate, 0, (1 << kReportCount) - 1);
  if (valid) settings = std::move(s);
  return valid;
}

// ---- VexaSettings ----

VexaSettings::VexaSettings() = default;

// Defined here, where the form classes are complete: the header only declares them, and unique_ptr
// needs the full type to delete its object.
VexaSettings::~VexaSettings() = default;

// Only the pointer is kept, so the project has to outlive these settings. It is stored before
// loading and stays set even when LoadFromDisk fails.
ErrorCode VexaSettings::Init(Project* project, const std::filesystem::path& folder) {
  project_ = project;
  return folder.empty() ? LoadDefaults() : LoadFromDisk(folder);
}

ErrorCode VexaSettings::LoadFromDisk(const std::filesystem::path& folder) {
  RecordReader simFile = RecordReader::Open(folder / kSimFile);
  if (!simFile.opened()) return errors::CouldNotOpenFile;
  RecordReader reportFile = RecordReader::Open(folder / kReportFile);
  if (!reportFile.opened()) return errors::CouldNotOpenFile;
  SimulationSettings newSim;
  ReportSettings newReport;
  int16_t recalc = 1;
  // Both records are read completely before either is taken over, so a bad report record also
  // keeps the simulation record out. The recalc is set last because it goes to the engine and not
  // into a local copy.
  if (!ReadSimSettings(simFile, newSim, recalc) || !ReadReportSettings(reportFile, newReport))
    return errors::InvalidFileFormat;
  sim = std::move(newSim);
  report = std::move(newReport);
  SetStandardRecalc(recalc);
  return 0;
}

ErrorCode VexaSettings::SaveToDisk(const std::filesystem::path& folder) const {
  RecordWriter simFile;
  // The recalc is asked for at the moment of saving, as sim does not hold it.
  WriteSimSettings(simFile, sim, StandardRecalc());
  if (!simFile.Save(folder / kSimFile)) return errors::CouldNotOpenFile;
  RecordWriter reportFile;
  WriteReportSettings(reportFile, report);
  return reportFile.Save(folder / kReportFile) ? 0 : errors::CouldNotOpenFile;
}

// Once the workbook has been accepted the result is 0, however many of its names gave a value; a
// value that is not taken is not reported.
ErrorCode VexaSettings::ReadSettingsFromExcelWorkbook(const ExcelApplication* excel, const std::string& workbook) {
  // Each value waits for the spreadsheet's answer: meanwhile nothing may replace the project these settings
  // belong to, or end the program.
  std::optional<Application::ProjectUse> use;
  if (project_) use.emplace(project_->Parent());
  if (!excel || !excel->OLEReference()) return errors::NoSpreadsheet;
  if (!excel->WorkbookHasSettings(workbook)) return errors::NoWorkbookSettings;
  static constexpr const char* kNames[] = {
      "NumIterations", "NumSimulations", "AutoStopPercChange", "UpdateDisplay", "PauseOnError", "MinimizeOnStart",
      "SamplingType", "StandardRecalc", "CollectDistributionSamples", "UseFixedSeed", "FixedSeed",
      "UseDifferentSeedForEachSim", "RunBeforeSimMacro", "BeforeSimMacro", "RunBeforeRecalcMacro",
      "BeforeRecalcMacro", "RunAfterRecalcMacro", "AfterRecalcMacro", "RunAfterSimMacro", "AfterSimMacro",
      "ResultsUpdateFreq", "RealTimeResults", "MonitorConvergence", "UpdateStatFunctions", "StatFunctionsUpdateFreq",
      "ShowVexaWindowAtEndOfSimulation", "GenerateExcelReportsAtEndOfSimulation", "ExcelReportsGoInNewWorkbook",
      "ExcelReportsToGenerate", "TemplateSheetName"};
  // Each value goes through the automation property of its name, as the add-in sets it.
  VexaSettingsObject object([this]() -> VexaSettings& { return *this; });
  // A value the settings records refuse would make the project unreadable once saved: it is not taken.
  const auto recordsTakeThem = [this] {
    // Writes the present settings into records in memory and reads them back into throwaway
    // copies. This keeps the rules in one place: a limit changed in the readers holds for workbook
    // values at once. NumIterations = 0, for example, is written without complaint but refused on
    // reading.
    RecordWriter simRecord, reportRecord;
    WriteSimSettings(simRecord, sim, StandardRecalc());
    WriteReportSettings(reportRecord, report);
    SimulationSettings simRead;
    ReportSettings reportRead;
    int16_t recalc = 0;
    RecordReader simReader(simRecord.bytes()), reportReader(reportRecord.bytes());
    return ReadSimSettings(simReader, simRead, recalc) && ReadReportSettings(reportReader, reportRead);
  };
  for (const char* name : kNames) {
    // For a workbook named Book 1.xlsx and the name FixedSeed this asks for 'Book
    // 1.xlsx'!VexaFixedSeed; the quotes allow the space in the workbook's name.
    const auto value = excel->EvaluateValue("'" + workbook + "'!Vexa" + name);
    if (!value) continue;
    // The copies are taken anew for each name, so a refused value undoes only itself and the
    // values accepted before it stay.
    const SimulationSettings simBefore = sim;
    const ReportSettings reportBefore = report;
    const int16_t recalcBefore = StandardRecalc();
    // An exception drops this value alone, and the loop goes on with the next name. The record
    // check below still runs, so a setting changed before the throw is tested as well.
    try {
      vexa::automation::put(object, name, *value);
    } catch (const std::exception&) {
    }
    // The check covers both records as a whole, not just the setting that was put. The recalc
    // needs its own restore, since it is not part of the sim copy.
    if (!recordsTakeThem()) {
      sim = simBefore;
      report = reportBefore;
      SetStandardRecalc(recalcBefore);
    }
  }
  return 0;
}

void TakeActiveWorkbookSettings(VexaSettings& settings, const ExcelApplication* excel) {
  if (!excel) return;
  // The result is dropped on purpose: a workbook without settings is an ordinary case, and the
  // project then keeps the settings it has.
  if (const std::string workbook = excel->ActiveWorkbookName(); !workbook.empty())
    (void)settings.ReadSettingsFromExcelWorkbook(excel, workbook);
}

ErrorCode VexaSettings::LoadDefaults() {
  std::filesystem::path path;
  int16_t recalc = 1;
  // The built-in values go in first and stay if the entry cannot be opened. The simulation and the
  // report entry fall back separately, so a damaged one does not cost the user the other.
  sim = {};
  if (Defaults::OpenDefaultsFile(false, kSimDefaults, path) == 0) {
    RecordReader file = RecordReader::Open(path);
    if (!ReadSimSettings(file, sim, recalc)) {
      sim = {};
      recalc = 1;
    }
  }
  SetStandardRecalc(recalc);
  report = {};
  if (Defaults::OpenDefaultsFile(false, kReportDefaults, path) == 0) {
    RecordReader file = RecordReader::Open(path);
    if (!ReadReportSettings(file, report)) report = {};
  }
  return 0;
}

// The order matters: OpenDefaultsFile supplies the path, the record is saved there, and
// PackDefaultsFile then takes it into the defaults file. A failure at any step ends the save with
// its code.
ErrorCode VexaSettings::SaveSimDefaults() const {
  std::filesystem::path path;
  if (const ErrorCode code = Defaults::OpenDefaultsFile(true, kSimDefaults, path); code != 0) return code;
  RecordWriter file;
  WriteSimSettings(file, sim, StandardRecalc());
  if (!file.Save(path)) return errors::WriteError;
  return Defaults::PackDefaultsFile();
}

ErrorCode VexaSettings::SaveReportDefaults() const {
  std::filesystem::path path;
  if (const ErrorCode code = Defaults::OpenDefaultsFile(true, kReportDefaults, path); code != 0) return code;
  RecordWriter file;
  WriteReportSettings(file, report);
  if (!file.Save(path)) return errors::WriteError;
  // Packed before the simulation settings' write unpacks the file again, which would drop the entry.
  if (const ErrorCode code = Defaults::PackDefaultsFile(); code != 0) return code;
  // An error returned from here concerns the simulation entry; the report entry has been packed by
  // then.
  return SaveSimDefaults();
}

// Without the engine's function the value comes from one static that every VexaSettings object
// shares. That static starts at 1, the same value LoadDefaults falls back to.
int16_t VexaSettings::StandardRecalc() const {
  if (!Engine().GetSamplingType) return StandardRecalcWithoutEngine();
  return Engine().GetSamplingType(EngineInstance());
}

void VexaSettings::SetStandardRecalc(int16_t value) {
  if (!Engine().SetSamplingType) {
    StandardRecalcWithoutEngine() = value;
    return;
  }
  // The engine is called only for a real change, so setting the value it already has does nothing.
  if (StandardRecalc() != value) Engine().SetSamplingType(EngineInstance(), static_cast<uint16_t>(value));
}

// Returns as soon as the form is on screen; true means that it opened, not that the user accepted
// anything. The kind and the caller are remembered for DialogClosed, which has to know which form
// to read and whom to answer.
bool VexaSettings::ShowDialog(int16_t simOrReportSettings, bool calledByExternalApp) {
  if (!project_) return false;
  Application& application = project_->Parent();
  if (application.BusyDoingSomething(true)) return false;
  dialogKind_ = simOrReportSettings;
  forExternalApp_ = calledByExternalApp;
  QDialog* form = nullptr;
  // Any value other than 1 opens the simulation form. Each form is created once and reused, so the
  // entries are put in afresh every time; otherwise edits from a cancelled dialog would show
  // again.
  if (simOrReportSettings == kReportDialog) {
    if (!reportForm_) reportForm_ = std::make_unique<FormVexaReports>(*this);
    ReportEntries entries;
    ReportSettingsPutValues(report, entries);
    reportForm_->PutEntries(entries);
    form = reportForm_.get();
  } else {
    if (!simForm_) simForm_ = std::make_unique<FormVexaSettings>(*this);
    simForm_->tabs().setCurrentIndex(0);
    SimulationEntries entries;
    // This way out comes before ConfigureForDialog(false), so there is nothing to put back.
    // dialogClosed_ is not touched either, and a caller that polls is not left waiting.
    if (!SimSettingsPutValues(sim, StandardRecalc(), entries)) return false;
    simForm_->PutEntries(entries);
    form = simForm_.get();
  }
  // Undone by ConfigureForDialog(true) in DialogClosed, which passes the same external flag from
  // forExternalApp_.
  application.ConfigureForDialog(false, calledByExternalApp);
  // For the spreadsheet's add-in the form floats over the spreadsheet; otherwise it keeps the model window.
  form->setWindowModality(calledByExternalApp ? Qt::NonModal : Qt::ApplicationModal);
  // Changing a window flag hides a Qt widget, so this has to stand before show().
  form->setWindowFlag(Qt::WindowStaysOnTopHint, calledByExternalApp);
  // Open before it shows: a close that comes as soon as it shows is not undone.
  dialogClosed_ = false;
  form->show();
  vexa::ui::setForegroundWindow(*form);
  return true;
}

void VexaSettings::DialogClosed(int16_t dialogCloseMode) {
  DialogCloseMode = dialogCloseMode;
  QDialog* form = dialogKind_ == kReportDialog ? static_cast<QDialog*>(reportForm_.get()) : simForm_.get();
  QCoreApplication::processEvents();
  if (form) form->hide();
  if (project_) project_->Parent().ConfigureForDialog(true, forExternalApp_);
  // Modes 1 and 3 leave the settings alone, but the form has already been hidden and the program's
  // windows put back by then, as that is due however the dialog ends.
  if (dialogCloseMode != 1 && dialogCloseMode != 3 && form && project_) {
    ModelProgram& program = project_->Parent().program();
    // Null also when the spreadsheet object exists without a live reference, so the tests of excel
    // below cover both cases.
    ExcelApplication* excel = program.excel && program.excel->OLEReference() ? program.excel.get() : nullptr;
    bool saveAsDefault = false;
    if (dialogKind_ == kReportDialog) {
      const ReportEntries entries = reportForm_->Entries();
      ReportSettingsGetValues(entries, report);
      saveAsDefault = entries.saveAsDefault;
      // Reports are started from here only for the program's own dialog. The add-in finds the 4 in
      // DialogCloseMode instead.
      if (dialogCloseMode == 4 && !forExternalApp_ && excel) (void)excel->RunMacro("VexaModelEvent_GenerateReportsNow", true);
    } else {
      const SimulationEntries entries = simForm_->Entries();
      int16_t recalc = StandardRecalc();
      if (SimSettingsGetValues(entries, sim, recalc)) {
        // Compared before the new value is set; afterwards the two would be equal and the change
        // would be missed.
        const bool recalcChanged = recalc != StandardRecalc();
        SetStandardRecalc(recalc);
        // A changed recalc alters what distribution functions return outside a run. The add-in
        // learns of it through mode 2, replacing the 0 or 4 stored above; otherwise the
        // spreadsheet is recalculated from here.
        if (recalcChanged && forExternalApp_) DialogCloseMode = 2;
        if (recalcChanged && !forExternalApp_ && excel) (void)excel->Calculate();
      }
      saveAsDefault = entries.saveAsDefault;
      project_->BroadcastWinMsg(kSettingsClosed, Variant(int32_t(0)), Variant(int32_t(0)));
    }
    if (saveAsDefault) {
      const ErrorCode code = dialogKind_ == kReportDialog ? SaveReportDefaults() : SaveSimDefaults();
      ReportCode(code);
    }
    if (!forExternalApp_ && excel) (void)excel->RunMacro("VexaWriteSettingsToWbs", true);
    // The project is marked as changed on every accepted close, without comparing old and new
    // values.
    project_->SetDirt();
  }
  // Set last, because events and spreadsheet macros can run during the steps above. A caller that
  // polls then sees true only once the settings and DialogCloseMode are final.
  dialogClosed_ = true;
}

// ---- the automation class ----

Variant VexaSettingsObject::invoke(std::string_view member, vexa::automation::CallKind kind,
                                   std::span<vexa::automation::Argument> args) {
  using S = VexaSettingsObject;
  using A = vexa::automation::Arguments;
// Makes one read and write property from a name, a field path such as sim.FixedSeed and the
// Variant conversion for its type. The setter converts but checks no range, which is why
// ReadSettingsFromExcelWorkbook tests the records after each put.
#define VEXA_SETTING(name, field, read)                                                   \
  .property(                                                                              \
      name, [](S& s, A&) { return Variant(s.settings_().field); },                          \
      [](S& s, A&, const Variant& v) { s.settings_().field = v.read(); })
  // Built once and shared by all objects, which works because the handlers capture nothing and get
  // the object as an argument. A name listed in ReadSettingsFromExcelWorkbook needs an entry here
  // to have any effect. StandardRecalc is written out by hand, as it goes through two methods and
  // not a field.
  static const auto table =
      vexa::automation::MemberTable<S>()
          VEXA_SETTING("NumIterations", sim.NumIterations, toInt32)
          VEXA_SETTING("NumSimulations", sim.NumSimulations, toInt16)
          VEXA_SETTING("AutoStopPercChange", sim.AutoStopPercChange, toDouble)
          VEXA_SETTING("UpdateDisplay", sim.UpdateDisplay, toBool)
          VEXA_SETTING("PauseOnError", sim.PauseOnError, toBool)
          VEXA_SETTING("MinimizeOnStart", sim.MinimizeOnStart, toBool)
          VEXA_SETTING("SamplingType", sim.SamplingType, toInt16)
          VEXA_SETTING("CollectDistributionSamples", sim.CollectDistributionSamples, toInt16)
          VEXA_SETTING("UseFixedSeed", sim.UseFixedSeed, toBool)
          VEXA_SETTING("FixedSeed", sim.FixedSeed, toInt32)
          VEXA_SETTING("UseDifferentSeedForEachSim", sim.UseDifferentSeedForEachSim, toBool)
          VEXA_SETTING("RunBeforeSimMacro", sim.RunBeforeSimMacro, toBool)
          VEXA_SETTING("BeforeSimMacro", sim.BeforeSimMacro, toString)
          VEXA_SETTING("RunBeforeRecalcMacro", sim.RunBeforeRecalcMacro, toBool)
          VEXA_SETTING("BeforeRecalcMacro", sim.BeforeRecalcMacro, toString)
          VEXA_SETTING("RunAfterRecalcMacro", sim.RunAfterRecalcMacro, toBool)
          VEXA_SETTING("AfterRecalcMacro", sim.AfterRecalcMacro, toString)
          VEXA_SETTING("RunAfterSimMacro", sim.RunAfterSimMacro, toBool)
          VEXA_SETTING("AfterSimMacro", sim.AfterSimMacro, toString)
          VEXA_SETTING("ResultsUpdateFreq", sim.ResultsUpdateFreq, toInt32)
          VEXA_SETTING("RealTimeResults", sim.RealTimeResults, toBool)
          VEXA_SETTING("MonitorConvergence", sim.MonitorConvergence, toBool)
          VEXA_SETTING("StatFunctionsUpdateFreq", sim.StatFunctionsUpdateFreq, toInt32)
          VEXA_SETTING("UpdateStatFunctions", sim.UpdateStatFunctions, toBool)
          VEXA_SETTING("ShowVexaWindowAtEndOfSimulation", report.ShowVexaWindowAtEndOfSimulation, toBool)
          VEXA_SETTING("GenerateExcelReportsAtEndOfSimulation", report.GenerateExcelReportsAtEndOfSimulation, toBool)
          VEXA_SETTING("ExcelReportsGoInNewWorkbook", report.ExcelReportsGoInNewWorkbook, toBool)
          VEXA_SETTING("ExcelReportsToGenerate", report.ExcelReportsToGenerate, toInt32)
          VEXA_SETTING("TemplateSheetName", report.TemplateSheetName, toString)
          VEXA_SETTING("DialogCloseMode", DialogCloseMode, toInt16)
              .property(
                  "StandardRecalc", [](S& s, A&) { return Variant(s.settings_().StandardRecalc()); },
                  [](S& s, A&, const Variant& v) { s.settings_().SetStandardRecalc(v.toInt16()); })
              .method("ShowDialog",
                      [](S& s, A& a) { return Variant(s.settings_().ShowDialog(a.int16(0), a.boolean(1))); })
              .method("PollForDialogClose", [](S& s, A&) { return Variant(s.settings_().PollForDialogClose()); });
#undef VEXA_SETTING
  return table.invoke(*this, member, kind, args);
}

}  // namespace vxkmodel
