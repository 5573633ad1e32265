/*
 * Starts, resets and shuts down the results program, whose state lives in one ResultsProgram
 * object passed to nearly every function here. InitResultsProgram attaches the engine, scales the
 * layout to the screen, reads and checks the folders named in the INI file, then lays down the
 * built-in defaults before loading the user's saved ones over them. Trouble with the engine goes
 * into the outcome's status, while a bad INI file or folder goes into its fatalMessage and ends
 * the start early. The main window and the graph windows are made on first request. Shutdown
 * clears results and windows first, then frees the engine and hands over to a timer of the main
 * window.
 */
#include "results_program.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <system_error>

#include <vexa/ui/clipboard.h>
#include <vexa/ui/windows.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>
#include <vexa/win/temp_files.h>

#include "display_defaults.h"
#include "main_window.h"
#include "result_views.h"
#include "result_windows.h"
#include "run_windows.h"
#include "sheet_tabs.h"
#include "tool_states.h"
#include "window_activation.h"

namespace vxkrslts {
namespace {

// Stands for a missing INI entry, so an entry whose text is literally "NONE" is treated as absent
// too.
constexpr char kNone[] = "NONE";

// The engine hands the text it collected for the clipboard (VXK4_SaveStringsForClipboard) to this program's.
int32_t WriteEngineClipboard(int32_t /*ownerWindow*/, const char* text, int32_t length) {
  // The length is passed explicitly, so the text needs no terminating zero; it must not be
  // negative, since the cast would turn -1 into an enormous count.
  vexa::ui::setClipboardText(std::string(text, static_cast<std::size_t>(length)));
  return 1;
}

// An empty directory becomes a lone backslash, which WithoutBackslash turns back into an empty
// text that Exists rejects.
std::string WithBackslash(std::string directory) {
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  return directory;
}

// Takes off one backslash at most, undoing exactly what WithBackslash adds.
std::string WithoutBackslash(std::string directory) {
  if (!directory.empty() && directory.back() == '\\') directory.pop_back();
  return directory;
}

// The folders of the INI file are Linux paths written as the suite writes them; the trailing separator is
// a backslash in the program's own texts and means the same folder.
std::filesystem::path Folder(const std::string& directory) { return WithoutBackslash(directory); }

// The error_code overload reports a failed lookup as false instead of throwing. A plain file of
// that name passes as well, as only existence is tested.
bool Exists(const std::string& directory) {
  std::error_code error;
  return !directory.empty() && std::filesystem::exists(Folder(directory), error);
}

// Follows the Linux link to the running executable, so the result does not depend on the working
// directory. On failure it is empty, which InitResultsProgram later reports as an incorrect
// program folder.
std::string ProgramFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : program.parent_path().string();
}

// The opening and closing texts bracket the folder in the message: "(" and ")" for the program and
// TEMP folders, nothing for EXCEL.
std::string IncorrectEntry(const std::string& opening, const std::string& directory, const std::string& closing,
                           const std::string& what) {
  return "Incorrect .INI entry " + opening + directory + closing + " for " + what + " directory. Please edit " +
         kSuiteIni + " file and correct!";
}

}  // namespace

// Constructor and destructor are defined here because MainWindow is a complete type at this point,
// as a unique_ptr needs in order to delete it.
ResultsProgram::ResultsProgram() = default;
ResultsProgram::~ResultsProgram() = default;

// The personal folder wins when one is set; otherwise the file sits beside the program. Both are
// filled by InitResultsProgram, so the path is only meaningful after it.
std::filesystem::path ResultsProgram::displayDefaultsPath() const {
  return Folder(PersonalDirectory.empty() ? ProgramDirectory : PersonalDirectory) / kDisplayDefaultsFile;
}

// Creates the main window on first use. The pointer is stored before the remaining setup, so a
// setup step that calls window() again gets the same window rather than starting a second one.
MainWindow& ResultsProgram::window() {
  if (!mainWindow) {
    mainWindow = std::make_unique<MainWindow>(*this);
    screenLock.setMainWindow(mainWindow.get());
    mainWindow->applyProductLayout();
    CreateReportWindows(*this);
    whatIfDisplayOptions = {0, 0, 0, 1, 0, 1, 1};
  }
  return *mainWindow;
}

GraphWindows& ResultsProgram::graphWindows() {
  if (!graphWindowSet) graphWindowSet = std::make_unique<GraphWindows>(*this);
  return *graphWindowSet;
}

// Local time of day in hundred-thousandths of a day: noon gives 0.5 and so 50000, 23:59:59 gives
// 99999. The date is not part of it, so the same time on another day gives the same stamp.
int32_t StampOfNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const double fraction = (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0;
  return static_cast<int32_t>(std::lround(fraction * 100000.0));
}

std::string ReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key) {
  return vexa::win::getProfileString(section, key, kNone, file);
}

// The default is empty, so an entry that is present but blank counts as missing. The value is
// overwritten even when the result is false.
bool TryReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      std::string& value) {
  value = vexa::win::getProfileString(section, key, "", file);
  return !value.empty();
}

void WriteIniString(std::string_view section, std::string_view key, std::string_view value) {
  vexa::win::writeProfileString(section, key, value, kProgramIni);
}

// A width of 12000 twips is scale 1. The height steps build on each other: 15360 by 11520 gives
// 1.28 * 0.9 * 0.9, about 1.04, while a height of exactly 9000 is left unreduced.
float TabStopScaleFor(double widthTwips, double heightTwips) {
  float scale = static_cast<float>(widthTwips / 12000.0);
  if (heightTwips == 7200) scale *= 1.05F;
  if (heightTwips > 9000) scale *= 0.9F;
  if (heightTwips > 11000) scale *= 0.9F;
  return scale;
}

// Copies the display defaults field by field, so a field not named here keeps its present value.
void SetBuiltInDefaults(ResultsProgram& program) {
  program.settings = RunSettings();
  const DisplayDefaults builtIn;
  DisplayDefaults& d = program.defaults;
  d.DefaultBins = builtIn.DefaultBins;
  d.DefaultGraphType = builtIn.DefaultGraphType;
  d.DefaultHistogramStyle = builtIn.DefaultHistogramStyle;
  d.reserved1 = builtIn.reserved1;
  d.DefaultCumulativeStyle = builtIn.DefaultCumulativeStyle;
  d.GraphColour = builtIn.GraphColour;
  d.GraphColour6 = builtIn.GraphColour6;
  d.OverlayColours = builtIn.OverlayColours;
  d.DefaultXTicks = builtIn.DefaultXTicks;
  d.DefaultYTicks = builtIn.DefaultYTicks;
  d.SummaryInnerUpper = builtIn.SummaryInnerUpper;
  d.SummaryInnerLower = builtIn.SummaryInnerLower;
  d.SummaryInnerKind = builtIn.SummaryInnerKind;
  d.SummaryOuterUpper = builtIn.SummaryOuterUpper;
  d.SummaryOuterLower = builtIn.SummaryOuterLower;
  d.SummaryOuterKind = builtIn.SummaryOuterKind;
  d.TornadoSetting1 = builtIn.TornadoSetting1;
  d.TornadoSetting2 = builtIn.TornadoSetting2;
  program.graphCount = 0;
  program.lists.OutputRangeCount = 0;
  program.whatIfSmallestChange = 0.1;
  program.whatIfLargestChange = 0.1;
  program.whatIfSteps1 = 2;
  program.whatIfSteps2 = 2;
  program.whatIfDistribution = "Uniform";
  program.whatIfOptions = {1, 1};
  program.headValue1 = -1;
  program.headValue2 = 100;
}

void LoadDisplayDefaults(ResultsProgram& program) {
  LoadDisplayDefaults(program.displayDefaultsPath(), program.defaults);
  program.DateSeparator = vexa::win::getProfileString("INTL", "sDate", "", "WIN.INI");
  // The user's locale: "." and "," when it gives nothing usable.
  const QLocale locale = QLocale::system();
  program.DecimalSeparator = locale.decimalPoint().toStdString();
  if (program.DecimalSeparator.empty()) program.DecimalSeparator = ".";
  // The list separator must differ from the decimal one: with a decimal comma, "1,5" would
  // otherwise read as two items, so ";" is used.
  program.ListSeparator = program.DecimalSeparator == "," ? ";" : ",";
  std::string limit;
  if (TryReadIniString(kSuiteIni, "VEXA DEFAULTS", "MaxRegressionVars", limit))
    program.MaxRegressionVariables = static_cast<int16_t>(vexa::win::parseWindowsInteger(limit));
}

// The INI entries are written only after the settings file succeeded; on failure the user is told
// and they stay untouched.
bool SaveDisplayDefaults(ResultsProgram& program) {
  const std::filesystem::path file = program.displayDefaultsPath();
  if (!WriteDisplayDefaults(file, program.defaults)) {
    vexa::win::messageBox("Can't write settings file " + file.string(), program.ProgramTitle,
                          vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONWARNING);
    return false;
  }
  WriteIniString("VEXA DEFAULTS", "VDK_In_Use", "0");
  WriteIniString("VEXA DEFAULTS", "VDK_RunProgramName", program.runProgramName);
  WriteIniString("VEXA DEFAULTS", "VDK_LaunchProgramName", program.launchProgramName);
  return true;
}

// Callers must look at both status and fatalMessage, as an engine failure alone does not stop the
// rest. After an early return the defaults are not set and the folders may lack their trailing
// backslash.
InitOutcome InitResultsProgram(ResultsProgram& program) {
  InitOutcome outcome;
  program.LibraryDirectory = WithBackslash(ReadIniString(kSuiteIni, "DIRECTORIES", "System"));
  if (!program.engine.load(Folder(program.LibraryDirectory)))
    outcome.status = program.engine.loaded() ? kEngineEntryMissing : kEngineNotLoaded;
  RESULTS_ENGINE(program.engine, VXK_SetClipboardWriter, 0, &WriteEngineClipboard);
  // A second client's init attaches afresh: the attachment before it goes first, or the engine instance
  // (and the run's temp file) would outlive every process.
  if (program.EngineHandle != 0) RESULTS_ENGINE(program.engine, VXK_Free, int16_t(0), program.EngineHandle);
  program.EngineHandle = RESULTS_ENGINE(program.engine, VXK4_Init, int32_t(0), 0);
  // Only set when loading went well, so the more specific load error is not overwritten.
  if (outcome.status == kInitialised && program.EngineHandle == 0) outcome.status = kEngineNotAttached;
  program.ResultsStamp = StampOfNow();
  program.ProgramTitle = kProgramTitle;
  program.resultsAvailable = 0;
  program.TornadoLabelMode = 2;
  program.lists = ResultLists();

  // Without a screen these values give a tab stop scale of exactly 1.
  double width = 12000, height = 9000;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    width = vexa::ui::pixelsToTwips(screen->size().width());
    height = vexa::ui::pixelsToTwips(screen->size().height());
  }
  program.TabStopScale = TabStopScaleFor(width, height);
  program.GraphScale = 0.8F;

  const std::filesystem::path ini = vexa::win::profilePath(kSuiteIni);
  if (!std::ifstream(ini).is_open()) {
    outcome.fatalMessage =
        "Can't find initialization file " + ini.string() + "! Please reinstall " + program.ProgramTitle + "...";
    return outcome;
  }
  program.ProgramDirectory = WithBackslash(ProgramFolder());
  const std::string personal = ReadIniString(kSuiteIni, "DIRECTORIES", "VEXA4PERSONAL");
  program.PersonalDirectory = personal == kNone ? std::string() : WithBackslash(personal);
  program.SpreadsheetDirectory = ReadIniString(kSuiteIni, "EXCEL", "Excel32");
  program.TempDirectory = ReadIniString(kSuiteIni, "DIRECTORIES", "Temp");
  // Unnamed, the temp folder is the user's private one, as for the engine; a folder that cannot be made
  // there is reported as the entry.
  if (program.TempDirectory == kNone) {
    try {
      program.TempDirectory = vexa::win::privateTempDirectory().string();
    } catch (const std::system_error&) {
    }
  }
  program.window();
  program.MaxListedVariables = program.MaxOutputVariables = program.MaxSensitivityVariables = kVariableLimit;

  // The backslashes come off so that the messages show plain folder names; they go back on once
  // all three folders have passed. Only the first folder that fails is reported.
  program.ProgramDirectory = WithoutBackslash(program.ProgramDirectory);
  program.TempDirectory = WithoutBackslash(program.TempDirectory);
  program.SpreadsheetDirectory = WithoutBackslash(program.SpreadsheetDirectory);
  if (!Exists(program.ProgramDirectory))
    outcome.fatalMessage = IncorrectEntry("(", program.ProgramDirectory, ")", program.ProgramTitle);
  else if (!Exists(program.TempDirectory))
    outcome.fatalMessage = IncorrectEntry("(", program.TempDirectory, ")", "TEMP");
  else if (!Exists(program.SpreadsheetDirectory))
    outcome.fatalMessage = IncorrectEntry("", program.SpreadsheetDirectory, "", "EXCEL");
  if (!outcome.fatalMessage.empty()) return outcome;
  program.ProgramDirectory = WithBackslash(program.ProgramDirectory);
  program.TempDirectory = WithBackslash(program.TempDirectory);
  program.SpreadsheetDirectory = WithBackslash(program.SpreadsheetDirectory);

  // Plain joining of texts, which relies on the trailing separator restored above.
  program.helpFile = program.ProgramDirectory + "vexa4.chm";
  for (auto [key, name] : {std::pair{"VDK_RunProgramName", &program.runProgramName},
                           std::pair{"VDK_LaunchProgramName", &program.launchProgramName}}) {
    const std::string value = ReadIniString(kSuiteIni, "VEXA DEFAULTS", key);
    // A missing entry leaves the name the program already holds.
    if (value != kNone) *name = value;
  }
  // Must come before LoadDisplayDefaults, or the built-in values would replace the ones the user
  // saved.
  SetBuiltInDefaults(program);
  LoadDisplayDefaults(program);
  program.window().setWindowTitle(kProgramTitle);
  return outcome;
}

// Tests the pointer instead of calling window(), which would create a window just to clear it. The
// results and counters are reset even when there is none.
void ClearAllDataAndWindows(ResultsProgram& program) {
  if (program.mainWindow) {
    program.mainWindow->sheets().clearAllDataAndWindows();
    ClearResultWindows(program, false);
    SetResultToolsEnabled(program, false);
    RebuildWindowMenu(program);
  }
  ClearAllResults(program, 2);
  program.NewResultsPending = 0;
  program.CurrentSimulationIndex = program.SimulationCount = program.IterationCount = 0;
}

// Windows and results are cleared while the engine is still attached. The shutdown flag is set
// before the timer is enabled, so whatever the timer runs already finds it.
void ShutDownResults(ResultsProgram& program) {
  ClearAllDataAndWindows(program);
  RESULTS_ENGINE(program.engine, VXK_Free, int16_t(0), program.EngineHandle);
  program.host.application.reset();
  program.ShutdownRequested = 1;
  program.window().timers().showResultsTimer.setEnabled(true);
}

}  // namespace vxkrslts
