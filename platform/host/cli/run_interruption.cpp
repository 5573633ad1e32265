#include "vexa/cli/run_interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace vexa::cli {
namespace {

constexpr std::array kSignals = {SIGINT, SIGTERM, SIGHUP};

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
  watching_ = std::thread([this] { watch(); });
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
    const ssize_t got = ::read(signalPipe[0], &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR)) return;
    if (got < 0) continue;
    std::lock_guard held(stopping_);
    if (stop_) stop_();
  }
}

}  // namespace vexa::cli
