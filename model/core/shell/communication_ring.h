// The add-in's notification that the spreadsheet opened a workbook: the add-in leaves the workbook's name in
// the engine and broadcasts the communication message with wParam 210 and its engine instance in lParam. The
// frame keeps each name in a ring of 99 slots and handles it once the message itself has been processed, so
// names that arrive before earlier ones are handled wait their turn.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vxkmodel {

class CommunicationRing {
 public:
  static constexpr int kSlots = 99;
  static constexpr uint64_t kWorkbookOpened = 210;

  // A message is taken only when it is the workbook-opened notification of the program's own engine instance.
  static bool Wanted(uint64_t wParam, int64_t lParam, int32_t engineHandle) {
    return wParam == kWorkbookOpened && lParam == engineHandle;
  }

  // Stores the name in the next slot and returns that slot (1 to 99); after 99 the ring starts again at 1.
  int Store(std::string name);
  // The name of the slot, which becomes empty; empty for a slot outside the ring.
  std::string Take(int slot);
  // The next store goes to slot 1 again (a new subclassing).
  void Restart() { next_ = 1; }
  int next() const { return next_; }

 private:
  std::array<std::string, kSlots> slots_;
  int next_ = 1;
};

}  // namespace vxkmodel
