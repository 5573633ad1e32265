// The program-wide state of the results program, its initialisation (called by Server.init) and its
// shut-down. One instance lives for the life of the process; the automation classes and windows share it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "engine_link.h"
#include "live_graph_refresh.h"
#include "result_windows.h"
#include "results_file_state.h"
#include "run_display.h"
#include "screen_update_lock.h"
#include "variable_selection.h"
#include "vxkrslts/host_info.h"
#include "vxkrslts/result_records.h"

namespace vxkrslts {

class GraphWindows;
class MainWindow;
struct ResultViews;

inline constexpr char kProgramTitle[] = "VEXA - Results";
inline constexpr char kSuiteIni[] = "KESTRA.INI";
inline constexpr char kProgramIni[] = "VEXA123.INI";
inline constexpr int32_t kVariableLimit = 100000;

// What Server.init reports: 0, or why the program cannot work with the engine.
enum InitStatus : int16_t {
  kInitialised = 0,
  kEngineNotLoaded = 1,     // DENSLIB32 or VXKLIB32 did not load from the library folder
  kEngineEntryMissing = 2,  // the engine lacks an entry the program calls
  kEngineNotAttached = 3,   // VXK4_Init gave no instance
};

struct ResultsProgram {
  ResultsProgram();
  ~ResultsProgram();

  std::string ProgramTitle = kProgramTitle;
  std::string LibraryDirectory, ProgramDirectory, PersonalDirectory, TempDirectory, SpreadsheetDirectory;
  std::string helpFile;
  std::string printDirectory;  // the folder of the last print
  int32_t EngineHandle = 0;
  int32_t ResultsStamp = 0;
  int32_t MaxListedVariables = 0, MaxOutputVariables = 0, MaxSensitivityVariables = 0;
  float TabStopScale = 1;
  float GraphScale = 0.8F;
  int16_t TornadoLabelMode = 2;
  int16_t HostInfoPending = 1;
  int16_t ShutdownRequested = 0;
  EngineLink engine;
  HostInfo host;

  RunSettings settings;
  DisplayDefaults defaults;
  ResultLists lists;
  std::string runProgramName, launchProgramName;  // [VEXA DEFAULTS] VDK_RunProgramName, VDK_LaunchProgramName
  std::string DateSeparator, ListSeparator, DecimalSeparator;
  int16_t MaxRegressionVariables = 0;
  // Carried by results files: the what-if display options, step settings and two head values.
  std::array<int16_t, 7> whatIfDisplayOptions{};
  double whatIfSmallestChange = 0, whatIfLargestChange = 0;
  int16_t whatIfSteps1 = 0, whatIfSteps2 = 0;
  std::string whatIfDistribution;
  std::array<int16_t, 2> whatIfOptions{};
  int16_t headValue1 = 0;
  int16_t headValue2 = 0;
  int32_t graphCount = 0;
  StoredResultsState stored;

  // The run display.
  int16_t resultsAvailable = 0;
  int16_t SavedFlag = 0;
  // The error number of the last save of the results that failed; the user's own Save command reports it.
  int32_t failedSaveError = 0;
  int16_t NewResultsPending = 0, ShowResultsWindowRequested = 0, runInProgress = 0, ResultsDisplayBusy = 0;
  int16_t liveUpdatesWanted = 0, runStartBusy = 0, hiddenConvergenceMonitor = 0, summaryShown = 0;
  int16_t simulationStartRequested = 0;
  int32_t CurrentSimulationIndex = 0, SimulationCount = 0, IterationCount = 0;
  int16_t ExitInProgress = 0;  // a close was refused: only the server's shut-down ends the program
  int16_t convergenceWanted = 0, realTimeRedrawBusy = 0, convergenceTestBusy = 0;
  // Run timing from a monotonic clock; tests set their own clock.
  std::function<RunClock::time_point()> clock = [] { return RunClock::now(); };
  RunClock::time_point runStartTime{}, runEndTime{};
  // The start of the hold in progress: a hold within a hold (the stop question of a paused run, the user's pause
  // while the simulating process asks a question) goes on counting from the first, until every holder let go.
  std::optional<RunClock::time_point> pauseStartTime;
  unsigned runHolders = 0;  // RunHolder bits
  double pausedSeconds = 0;
  float secondsPerIteration = 0;  // of the last status update that had iterations done
  // When the status last read the workers of a run spread over them.
  RunClock::time_point workersReadAt{};
  // The counter texts before the last action text, and whether the progress bar sits in the status bar.
  std::array<std::string, 4> savedStatusCounters{};
  bool progressInStatusBar = false;
  // The main window's drawing held between the frames of a live run, and when it was last let draw.
  bool liveDrawingHeld = false;
  RunClock::time_point liveDrawnAt{};
  LiveGraphPace liveGraphPace;

  ScreenUpdateLock screenLock;
  ResultWindowState windows;
  std::unique_ptr<MainWindow> mainWindow;
  // The graph server and the edit commands of the result windows.
  int16_t serverGraphingActive = 0;  // 1 while the graph server draws: no error boxes, the current graph kept
  int16_t reuseFirstGraphWindow = 0, GraphServerSizing = 0, restoreChildMaximised = 0, activeWindowIsGraph = 0;
  bool copyGraphAsPicture = false;
  bool filtersActive = false;  // result filters are applied
  std::unique_ptr<GraphWindows> graphWindowSet;
  int16_t treeRebuildPending = 0;  // the tree was built while the window was hidden or minimised
  VariableSelection selection;
  // The result windows' logic, made at first use (shared, so that this header needs only its name).
  std::shared_ptr<ResultViews> views;
  bool modelChanged = false;  // the last run's model differs from the one before: stored windows are stale

  // Ends the process's event loop (after shut-down); set by the program.
  std::function<void()> endProgram;
  // Ends the process at once (a fatal start-up message has been shown).
  std::function<void()> endAtOnce = [] { std::_Exit(1); };

  // The display defaults file: in the personal folder when there is one, else in the program folder.
  std::filesystem::path displayDefaultsPath() const;
  MainWindow& window();
  GraphWindows& graphWindows();
};

// The initialisation. A missing or wrong INI file or directory gives `fatalMessage` (the caller shows it
// and ends the program); otherwise every step runs, and `status` tells whether the engine is usable.
struct InitOutcome {
  int16_t status = kInitialised;
  std::string fatalMessage;
};
InitOutcome InitResultsProgram(ResultsProgram& program);

// The present time of day as a fraction of a day x 100000: the identification of new results.
int32_t StampOfNow();

// TabStopScale of a screen of that size in twips.
float TabStopScaleFor(double widthTwips, double heightTwips);

// Built-in run settings and display defaults, and the values that go with them.
void SetBuiltInDefaults(ResultsProgram& program);
// Reads the display defaults file and the locale and INI values that go with it.
void LoadDisplayDefaults(ResultsProgram& program);
// Writes the display defaults file ("Can't write settings file ..." when it cannot) and the program's INI.
bool SaveDisplayDefaults(ResultsProgram& program);

// INI access: a missing key reads as "NONE".
std::string ReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key);
bool TryReadIniString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                      std::string& value);
void WriteIniString(std::string_view section, std::string_view key, std::string_view value);

// Clears the results and detaches from the engine; ends the program 100 ms later through `endProgram`.
void ShutDownResults(ResultsProgram& program);

// Drops every result and resets the run display (the windows' own data go with them).
void ClearAllDataAndWindows(ResultsProgram& program);

}  // namespace vxkrslts
