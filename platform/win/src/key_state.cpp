#include "vexa/win/key_state.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <utility>

namespace vexa::win {
namespace {

std::mutex sourceGuard;
std::atomic<uint64_t> installs{0};  // counts the sources installed, under sourceGuard

std::shared_ptr<KeyStateSource>& installed() {
  static std::shared_ptr<KeyStateSource> source = std::make_shared<ManualKeyState>();
  return source;
}

// The source this thread took last, taken again only after another is installed: a run asks the keys every
// iteration, and a lock and a reference count for each question cost more than the answer. The thread's
// copy keeps the source alive while it is asked.
KeyStateSource& current() {
  thread_local struct {
    uint64_t installs = UINT64_MAX;
    std::shared_ptr<KeyStateSource> source;
  } taken;
  if (taken.installs != installs.load(std::memory_order_acquire)) {
    std::lock_guard lock(sourceGuard);
    taken.source = installed();
    taken.installs = installs.load(std::memory_order_relaxed);
  }
  return *taken.source;
}

}  // namespace

bool keyDown(Key key) { return current().isDown(key); }
bool keyPressedSinceLastAsked(Key key) { return current().pressedSinceLastAsked(key); }
bool keyToggled(Key key) { return current().isToggled(key); }
void setKeyToggled(Key key, bool on) { current().setToggled(key, on); }

std::shared_ptr<KeyStateSource> setKeyStateSource(std::shared_ptr<KeyStateSource> source) {
  std::lock_guard lock(sourceGuard);
  if (!source) source = std::make_shared<ManualKeyState>();
  std::shared_ptr<KeyStateSource> previous = std::exchange(installed(), std::move(source));
  installs.fetch_add(1, std::memory_order_release);
  return previous;
}

}  // namespace vexa::win
