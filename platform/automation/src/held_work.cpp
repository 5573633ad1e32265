#include "held_work.h"

#include <QCoreApplication>
#include <QTimer>

#include <deque>
#include <utility>

namespace vexa::automation::bus {
namespace {

int holds = 0;
// Holds below this were made before the wait for an answer now going on began: they hold nothing during it.
int holdsBeforeWait = 0;
std::deque<std::function<void()>> held;

// Runs what was held, from the event loop; work that finds a new hold waits again, in its place.
void runHeld() {
  std::deque<std::function<void()>> waiting = std::exchange(held, {});
  for (auto& work : waiting) runOrHold(std::move(work));
}

}  // namespace

void holdWork() { ++holds; }

void releaseWork() {
  if (--holds > holdsBeforeWait || held.empty()) return;
  if (QCoreApplication* application = QCoreApplication::instance()) QTimer::singleShot(0, application, &runHeld);
}

void runOrHold(std::function<void()> work) {
  if (holds > holdsBeforeWait)
    held.push_back(std::move(work));
  else
    work();
}

LetWorkThrough::LetWorkThrough() : savedHoldsBeforeWait_(std::exchange(holdsBeforeWait, holds)) {}
LetWorkThrough::~LetWorkThrough() { holdsBeforeWait = savedHoldsBeforeWait_; }

}  // namespace vexa::automation::bus
