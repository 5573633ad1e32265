// Key state as the callers ask it: a key down now, a key pressed since the last time this was asked, and the
// toggle of Num Lock. The source is replaceable for the whole process: by default nothing is pressed and
// the toggles keep what was set; tests and a terminal front end install or drive a ManualKeyState.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "vexa/win/export.h"

namespace vexa::win {

enum class Key { Escape, Control, Delete, NumLock };

class VEXA_WIN_API KeyStateSource {
 public:
  virtual ~KeyStateSource() = default;
  virtual bool isDown(Key key) = 0;
  // Whether the key went down since the previous call for that key; the call clears the mark.
  virtual bool pressedSinceLastAsked(Key key) = 0;
  virtual bool isToggled(Key key) = 0;
  virtual void setToggled(Key key, bool on) = 0;
};

// A source driven by calls. Safe to drive from another thread or a signal handler (lock-free atomics).
class VEXA_WIN_API ManualKeyState : public KeyStateSource {
 public:
  // Marks a press: the key counts as pressed since last asked until the next query.
  void press(Key key) { pressed_[index(key)] = true; }
  void setDown(Key key, bool down) { down_[index(key)] = down; }

  bool isDown(Key key) override { return down_[index(key)]; }
  bool pressedSinceLastAsked(Key key) override { return pressed_[index(key)].exchange(false); }
  bool isToggled(Key key) override { return toggled_[index(key)]; }
  void setToggled(Key key, bool on) override { toggled_[index(key)] = on; }

 private:
  static constexpr std::size_t index(Key key) { return static_cast<std::size_t>(key); }
  std::array<std::atomic<bool>, 4> down_{};
  std::array<std::atomic<bool>, 4> pressed_{};
  std::array<std::atomic<bool>, 4> toggled_{};
};

VEXA_WIN_API bool keyDown(Key key);
VEXA_WIN_API bool keyPressedSinceLastAsked(Key key);
VEXA_WIN_API bool keyToggled(Key key);
VEXA_WIN_API void setKeyToggled(Key key, bool on);

// Installs the source for the whole process and returns the one it replaces; nullptr restores the default.
VEXA_WIN_API std::shared_ptr<KeyStateSource> setKeyStateSource(std::shared_ptr<KeyStateSource> source);

}  // namespace vexa::win
