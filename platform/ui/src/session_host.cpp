#include "vexa/ui/session_host.h"

#include "vexa/ui/ending_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "vexa/win/threads.h"

namespace vexa::ui {
namespace {

// Past this, a program whose windows keep it from ending after its host ended ends at once.
constexpr std::chrono::seconds kEndLimit{3};

void endProgram() {
  try {
    vexa::win::startThread("the thread that ends a program its windows keep", [] {
      std::this_thread::sleep_for(kEndLimit);
      std::_Exit(0);
    }).detach();
  } catch (const std::system_error&) {
    // Without it the program ends as its event loops do.
  }
  // Leaves the main event loop and every nested one (a modal dialog's too).
  QCoreApplication::exit(0);
}

}  // namespace

void endOnSignals() {
  if (!QCoreApplication::instance()) return;
  // Kept to the process's end, past the application's.
  static EndingSignals* const ending = new EndingSignals(endProgram);
  (void)ending;
}

bool endWithSessionHost() {
  const char* variable = std::getenv(kSessionHostVariable);
  if (!variable || !*variable || !QCoreApplication::instance()) return false;
  char* end = nullptr;
  const long host = std::strtol(variable, &end, 10);
  if (host <= 0 || *end != '\0') return false;
  // A process descriptor, not the number: the number may be taken by another process once the host has gone.
  const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(host), 0));
  if (descriptor < 0) {
    const bool gone = errno == ESRCH;
    if (gone) endProgram();
    return gone;
  }
  // The descriptor becomes readable when the process ends.
  auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, descriptor] {
    notifier->setEnabled(false);
    ::close(descriptor);
    endProgram();
  });
  return true;
}

}  // namespace vexa::ui
