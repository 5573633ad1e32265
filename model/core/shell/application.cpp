#include "application.h"

#include <QLabel>

#include <vexa/ui/tab_strip.h>
#include <vexa/ui/windows.h>

#include "commands.h"
#include "frame_window.h"
#include "messages.h"
#include "model_program.h"
#include "program_title.h"
#include "project.h"
#include "project_file.h"
#include "vb_util.h"

#include <vexa/automation/variant.h>

namespace vxkmodel {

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
  if (label.text() == caption) return;
  label.setText(caption);
  label.repaint();
}

bool Application::BusyDoingSomething(bool showBusyDlg) {
  if (executionMode_ == kIdle) return false;
  if (showBusyDlg) ShowMessage(std::string(AppTitle(false)) + " is busy performing another action.");
  return true;
}

ErrorCode Application::NewProject(std::optional<bool> showWarning) {
  const bool warn = showWarning.value_or(displayAlerts_);
  if (project_) {
    if (warn && project_->FileIsDirty()) {
      switch (AskYesNoCancel("Do you want to save the changes to the current simulation file before creating the "
                             "new one?")) {
        case 0:
          if (const ErrorCode code = project_->Save(std::nullopt, true); code != 0) return code;
          break;
        case 1: break;
        default: return errors::Cancelled;
      }
    } else if (warn && !project_->InDefaultState() &&
               !AskQuestion("Are you sure you want to close the current simulation file and create a new one?",
                            false)) {
      return errors::Cancelled;
    }
    if (const ErrorCode code = project_->CloseProject(false); code != 0) return code;
  }
  project_ = std::make_unique<Project>(*this);
  (void)project_->Init();
  UpdateDisplay();
  return 0;
}

ErrorCode Application::LoadProject(std::string fileName, std::optional<bool> showWarnings, bool showErrorMessages,
                                   bool openAttachedXLSFiles) {
  const bool warn = showWarnings.value_or(displayAlerts_);
  if (warn && project_ && project_->FileIsDirty()) {
    switch (AskYesNoCancel("Do you want to save the current simulation file before opening a new one?")) {
      case 0:
        if (const ErrorCode code = project_->Save(std::nullopt, showErrorMessages); code != 0) return code;
        break;
      case 1: break;
      default: return errors::Cancelled;
    }
  }
  if (fileName.empty())
    if (const ErrorCode code = GetSimulationFileName(false, fileName); code != 0) return code;
  if (warn && project_ && project_->fileName(true) == fileName &&
      !AskQuestion("This simulation file is already open.  Are you sure you want to revert to the copy on disk?", true))
    return errors::Cancelled;
  // A damaged project file is refused while the open project is still there.
  if (UpperCase(std::filesystem::path(fileName).extension().string()) == ".VXK") {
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
  frame().LockWindow(true);
  ErrorCode code = project_ ? project_->CloseProject(false) : 0;
  if (code == 0) {
    project_ = std::make_unique<Project>(*this);
    code = project_->Init(fileName, openAttachedXLSFiles);
    if (code != 0) {
      project_->Terminate();
      project_.reset();
    }
    UpdateDisplay();
  }
  if (program_.excel) program_.excel->StatusBar(vexa::automation::Variant(false));
  frame().LockWindow(false);
  if (showErrorMessages) ReportCode(code);
  return code;
}

void Application::ProjectClosed() {
  project_.reset();
  if (executionMode_ != kShutDownRequested && executionMode_ != kEnding) UpdateDisplay();
}

void Application::Terminate() {
  if (project_) (void)project_->CloseProject(false);
  project_.reset();
}

ErrorCode Application::ShowWindow() {
  FrameWindow& frame = this->frame();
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
  std::string caption = AppTitle(false);
  if (project_ && !project_->fileName(true).empty()) caption += "   [" + project_->fileName(false) + "]";
  frame().setWindowTitle(QString::fromStdString(caption));
}

void Application::UpdateDisplay() {
  FrameWindow& frame = this->frame();
  DrawWindowCaption();
  frame.bottomPanel().setVisible(true);
  frame.statusLabel(false).setVisible(displayStatusBar_);
  frame.statusLabel(true).setVisible(displayStatusBar_);
  PTab* tab = project_ ? project_->ActiveTab() : nullptr;
  const bool leftPanel = tab && tab->DisplayLeftPanel();
  if (leftPanel) tab->ResizeLeftPanelControls(false);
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
  if (executionMode_ == kShutDownRequested) {
    ShutDown(program_, false);
    return;
  }
  if (program_.excel && program_.excel->ExcelHasDied()) {
    ShutDown(program_, false);
    return;
  }
  // Every fit tab looks at its data for edits.
  if (project_ && executionMode_ != kEnding)
    for (const auto& tab : project_->Tabs().tabs())
      if (FitTab* fit = tab->fit()) fit->Input().TimerEvent();
}

}  // namespace vxkmodel
