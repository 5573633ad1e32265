// The model window: a frame with the project's tab strip and the status bar at the bottom, the left panel
// (the model tab's explorer tree or a fit tab's data grid), the child windows of the active tab, and the
// poll timer that is the program's heartbeat. Two nesting counters suspend its painting and its polling.
#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "communication_ring.h"
#include "error_codes.h"

class QLabel;
class QMdiArea;

namespace vexa::automation {
class WindowMessageListener;
}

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
  // 0, or -4117 when the toolbar definition file could not be loaded (the window cannot be used then).
  ErrorCode toolbarLoadResult() const { return toolbarLoad_; }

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

  // Watches for the registered message of that name (names compare without regard to case); the ring starts
  // again at slot 1. Detaching watches nothing.
  ErrorCode AttachSubClassControl(const std::string& messageName);
  ErrorCode DetachSubClassControl();
  // Places a child window of the active tab at the top left of the free client area, as wide as that area and
  // as high (or, with halfHeight, 0.6 of that height), 25 twips in from its edges. A minimised frame places
  // nothing.
  void CenterChildWindowInClientArea(QWidget& form, bool halfHeight);
  // Window › Tile: the shown child windows one above another, the front one on top, each as wide as the free
  // client area and an equal share of its height, but never below its own minimum (the area then scrolls).
  void TileChildWindows();
  // A new child window made smaller and moved where needed, so that it lies whole within the client area.
  void KeepChildWindowInClientArea(QWidget& window);
  // Pop-up mode: the frame carries only the Define Distribution window opened over the spreadsheet, small, with
  // no toolbars, no panels and no minimise or maximise box. True enters it (remembering the frame's place,
  // state, visibility and toolbar layout), false gives them back.
  void PositionForPopup(bool popupBeingShown);
  // Keeps the pop-up frame at its least size and lays the pop-up window over its whole client area.
  void ResizePopup();
  bool popupMode() const { return popup_.has_value(); }
  // The model window was asked for while it carries the pop-up: it stays shown when pop-up mode ends.
  void KeepShownAfterPopup() {
    if (popup_) popup_->visible = true;
  }

  // The communication message as the watch reports it: a workbook-opened notification of the program's own
  // engine instance, while the program is idle and alerts are on, puts the workbook's name from the engine in
  // the ring and asks for its handling once this message has been processed.
  void CommunicationMessage(uint64_t wParam, int64_t lParam);
  const CommunicationRing& ring() const { return ring_; }

  // A window standing on its own beside the spreadsheet passes the keys its controls leave to the key handler,
  // as the windows of the client area do.
  void PassUnusedKeys(QWidget& window) { window.installEventFilter(this); }
  // A right click on a window's grid: selects what it hit and opens the edit pop-up "mnuEditPopup" there.
  void GridReleased(vexa::ui::Grid& grid, QPoint position);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // The keys that reach the client area or a window given to PassUnusedKeys, going down or up.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Keys of the explorer, the tab strip, the data grids and the windows going down or up, to the key handler;
  // whether it used the key.
  bool Key(bool up, int key, Qt::KeyboardModifiers modifiers);
  void DataGridReleased(vexa::ui::Grid& grid, QPoint position);
  // The grid takes the focus, the tools are set for what it selects, and the band pops up at the point.
  void PopUpOverGrid(vexa::ui::Grid& grid, QPoint position, const std::string& band);
  void bandOpened(const std::string& band);
  // The user showed or hid a band: the artist and correlation bands keep it as their preference.
  void BandShownByUser(const std::string& band, bool visible);
  void GraphToolsChanged();
  void ShowGraphPopupMenu();
  // The deferred handling of the name in the slot: the workbook of that name, when it is open, goes to
  // Application::ExcelWorkbookOpened. While the program is busy or alerts are off the name stays; while the
  // project is in use (its model rebuilt, say) it is handled once that work is over.
  void WorkbookOpened(int slot);
  void tabClicked(int stripIndex);
  void tabDoubleClicked();
  void tabDragged(Qt::MouseButtons buttons, QPoint position);
  void tabReleased(Qt::MouseButton button, QPoint position);
  void explorerReleased(Qt::MouseButton button, QPoint position);
  // The mouse over the left panel's uncovered right edge: sizing the panel.
  void leftPanelMouseMove(const QMouseEvent& mouse);

  // What pop-up mode changes, to be given back when it ends.
  struct PopupSavedState {
    bool visible = false;
    Qt::WindowStates state{};
    QRect geometry;
    std::vector<std::byte> toolbarLayout;
    QSize clientSize;  // the free client area of the frame as it was
    QPointer<QMdiSubWindow> activeChild;  // the tab's child window in front, made normal meanwhile
    Qt::WindowStates activeChildState{};
  };
  // The free area for child windows: the client area, or in pop-up mode the one the frame had before.
  QSize FreeClientSize() const;
  // Scroll bars on the client area as child windows need them (off in pop-up mode).
  void ScrollToChildWindows(bool on);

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
  bool toolsPending_ = false;
  bool panelEdge_ = false;  // the mouse is near the left panel's right edge
  std::unique_ptr<vexa::automation::WindowMessageListener> subClass_;
  CommunicationRing ring_;
  ErrorCode toolbarLoad_ = 0;
  std::optional<PopupSavedState> popup_;
};

}  // namespace vxkmodel
