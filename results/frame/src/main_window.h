// The main window of the results program as far as start-up, the run calls and the product layout use it:
// its caption, visibility and state, and the classic menu bar and command-button panel that this product
// hides (every command comes from the toolbar control).
#pragma once

#include <QMainWindow>

#include <vexa/win/window_registry.h>

namespace vxkrslts {

class MainWindow : public QMainWindow {
 public:
  MainWindow();
  vexa::win::WindowHandle handle() const { return handle_; }

  // Hides the classic menu bar and the command-button panel for good.
  void applyProductLayout();

 private:
  vexa::win::WindowHandle handle_ = 0;
};

}  // namespace vxkrslts
