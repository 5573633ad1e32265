// What a master leaves when a termination signal or an interrupt ends it (SIGTERM, SIGINT): its job's
// socket and job folder, which its destructors would have removed. They are removed in the signal handler,
// and the signal then ends the process as it would have. Only a process that handles neither signal itself
// gets the handler: one that does (the host's `vexa open`) ends its runs in order.
#pragma once

#include <string>
#include <utility>

namespace kestra {

enum class Leftover { File, Folder };

// A leftover held for the signals for the object's lifetime (none when the table is full or the path too
// long: it is then left, as a kill leaves it, for the next run to reclaim).
class HeldLeftover {
 public:
  HeldLeftover() = default;
  HeldLeftover(Leftover kind, const std::string& path);
  ~HeldLeftover();
  HeldLeftover(HeldLeftover&& other) noexcept : slot_(std::exchange(other.slot_, -1)) {}
  HeldLeftover& operator=(HeldLeftover&& other) noexcept {
    std::swap(slot_, other.slot_);
    return *this;
  }

 private:
  int slot_ = -1;
};

}  // namespace kestra
