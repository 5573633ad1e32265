#include "vexa/ui/session_host.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace vexa::ui {
namespace {

// Past this, a program whose windows keep it from ending after its host ended ends at once.
constexpr std::chrono::seconds kEndLimit{3};

void endProgram() {
  std::thread([] {
    std::this_thread::sleep_for(kEndLimit);
    std::_Exit(0);
  }).detach();
  // Leaves the main event loop and every nested one (a modal dialog's too).
  QCoreApplication::exit(0);
}

// The write end is all a signal handler touches; the event loop reads the other end.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigaction(signal, &plain, nullptr);
  errno = saved;
}

}  // namespace

void endOnSignals() {
  if (!QCoreApplication::instance() || signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char byte;
    while (::read(signalPipe[0], &byte, 1) > 0) {
    }
    endProgram();
  });
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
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
