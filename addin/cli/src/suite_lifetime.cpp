#include "suite_lifetime.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>
#include <vector>

#include "vexa/addins/suite_programs.h"
#include "vexa/automation/objects.h"
#include "vexa/win/message_box.h"
#include "vexa/win/process.h"
#include "vexa/xll/application.h"

namespace vexa::cli {
namespace {

constexpr char kResultsWindowClass[] = "ThunderRT6MDIForm";
constexpr char kResultsWindowTitle[] = "VEXA - Results";
constexpr int kWatchMs = 250;
constexpr int kInterruptDeadlineMs = 5000;

}  // namespace

SuiteLifetime::SuiteLifetime(xll::Application& xll) : xll_(xll) {
  connect(&watch_, &QTimer::timeout, this, &SuiteLifetime::watchWindow);
  watch_.start(kWatchMs);
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
  // A run looks at the host's events seldom (its progress window's steps): it is stopped from the signal's own
  // thread, and the session ends from the event loop once the run has let it go on.
  signals_.onSignal([this] {
    addins::stopRunUnderWay();
    QMetaObject::invokeMethod(this, [this] { interrupted(); }, Qt::QueuedConnection);
  });
}

SuiteLifetime::~SuiteLifetime() = default;

void SuiteLifetime::reportEndedPrograms() {
  const std::vector<std::string> ended = addins::programsEndedUnexpectedly();
  if (ended.empty()) return;
  failed_ = true;
  // The box waits for the user; the watch would end the host under it.
  watch_.stop();
  for (const std::string& program : ended)
    win::messageBox("The " + program + " ended unexpectedly.", "VEXA", win::MB_OK | win::MB_ICONSTOP);
  // The session's window went with the results program, whether or not the watch had found it yet.
  if (std::find(ended.begin(), ended.end(), "results program") != ended.end()) {
    QCoreApplication::quit();
    return;
  }
  watch_.start();
}

void SuiteLifetime::watchWindow() {
  reportEndedPrograms();
  if (window_ == 0) {
    // The results program's window (the model program's window is of the same class): by its process when the
    // add-in started it, else the first of the class that is not this process's.
    const int32_t results = addins::resultsProgramProcess();
    for (const win::WindowInfo& window : win::topLevelWindows()) {
      const bool ours = results != 0 ? window.processId == static_cast<uint32_t>(results)
                                     : window.processId != win::processId() && window.title == kResultsWindowTitle;
      if (window.className == kResultsWindowClass && ours) window_ = window.handle;
    }
    // Ended (at an Exit) before the watch saw its window: the session's window went with it.
    if (window_ == 0 && results != 0 && !automation::processRuns(results)) QCoreApplication::quit();
    return;
  }
  if (!win::windowExists(window_)) QCoreApplication::quit();
}

void SuiteLifetime::interrupted() {
  watchWindow();
  // The results program ends through its server, as at its own Exit (which first stops a run under way, even
  // before the watch has seen the program's window); the watch then ends the host.
  bool closing = false;
  try {
    // An interrupt asks nothing: no one may be there to answer.
    host::Value withoutQuestions[] = {host::Value(false)};
    const host::Value answer = xll_.runMacro("Vexa.xla!VexaCommand_Exit", withoutQuestions);
    closing = answer.isBoolean() && answer.boolean();
  } catch (const std::exception&) {
  }
  if (closing)
    deadline_.start(kInterruptDeadlineMs);
  else
    QCoreApplication::quit();
}

}  // namespace vexa::cli
