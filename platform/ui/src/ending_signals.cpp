/*
 * Turns SIGINT, SIGTERM and SIGHUP into a call of `handle` from the event loop, where ordinary
 * code may run: the signal handler writes a byte to a pipe, and a socket notifier wakes on it.
 */
#include "vexa/ui/ending_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vexa::ui {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The write end is all a signal handler touches; the event loop reads the other end.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
  // write() may change errno under the code the signal interrupted.
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  // A second signal of the same kind then ends the process, even if the event loop is stuck.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigaction(signal, &plain, nullptr);
  errno = saved;
}

void handleSignals(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

}  // namespace

EndingSignals::EndingSignals(std::function<void()> handle) {
  // While one object holds the pipe, another stays inert.
  if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [handle = std::move(handle)] {
    // Signals already waiting are drained into one call; the non-blocking read ends the loop.
    char byte;
    while (::read(signalPipe[0], &byte, 1) > 0) {
    }
    handle();
  });
  handleSignals(onSignal);
}

EndingSignals::~EndingSignals() {
  if (!notifier_) return;
  // Handlers go first, so none writes to a closed pipe.
  handleSignals(SIG_DFL);
  notifier_.reset();
  for (int& end : signalPipe) {
    ::close(end);
    end = -1;
  }
}

}  // namespace vexa::ui
