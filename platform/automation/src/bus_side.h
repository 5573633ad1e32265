// The entries of the bus side (libvexa_automation_bus.so) that the table it gives the core points to.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "bus_part.h"

namespace vexa::automation::bus {

std::shared_ptr<Dispatch> createObject(std::string_view progId);
SingleUseObject createSingleUseObject(std::string_view progId, const std::function<void(pid_t)>& started);
std::shared_ptr<Dispatch> getObject(std::string_view progId);

std::unique_ptr<WindowMessageListener::Receiver> listen(uint32_t message, WindowMessageHandler handler);

}  // namespace vexa::automation::bus
