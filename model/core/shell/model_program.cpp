#include "model_program.h"

#include <QTimer>

#include <vexa/automation/window_messages.h>
#include <vexa/ui/key_events.h>
#include <vexa/ui/tree_view.h>

#include "application.h"
#include "defaults_file.h"
#include "frame_window.h"
#include "internationalization.h"
#include "messages.h"
#include "new_windows.h"
#include "project_file.h"
#include "results_link.h"
#include "toolbar_layouts.h"
#include "window_layout.h"

namespace vxkmodel {

ModelProgram::ModelProgram() = default;

ModelProgram::~ModelProgram() {
  // The pop-up window goes with the program, before the statics it draws with are destroyed at the exit.
  ClosePopupDistWindow();
  SetBoxFraming({});
  SetCorrelationInputLimitSource({});
  SetResultsLinkFiles({});
  // A program ended without its shut-down (its client gone) ends its windows here; they, and those their
  // closing keeps until the loop is idle, go before the libraries they call into.
  frameWindow.reset();
  laterWork.reset();
  excel.reset();
  application.reset();
  ReleaseKeptWindows();
}

FrameWindow& ModelProgram::frame() {
  if (!frameWindow) {
    frameWindow = std::make_unique<FrameWindow>(*application);
    FrameWindow* frame = frameWindow.get();
    SetBoxFraming({[frame](bool on) { frame->FreezePoll(on); }, [frame](bool on) { frame->LockWindow(on); },
                   [frame] { return frame->isForeground(); }});
  }
  return *frameWindow;
}

ErrorCode Initialize(ModelProgram& program) {
  ResetDebugLog();
  if (program.initialised) return 0;
  // Esc pressed in the model window counts: a fit or a text import asks for it between its steps.
  vexa::ui::followKeyEvents();
  if (const ErrorCode code = program.libraries.Load(program.EngineHandle); code != 0) return code;
  SetEngine(&program.libraries.engineEntries(), &program.EngineHandle);
  SetCompound(&program.libraries.compoundEntries());
  program.application = std::make_unique<Application>(program);
  // A project keeps the results program's data of its run: saved with it and handed back when it is loaded, the
  // results program started for it when none is held (a fresh session has none).
  const auto boot = [&program]() -> ErrorCode {
    return program.excel ? TheResultsApp().Boot(*program.excel) : errors::NoSpreadsheet;
  };
  SetResultsLinkFiles({[] { return TheResultsApp().IsOpen(); },
                       [](const std::filesystem::path& file) { return TheResultsApp().SaveFile(file); },
                       [boot](const std::filesystem::path& file) {
                         const ErrorCode code = boot();
                         return code != 0 ? code : TheResultsApp().LoadFile(file);
                       },
                       [&program, boot](const std::filesystem::path& file, VexaSettings& settings) {
                         const ErrorCode code = boot();
                         return code != 0 ? code : TheResultsApp().LoadVexa35File(file, program.excel.get(), settings);
                       }});
  (void)program.application->Init();
  program.excel = std::make_unique<ExcelApplication>();
  ExcelApplication* excel = program.excel.get();
  SetCorrelationInputLimitSource([excel] { return excel->MaxNumberOfInputsInCorrelationMatrix(); });
  excel->SetExplorerRedraw([&program] { return program.frame().explorer().redraw(); },
                           [&program](bool on) { program.frame().explorer().setRedraw(on); });
  // Explorer drag and drop carries its own data type, which needs no registration here.
  program.CommunicationMessageId = vexa::automation::registerWindowMessage("Vexa communication");
  if (program.CommunicationMessageId == 0) return errors::MessageNotRegistered;
  if (const ErrorCode code = ReadLocaleSeparators(); code != 0) return code;
  if (const ErrorCode code = program.frame().toolbarLoadResult(); code != 0) {
    // A window without its tools cannot be used: the program ends once the caller has its answer.
    ReportCode(code);
    SetBoxFraming({});
    program.frameWindow.reset();
    QTimer::singleShot(0, program.laterWork.get(), [&program] { ShutDown(program, false); });
    return code;
  }
  program.application->UpdateDisplay();
  program.initialised = true;
  return 0;
}

void ShutDown(ModelProgram& program, bool deferred) {
  if (program.frameWindow) (void)program.frameWindow->DetachSubClassControl();
  // Only detached: work that lets events run, among them the call that brought this, may hold the wrapper across
  // them. It goes with the program.
  if (program.excel) {
    program.excel->Detach();
    SetCorrelationInputLimitSource({});
  }
  if (deferred) {
    if (program.application) {
      program.application->SetExecutionMode(kShutDownRequested);
      return;
    }
    // A program whose Init failed has no poll timer to end it: it ends once this call has been answered.
    QTimer::singleShot(0, program.laterWork.get(), [&program] { ShutDown(program, false); });
    return;
  }
  if (program.application) program.application->SetExecutionMode(kEnding);
  (void)TheResultsApp().Detach(false);
  if (program.frameWindow) {
    (void)Toolbars::SaveCurrentLayout(program.frameWindow->toolbar(), program.frameWindow->popupMode());
    program.frameWindow->FreezePoll(true);
    program.frameWindow->hide();
  }
  if (program.application) program.application->Terminate();
  program.application.reset();
  ReleaseKeptWindows();
  SetEngine(nullptr, nullptr);
  Defaults::DeleteDefaultsDirectory();
  SetCompound(nullptr);
  program.libraries.Free(program.EngineHandle);
  program.endProgram();
}

}  // namespace vxkmodel
