#include <chrono>

#include "vexa/automation/server.h"

namespace vexa::automation {
namespace {

// Often enough that a server ends soon after its bus; the checks cost next to nothing.
constexpr std::chrono::milliseconds WatchEvery{500};

}  // namespace

ServerWatch::ServerWatch(std::function<bool()> clientKnown, std::function<void()> end)
    : timer_(WatchEvery, [clientKnown = std::move(clientKnown), end = std::move(end),
                          made = std::chrono::steady_clock::now(), waitingForClient = true, ended = false]() mutable {
        if (ended) return;
        if (!busConnected()) {
          ended = true;
          return end();
        }
        if (!waitingForClient || std::chrono::steady_clock::now() - made < ClientArrivalLimit) return;
        // Decided once: a client that came in time keeps the program for as long as it serves.
        waitingForClient = false;
        ended = !clientKnown() && exportedObjectCount() == 0;
        if (ended) end();
      }) {}

}  // namespace vexa::automation
