#include "ending_signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace kestra {
namespace {

constexpr int kSlots = 16;
constexpr std::size_t kLongestPath = 4096;

// A slot's state: free, being written, or holding a leftover of kind state - 1. All zero at first, and apart
// from the paths, so that loading the add-in writes none of the paths' pages.
constexpr int kFree = 0, kWriting = -1;
std::atomic<int> states[kSlots];
char paths[kSlots][kLongestPath];
std::mutex installing;
bool installed = false;

// Removes the files of a folder, then the folder: system calls only, as a signal handler may make.
void RemoveFolder(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (entry->d_type != DT_DIR) unlinkat(fd, entry->d_name, 0);
    }
  }
  close(fd);
  rmdir(path);
}

void OnEndingSignal(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    const int state = states[i].load();
    if (state == 1 + static_cast<int>(Leftover::File)) unlink(paths[i]);
    if (state == 1 + static_cast<int>(Leftover::Folder)) RemoveFolder(paths[i]);
  }
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  raise(signal);
}

void InstallOnce() {
  std::lock_guard held(installing);
  if (installed) return;
  installed = true;
  for (const int signal : {SIGTERM, SIGINT}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

HeldLeftover::HeldLeftover(Leftover kind, const std::string& path) {
  if (path.empty() || path.size() >= kLongestPath) return;
  InstallOnce();
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    // Taken first, so that no other holder takes it, and published once its path is whole.
    if (!states[i].compare_exchange_strong(expected, kWriting)) continue;
    std::memcpy(paths[i], path.c_str(), path.size() + 1);
    states[i] = 1 + static_cast<int>(kind);
    slot_ = i;
    return;
  }
}

HeldLeftover::~HeldLeftover() {
  if (slot_ >= 0) states[slot_] = kFree;
}

}  // namespace kestra
