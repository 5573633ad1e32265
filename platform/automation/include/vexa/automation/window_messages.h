// Registered window messages and their broadcasts. A message name gives an id (names compared without regard
// to case) that is the same in every process of the object namespace. A broadcast carries the id and the
// two message parameters to every listener of the namespace in the user's session, this process's own
// listeners included, as posting a message to all top-level windows does; listeners hear it on their
// thread's event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "vexa/automation/export.h"

namespace vexa::automation {

// The message's id, from 0xC000 to 0xFFFF; 0 when the name is empty, too long (over 230 bytes) or the
// table is full.
VEXA_AUTOMATION_API uint32_t registerWindowMessage(std::string_view name);

// Broadcasts the message; false when it could not be sent (no session bus). Needs no application object or
// event loop in the sending process; returns once the bus has the message.
VEXA_AUTOMATION_API bool broadcastWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);

using WindowMessageHandler = std::function<void(uint64_t wParam, int64_t lParam)>;

// Calls the handler for each broadcast of `message` while it lives.
class VEXA_AUTOMATION_API WindowMessageListener {
 public:
  WindowMessageListener(uint32_t message, WindowMessageHandler handler);
  ~WindowMessageListener();
  WindowMessageListener(const WindowMessageListener&) = delete;
  WindowMessageListener& operator=(const WindowMessageListener&) = delete;

  class Receiver;

 private:
  std::unique_ptr<Receiver> receiver_;
};

}  // namespace vexa::automation
