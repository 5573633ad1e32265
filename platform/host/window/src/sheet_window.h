// The Qt form of the host's window: a thin view over WindowModel. The menu bar's File menu (Save, Save As,
// Close) and Window menu (one tool per open workbook), the formula bar (the selected cell's reference and
// formula), the sheet's values in a read-only grid beside its charts, the sheet tabs and the status bar. The host's
// cells change while the window shows (runs, reports, charts): the view follows them from a timer.
#pragma once

#include <QMainWindow>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexa/charts/graphics_server.h"
#include "vexa/hostwindow/window_model.h"
#include "vexa/ui/toolbar.h"

class QLabel;
class QLineEdit;
class QSplitter;
class QVBoxLayout;

namespace vexa::ui {
class Grid;
class StatusBar;
class TabStrip;
}  // namespace vexa::ui

namespace vexa::charts {
class GraphControl;
}

namespace vexa::hostwindow {

class SheetWindow : public QMainWindow {
 public:
  explicit SheetWindow(host::Host& host);
  ~SheetWindow() override;

  WindowModel& model() { return model_; }
  // Shows what the model shows now.
  void refresh();
  // File > Save and Save As; false when nothing was saved (cancelled or failed, the user told).
  bool save();
  bool saveAs();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A key the grid leaves: a tool's shortcut (Ctrl+S) or a menu's letter with Alt.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildMenus();
  void toolClicked(const QString& tool);
  void fillWorkbookMenu();
  void fillGrid();
  void fillCharts();
  void showFormula();
  void showStatus();
  // A hash of what the window shows: when it changes, the view is filled again.
  uint64_t shownState();
  bool saveTo(host::Workbook& workbook, const std::filesystem::path& path);

  WindowModel model_;
  ui::Toolbar toolbar_;
  QLabel* reference_;
  QLineEdit* formula_;
  ui::Grid* grid_;
  QSplitter* splitter_;  // the grid beside the charts
  QWidget* chartArea_;   // the scrolled pane of the charts, hidden on a sheet without charts
  QWidget* chartPane_;
  QVBoxLayout* chartLayout_;
  ui::TabStrip* tabs_;
  ui::StatusBar* status_;
  charts::GraphicsServer charts_;
  std::vector<std::unique_ptr<charts::GraphControl>> chartControls_;
  std::vector<std::string> workbookTools_;
  QTimer follow_;
  uint64_t shown_ = 0;
};

}  // namespace vexa::hostwindow
