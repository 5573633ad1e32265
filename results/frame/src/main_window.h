// The main window of the results program: a frame of result windows with the toolbar and menu control, the
// tree of outputs and inputs on a panel with a splitter, the sheet tab strip, the status bar with its progress
// bar, and the seven timers that follow a running simulation. It keeps the toolbar layout between sessions and
// turns every close by the user into the add-in workbook's exit command.
#pragma once

#include <QMainWindow>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vexa/ui/controls.h>
#include <vexa/ui/status_bar.h>
#include <vexa/ui/toolbar.h>
#include <vexa/win/window_registry.h>

#include "handshake_watch.h"

class QMdiArea;

namespace vexa::ui {
class Panel;
class TabStrip;
class TreeView;
}  // namespace vexa::ui

namespace vxkrslts {

class SheetTabs;
class TreeCommands;
class GraphCommands;
struct ResultsProgram;

// The timers of the main window (intervals in milliseconds as they are set at load).
struct MainWindowTimers {
  explicit MainWindowTimers(QObject* owner);
  vexa::ui::Timer statusBarUpdateSimRunning;  // 500
  vexa::ui::Timer AllowGraphToolUpdate;       // 500, one shot
  vexa::ui::Timer realTimeUpdate;             // 50
  vexa::ui::Timer turnOnRealTimeUpdate;       // 1000
  vexa::ui::Timer convergenceTimer;           // 250
  vexa::ui::Timer showResultsTimer;           // 100
  vexa::ui::Timer Graph_Redraw_Timer;         // 500
};

// The user layout file of the toolbar: in the personal folder when there is one, else in the program folder.
std::filesystem::path UserToolbarLayoutPath(const ResultsProgram& program);
// The user layout file when it is at least as new as the installed "VxkResTB.LYT"; an older one is deleted.
bool UserToolbarLayoutIsCurrent(const std::filesystem::path& userLayout, const std::filesystem::path& installed);

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(ResultsProgram& program);
  ~MainWindow() override;
  vexa::win::WindowHandle handle() const { return handle_; }

  // Hides the classic menu bar and the command-button panel for good.
  void applyProductLayout();

  vexa::ui::Toolbar& toolbar() { return *toolbar_; }
  vexa::ui::ToolbarModel& tools() { return toolbar_->model(); }
  vexa::ui::StatusBar& statusPanels() { return *statusBar_; }
  vexa::ui::ProgressBar& progressBar() { return *progressBar_; }
  vexa::ui::TreeView& tree() { return *tree_; }
  vexa::ui::Panel& treePanel() { return *treePanel_; }
  QMdiArea& childArea() { return *childArea_; }
  MainWindowTimers& timers() { return timers_; }
  vexa::ui::TabStrip& sheetTabStrip() { return *sheetTabs_; }
  // The counter panels and the sheet tabs' panel sized for their texts at the window's present font, the
  // counters for the present run's numbers of simulations and iterations.
  void fitToFont();
  SheetTabs& sheets() { return *sheets_; }
  TreeCommands& treeCommands() { return *treeCommands_; }

  // The toolbar layout: built, then the user's layout file when it is current (not when `resetLayout`).
  void initializeToolbars(bool resetLayout);
  void setDefaultToolbarLayout();
  void addToolbarItemsAndDefaultText();
  // Saves the toolbar layout into the user layout file.
  bool saveToolbarLayout();

  // Run commands and states, also used by the server and the timers.
  void onToolClicked(const std::string& tool);
  // While a run lasts, a change of the engine's handshake words runs the live timers' ticks at once.
  void watchHandshakes(bool on);
  void disableControlsOnSimPause();
  void enableControlsOnEndSimPause();
  void enableToolsForActiveSimResults();
  void enableDisableNewGraphTools(bool enabled);
  void deselectGraphTools(const std::string& except);
  void changeUpdateIterationsFromTool(const std::string& tool);
  // A menu opening: the tools set up for it (the Insert and Results menus from the tree's selection).
  void bandOpened(const std::string& band);
  // A menu entry under the pointer: the tree tip for the Insert menu's Graph entry, once per opening.
  void toolHighlighted(const std::string& tool);
  void removeTipMessage();
  bool tipShown() const;

  // Turns the user's close into the add-in workbook's exit command; refuses every other close.
  void requestClose(bool fromCloseBox);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A restore from minimised builds what was left while the window was down.
  void changeEvent(QEvent* event) override;
  // The tree takes the height of its panel and the tab strip the width of its own whenever they change.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The splitter of the tree panel: the mouse at `x` twips over the panel, the left button held or not.
  void treePanelMouseMove(bool leftButton, double x);

  void restoreMaximisedChild();
  void buildStatusBar();
  void connectTimers();
  void realTimeUpdateTick();
  void convergenceTimerTick();
  void turnOnRealTimeUpdateTick();
  void statusBarUpdateTick();
  void handshakeChanged();
  void createToolbarListMenu();
  // After a restore: the tree built while the window was down, its expanded nodes, a convergence window that was
  // left too narrow laid out across the upper part of the area.
  void rebuildDeferredTree();
  void layOutNarrowConvergenceWindow();
  int32_t toolNumber(const std::string& tool) const;

  ResultsProgram& program_;
  vexa::win::WindowHandle handle_ = 0;
  vexa::ui::Toolbar* toolbar_ = nullptr;
  vexa::ui::StatusBar* statusBar_ = nullptr;
  vexa::ui::ProgressBar* progressBar_ = nullptr;
  vexa::ui::Panel* treePanel_ = nullptr;
  vexa::ui::TreeView* tree_ = nullptr;
  vexa::ui::TabStrip* sheetTabs_ = nullptr;
  QMdiArea* childArea_ = nullptr;
  MainWindowTimers timers_;
  HandshakeWatch handshakes_;
  std::chrono::steady_clock::time_point lastLiveRedraw_;
  std::vector<QAction*> classicMenus_;  // the form's own menu bar, hidden in this product
  std::vector<std::byte> defaultToolbarLayout_;
  std::string lastToolText_;
  bool wasMinimised_ = false;
  bool commandRunningWithLiveTimers_ = false;
  bool tipPending_ = false;
  int actionPanelWidth_ = 0;
  std::string actionTextBeforeTip_;
  std::unique_ptr<SheetTabs> sheets_;
  std::unique_ptr<TreeCommands> treeCommands_;
  std::unique_ptr<GraphCommands> graphCommands_;
};

}  // namespace vxkrslts
