// How vexa open ends: the results program's main window is the suite's (the host's own window only shows workbooks).
// When that window goes (File > Exit, its close box, its program ending), the host quits; an interrupt, a
// termination signal or a hang-up closes the window through the add-in workbook's Exit (which first stops a run
// under way) and then quits the same way. The host then ends as at Application.Quit, letting go of everything
// the session made. A program of the suite
// that ends unexpectedly is reported (a message box, standard error) and makes the session fail. The
// session's programs end with the host (vexa/ui/session_host.h).
#pragma once

#include <QObject>
#include <QTimer>

#include "vexa/cli/run_interruption.h"
#include "vexa/win/window_registry.h"

namespace vexa::xll {
class Application;
}

namespace vexa::cli {

class SuiteLifetime : public QObject {
 public:
  explicit SuiteLifetime(xll::Application& xll);
  ~SuiteLifetime() override;

  // Looks for the results program's window now (and again at every tick of the watch until found).
  void watchWindow();
  // Whether a program of the suite ended unexpectedly.
  bool failed() const { return failed_; }
  // The signal that ended the session; 0 when none came.
  int signal() const { return signals_.signal(); }

 private:
  void interrupted();
  void reportEndedPrograms();

  xll::Application& xll_;
  win::WindowHandle window_ = 0;  // the results program's main window, once it has shown
  QTimer watch_;
  QTimer deadline_;  // an interrupt ends the host even when the results program does not go
  RunInterruption signals_;  // last: its thread calls on the others
  bool failed_ = false;
};

}  // namespace vexa::cli
