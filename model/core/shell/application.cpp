/*
 * Holds the program's one open project and carries out what concerns it as a whole: making,
 * loading and dropping it, edit commands, the frame's display and the regular poll. A change of
 * project asks about unsaved work first, then closes the old project, puts the new one in project_
 * and refreshes the frame through UpdateDisplay. The execution mode is shared state: dialogs set
 * and restore it, and the poll reads it to decide on shutting down. Shutdown and postponed work
 * wait until ProjectInUse is false.
 */
#include "application.h"

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTextEdit>
#include <QTimer>

#include <vexa/ui/grid.h>
#include <vexa/ui/guide.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/windows.h>

#include "commands.h"
#include "frame_window.h"
#include "graph_definition.h"
#include "graph_util.h"
#include "graph_view.h"
#include "input_data.h"
#include "messages.h"
#include "model.h"
#include "model_program.h"
#include "new_windows.h"
#include "program_title.h"
#include "project.h"
#include "project_file.h"
#include "spread_util.h"
#include "vb_util.h"

#include <vexa/automation/variant.h>

namespace vxkmodel {
namespace {

// How soon work put off while the project is in use is tried again.
constexpr int kRetryWhileInUseMs = 50;

}  // namespace

Application::Application(ModelProgram& program) : program_(program) {}

Application::~Application() = default;

FrameWindow& Application::frame() { return program_.frame(); }

ErrorCode Application::Init() {
  executionMode_ = kIdle;
  displayStatusBar_ = true;
  displayAlerts_ = true;
  return 0;
}

void Application::SetDisplayStatusBar(bool on) {
  displayStatusBar_ = on;
  UpdateDisplay();
}

std::string Application::StatusBar(bool right) { return frame().statusLabel(right).text().toStdString(); }

void Application::SetStatusBar(bool right, const std::string& text) {
  QLabel& label = frame().statusLabel(right);
  const QString caption = QString::fromStdString(text);
  // An unchanged text is passed over, which spares the forced repaint when the same status is set
  // repeatedly.
  if (label.text() == caption) return;
  label.setText(caption);
  // Paints at once instead of at the next pass of the event loop, so the text shows even while
  // long work keeps the loop from running.
  label.repaint();
}

bool Application::BusyDoingSomething(bool showBusyDlg) {
  // Every mode but idle counts as busy, an open modal dialog and a requested shutdown included.
  if (executionMode_ == kIdle) return false;
  if (showBusyDlg) ShowMessage(std::string(AppTitle(false)) + " is busy performing another action.");
  return true;
}

// Called with showOrHide false before a dialog and true after it, with the same dlgForExternalApp
// both times. The pairs may not nest: there is one saved mode, and a second opening call would
// save kModalDialog over the real one.
void Application::ConfigureForDialog(bool showOrHide, bool dlgForExternalApp) {
  FrameWindow& frame = this->frame();
  if (!showOrHide) {
    modeBeforeDialog_ = executionMode_;
    executionMode_ = kModalDialog;
    frame.FreezePoll(true);
    if (dlgForExternalApp) {
      // Often another program's window (the spreadsheet's, the results window): Qt names only this program's.
      foregroundBeforeDialog_ = vexa::ui::foregroundWindow();
      frameShownBeforeDialog_ = frame.isVisible();
      // A frame that is itself in the foreground stays visible; otherwise it is hidden so that it
      // does not come up along with the dialog over the other program's window.
      if (frameShownBeforeDialog_ && !(foregroundBeforeDialog_ == frame)) frame.hide();
      // Lets the hiding take effect before the dialog opens.
      QCoreApplication::processEvents();
    }
    return;
  }
  if (dlgForExternalApp) {
    // Visibility comes back before the foreground, so that showing the frame does not leave it on
    // top of the window the user came from.
    frame.setVisible(frameShownBeforeDialog_);
    vexa::ui::setForegroundWindow(foregroundBeforeDialog_);
    foregroundBeforeDialog_ = {};
    QCoreApplication::processEvents();
  }
  frame.FreezePoll(false);
  executionMode_ = modeBeforeDialog_;
}

bool Application::OpenHelpFile(const std::string& page) { return vexa::ui::openGuidePage(page, "VEXA"); }
bool Application::DisplayProgramHelp() { return OpenHelpFile("model.html"); }
bool Application::DisplayHowDoIHelp() { return OpenHelpFile("model.html"); }
bool Application::DisplayOnlineManual() { return OpenHelpFile("model.html"); }
bool Application::DisplayDistributionHelp() { return OpenHelpFile("distributions-and-fitting.html"); }

ErrorCode Application::NewProject(std::optional<bool> showWarning) {
  const ProjectUse use(*this);
  // A caller that gives no choice gets the program-wide setting for alerts.
  const bool warn = showWarning.value_or(displayAlerts_);
  if (project_) {
    // Unsaved changes bring the question with three answers, a saved project that is not in its
    // default state a plain confirmation, and an untouched project is replaced without asking.
    if (warn && project_->FileIsDirty()) {
      if (const ErrorCode code = OfferToSaveProject(
              "Do you want to save the changes to the current simulation file before creating the new one?", true);
          code != 0)
        return code;
    } else if (warn && !project_->InDefaultState() &&
               !AskQuestion("Are you sure you want to close the current simulation file and create a new one?",
                            false)) {
      return errors::Cancelled;
    }
    // If closing fails, no new project is made and the code goes to the caller.
    if (const ErrorCode code = project_->CloseProject(false); code != 0) return code;
  }
  project_ = std::make_unique<Project>(*this);
  (void)project_->Init();
  UpdateDisplay();
  return 0;
}

ErrorCode Application::OfferToSaveProject(const std::string& question, bool showErrorMessages) {
  // Answer 0 saves, 1 goes on without saving and anything else cancels. A failed save returns its
  // own code, so callers have one rule: any code but 0 means the project must stay open.
  switch (AskYesNoCancel(question)) {
    case 0: return project_->Save(std::nullopt, showErrorMessages);
    case 1: return 0;
    default: return errors::Cancelled;
  }
}

// The questions, the file dialog and the check of the file come first, while giving up costs
// nothing. Once the old project is closed, a failure leaves the program without a project.
ErrorCode Application::LoadProject(std::string fileName, std::optional<bool> showWarnings, bool showErrorMessages,
                                   bool openAttachedXLSFiles) {
  const ProjectUse use(*this);
  const bool warn = showWarnings.value_or(displayAlerts_);
  if (warn && project_ && project_->FileIsDirty())
    if (const ErrorCode code = OfferToSaveProject("Do you want to save the current simulation file before opening a "
                                                  "new one?",
                                                  showErrorMessages);
        code != 0)
      return code;
  if (fileName.empty()) {
    // The dialog opens in the workbook's folder, where its project is saved, rather than wherever the program
    // was started.
    if (const ExcelApplication* excel = program_.excel.get())
      if (const auto folder = std::filesystem::path(excel->GetDefaultXLSFileName()).parent_path(); !folder.empty())
        fileName = (folder / "").string();
    if (const ErrorCode code = GetSimulationFileName(false, fileName); code != 0) return code;
  }
  // Loading the file that is already open means going back to the copy on disk, which would drop
  // later changes, so it needs its own confirmation.
  if (warn && project_ && project_->fileName(true) == fileName &&
      !AskQuestion("This simulation file is already open.  Are you sure you want to revert to the copy on disk?", true))
    return errors::Cancelled;
  // A damaged project file is refused while the open project is still there.
  if (UpperCase(std::filesystem::path(fileName).extension().string()) == ".VXK") {
    // This reading is a trial: its result is dropped at the end of the block, and Init is given
    // the file name again. The extension is compared in capitals, so "a.vxk" is checked as well,
    // while a ".sim" file goes on unchecked.
    UnpackedProject unpacked;
    SavedProject saved;
    ErrorCode code = unpacked.Open(fileName);
    if (code == 0) code = ReadProjectTree(unpacked.tree(), saved);
    if (code != 0) {
      if (showErrorMessages) ReportCode(code);
      return code;
    }
  }
  if (program_.excel) program_.excel->StatusBar(vexa::automation::Variant("VEXA : loading " + fileName));
  // There is no return between here and the unlocking below. One added in between would leave the
  // frame locked and the loading message standing in the spreadsheet.
  frame().LockWindow(true);
  ErrorCode code = project_ ? project_->CloseProject(false) : 0;
  if (code == 0) {
    project_ = std::make_unique<Project>(*this);
    code = project_->Init(fileName, openAttachedXLSFiles);
    if (code != 0) {
      // A project that could not be initialised is taken down and dropped, so that the rest of the
      // program sees no project rather than half of one.
      project_->Terminate();
      project_.reset();
    }
    UpdateDisplay();
  }
  if (code == 0) {
    // Places saved in a larger frame are brought within this one, once the frame has its panels.
    QCoreApplication::processEvents();
    for (QMdiSubWindow* window : frame().clientArea().subWindowList()) frame().KeepChildWindowInClientArea(*window);
    project_->RebuildModelAfterLoad();
  }
  // Excel takes its status bar back when it is given False; an empty text would leave the bar
  // blank.
  if (program_.excel) program_.excel->StatusBar(vexa::automation::Variant(false));
  frame().LockWindow(false);
  if (showErrorMessages) ReportCode(code);
  return code;
}

namespace {

// The codes are 0 cut, 1 copy, 2 paste and 3 delete. Copying changes nothing, so it is allowed in
// a disabled box as well.
ErrorCode EditText(int op, QLineEdit& box) {
  if (!box.isEnabled() && op != 1) return errors::ControlDisabled;
  switch (op) {
    case 0: box.cut(); break;
    case 1: box.copy(); break;
    case 2: box.paste(); break;
    case 3: box.del(); break;
    default: return errors::InvalidSelection;
  }
  return 0;
}

ErrorCode EditText(int op, QTextEdit& box) {
  if (!box.isEnabled() && op != 1) return errors::ControlDisabled;
  switch (op) {
    case 0: box.cut(); break;
    case 1: box.copy(); break;
    case 2: box.paste(); break;
    // QTextEdit has no del() of its own, hence the cursor. Without a selection nothing is removed
    // here, whereas del() of a QLineEdit then removes the character after the cursor.
    case 3: box.textCursor().removeSelectedText(); break;
    default: return errors::InvalidSelection;
  }
  return 0;
}

}  // namespace

ErrorCode Application::DoEditOperation(int op, bool beepOnFailure, QWidget* control) {
  if (!control) control = QApplication::focusWidget();
  // Doubles as the mark for "nobody has handled it yet": the walk below goes on as long as the
  // code keeps this value. With no control at all it is also the result.
  ErrorCode code = errors::InvalidSelection;
  PTab* tab = project_ ? project_->ActiveTab() : nullptr;
  InputData* input = tab ? tab->inputData() : nullptr;
  // The window whose form holds the control may handle it itself (the correlation window its matrix).
  for (int i = 1; control && tab && i <= tab->windows().Count(); ++i) {
    ModelWindow* window = tab->windows().Item(i);
    QWidget* form = window ? window->Form() : nullptr;
    if (!form || (form != control && !form->isAncestorOf(control))) continue;
    bool handled = false;
    const int16_t result = window->DoEditOperation(op, control, handled);
    // A window that neither handles the operation nor reports a code leaves the mark standing, and
    // the general walk takes over. Only the first window whose form holds the control is asked.
    if (handled || result != 0) code = result;
    break;
  }
  // A grid or text box reports the focus on its inner view: the control is the nearest of ours around it.
  for (QWidget* widget = control; widget && code == errors::InvalidSelection; widget = widget->parentWidget()) {
    if (auto* grid = qobject_cast<vexa::ui::Grid*>(widget)) {
      // The data grid of the active tab's input goes through the input's own operation; other
      // grids have their selection edited directly.
      if (input && grid == input->Spread()) code = input->DoEditOperation(op);
      else if (op >= 0 && op <= 3 && SpreadUtil::EditSelection(op, *grid)) code = 0;
    } else if (auto* graph = dynamic_cast<GraphView*>(widget)) {
      // A graph can only be copied. The walk ends here whether or not that worked, so no widget
      // around the graph receives the command.
      if (op == 1 && graph->definition() && CopyGraphToClipboard(graph->definition()->GraphControl())) code = 0;
      break;
    } else if (auto* box = qobject_cast<QLineEdit*>(widget)) {
      code = EditText(op, *box);
    } else if (auto* text = qobject_cast<QTextEdit*>(widget)) {
      code = EditText(op, *text);
    }
  }
  // A cancelled operation was the user's own choice and makes no sound.
  if (beepOnFailure && code != 0 && code != errors::Cancelled) QApplication::beep();
  return code;
}

ErrorCode Application::ExcelWorkbookOpened(const std::string& workbookFile) {
  const ProjectUse use(*this);
  // The identifier from before shows afterwards whether the project was replaced. A new project
  // without a file name was made from the workbook's settings and still needs the scan, while one
  // loaded from a file has a name.
  const int32_t before = project_ ? project_->UniqueID() : 0;
  const ErrorCode code = TakeProjectOfWorkbook(workbookFile);
  // A project made from the workbook's settings shows the open workbooks' model, as does a project whose model
  // names a workbook no longer open under that name: the spreadsheet tells of a workbook saved as another file
  // as of one opened, and the model's cells would name the old file.
  if (code == 0 && project_ &&
      ((project_->UniqueID() != before && project_->fileName(true).empty()) || ModelNamesAWorkbookNotOpen()))
    return project_->model().Rescan(false);
  return code;
}

// Needs an open project, which the caller has checked. One model workbook without a full name in
// the spreadsheet is enough for true.
bool Application::ModelNamesAWorkbookNotOpen() {
  const ExcelApplication* excel = program_.excel.get();
  if (!excel) return false;
  const auto& workbooks = project_->model().Workbooks;
  return std::any_of(workbooks.begin(), workbooks.end(),
                     [&](const auto& workbook) { return !excel->WorkbookFullName(workbook->Name); });
}

// Returns 0 both when a project was taken and when there was nothing to take, so the caller
// compares identifiers to tell which.
ErrorCode Application::TakeProjectOfWorkbook(const std::string& workbookFile) {
  const std::filesystem::path workbook(workbookFile);
  // The host's own workbooks are ".xlsx" as well as ".xls".
  const std::string extension = UpperCase(workbook.extension().string());
  if (extension != ".XLS" && extension != ".XLSX") return 0;
  bool declined = false;
  // For "Sales.xlsx" it looks for "Sales.vxk" and then "Sales.sim". Only the first one that exists
  // is offered: declining the ".vxk" file ends the search without a question about the ".sim"
  // file.
  for (const char* projectExtension : {".vxk", ".sim"}) {
    const std::filesystem::path candidate = std::filesystem::path(workbook).replace_extension(projectExtension);
    if (project_ && project_->fileName(true) == candidate.string()) return 0;
    std::error_code error;
    if (!std::filesystem::exists(candidate, error)) continue;
    if (AskQuestion("Open " + candidate.string() + "?", true)) return LoadProject(candidate.string(), std::nullopt, true, true);
    declined = true;
    break;
  }
  // Without a project file taken, the settings the workbook carries make a new project, unless that would
  // replace a project the user has worked on.
  if (declined && project_ && !project_->InDefaultState()) return 0;
  const std::string name = workbook.filename().string();
  // A new project from the same settings would only drop the results of the one made from them.
  if (project_ && project_->fileName(true).empty() && project_->UniqueID() == projectOfWorkbook_.project &&
      projectOfWorkbook_.workbook == name)
    return 0;
  ExcelApplication* excel = program_.excel.get();
  if (!excel || !excel->WorkbookHasSettings(name)) return 0;
  if (project_ && !project_->InDefaultState() &&
      !AskQuestion("Create a new simulation file based on the VEXA settings stored in " + name + "?", true))
    return 0;
  if (project_ && project_->FileIsDirty()) {
    switch (AskYesNoCancel("Do you want to save the current simulation file before creating the new one?")) {
      case 0:
        if (const ErrorCode code = project_->Save(std::nullopt, true); code != 0) return code;
        break;
      case 1: break;
      default: return errors::Cancelled;
    }
  }
  // Warnings are off because the questions have been asked above; otherwise the user would get
  // them twice.
  if (const ErrorCode code = NewProject(false); code != 0) return code;
  return project_->Settings().ReadSettingsFromExcelWorkbook(excel, name);
}

// Keeps the identifier along with the workbook's name, so the note stops matching once another
// project takes the place of this one.
void Application::NoteProjectMadeFromWorkbook(const std::string& workbookName) {
  projectOfWorkbook_ = {project_ ? project_->UniqueID() : 0, workbookName};
}

void Application::ProjectClosed() {
  project_.reset();
  // While the program is ending, the frame is not refreshed any more.
  if (executionMode_ != kShutDownRequested && executionMode_ != kEnding) UpdateDisplay();
}

void Application::Terminate() {
  // The result is ignored, as the project is dropped in any case.
  if (project_) (void)project_->CloseProject(false);
  project_.reset();
}

ErrorCode Application::ShowWindow() {
  FrameWindow& frame = this->frame();
  frame.KeepShownAfterPopup();
  // Taken before the frame is shown, since afterwards it could no longer be told whether the tab's
  // windows need activating.
  const bool wasHidden = !frame.isVisible();
  if (frame.isMinimized())
    frame.showNormal();
  else
    frame.show();
  if (wasHidden && project_)
    if (PTab* tab = project_->ActiveTab()) tab->windows().Activate();
  vexa::ui::setForegroundWindow(frame);
  return 0;
}

void Application::DrawWindowCaption() {
  if (PopupDistWindow()) return;  // the pop-up window gives the frame its caption
  std::string caption = AppTitle(false);
  // The full name decides whether there is a file at all; the caption shows the other form of the
  // name in brackets after the title.
  if (project_ && !project_->fileName(true).empty()) caption += "   [" + project_->fileName(false) + "]";
  frame().setWindowTitle(QString::fromStdString(caption));
}

void Application::UpdateDisplay() {
  FrameWindow& frame = this->frame();
  DrawWindowCaption();
  const bool popup = PopupDistWindow() != nullptr;
  frame.bottomPanel().setVisible(!popup);
  frame.statusLabel(false).setVisible(displayStatusBar_);
  frame.statusLabel(true).setVisible(displayStatusBar_);
  PTab* tab = project_ ? project_->ActiveTab() : nullptr;
  // The left panel needs a tab that wants one and no pop-up window. Its controls are sized before
  // it becomes visible.
  const bool leftPanel = !popup && tab && tab->DisplayLeftPanel();
  if (leftPanel) tab->ResizeLeftPanelControls(false);
  // The suppression covers the change of the panel and the emptying of the tab strip, and has to
  // be lifted again before the interface elements are set up.
  SuppressControlEvents(true);
  frame.leftPanel().setVisible(leftPanel);
  if (!project_) {
    vexa::ui::TabStrip& strip = frame.tabStrip();
    while (strip.count() > 0) strip.removeTab(strip.count() - 1);
  }
  SuppressControlEvents(false);
  Commands::ConfigureAllInterfaceElements(*this, false);
}

void Application::Poll() {
  // A requested shutdown, or one because Excel is gone, waits as long as the project is in use; a
  // later poll finds the same condition and tries again. After the shutdown it returns at once,
  // without touching the tabs.
  if ((executionMode_ == kShutDownRequested || (program_.excel && program_.excel->ExcelHasDied())) && !ProjectInUse()) {
    ShutDown(program_, false);
    return;
  }
  // Every fit tab looks at its data for edits.
  if (project_ && executionMode_ != kEnding)
    for (const auto& tab : project_->Tabs().tabs())
      if (FitTab* fit = tab->fit()) fit->Input().TimerEvent();
}

bool Application::ProjectInUse() const { return projectUses_ > 0 || (project_ && project_->model().Constructing()); }

// True means the work will be run later and the caller must leave; false means the caller does it
// now. The timer does not check again by itself, so work that still needs a free project has to
// call this method once more.
bool Application::PutOffWhileProjectInUse(std::function<void(Application&)> work) {
  if (!ProjectInUse()) return false;
  // The timer is tied to laterWork, so Qt drops the call if that object is destroyed first. The
  // lambda holds the program rather than this object and looks the application up when it runs, as
  // it may be gone by then.
  QTimer::singleShot(kRetryWhileInUseMs, program_.laterWork.get(), [&program = program_, work = std::move(work)] {
    if (program.application) work(*program.application);
  });
  return true;
}

}  // namespace vxkmodel
