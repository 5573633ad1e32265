// A small main window that uses every adapter of the user-interface stand-in, driven by the tests through
// the test kit. Its reactions are simple and written to `log`, so that the tests can see what arrived.
#pragma once

#include <QMainWindow>

#include <string>
#include <vector>

#include "vexa/ui/controls.h"
#include "vexa/ui/grid.h"
#include "vexa/ui/status_bar.h"
#include "vexa/ui/tab_strip.h"
#include "vexa/ui/toolbar.h"
#include "vexa/ui/tree_view.h"
#include "vexa/win/window_registry.h"

class QCheckBox;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;

namespace vexa::ui {

class DemoWindow : public QMainWindow {
  Q_OBJECT

 public:
  DemoWindow();

  Toolbar toolbar{*this};
  TreeView* tree;
  TabStrip* tabs;
  Grid* grid;
  StatusBar* status;
  ProgressBar* progress;
  Panel* optionsPanel;
  QCheckBox* saveAsDefault;
  QPushButton* dataButton;  // hidden, pressed by code
  ListBox* windowList;
  Timer* progressTimer;
  QMdiArea* area;
  QMdiSubWindow* summaryWindow;
  QMdiSubWindow* graphWindow;
  win::WindowHandle handle = 0;
  bool cancelNextTreeSelection = false;
  std::vector<std::string> log;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildToolbar();
  void buildTree();
  void dispatch(const std::string& tool);
  void fillToolbarList();
};

}  // namespace vexa::ui
