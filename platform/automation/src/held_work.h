// Work held back while the main thread is in the middle of long work of its own that lets its events run (a
// run's progress window): the calls other processes make on this process's objects and the work posted to the
// event loop. Held work runs, in order, from the event loop once the last hold has ended. Main thread only.
#pragma once

#include <functional>

namespace vexa::automation::bus {

void holdWork();
void releaseWork();

// Runs `work` now, or keeps it for later while work is held.
void runOrHold(std::function<void()> work);

// While this lives (this thread waits for the answer to its own call), the holds made before stay but hold no new
// work, which runs at once as it did before them: the callee may call back. Holds made during the wait (long work
// that began in it) hold as ever.
class LetWorkThrough {
 public:
  LetWorkThrough();
  ~LetWorkThrough();
  LetWorkThrough(const LetWorkThrough&) = delete;
  LetWorkThrough& operator=(const LetWorkThrough&) = delete;

 private:
  int savedHoldsBeforeWait_;
};

}  // namespace vexa::automation::bus
