#include "vexa/win/key_state.h"

#include <iterator>
#include <mutex>
#include <utility>

namespace vexa::win {
namespace {

std::mutex sourceGuard;
std::shared_ptr<KeyStateSource>& installed() {
  static std::shared_ptr<KeyStateSource> source = std::make_shared<ManualKeyState>();
  return source;
}

std::shared_ptr<KeyStateSource> current() {
  std::lock_guard lock(sourceGuard);
  return installed();
}

}  // namespace

bool keyDown(Key key) { return current()->isDown(key); }
bool keyPressedSinceLastAsked(Key key) { return current()->pressedSinceLastAsked(key); }
bool keyToggled(Key key) { return current()->isToggled(key); }
void setKeyToggled(Key key, bool on) { current()->setToggled(key, on); }

std::shared_ptr<KeyStateSource> setKeyStateSource(std::shared_ptr<KeyStateSource> source) {
  std::lock_guard lock(sourceGuard);
  if (!source) source = std::make_shared<ManualKeyState>();
  return std::exchange(installed(), std::move(source));
}

}  // namespace vexa::win
