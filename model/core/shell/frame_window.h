// The model window: a frame with the project's tab strip and the status bar at the bottom, the left panel
// (the model tab's explorer tree or a fit tab's data grid), the child windows of the active tab, and the
// poll timer that is the program's heartbeat. Two nesting counters suspend its painting and its polling.
#pragma once

#include <QMainWindow>
#include <QTimer>

class QLabel;
class QMdiArea;

namespace vexa::ui {
class Grid;
class TabStrip;
class Toolbar;
class TreeView;
}  // namespace vexa::ui

namespace vxkmodel {

class Application;

class FrameWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kPollMs = 1000;

  explicit FrameWindow(Application& application);
  ~FrameWindow() override;

  // True adds one, false takes one away, nothing leaves the counter; the result is true while it is above 0.
  // Painting stops at 1 and resumes at 0.
  bool LockWindow();
  bool LockWindow(bool change);
  // The same for the poll timer.
  bool FreezePoll();
  bool FreezePoll(bool change);
  bool pollRunning() const { return poll_.isActive(); }

  vexa::ui::TabStrip& tabStrip() { return *tabs_; }
  vexa::ui::TreeView& explorer() { return *explorer_; }
  // The menus and toolbars of the window.
  vexa::ui::Toolbar& toolbar() { return *toolbar_; }
  QMdiArea& clientArea() { return *client_; }
  QWidget& leftPanel() { return *leftPanel_; }
  QWidget& bottomPanel() { return *bottomPanel_; }
  QLabel& statusLabel(bool right) { return right ? *statusRight_ : *statusLeft_; }
  // A data grid of the left panel for a fit tab, and its return.
  vexa::ui::Grid* takeDataGrid();
  void releaseDataGrid(vexa::ui::Grid* grid);
  bool isForeground() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void tabClicked(int stripIndex);
  void tabDoubleClicked();
  void tabDragged(Qt::MouseButtons buttons, QPoint position);
  void explorerReleased(Qt::MouseButton button, QPoint position);

  Application& application_;
  QMdiArea* client_;
  QWidget* leftPanel_;
  QWidget* bottomPanel_;
  vexa::ui::TabStrip* tabs_;
  vexa::ui::TreeView* explorer_;
  vexa::ui::Toolbar* toolbar_;
  QLabel* statusLeft_;
  QLabel* statusRight_;
  QTimer poll_;
  int lockCount_ = 0;
  int freezeCount_ = 0;
};

}  // namespace vxkmodel
