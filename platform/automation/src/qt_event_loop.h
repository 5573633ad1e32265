// The event loop's entries of the bus side, which the table it gives the core points to.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "bus_part.h"

namespace vexa::automation::bus {

std::unique_ptr<EventLoop::Application> makeApplication();
bool applicationExists();
int runEventLoop();
void quitEventLoop();
void post(std::function<void()> work, std::chrono::milliseconds delay);
void atEventLoopEnd(std::function<void()> work);
void runEventsFor(std::chrono::milliseconds time);
std::unique_ptr<RepeatingTimer::Timer> startTimer(std::chrono::milliseconds interval, std::function<void()> work);

}  // namespace vexa::automation::bus
