#include "model_commands.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "suite_programs.h"
#include "vexa/addins/run_settings.h"
#include "vexa/automation/errors.h"
#include "vexa/automation/event_loop.h"
#include "vexa/automation/objects.h"
#include "vexa/automation/window_messages.h"
#include "vexa/host/workbook.h"
#include "vexa/win/ini.h"
#include "vexa/win/library.h"
#include "vexa/win/message_box.h"
#include "vexa/win/process.h"

namespace vexa::addins {
namespace {

using automation::Variant;

constexpr char kWorkbookName[] = "Vexa.xla";
constexpr char kModelServer[] = "VEXAModel.Server";
constexpr char kExcel[] = "Excel.Application";
using InstanceIdEntry = int32_t();
using FindInputsAndOutputsEntry = int16_t(int16_t runFlag, int16_t sampleSavingMode);
using FileNameEntry = int16_t(int16_t mode, char* buffer);

std::shared_ptr<automation::Dispatch>& Server() {
  static std::shared_ptr<automation::Dispatch> server;
  return server;
}

// Whether the model program of Server() has been given the open workbooks' inputs and outputs.
bool& Listed() {
  static bool listed = false;
  return listed;
}

}  // namespace

// In the calling order the program expects: Init, the add-in's engine instance, the host; made at first use and
// again when its program has ended.
automation::Dispatch& ModelServer(xll::Application& application) {
  auto& server = Server();
  if (server) {
    try {
      automation::call(*server, "Ping", {int16_t(0)});
    } catch (const automation::AutomationError&) {
      server.reset();
    }
  }
  if (!server) {
    const std::string system = win::getProfileString("Directories", "System", "", "KESTRA.INI");
    const win::Library addin = win::Library::load(system, "KESTRA32.XLL");
    const ProgramStart start;
    auto created = automation::createObject(kModelServer);
    // Held from its start: a program that ends while it starts (its window shown already) ended unexpectedly.
    holdProgram(kModelProgram, *created);
    try {
      const int16_t status = automation::call(*created, "Init").toInt16();
      if (status != 0) throw std::runtime_error(automation::call(*created, "GetErrorString", {status}).toString());
      automation::call(*created, "SetInstanceID", {addin.bind<InstanceIdEntry>("GetKestraInstanceId")()});
      automation::call(*created, "SetExcelInfo",
                       {static_cast<int32_t>(win::processId()), static_cast<int32_t>(application.mainWindow()),
                        automation::getObject(kExcel), kWorkbookName});
    } catch (...) {
      // A program that never learnt its host would outlive it (as when the host quits meanwhile): it ends now.
      releaseProgram(kModelProgram);
      try {
        automation::call(*created, "ShutDown", {false, false});
      } catch (const automation::AutomationError&) {
      }
      throw;
    }
    server = std::move(created);
    Listed() = false;
    // The model program ends with the host.
    static const bool connected = automation::atEventLoopEnd([] { ShutDownModelProgram(); });
    (void)connected;
  }
  return *server;
}

namespace {

// The model program's settings object.
std::shared_ptr<automation::Dispatch> ModelSettings(xll::Application& application) {
  return automation::get(ModelServer(application), "VexaSettings").toObject();
}

// The settings object whose dialog, shown modeless for the add-in, has not been seen closed yet.
std::shared_ptr<automation::Dispatch>& OpenSettingsDialog() {
  static std::shared_ptr<automation::Dispatch> settings;
  return settings;
}

// Whether the dialog of `settings` has closed; closed with OK or Generate Reports Now, its settings go into the
// open workbooks, where the next run finds them, and the latter then has the reports written.
bool TakeDialogClose(xll::Application& application, const std::shared_ptr<automation::Dispatch>& settings) {
  if (!automation::call(*settings, "PollForDialogClose").toBool()) return false;
  const int16_t mode = automation::get(*settings, "DialogCloseMode").toInt16();
  // The calls let the host's events run: a start or a poll that comes meanwhile takes the close itself (writing the
  // same settings), so that a run never reads the workbook before they are in it.
  if (mode == 0 || mode == 2 || mode == 4) WriteSettingsToWorkbooks(application, *settings);
  // Taken once: the reports are asked for by the take that ends first.
  if (OpenSettingsDialog() != settings) return true;
  OpenSettingsDialog().reset();
  if (mode == 4) application.runMacro("Pub!VexaModelEvent_GenerateReportsNow");
  return true;
}

// Asks every tenth of a second, from the host's event loop, whether the open settings dialog closed, until it
// has or a start has taken its close first.
void PollForDialogClose(xll::Application& application, std::shared_ptr<automation::Dispatch> settings) {
  automation::post(
      [settings, &application] {
        if (OpenSettingsDialog() != settings) return;
        try {
          if (!TakeDialogClose(application, settings)) return PollForDialogClose(application, settings);
        } catch (const automation::AutomationError&) {
          // The model program ended with its dialog open.
          if (OpenSettingsDialog() == settings) OpenSettingsDialog().reset();
        }
      },
      std::chrono::milliseconds(100));
}

// The settings dialog shown for the add-in: modeless, so the add-in polls for its close.
void ShowSettingsDialog(xll::Application& application, int16_t simOrReportSettings) {
  try {
    auto settings = ModelSettings(application);
    if (!settings) return;
    // Known before the dialog shows: the host's events run while the call is under way, and a Start that comes
    // right after the dialog's OK, before the call has returned here, takes the OK's settings.
    OpenSettingsDialog() = settings;
    if (!automation::call(*settings, "ShowDialog", {simOrReportSettings, true}).toBool()) {
      if (OpenSettingsDialog() == settings) OpenSettingsDialog().reset();
      return;
    }
    PollForDialogClose(application, std::move(settings));
  } catch (const std::exception& problem) {
    win::messageBox(problem.what(), "VEXA", win::MB_OK | win::MB_ICONWARNING);
  }
}

}  // namespace

std::shared_ptr<automation::Dispatch> RunningModelServer() { return Server(); }

void TakeSettingsDialogClose(xll::Application& application) {
  const std::shared_ptr<automation::Dispatch> settings = OpenSettingsDialog();
  if (!settings) return;
  try {
    (void)TakeDialogClose(application, settings);
  } catch (const automation::AutomationError&) {
    // The model program ended with its dialog open: the settings stay where they were.
    if (OpenSettingsDialog() == settings) OpenSettingsDialog().reset();
  }
}

void ShutDownModelProgram() {
  releaseProgram(kModelProgram);
  auto server = std::move(Server());
  if (!server) return;
  try {
    automation::call(*server, "ShutDown", {false, false});
  } catch (const automation::AutomationError&) {
    // The program has ended already.
  }
}

int16_t ModelProgramRun::Start(const std::shared_ptr<automation::Dispatch>& results) {
  const std::shared_ptr<automation::Dispatch> model = RunningModelServer();
  if (!model) return 0;
  // The user may take any time to answer the program's question.
  const automation::ScopedCallTimeout untimed(std::nullopt);
  try {
    automation::call(*model, "ResultsAppOpened", {results});
    const int16_t answer = automation::call(*model, "SimIsStarting").toInt16();
    if (answer == 0) model_ = model;
    return answer;
  } catch (const automation::AutomationError&) {
    // The program has ended: the run goes on without it.
    return 0;
  }
}

void ModelProgramRun::End(bool successful) {
  const auto model = std::move(model_);
  if (!model) return;
  try {
    automation::call(*model, "SimIsEnding", {successful});
  } catch (const automation::AutomationError&) {
    // The program ended during the run.
  }
}

namespace {

// Scans the open workbooks and has the model program show them in its window. Throws when the model program
// cannot be had.
void ListInModelProgram(xll::Application& application) {
  automation::Dispatch& server = ModelServer(application);
  if (!automation::call(server, "CheckIfOKToRescanModel").toBool()) return;
  const std::string system = win::getProfileString("Directories", "System", "", "KESTRA.INI");
  const win::Library addin = win::Library::load(system, "KESTRA32.XLL");
  // Description set 0: the scan for inspection, not for a run.
  if (addin.bind<FindInputsAndOutputsEntry>("VexaFindInputsAndOutputs")(0, 0) != 0) return;
  automation::call(server, "ShowIOList");
  Listed() = true;
}

// The suite's add-in workbook starts the model program with the spreadsheet, so the program hears of every
// workbook opened after (the add-in's code 210 with the name left in the engine), and offers the project of the
// workbook's name. Started later here, at the first Show Model Window, it is told of the workbook in front so.
void TellOfWorkbookInFront(xll::Application& application) {
  const host::Sheet* sheet = application.activeSheet();
  if (!sheet) return;
  const std::string system = win::getProfileString("Directories", "System", "", "KESTRA.INI");
  const win::Library addin = win::Library::load(system, "KESTRA32.XLL");
  const win::Library engine = win::Library::load(system, "VXKLIB32.DLL");
  std::string name = sheet->workbook().name();
  engine.bind<FileNameEntry>("VXK4_123FileName")(1, name.data());
  automation::broadcastWindowMessage(automation::registerWindowMessage("Vexa communication"), 210,
                                     addin.bind<InstanceIdEntry>("GetKestraInstanceId")());
}

}  // namespace

bool ListModelOutputsAndInputs(xll::Application& application) {
  if (!automation::eventLoopExists()) return false;
  // From the host's event loop, as for the window: the program calls back into this host while it rebuilds.
  whenProgramsStarted([&application] {
    try {
      ListInModelProgram(application);
    } catch (const std::exception&) {
      // No model program to show the list in.
    }
  });
  return true;
}

void defineModelCommands(xll::Application& application, host::Workbook& book) {
  application.defineMacro(book, "Pub!VexaCommand_ShowModelWindow", [](xll::Application& app, std::span<host::Value>) {
    if (!automation::eventLoopExists()) return host::Value(false);
    whenProgramsStarted([&app] {
      // The window's first listing is part of the program's start: a run or an Exit waits for it.
      const ProgramStart start;
      try {
        // The window opens on the open workbooks' model: listed the first time, as List Outputs and Inputs does
        // (which shows the window); later it is brought forward as it is.
        automation::Dispatch& server = ModelServer(app);
        if (!Listed()) {
          ListInModelProgram(app);
          TellOfWorkbookInFront(app);
          if (Listed()) return;
        }
        automation::call(server, "ShowWindow");
      } catch (const std::exception& problem) {
        // The model program or the add-in is missing, or the program could not start: no window to show.
        win::messageBox(problem.what(), "VEXA", win::MB_OK | win::MB_ICONWARNING);
      }
    });
    return host::Value(true);
  });
  // Each returns at once; the dialog opens from the host's event loop, as the model program calls back.
  const std::pair<const char*, int16_t> dialogs[] = {{"Pub!VexaCommand_SimulationSettings", 0},
                                                     {"Pub!VexaCommand_ReportSettings_Async", 1}};
  for (const auto& [macro, kind] : dialogs) {
    application.defineMacro(book, macro, [kind](xll::Application& app, std::span<host::Value>) {
      if (!automation::eventLoopExists()) return host::Value(false);
      whenProgramsStarted([&app, kind] { ShowSettingsDialog(app, kind); });
      return host::Value(true);
    });
  }
  // Run by the model program when its own settings dialog closed with OK.
  application.defineMacro(book, "Pub!VexaWriteSettingsToWbs", [](xll::Application& app, std::span<host::Value>) {
    if (!automation::eventLoopExists()) return host::Value(false);
    automation::post([&app] {
      try {
        if (auto settings = ModelSettings(app)) WriteSettingsToWorkbooks(app, *settings);
      } catch (const std::exception&) {
        // The model program has ended: its settings stay where they were.
      }
    });
    return host::Value(true);
  });
  // Run by the model program to delete a sheet it made (a correlation sheet): True once it is gone.
  application.defineMacro(book, "Pub!VexaModelEvent_DeleteSheet", [](xll::Application& app, std::span<host::Value> args) {
    if (args.size() != 2 || !args[0].isText() || !args[1].isText()) return host::Value(false);
    host::Workbook* workbook = app.host().workbook(args[0].text());
    host::Sheet* sheet = workbook ? workbook->sheet(args[1].text()) : nullptr;
    if (!sheet || workbook->sheets().size() < 2) return host::Value(false);
    workbook->removeSheet(*sheet);
    return host::Value(true);
  });
}

}  // namespace vexa::addins
