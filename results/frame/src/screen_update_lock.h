// The nested screen-update lock of the main window: a redraw of several steps opens a bracket, which
// freezes drawing of the main window and shows the hourglass; closing the outermost bracket thaws drawing
// and restores the pointer. Surplus closings never take the depth below 0.
#pragma once

#include <cstdint>

class QWidget;

namespace vxkrslts {

// The default pointer back once work is done, unless it is the sizing pointer of a graph's line under the mouse:
// that one is the chart's.
void RestoreDefaultPointer();

class ScreenUpdateLock {
 public:
  explicit ScreenUpdateLock(QWidget* mainWindow = nullptr) : mainWindow_(mainWindow) {}
  void setMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }

  void lock();    // LockMainWindowUpdate
  void unlock();  // UnlockMainWindowUpdate
  // Sets the depth to 0 and releases the window-update lock, whatever the depth was.
  void reset();
  int16_t depth() const { return depth_; }

 private:
  QWidget* mainWindow_;
  int16_t depth_ = 0;
};

// Opens one bracket and closes it when it goes out of scope, unless it was closed earlier.
class ScreenUpdateBracket {
 public:
  explicit ScreenUpdateBracket(ScreenUpdateLock& lock) : lock_(lock) { lock_.lock(); }
  ~ScreenUpdateBracket() { close(); }
  ScreenUpdateBracket(const ScreenUpdateBracket&) = delete;
  ScreenUpdateBracket& operator=(const ScreenUpdateBracket&) = delete;
  void close() {
    if (open_) lock_.unlock();
    open_ = false;
  }

 private:
  ScreenUpdateLock& lock_;
  bool open_ = true;
};

// Calls the program makes at fixed points that have nothing to do in this product.
inline void AfterWhatIfInputsLoaded() {}
inline void FillWhatIfGraphStats(int16_t /*tab*/, int16_t /*labelsRequired*/) {}
inline void DrawWhatIfGraph(int16_t /*secondKind*/) {}
inline void RefreshProjectVariables(int16_t /*kind*/) {}

}  // namespace vxkrslts
