// The model program's one Application object: the open project, the execution mode that keeps overlapping
// work apart, the alert and status-bar switches, and the user-level operations of the model window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include <vexa/ui/windows.h>

#include "error_codes.h"

class QWidget;

namespace vxkmodel {

class FrameWindow;
class Project;
struct ModelProgram;

// What the program is doing; only Idle is not busy. 6 is not used.
enum ExecutionMode : int32_t {
  kIdle = 0, kModalDialog = 1, kProjectLoading = 2, kProjectClosing = 3, kShutDownRequested = 4, kSimulating = 5,
  kEnding = 7
};

class Application {
 public:
  explicit Application(ModelProgram& program);
  ~Application();

  ErrorCode Init();
  ModelProgram& program() { return program_; }
  FrameWindow& frame();

  Project* project() const { return project_.get(); }
  int32_t ExecutionMode() const { return executionMode_; }
  void SetExecutionMode(int32_t mode) { executionMode_ = mode; }
  bool DisplayAlerts() const { return displayAlerts_; }
  void SetDisplayAlerts(bool on) { displayAlerts_ = on; }
  bool DisplayStatusBar() const { return displayStatusBar_; }
  void SetDisplayStatusBar(bool on);
  // The left (false) or right (true) status text.
  std::string StatusBar(bool right);
  void SetStatusBar(bool right, const std::string& text);

  // True unless idle; with showBusyDlg the user is told.
  bool BusyDoingSomething(bool showBusyDlg);
  // Brackets a modal dialog of the model window: before it (false) the program is in its dialog mode and the
  // poll timer stops; after it (true) the poll runs again and the mode before the dialog comes back. A dialog
  // shown for the spreadsheet (dlgForExternalApp) hides a frame that is shown but not in front while it is up,
  // and afterwards the frame's visibility and the window in front come back.
  void ConfigureForDialog(bool showOrHide, bool dlgForExternalApp = false);

  // Closes the open project (with `showWarning`, by default DisplayAlerts, asking first when it is not a
  // new project that nothing has changed) and makes a new one.
  ErrorCode NewProject(std::optional<bool> showWarning = std::nullopt);
  // Asks the question (Yes / No / Cancel) about the open project's changes: Yes saves it (a new project asks for
  // its file), No leaves it; Cancel, or a save that did not happen, is an error.
  ErrorCode OfferToSaveProject(const std::string& question, bool showErrorMessages);
  // Opens a project file (an empty name: the Open dialog asks). A file that cannot be read is refused before
  // the open project is closed, so that it stays as it was; with `showErrorMessages` the user is told why.
  ErrorCode LoadProject(std::string fileName, std::optional<bool> showWarnings, bool showErrorMessages,
                        bool openAttachedXLSFiles);
  // Edit operation 0 cut, 1 copy, 2 paste, 3 clear on the control (by default the one with the focus): a fit
  // tab's data grid through its input data, another grid through its selection, a graph (copy only) as a
  // picture, a text box through its selected text. -4604 for a control that takes no edits, -4007 for a
  // disabled text box; with beepOnFailure a failure other than a cancellation beeps.
  ErrorCode DoEditOperation(int op, bool beepOnFailure, QWidget* control = nullptr);
  // The spreadsheet opened a workbook (its full path): the project file of the same folder and name, ".vxk"
  // or else ".sim", is offered for opening unless it is the open project already; without one, the settings the
  // workbook carries may make a new project. The model is listed again where it would show no workbook or one
  // no longer open.
  ErrorCode ExcelWorkbookOpened(const std::string& workbookFile);
  // The open project was made without a question from the settings of the workbook `workbookName` (for a run or
  // the settings dialog asked for by the spreadsheet): it is that workbook's project, which its opening keeps.
  void NoteProjectMadeFromWorkbook(const std::string& workbookName);
  void ProjectClosed();
  // Closes the project without asking.
  void Terminate();
  ErrorCode ShowWindow();
  void DrawWindowCaption();
  void UpdateDisplay();
  // One tick of the frame's poll timer. The program does not end while the project is in use: a later tick
  // ends it.
  void Poll();

  // Held by work that lets the window's events and automation calls run while it uses the project, the
  // Application or the spreadsheet wrapper: making or replacing the project, taking an opened workbook's project
  // or settings. A rebuild of the open project's model counts as such work by itself.
  class ProjectUse {
   public:
    explicit ProjectUse(Application& application) : application_(application) { ++application_.projectUses_; }
    ~ProjectUse() { --application_.projectUses_; }
    ProjectUse(const ProjectUse&) = delete;
    ProjectUse& operator=(const ProjectUse&) = delete;

   private:
    Application& application_;
  };
  // Work among those events and calls that would close or replace the project, or end the program, must not
  // run while this is true.
  bool ProjectInUse() const;
  // While the project is in use, `work` is tried again shortly from the event loop (not once the program has
  // ended) and true is returned; otherwise false, and the caller goes on with its work.
  bool PutOffWhileProjectInUse(std::function<void(Application&)> work);

  // The help files: pages of the user's guide opened in the desktop's browser; false, with the user told where
  // the page is, when none could be opened.
  bool DisplayProgramHelp();
  bool DisplayHowDoIHelp();
  bool DisplayOnlineManual();
  bool DisplayDistributionHelp();
  static bool OpenHelpFile(const std::string& page);

 private:
  // ExcelWorkbookOpened's offer of the workbook's project file, or a new project from its settings.
  ErrorCode TakeProjectOfWorkbook(const std::string& workbookFile);
  bool ModelNamesAWorkbookNotOpen();
  ModelProgram& program_;
  std::unique_ptr<Project> project_;
  int32_t executionMode_ = kIdle;
  int32_t modeBeforeDialog_ = kIdle;
  // For a dialog shown for the spreadsheet: the window in front and whether the frame showed before it.
  vexa::ui::ForegroundWindow foregroundBeforeDialog_;
  bool frameShownBeforeDialog_ = false;
  bool displayAlerts_ = true;
  bool displayStatusBar_ = true;
  int projectUses_ = 0;
  struct {
    int32_t project = 0;  // the project's UniqueID
    std::string workbook;
  } projectOfWorkbook_;
};

}  // namespace vxkmodel
