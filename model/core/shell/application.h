// The model program's one Application object: the open project, the execution mode that keeps overlapping
// work apart, the alert and status-bar switches, and the user-level operations of the model window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "error_codes.h"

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

  // Closes the open project (with `showWarning`, by default DisplayAlerts, asking first when it is not a
  // new project that nothing has changed) and makes a new one.
  ErrorCode NewProject(std::optional<bool> showWarning = std::nullopt);
  // Opens a project file (an empty name: the Open dialog asks). A file that cannot be read is refused before
  // the open project is closed, so that it stays as it was; with `showErrorMessages` the user is told why.
  ErrorCode LoadProject(std::string fileName, std::optional<bool> showWarnings, bool showErrorMessages,
                        bool openAttachedXLSFiles);
  void ProjectClosed();
  // Closes the project without asking.
  void Terminate();
  ErrorCode ShowWindow();
  void DrawWindowCaption();
  void UpdateDisplay();
  // One tick of the frame's poll timer.
  void Poll();

 private:
  ModelProgram& program_;
  std::unique_ptr<Project> project_;
  int32_t executionMode_ = kIdle;
  bool displayAlerts_ = true;
  bool displayStatusBar_ = true;
};

}  // namespace vxkmodel
