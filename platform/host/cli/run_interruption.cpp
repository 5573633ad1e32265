#include "vexa/cli/run_interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <system_error>
#include <utility>

#include "vexa/win/threads.h"

namespace vexa::cli {
namespace {

constexpr std::array kSignals = {SIGINT, SIGTERM, SIGHUP};
// A wait where no stop reaches it (the bus's connection) that lasts this long after a signal holds the program for
// ever: the connection is made in milliseconds.
constexpr std::chrono::milliseconds kBlockedCheck{200};
constexpr std::chrono::seconds kBlockedLimit{5};

// The write end is all a handler touches; the watching thread reads the other. One interruption at a time.
int signalPipe[2] = {-1, -1};
std::atomic<int>* firstSignal = nullptr;
struct sigaction previous[kSignals.size()];

void OnSignal(int signal) {
  const int saved = errno;
  int none = 0;
  firstSignal->compare_exchange_strong(none, signal);
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

RunInterruption::RunInterruption() {
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
  firstSignal = &signal_;
  try {
    watching_ = vexa::win::startThread("the thread that watches for signals", [this] { watch(); });
  } catch (const std::system_error&) {
    for (int& end : signalPipe) ::close(std::exchange(end, -1));
    firstSignal = nullptr;
    throw;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  // Calls the signal cuts short start again: the code the run goes through expects no EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &previous[i]);
}

RunInterruption::~RunInterruption() {
  if (!watching_.joinable()) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
  ::close(signalPipe[1]);  // ends the watch
  watching_.join();
  ::close(signalPipe[0]);
  signalPipe[0] = signalPipe[1] = -1;
  firstSignal = nullptr;
}

bool RunInterruption::onSignal(std::function<void()> stop) {
  std::lock_guard held(stopping_);
  stop_ = std::move(stop);
  const bool came = signal_ != 0;
  if (came && stop_) stop_();
  return came;
}

void RunInterruption::watch() {
  char byte;
  for (;;) {
    // Once a signal has come, the program is looked at now and then: one held up where no stop reaches it (the
    // stop was asked for, and nothing acts on it) ends here, as a run stopped by the signal would.
    pollfd readable{signalPipe[0], POLLIN, 0};
    const int ready = ::poll(&readable, 1, signal_ != 0 ? static_cast<int>(kBlockedCheck.count()) : -1);
    if (ready == 0 && vexa::win::BlockedWait::lasted() > kBlockedLimit)
      vexa::win::endBlockedProgram(exitStatusOfSignal(signal_));
    if (ready <= 0) continue;
    const ssize_t got = ::read(signalPipe[0], &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
    if (got < 0) continue;
    std::lock_guard held(stopping_);
    if (stop_) stop_();
  }
}

}  // namespace vexa::cli
