/*
 * Builds and runs the frame of the results program: a tree of variables beside an area of child
 * windows, with sheet tabs, a status bar and dockable toolbars. Toolbar signals go to command
 * handlers, while timers and engine handshakes both drive the live redraw and the convergence test
 * of a run. Two busy flags keep those two from running inside each other, and an opened menu band
 * suspends the live timers. The state of the run lives in the shared ResultsProgram, where several
 * flags use -1 for true. A close is refused and only passed on as a request.
 */
#include "main_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <string_view>
#include <utility>

#include <vexa/ui/tab_strip.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "graph_commands.h"
#include "graph_fields.h"
#include "host_link.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "run_display.h"
#include "sheet_tabs.h"
#include "tool_states.h"
#include "toolbar_bands.h"
#include "tree_commands.h"
#include "variable_tree.h"

namespace vxkrslts {
namespace {

using vexa::ui::Bevel;

// The user's own toolbar layout and the installed one. The installed file serves here only for its
// date, against which the user's file is judged.
constexpr char kUserLayoutFile[] = "UsrResTB.LYT";
constexpr char kInstalledLayoutFile[] = "VxkResTB.LYT";
constexpr int kDesignTabs = 8;
constexpr char kTreeTip[] =
    "Tip: You can also right-click on any item in the Explorer or row or column header to graph.";
constexpr double kTreeWidthTwips = 2955;
constexpr double kSplitterTwips = 50;
// A convergence window narrower than this cannot be read: a restore lays it out anew.
constexpr double kNarrowConvergenceTwips = 300;

// Strips trailing separators of either kind, so that joining a file name with '/' gives one
// separator whether or not the stored directory ended in one.
std::filesystem::path FolderOf(std::string directory) {
  while (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) directory.pop_back();
  return directory;
}

// The leading number of a tool's text: "100" gives 100. Text that does not start with a number, or
// one too large for a long, gives 0 instead of an exception.
int32_t NumberIn(const std::string& text) {
  try {
    return static_cast<int32_t>(std::stol(text));
  } catch (const std::exception&) {
    return 0;
  }
}

// Status bar panels in order: key, initial text, width in pixels at the usual font, and the widest text the
// panel is to show whole at any font (none for the panels whose width follows their text or the window).
struct PanelSpec {
  const char* key;
  const char* text;
  int width;
  const char* widest;
};
// clang-format off
constexpr PanelSpec kPanels[] = {
    {"ActionLabel", "Ready", 110, nullptr},    {"PercLabel", "", 40, "100%"},     {"ProgressBar", "", 140, nullptr},
    {"Filler", "", 1, nullptr},                {"SimNumLabel", "Sim#", 40, "Sim#"}, {"SimNum", "", 70, "99 of 99"},
    {"IterNumLabel", "Iter#", 40, "Iter#"},    {"IterNum", "", 90, "1000 of 1000"},
    {"RuntimeLabel", "Runtime", 60, "Runtime"}, {"RunTime", "", 70, "00:00:00"},
    {"SecPerIterLabel", "Sec/Iter", 60, "Sec/Iter"}, {"SecPerIter", "", 60, " .0000"},
};
// clang-format on
// A panel's bevel and margins around its text (narrow, so that the counters fit beside each other at a larger
// font).
constexpr int kPanelPadding = 6;

// Switched on and off as a group by enableDisableNewGraphTools. The list after it holds the format
// tools, of which deselectGraphTools leaves at most one ticked.
const char* const kNewGraphTools[] = {
    "ID_NewGraphHisto",       "ID_NewGraphArea",       "ID_NewGraphCumulAscendArea", "ID_NewGraphCumulDescendArea",
    "ID_NewGraphHistoFitted", "ID_NewCumulAscendLine", "ID_NewCumulDescendLine"};
const char* const kGraphFormatTools[] = {
    "ID_GraphHisto",      "ID_GraphArea",        "ID_GraphCumulAscendArea", "ID_GraphCumulDescendArea",
    "ID_CumulAscendLine", "ID_GraphHistoFitted", "ID_CumulDescendLine"};
// Tools that change the model or start a run: off while a run goes on.
const char* const kModelTools[] = {"ID_VexaOpen",        "ID_VexaSave",       "mnuModel_ListOutputsAndInputs",
                                   "ID_SimSettings",     "ID_VexaSimulate",   "mnuResults_ReportSettings",
                                   "ID_ShowExcelWindow", "ID_ShowModelWindow"};

}  // namespace

// AllowGraphToolUpdate, Graph_Redraw_Timer and showResultsTimer switch themselves off at their
// first tick (see connectTimers), so each use has to enable them again. statusBarUpdateSimRunning
// stops itself once no run is in progress.
MainWindowTimers::MainWindowTimers(QObject* owner)
    : statusBarUpdateSimRunning(owner, 500),
      AllowGraphToolUpdate(owner, 500),
      realTimeUpdate(owner, 50),
      turnOnRealTimeUpdate(owner, 1000),
      convergenceTimer(owner, 250),
      showResultsTimer(owner, 100),
      Graph_Redraw_Timer(owner, 500) {}

// Without a personal directory the layout is kept beside the program. Loading and saving both ask
// here, so they agree on the place.
std::filesystem::path UserToolbarLayoutPath(const ResultsProgram& program) {
  return FolderOf(program.PersonalDirectory.empty() ? program.ProgramDirectory : program.PersonalDirectory) /
         kUserLayoutFile;
}

// False when the user's layout cannot be read or is older than the installed one; an older one is
// also deleted, so the next save starts afresh. Equal dates keep it, and so does an installed file
// whose date cannot be read.
bool UserToolbarLayoutIsCurrent(const std::filesystem::path& userLayout, const std::filesystem::path& installed) {
  std::error_code error;
  const auto userTime = std::filesystem::last_write_time(userLayout, error);
  if (error) return false;
  const auto installedTime = std::filesystem::last_write_time(installed, error);
  if (!error && userTime < installedTime) {
    std::filesystem::remove(userLayout, error);
    return false;
  }
  return true;
}

// The order of the parts matters: fitToFont, called while the status bar is built, measures the
// sheet tabs, and the helper objects take the tabs and the child area by reference. The toolbars
// get their first state last, since their ticks are read from the tree panel and the status bar.
MainWindow::MainWindow(ResultsProgram& program)
    : program_(program), timers_(this), handshakes_(this, [this] { handshakeChanged(); }) {
  setObjectName("MDIfrmVexa");
  setWindowTitle("VEXA Results");
  // Kept so that applyProductLayout can hide these menus again.
  for (const char* title : {"&File", "&Edit", "&Settings", "&Variables", "E&xecute", "&Results", "&Window", "&Help"})
    classicMenus_.push_back(menuBar()->addMenu(title)->menuAction());

  auto* centre = new QWidget(this);
  auto* rows = new QVBoxLayout(centre);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  auto* buttonBar = new vexa::ui::Panel(centre);
  buttonBar->setObjectName("Button_Bar");
  rows->addWidget(buttonBar);
  auto* body = new QWidget(centre);
  auto* columns = new QHBoxLayout(body);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  treePanel_ = new vexa::ui::Panel(body);
  treePanel_->setObjectName("treePanel");
  // Without tracking, Qt reports moves only while a button is down, and the pointer would not
  // change over the splitter before a drag.
  treePanel_->setMouseTracking(true);
  treePanel_->installEventFilter(this);
  tree_ = new vexa::ui::TreeView(treePanel_);
  tree_->setObjectName("VexaTree");
  // The panel's pointer is its own (the splitter's): the tree keeps the arrow.
  tree_->setCursor(Qt::ArrowCursor);
  tree_->move(0, 1);
  columns->addWidget(treePanel_);
  childArea_ = new QMdiArea(body);
  childArea_->setObjectName("ChildWindows");
  columns->addWidget(childArea_, 1);
  rows->addWidget(body, 1);
  auto* sheetPanel = new vexa::ui::Panel(centre);
  sheetPanel->setObjectName("SheetBackgroundPanel");
  sheetTabs_ = new vexa::ui::TabStrip(sheetPanel);
  sheetTabs_->setObjectName("SheetSwitchTab");
  sheetPanel->installEventFilter(this);
  for (int tab = 1; tab <= kDesignTabs; ++tab) sheetTabs_->addTab("Tab " + std::to_string(tab));
  rows->addWidget(sheetPanel);
  setCentralWidget(centre);

  statusBar_ = new vexa::ui::StatusBar(this);
  statusBar_->setObjectName("StatusBar");
  setStatusBar(statusBar_);
  buildStatusBar();
  progressBar_ = new vexa::ui::ProgressBar(this);
  progressBar_->setObjectName("ProgressBar1");
  progressBar_->hide();

  toolbar_ = new vexa::ui::Toolbar(*this);
  BuildToolbarBands(toolbar_->model());
  connect(toolbar_, &vexa::ui::Toolbar::toolClicked, this,
          [this](const QString& tool) { onToolClicked(tool.toStdString()); });
  connect(toolbar_, &vexa::ui::Toolbar::bandOpened, this,
          [this](const QString& band) { bandOpened(band.toStdString()); });
  connect(toolbar_, &vexa::ui::Toolbar::bandClosed, this, [this](const QString&) {
    // Counterpart of the suspension in bandOpened and toolHighlighted. While
    // commandRunningWithLiveTimers_ is set, the timers are left as they are.
    if (!commandRunningWithLiveTimers_) ResumeLiveTimers(program_);
    if (tipShown()) removeTipMessage();
  });
  connect(toolbar_, &vexa::ui::Toolbar::toolHighlighted, this,
          [this](const QString& tool) { toolHighlighted(tool.toStdString()); });
  connect(toolbar_, &vexa::ui::Toolbar::subBandShowing, this, [this](const QString& tool) {
    if (tool == "ID_ViewToolbars") createToolbarListMenu();
  });
  connect(toolbar_, &vexa::ui::Toolbar::comboChanged, this, [this](const QString& tool) {
    // Changes arriving while tool events are dropped must not reach the graphs or the engine. The
    // box of the update interval has its own handler, any other box belongs to the graph tools.
    if (program_.windows.toolEventsDropped()) return;
    if (tool == "ID_rtIterVal")
      changeUpdateIterationsFromTool(tool.toStdString());
    else
      graphComboChanged(program_, tool.toStdString(), lastToolText_);
  });
  connect(toolbar_, &vexa::ui::Toolbar::comboClosed, this, [this](const QString& tool) {
    if (tool != "ID_rtIterVal") return;
    // Applied at the closing of the list as well, whether or not a change was signalled, and
    // before the live timers resume so that they start with the chosen number.
    changeUpdateIterationsFromTool(tool.toStdString());
    if (!commandRunningWithLiveTimers_) ResumeLiveTimers(program_);
  });
  connect(toolbar_, &vexa::ui::Toolbar::textEntered, this, [this](const QString& tool) {
    // Remembers the text while it is typed; the commit and the box changes hand it on to the graph
    // functions along with the tool's name.
    if (const vexa::ui::Tool* entered = tools().tool(tool.toStdString())) lastToolText_ = entered->text;
  });
  connect(toolbar_, &vexa::ui::Toolbar::textCommitted, this, [this](const QString& tool) {
    if (!program_.windows.toolEventsDropped()) updateGraphOnToolbarChange(program_, tool.toStdString(), lastToolText_);
  });
  connectTimers();
  sheets_ = std::make_unique<SheetTabs>(program_, *this, *sheetTabs_, *childArea_);
  treeCommands_ = std::make_unique<TreeCommands>(program_, *this);
  graphCommands_ = std::make_unique<GraphCommands>(program_, *this);

  // Load: the screen's width and 95 % of its height from its upper left corner, frame and title bar included,
  // the command buttons taking no room.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen an area of 1024 by 768 stands in. On a free area of 1920 by 1080 the frame
  // becomes 1920 by 1026.
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  vexa::ui::placeFrame(*this, QRect(area.topLeft(), QSize(area.width(), static_cast<int>(area.height() * 0.95))));
  buttonBar->setFixedHeight(0);
  // The panel is wider than the tree by the splitter strip: 2955 + 50 = 3005 twips. That strip
  // stays uncovered, so the panel itself receives the mouse there.
  treePanel_->setFixedWidth(vexa::ui::twipsToPixels(kTreeWidthTwips + kSplitterTwips));
  tree_->resize(vexa::ui::twipsToPixels(kTreeWidthTwips), 400);
  initializeToolbars(false);
  DisableGraphTools(*this, program_.windows);
  handle_ = vexa::ui::registerWindow(*this, "ThunderRT6MDIForm");
}

// Defined here, where the classes held by unique_ptr are complete types, as their deletion
// requires.
MainWindow::~MainWindow() = default;

void MainWindow::applyProductLayout() {
  if (QWidget* buttonBar = findChild<QWidget*>("Button_Bar")) buttonBar->hide();
  for (QAction* entry : classicMenus_) entry->setVisible(false);
}

void MainWindow::buildStatusBar() {
  for (const PanelSpec& panel : kPanels) statusBar_->addPanel(panel.key, panel.text, panel.width, Bevel::Inset);
  fitToFont();
  // The panels keep their widths in a narrow window rather than widen it (the filler's width follows the
  // action text, and would otherwise push the window wider after a run).
  statusBar_->setMinimumWidth(1);
}

// Sets the widths of the panels that have a widest text, and the height of the sheet tabs. A run
// of 50000 iterations makes "IterNum" fit "50000 of 50000" instead of the usual "1000 of 1000". A
// panel never gets narrower than its width in the table. The sheet tabs must exist before the
// first call.
void MainWindow::fitToFont() {
  const QFontMetrics metrics(statusBar_->font());
  // A counter shows "n of N": at its widest, N of N for the run's own N, which may pass the usual widest.
  const auto ofItself = [](int32_t count) { return std::to_string(count) + " of " + std::to_string(count); };
  const std::pair<const char*, std::string> counters[] = {{"SimNum", ofItself(program_.settings.Simulations)},
                                                          {"IterNum", ofItself(program_.settings.Iterations)}};
  for (const PanelSpec& panel : kPanels) {
    if (!panel.widest) continue;
    int width = std::max(panel.width, metrics.horizontalAdvance(panel.widest) + kPanelPadding);
    for (const auto& [key, widest] : counters)
      if (std::string_view(panel.key) == key)
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(widest)) + kPanelPadding);
    statusBar_->setPanelWidth(panel.key, width);
  }
  QWidget& sheetPanel = *sheetTabs_->parentWidget();
  sheetPanel.setFixedHeight(std::max(vexa::ui::twipsToPixels(270), sheetTabs_->sizeHint().height()));
}

// Docks the three bands side by side in one row and keeps the result as the layout to fall back
// on. With a main band 400 wide and a report band 150 wide, the bands start at 0, 400 and 550. The
// first recalcLayout is needed because the offsets are measured widths.
void MainWindow::setDefaultToolbarLayout() {
  toolbar_->recalcLayout();
  auto& model = tools();
  const int mainWidth = toolbar_->bandWidth("MainVexaToolbar");
  model.setBandDock("MainVexaToolbar", vexa::ui::DockArea::Top, 0);
  model.setBandDock("NewReportWindowToolbar", vexa::ui::DockArea::Top, mainWidth);
  model.setBandDock("GraphToolbar", vexa::ui::DockArea::Top, mainWidth + toolbar_->bandWidth("NewReportWindowToolbar"));
  toolbar_->recalcLayout();
  defaultToolbarLayout_ = toolbar_->saveLayout();
}

// The user's layout is tried unless a reset is asked for; a reset, an outdated file or a failed
// load all end at the default layout. Tool visibility and texts are set after the layout is
// loaded, so that they have the last word.
void MainWindow::initializeToolbars(bool resetLayout) {
  setDefaultToolbarLayout();
  // The layout and the tools' first states reach the toolbars as one change (the default layout above is
  // measured on them, so it comes first).
  const vexa::ui::ToolbarBatch batch(tools());
  bool loaded = false;
  if (!resetLayout) {
    const std::filesystem::path userLayout = UserToolbarLayoutPath(program_);
    if (UserToolbarLayoutIsCurrent(userLayout, FolderOf(program_.ProgramDirectory) / kInstalledLayoutFile))
      loaded = toolbar_->loadLayoutFile(userLayout);
  }
  if (!loaded || resetLayout) toolbar_->loadLayout(defaultToolbarLayout_);
  tools().setVisible("ID_ProjectResults", false);
  tools().setVisible("ID_ShowProjectWindow", false);
  tools().setVisible("ID_ShowExcelWindow", true);
  addToolbarItemsAndDefaultText();
}

void MainWindow::addToolbarItemsAndDefaultText() {
  auto& model = tools();
  model.setList("ID_GraphPoints", {"20", "40", "80", "100", "150", "200"});
  model.setList("ID_GraphTypeDropdown", {"Histogram", "Cuml.Asc", "Cuml.Des"});
  model.setListIndex("ID_GraphTypeDropdown", 1);
  model.setList("ID_rtIterVal", {"10", "25", "50", "100", "250"});
  model.setText("ID_rtIterVal", "100");
  model.setEnabled("ID_rtIterVal", true);
  // The box shows 100, but the engine is given 0: the interval reaches it only when live updates
  // are switched on, or when the user changes the box.
  RESULTS_ENGINE(program_.engine, VXK4_RealTimeResultsFreq, int32_t(0), program_.EngineHandle, int32_t(0));
  model.setEnabled("ID_PauseSimulation", false);
  model.setEnabled("ID_StopSimulation", false);
  SetResultToolsEnabled(*this, program_.windows, false);
  model.setBandVisible("RealTimeToolbar", false);
  // The View menu's ticks say what is shown, so that its first choice hides it.
  model.setChecked("ID_ViewExplorer", !treePanel_->isHidden());
  model.setChecked("ID_ViewStatusBar", !statusBar_->isHidden());
}

bool MainWindow::saveToolbarLayout() { return toolbar_->saveLayoutFile(UserToolbarLayoutPath(program_)); }

// Takes x in twips from the panel's left edge. The pointer's shape doubles as the state of the
// drag: it is set over the strip at the right edge and stays while the button is held, so the drag
// goes on when the mouse moves away from the strip. A move to x = 3005 makes the panel 3005 wide
// and the tree 2955; at 50 or less the tree keeps its last width.
void MainWindow::treePanelMouseMove(bool leftButton, double x) {
  const double panelWidth = vexa::ui::pixelsToTwips(treePanel_->width());
  if (x >= panelWidth - kSplitterTwips) treePanel_->setCursor(Qt::SizeHorCursor);
  if (!leftButton || treePanel_->cursor().shape() != Qt::SizeHorCursor || x <= 0) return;
  treePanel_->setFixedWidth(vexa::ui::twipsToPixels(x));
  if (x > kSplitterTwips) tree_->resize(vexa::ui::twipsToPixels(x - kSplitterTwips), tree_->height());
}

// The layout is saved in either case. The close box sends the Exit command to the host and changes
// no flags here; a close from within the program only sets the flags that say an exit is under
// way.
void MainWindow::requestClose(bool fromCloseBox) {
  saveToolbarLayout();
  if (fromCloseBox) {
    int16_t startRequested = 0;
    RunHostCommand(program_.host, HostCommand::Exit, startRequested, program_.ProgramTitle);
    return;
  }
  program_.ExitInProgress = 1;
  program_.ShutdownRequested = 0;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window stays: the add-in workbook ends the program through the server.
  event->ignore();
  // Qt marks an event as spontaneous when it came from the window system, which tells the user's
  // close box from a close() called in the program.
  requestClose(event->spontaneous());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  fitToFont();
  tree_->resize(treePanel_->width() - vexa::ui::twipsToPixels(kSplitterTwips), treePanel_->height() - 2);
  sheetTabs_->resize(sheetTabs_->parentWidget()->width(), sheetTabs_->parentWidget()->height());
  LayoutStatusBar(program_);
  // Has to come before wasMinimised_ is cleared below: that flag is what tells it that the window
  // has just been restored.
  rebuildDeferredTree();
  if (isMinimized()) {
    wasMinimised_ = true;
  } else {
    wasMinimised_ = false;
    ResumeLiveTimers(program_);
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A new font reaches the children too: the panels are measured once all have it.
  if (event->type() == QEvent::FontChange)
    QTimer::singleShot(0, this, [this] {
      fitToFont();
      LayoutStatusBar(program_);
    });
  if (event->type() != QEvent::WindowStateChange) return;
  if (isMinimized()) {
    wasMinimised_ = true;
    return;
  }
  // The child window is maximised first, then the tree is brought up to date, as both may have
  // been put off while the window was down.
  restoreMaximisedChild();
  rebuildDeferredTree();
}

// The child window that was maximised when the graph server minimised the window is maximised again, whoever
// restores the window.
void MainWindow::restoreMaximisedChild() {
  if (program_.restoreChildMaximised == 0) return;
  // Cleared before anything is shown, so that one minimise is answered by one restore.
  program_.restoreChildMaximised = 0;
  // The window active before the minimise: the area has no active window while the frame was down.
  const QList<QMdiSubWindow*> activated = childArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
  if (activated.isEmpty()) return;
  // In activation order the last entry is the window activated most recently.
  QMdiSubWindow* child = activated.last();
  child->showMaximized();
  if (child->windowTitle().contains(QStringLiteral("Graph"))) {
    // A maximised graph has a new size, so the current graph is drawn again rather than left at
    // its old one.
    GraphWindows& graphs = program_.graphWindows();
    graphs.redrawGraphWindow(graphs.definitions().currentGraph(), true);
  }
}

// Catches up on work put off while the window was minimised or hidden. It acts only when the
// window can be seen and either a rebuild is pending or the window was minimised; the expansion of
// the nodes is restored in both cases, the tree built again only in the first.
void MainWindow::rebuildDeferredTree() {
  if ((!wasMinimised_ && program_.treeRebuildPending == 0) || !isVisible() || isMinimized()) return;
  if (program_.treeRebuildPending != 0) {
    // Cleared before the build, so that a call arriving during it finds nothing pending and does
    // not build a second time.
    program_.treeRebuildPending = 0;
    BuildVariableTree(program_);
  }
  RestoreTreeExpansion(*tree_, program_.lists);
  wasMinimised_ = false;
  layOutNarrowConvergenceWindow();
}

// Does nothing without a convergence window or when it is wide enough to read. Otherwise it takes
// the width beside the tree and 48 % of the height left: a frame 1000 high with 200 taken below
// gives 800 * 48 / 100 = 384.
void MainWindow::layOutNarrowConvergenceWindow() {
  ResultWindow* convergence = program_.windows.convergence;
  if (!convergence || convergence->width() >= vexa::ui::twipsToPixels(kNarrowConvergenceTwips)) return;
  const int below = sheetTabs_->parentWidget()->height() + statusBar_->height() + vexa::ui::twipsToPixels(500);
  convergence->setGeometry(0, 0, width() - treePanel_->width() - vexa::ui::twipsToPixels(100),
                           (height() - below) * 48 / 100);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == treePanel_ && event->type() == QEvent::Resize) tree_->resize(tree_->width(), treePanel_->height() - 2);
  // The panel's right edge, beside the tree, is the splitter.
  if (watched == treePanel_ && event->type() == QEvent::MouseMove) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    treePanelMouseMove(mouse->buttons() & Qt::LeftButton, vexa::ui::pixelsToTwips(mouse->position().toPoint().x()));
  }
  // The tab strip takes the width of its panel.
  if (sheetTabs_ && watched == sheetTabs_->parentWidget() && event->type() == QEvent::Resize)
    sheetTabs_->resize(sheetTabs_->parentWidget()->width(), sheetTabs_->parentWidget()->height());
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::connectTimers() {
  connect(&timers_.realTimeUpdate, &vexa::ui::Timer::fired, this, [this] { realTimeUpdateTick(); });
  connect(&timers_.convergenceTimer, &vexa::ui::Timer::fired, this, [this] { convergenceTimerTick(); });
  connect(&timers_.turnOnRealTimeUpdate, &vexa::ui::Timer::fired, this, [this] { turnOnRealTimeUpdateTick(); });
  connect(&timers_.statusBarUpdateSimRunning, &vexa::ui::Timer::fired, this, [this] { statusBarUpdateTick(); });
  connect(&timers_.AllowGraphToolUpdate, &vexa::ui::Timer::fired, this,
          [this] { timers_.AllowGraphToolUpdate.setEnabled(false); });
  connect(&timers_.Graph_Redraw_Timer, &vexa::ui::Timer::fired, this,
          [this] { timers_.Graph_Redraw_Timer.setEnabled(false); });
  connect(&timers_.showResultsTimer, &vexa::ui::Timer::fired, this, [this] {
    timers_.showResultsTimer.setEnabled(false);
    if (program_.ShutdownRequested == 1 && program_.endProgram) program_.endProgram();
  });
}

// The number in a tool's text, or 0 when the tool does not exist or holds no number.
int32_t MainWindow::toolNumber(const std::string& tool) const {
  const vexa::ui::Tool* found = toolbar_->model().tool(tool);
  return found ? NumberIn(found->text) : 0;
}

// Answers one request of the engine for live figures. It runs from the timer and from
// handshakeChanged alike, and the busy flags make a call that comes during a redraw or a
// convergence test return at once.
void MainWindow::realTimeUpdateTick() {
  ResultsProgram& p = program_;
  // The interval is read with -1 as the last argument; a 0 means none is set, and the number in
  // the toolbar box is put in its place.
  if (RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsFreq, int32_t(0), p.EngineHandle, int32_t(-1)) == 0)
    RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsFreq, int32_t(0), p.EngineHandle, toolNumber("ID_rtIterVal"));
  if (p.realTimeRedrawBusy != 0 || p.convergenceTestBusy != 0) return;
  p.realTimeRedrawBusy = -1;
  constexpr int16_t kRequested = 3, kDrawn = 1, kRead = -1;
  if (RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsState, int16_t(0), p.EngineHandle, kRead) == kRequested) {
    // The run asks every so many iterations and waits for the answer: a redraw for each would cost it most of its
    // time and leave the window no time to paint. Requests between redraws are answered at once; the figures
    // held then are drawn with the first request after the period.
    constexpr auto kLiveRedrawPeriod = std::chrono::milliseconds(150);
    const auto now = std::chrono::steady_clock::now();
    if (!isMinimized() && now - lastLiveRedraw_ >= kLiveRedrawPeriod) {
      RefreshResultWindows(p, true);
      // The time was taken before the redraw, so the period runs from start to start: after a
      // redraw of 200 ms the next request is drawn at once, since 150 ms have already passed.
      lastLiveRedraw_ = now;
    }
    // Sent for every request, drawn or not, even when the window is minimised. Skipping it would
    // leave the run waiting.
    RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsState, int16_t(0), p.EngineHandle, kDrawn);
  }
  p.realTimeRedrawBusy = 0;
}

void MainWindow::watchHandshakes(bool on) { on ? handshakes_.start() : handshakes_.stop(); }

// Only the timers that run answer: a paused or suspended display (its timer stopped) waits as before.
void MainWindow::handshakeChanged() {
  // The hold of the run is followed first, since it can decide whether the timers asked about next
  // are running.
  FollowRunHold(program_);
  if (timers_.realTimeUpdate.enabled()) realTimeUpdateTick();
  if (timers_.convergenceTimer.enabled()) convergenceTimerTick();
}

// Uses the same two flags as realTimeUpdateTick, so a test never starts inside a redraw nor a
// redraw inside a test.
void MainWindow::convergenceTimerTick() {
  ResultsProgram& p = program_;
  if (p.realTimeRedrawBusy != 0 || p.convergenceTestBusy != 0) return;
  p.convergenceTestBusy = -1;
  MonitorConvergence(p);
  p.convergenceTestBusy = 0;
}

// The live timer follows liveUpdatesWanted both ways, on and off, while the convergence timer is
// only ever switched on here.
void MainWindow::turnOnRealTimeUpdateTick() {
  timers_.realTimeUpdate.setEnabled(program_.liveUpdatesWanted != 0);
  if (program_.convergenceWanted == -1) timers_.convergenceTimer.setEnabled(true);
}

void MainWindow::statusBarUpdateTick() {
  FollowRunHold(program_);
  // The tool is looked up before its tick is read, since the lookup can give null.
  const bool paused = tools().tool("ID_PauseSimulation") && tools().tool("ID_PauseSimulation")->checked;
  if ((program_.liveUpdatesWanted != -1 || timers_.turnOnRealTimeUpdate.enabled()) && !isMinimized() && !paused)
    UpdateRunStatus(program_);
  // Tested after the update, so the tick that finds the run ended can still show its last figures.
  if (program_.runInProgress != -1) timers_.statusBarUpdateSimRunning.setEnabled(false);
}

// Besides a pause, changeUpdateIterationsFromTool uses this to hold the display while it changes
// the intervals. Each call is to be matched by enableControlsOnEndSimPause, which releases the
// kHeldByUser hold of the clock taken here.
void MainWindow::disableControlsOnSimPause() {
  ResultsProgram& p = program_;
  statusBar_->setText("ActionLabel", "Paused...");
  RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsFreq, int32_t(0), p.EngineHandle, int32_t(1));
  RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsState, int16_t(0), p.EngineHandle, int16_t(2));
  p.liveUpdatesWanted = 0;
  timers_.turnOnRealTimeUpdate.setEnabled(false);
  HoldRunClock(p, kHeldByUser);
  timers_.statusBarUpdateSimRunning.setEnabled(false);
}

// Live updates come back only if their tool is ticked, with the interval now in the toolbar box;
// otherwise the engine gets 0 in place of the 1 set at the pause.
void MainWindow::enableControlsOnEndSimPause() {
  ResultsProgram& p = program_;
  RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsState, int16_t(0), p.EngineHandle, int16_t(1));
  statusBar_->setText("ActionLabel", "Simulating...  ");
  const vexa::ui::Tool* realTime = tools().tool("ID_rtOnOff");
  if (realTime && realTime->checked) {
    RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsFreq, int32_t(0), p.EngineHandle, toolNumber("ID_rtIterVal"));
    p.liveUpdatesWanted = -1;
  } else {
    RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsFreq, int32_t(0), p.EngineHandle, int32_t(0));
  }
  ReleaseRunClock(p, kHeldByUser);
  timers_.statusBarUpdateSimRunning.setEnabled(true);
}

void MainWindow::enableToolsForActiveSimResults() {
  auto& model = tools();
  // The tree built at the run's start left the result tools to the run's end (BuildVariableTree); the
  // real-time tools among them then stay disabled until the next run starts.
  SetResultToolsEnabled(program_, true);
  // Must follow the call above, which switches the result tools on as a group and would otherwise
  // undo this.
  for (const char* tool : {"ID_rtOnOff", "ID_PauseSimulation", "ID_StopSimulation", "ID_ConvergenceMonitor"})
    model.setEnabled(tool, false);
  model.setBandVisible("RealTimeToolbar", false);
  for (const char* tool : kNewReportTools) model.setEnabled(tool, true);
  // Sensitivities and scenarios relate inputs to outputs, so either list being empty rules them
  // out. Tested after the loop, so that the loop cannot enable them again.
  if (program_.lists.OutputCount == 0 || program_.lists.InputCount == 0) {
    model.setEnabled("ID_NewSensitivityWindow", false);
    model.setEnabled("ID_NewScenariosWindow", false);
  }
  for (const char* tool : kModelTools) model.setEnabled(tool, true);
  RESULTS_ENGINE(program_.engine, VXK4_RealTimeResultsFreq, int32_t(0), program_.EngineHandle, int32_t(0));
  toolbar_->recalcLayout();
}

void MainWindow::enableDisableNewGraphTools(bool enabled) {
  for (const char* tool : kNewGraphTools) tools().setEnabled(tool, enabled);
}

// Removes the ticks of all format tools but the one named. It does not tick that one itself, and a
// name not in the list clears them all.
void MainWindow::deselectGraphTools(const std::string& except) {
  for (const char* tool : kGraphFormatTools)
    if (except != tool) tools().setChecked(tool, false);
}

// Changes the interval between a pause and its end. The end of the pause sets the engine's
// interval once more, to the same number if live updates are ticked and to 0 if not. With
// convergence monitoring on, its interval changes too.
void MainWindow::changeUpdateIterationsFromTool(const std::string& tool) {
  ResultsProgram& p = program_;
  disableControlsOnSimPause();
  const int32_t iterations = toolNumber(tool);
  RESULTS_ENGINE(p.engine, VXK4_RealTimeResultsFreq, int32_t(0), p.EngineHandle, iterations);
  if (p.settings.convergenceInterval > 0) {
    // The timer rests while the test's state and interval are replaced, so no test runs on
    // half-changed settings.
    timers_.convergenceTimer.setEnabled(false);
    RESULTS_ENGINE(p.engine, VXK_ConvergenceTestState, int16_t(0), int16_t(1), int16_t(2));
    RESULTS_ENGINE(p.engine, VXK_ConvergenceTestFreq, int32_t(0), int16_t(1), int32_t(0));
    p.settings.convergenceInterval = static_cast<int16_t>(iterations);
    RESULTS_ENGINE(p.engine, VXK_ConvergenceTestFreq, int32_t(0), int16_t(1), iterations);
    timers_.convergenceTimer.setEnabled(true);
  }
  enableControlsOnEndSimPause();
}

// Prepares the tools of a menu band as it opens. The enabled states are worked out afresh each
// time, from the first node selected in the tree and the active child window, because nothing
// updates them when the selection changes.
void MainWindow::bandOpened(const std::string& band) {
  SuspendLiveTimers(program_);
  auto& model = tools();
  // The submenu of new graphs is left out: it opens from the Insert menu, which may just have
  // disabled these tools for the selected variable.
  if (band != "NewGraphMenu") enableDisableNewGraphTools(true);
  if (program_.windows.resultToolsEnabled) model.setEnabled("ID_VexaNewGraph", true);
  // The Insert and Results menus act on the variable of the tree's first selected node.
  const std::vector<std::string> selected = tree_->selectedKeys();
  const int32_t variable =
      tree_->nodeCount() > 0 && !selected.empty() ? VariableOfTreeKey(selected.front(), program_.lists) : 0;
  if (band == "InsertMenu" && tree_->nodeCount() > 0) {
    VariableSelection& selection = program_.selection;
    selection.selectedTreeVariable = variable;
    const ResultLists& lists = program_.lists;
    if (variable != 0) {
      selection.useTreeVariable = true;
      model.setEnabled("ID_AddOverlay", false);
      model.setEnabled("ID_SummaryGraph", true);
      model.setEnabled("ID_GraphTornado", true);
      // Numbers from 1 to OutputCount are outputs and larger ones inputs: with 3 outputs, variable
      // 5 gets neither summary nor tornado graph. An output outside any range loses only the
      // summary graph, and a negative number keeps the summary graph alone. The defaults above are
      // set first, so each branch only has to take away.
      if (variable > lists.OutputCount) {
        model.setEnabled("ID_SummaryGraph", false);
        model.setEnabled("ID_GraphTornado", false);
      } else if (variable > 0 && lists.outputs[variable].RangeNumber == 0) {
        model.setEnabled("ID_SummaryGraph", false);
      } else if (variable < 0) {
        enableDisableNewGraphTools(false);
        model.setEnabled("ID_GraphTornado", false);
        model.setEnabled("ID_SummaryGraph", true);
      }
    } else {
      model.setEnabled("ID_VexaNewGraph", false);
    }
    // Taken while the panel still has its usual width; the tip widens it later, and
    // removeTipMessage needs this value to put it back.
    actionPanelWidth_ = statusBar_->panelWidth("ActionLabel");
    tipPending_ = true;
  }
  if (band == "ResultsMenu" && tree_->nodeCount() > 0) model.setEnabled("ID_FitInVxkModel", variable > 0);
  QMdiSubWindow* active = childArea_->activeSubWindow();
  model.setEnabled("ID_VexaPrint", active && active->windowTitle().contains("Graph"));
}

// Shows the tip once for each opening of the Insert menu, when the pointer reaches the new-graph
// entry.
void MainWindow::toolHighlighted(const std::string& tool) {
  SuspendLiveTimers(program_);
  if (tool != "ID_VexaNewGraph" || !tipPending_) return;
  actionTextBeforeTip_ = statusBar_->text("ActionLabel");
  statusBar_->setText("ActionLabel", kTreeTip);
  statusBar_->setPanelWidth("ActionLabel", statusBar_->width());
  statusBar_->setBold(true);
  // Also keeps a second highlight from saving the tip itself as the text to restore.
  tipPending_ = false;
}

// Puts back the text saved by toolHighlighted and the width saved by bandOpened, so it is to be
// called only while the tip is shown.
void MainWindow::removeTipMessage() {
  statusBar_->setText("ActionLabel", actionTextBeforeTip_);
  statusBar_->setPanelWidth("ActionLabel", actionPanelWidth_);
  statusBar_->setBold(false);
  statusBar_->update();
}

// The panel's own text is the state: once other code has written there, the tip no longer counts
// as shown, and the newer text is not overwritten.
bool MainWindow::tipShown() const { return statusBar_->text("ActionLabel") == kTreeTip; }

// Fills the submenu again each time it is about to show, since captions and visibility may have
// changed. It is emptied first so that entries do not pile up; the tools behind them are made only
// when missing.
void MainWindow::createToolbarListMenu() {
  auto& model = tools();
  model.removeAllTools("viewToolbars");
  const auto& bands = model.bands();
  const int count = static_cast<int>(bands.size());
  for (int i = 0; i < count; ++i) {
    if (bands[i].kind != vexa::ui::BandKind::Toolbar) continue;
    // The number is the band's place among all bands, not among the toolbars alone, so it leads
    // straight back to the band. It also forms the id: band 3 gets 25003.
    const std::string name = "mnuView_Toolbars_List_#" + std::to_string(i);
    if (!model.tool(name)) model.addTool({.name = name, .id = 25000 + i});
    model.setCaption(name, bands[i].caption);
    model.setChecked(name, bands[i].visible);
    model.insertTool("viewToolbars", name);
  }
  if (!model.tool("mnuView_Toolbars_Reset")) {
    // These ids follow on from those of the bands: with 12 bands, 25012 and 25013, so they meet
    // none of 25000 to 25011.
    model.addTool({.name = "mnuView_Toolbars_Reset", .id = 25000 + count, .caption = "Reset", .beginGroup = true});
    model.addTool({.name = "mnuView_Toolbars_Customize", .id = 25001 + count, .caption = "Customize..."});
  }
  model.insertTool("viewToolbars", "mnuView_Toolbars_Reset");
  model.insertTool("viewToolbars", "mnuView_Toolbars_Customize");
}

}  // namespace vxkrslts
