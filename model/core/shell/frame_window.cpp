#include "frame_window.h"
#include "toolbar_layouts.h"

#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <vexa/automation/dispatch.h>
#include <vexa/automation/errors.h>
#include <vexa/automation/window_messages.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>

#include "active_bar_util.h"
#include "application.h"
#include "commands.h"
#include "define_distribution.h"
#include "define_distribution_form.h"
#include "engine_link.h"
#include "graph_definition.h"
#include "graph_tools.h"
#include "model_program.h"
#include "new_windows.h"
#include "program_title.h"
#include "project.h"
#include "spread_util.h"
#include "toolbar_pictures.h"
#include "vb_util.h"

namespace vxkmodel {
namespace {

using vexa::ui::twipsToPixels;

constexpr int kWidth = 13665, kHeight = 8625;        // twips
constexpr int kMinWidth = 5000, kMinHeight = 3000;   // a normal frame springs back to this
constexpr int kLeftPanelWidth = 2205;
// The mouse within this of the left panel's right edge sizes the panel, which then ends this far right of it.
constexpr double kEdgeReachTwips = 50, kEdgeTwips = 25;
// Pop-up mode: where the frame goes, its least size, and how far child windows stay in from the client edges.
constexpr int kPopupX = 100, kPopupY = 100, kPopupWidth = 8000, kPopupHeight = 6500;
constexpr int kPopupMinWidth = 5080, kPopupMinHeight = 4450;
constexpr int kChildInset = 25;
constexpr double kHalfHeight = 0.6;

}  // namespace

FrameWindow::FrameWindow(Application& application) : application_(application) {
  setObjectName("FormMDI");
  setWindowTitle(AppTitle(false));
  resize(twipsToPixels(kWidth), twipsToPixels(kHeight));
  setMinimumSize(twipsToPixels(kMinWidth), twipsToPixels(kMinHeight));

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  leftPanel_ = new QWidget(central);
  leftPanel_->setObjectName("PanelData");
  leftPanel_->setFixedWidth(twipsToPixels(kLeftPanelWidth));
  // The panel's uncovered right edge sizes it: its pointer there is the panel's alone.
  leftPanel_->setMouseTracking(true);
  leftPanel_->installEventFilter(this);
  auto* leftLayout = new QVBoxLayout(leftPanel_);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  explorer_ = new vexa::ui::TreeView(leftPanel_);
  explorer_->setObjectName("TreeViewIOList");
  explorer_->setCursor(Qt::ArrowCursor);
  explorer_->hide();
  leftLayout->addWidget(explorer_);
  client_ = new QMdiArea(central);
  client_->setObjectName("MDIClient");
  // Narrower than its own least size where the left panel is at its widest: laid out over the panel, it would cover
  // the panel's edge, which then could not be dragged back.
  client_->setMinimumWidth(1);
  ScrollToChildWindows(true);
  row->addWidget(leftPanel_);
  row->addWidget(client_, 1);
  column->addLayout(row, 1);

  bottomPanel_ = new QWidget(central);
  bottomPanel_->setObjectName("PanelBottom");
  auto* bottom = new QVBoxLayout(bottomPanel_);
  bottom->setContentsMargins(4, 0, 4, 2);
  bottom->setSpacing(0);
  tabs_ = new vexa::ui::TabStrip(bottomPanel_);
  tabs_->setObjectName("TabMain");
  bottom->addWidget(tabs_);
  auto* status = new QHBoxLayout;
  statusLeft_ = new QLabel(bottomPanel_);
  statusLeft_->setObjectName("LabelStatusBarLeft");
  statusRight_ = new QLabel(bottomPanel_);
  statusRight_->setObjectName("LabelStatusBarRight");
  statusRight_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  status->addWidget(statusLeft_, 1);
  status->addWidget(statusRight_, 1);
  bottom->addLayout(status);
  column->addWidget(bottomPanel_);
  setCentralWidget(central);

  toolbar_ = new vexa::ui::Toolbar(*this);
  RegisterToolbarPictures(*toolbar_);
  toolbarLoad_ = Toolbars::LoadDefinition(*toolbar_);
  toolbar_->recalcLayout();
  Toolbars::KeepDefaultLayout(*toolbar_);
  (void)Toolbars::LoadLayout(*toolbar_, true);  // none yet is no error
  connect(toolbar_, &vexa::ui::Toolbar::toolClicked, this,
          [this](const QString& tool) { Commands::ExecuteCommand(application_, tool.toStdString()); });
  connect(toolbar_, &vexa::ui::Toolbar::bandOpened, this, [this](const QString& band) { bandOpened(band.toStdString()); });
  connect(toolbar_, &vexa::ui::Toolbar::bandClosed, this, [this](const QString& band) {
    // The chosen command runs once the menu has gone.
    if (band == "mnuModel") QTimer::singleShot(0, this, [this] { Commands::ModelPopupMenuClosed(application_); });
  });
  connect(toolbar_, &vexa::ui::Toolbar::bandVisibilitySetByUser, this, [this](const QString& band, bool visible) {
    if (!SuppressControlEvents()) BandShownByUser(band.toStdString(), visible);
  });
  connect(toolbar_, &vexa::ui::Toolbar::comboChanged, this, [this](const QString& tool) {
    if (!SuppressControlEvents()) Commands::ExecuteCommand(application_, tool.toStdString());
  });
  GraphDefinition::SetFrameHooks({[this] { GraphToolsChanged(); }, [this] { ShowGraphPopupMenu(); },
                                  [this] {
                                    const ExcelApplication* excel = application_.program().excel.get();
                                    return excel ? excel->OLEReference() : nullptr;
                                  },
                                  [this] {
                                    const ExcelApplication* excel = application_.program().excel.get();
                                    return excel ? excel->XLAName() : std::string();
                                  },
                                  [this] {
                                    if (ExcelApplication* excel = application_.program().excel.get())
                                      excel->BringToForeground(true);
                                  }});
  connect(explorer_, &vexa::ui::TreeView::selectionChanged, this, [this] {
    if (!SuppressControlEvents() && application_.project())
      Commands::ConfigureAllInterfaceElements(application_, false);
  });
  connect(explorer_, &vexa::ui::TreeView::mouseReleased, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint position) { explorerReleased(button, position); });
  connect(explorer_, &vexa::ui::TreeView::keyPressed, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { Key(false, key, modifiers); });
  connect(explorer_, &vexa::ui::TreeView::keyReleased, this,
          [this](int key, Qt::KeyboardModifiers modifiers) { Key(true, key, modifiers); });
  // The tab strip reports its keys as they go down.
  connect(tabs_, &vexa::ui::TabStrip::keyPressed, this, [this](int key, Qt::KeyboardModifiers modifiers) {
    Key(false, key, modifiers);
    Key(true, key, modifiers);
  });
  // Keys that the controls of the tab's windows leave pass up to the client area.
  client_->installEventFilter(this);
  connect(tabs_, &vexa::ui::TabStrip::tabActivated, this, &FrameWindow::tabClicked);
  connect(tabs_, &vexa::ui::TabStrip::doubleClicked, this, &FrameWindow::tabDoubleClicked);
  connect(tabs_, &vexa::ui::TabStrip::mouseMoved, this, &FrameWindow::tabDragged);
  connect(tabs_, &vexa::ui::TabStrip::mouseReleased, this, &FrameWindow::tabReleased);
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, [this] { application_.Poll(); });
  vexa::ui::registerWindow(*this, "ThunderRT6MDIForm");
  poll_.start();
}

FrameWindow::~FrameWindow() {
  // The child windows end first, while the toolbars and the explorer that their ends update are still here.
  for (QMdiSubWindow* child : client_->subWindowList()) delete child;
  GraphDefinition::SetFrameHooks({});
  if (vexa::ui::lockedWindow() == this) vexa::ui::lockWindowUpdate(nullptr);
}

bool FrameWindow::LockWindow() { return lockCount_ > 0; }

bool FrameWindow::LockWindow(bool change) {
  lockCount_ += change ? 1 : -1;
  if (change && lockCount_ == 1) vexa::ui::lockWindowUpdate(this);
  if (!change && lockCount_ == 0) vexa::ui::lockWindowUpdate(nullptr);
  return LockWindow();
}

bool FrameWindow::FreezePoll() { return freezeCount_ > 0; }

bool FrameWindow::FreezePoll(bool change) {
  freezeCount_ += change ? 1 : -1;
  if (change && freezeCount_ == 1) poll_.stop();
  if (!change && freezeCount_ == 0) poll_.start();
  return FreezePoll();
}

vexa::ui::Grid* FrameWindow::takeDataGrid() {
  auto* grid = new vexa::ui::Grid(leftPanel_);
  grid->setObjectName("SpreadData");
  grid->setCursor(Qt::ArrowCursor);
  grid->hide();
  // Cut, copy and paste go to the Edit menu's commands, which take the whole selection, ahead of the cells'
  // own copy of the active cell.
  if (QWidget* cells = grid->findChild<QWidget*>("cells")) cells->installEventFilter(this);
  // The grid reports its keys as they go down.
  connect(grid, &vexa::ui::Grid::keyPressed, this, [this](int key, Qt::KeyboardModifiers modifiers) {
    Key(false, key, modifiers);
    Key(true, key, modifiers);
  });
  connect(grid, &vexa::ui::Grid::mouseReleased, this, [this, grid](Qt::MouseButton button, QPoint position) {
    if (button == Qt::RightButton) DataGridReleased(*grid, position);
  });
  leftPanel_->layout()->addWidget(grid);
  return grid;
}

void FrameWindow::releaseDataGrid(vexa::ui::Grid* grid) { delete grid; }

bool FrameWindow::isForeground() const { return isVisible() && isActiveWindow(); }

ErrorCode FrameWindow::AttachSubClassControl(const std::string& messageName) {
  subClass_.reset();
  const uint32_t message = vexa::automation::registerWindowMessage(messageName);
  if (message != 0)
    subClass_ = std::make_unique<vexa::automation::WindowMessageListener>(
        message, [this](uint64_t wParam, int64_t lParam) { CommunicationMessage(wParam, lParam); });
  ring_.Restart();
  return 0;
}

ErrorCode FrameWindow::DetachSubClassControl() {
  subClass_.reset();
  return 0;
}

void FrameWindow::CommunicationMessage(uint64_t wParam, int64_t lParam) {
  const ModelProgram& program = application_.program();
  if (!CommunicationRing::Wanted(wParam, lParam, program.EngineHandle) || !program.application ||
      application_.ExecutionMode() != kIdle || !application_.DisplayAlerts() || !Engine().FileName123)
    return;
  // The engine's field is this long, so no name it holds can overrun the buffer.
  std::array<char, 1032> name{};
  if (Engine().FileName123(0, name.data()) != 0) return;
  const int slot = ring_.Store(Trim(std::string(name.data())));
  QTimer::singleShot(0, this, [this, slot] { WorkbookOpened(slot); });
}

void FrameWindow::WorkbookOpened(int slot) {
  ModelProgram& program = application_.program();
  if (!program.application || application_.ExecutionMode() != kIdle || !application_.DisplayAlerts()) return;
  // The workbook's project file would replace the project under the work that uses it (a rebuild of its model).
  if (application_.PutOffWhileProjectInUse([slot](Application& later) { later.frame().WorkbookOpened(slot); })) return;
  const std::string name = ring_.Take(slot);
  if (name.empty() || !program.excel) return;
  if (const std::optional<std::string> file = program.excel->WorkbookFullName(name))
    (void)application_.ExcelWorkbookOpened(*file);
}

QSize FrameWindow::FreeClientSize() const {
  if (popup_) return popup_->clientSize;
  return client_->viewport()->size();
}

void FrameWindow::CenterChildWindowInClientArea(QWidget& form, bool halfHeight) {
  if (isMinimized()) return;
  const QSize free = FreeClientSize();
  const int inset = twipsToPixels(kChildInset);
  const int height = halfHeight ? static_cast<int>(kHalfHeight * free.height()) : free.height() - 2 * inset;
  SuppressControlEvents(true);
  form.setGeometry(inset, inset, std::max(1, free.width() - 2 * inset), std::max(1, height));
  SuppressControlEvents(false);
}

void FrameWindow::TileChildWindows() {
  std::vector<QMdiSubWindow*> shown;
  const QList<QMdiSubWindow*> stacked = client_->subWindowList(QMdiArea::StackingOrder);
  for (auto window = stacked.rbegin(); window != stacked.rend(); ++window)
    if ((*window)->isVisible() && !(*window)->isMinimized()) shown.push_back(*window);
  const QSize free = FreeClientSize();
  int top = 0;
  SuppressControlEvents(true);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    QMdiSubWindow& window = *shown[i];
    if (window.isMaximized()) window.showNormal();
    const int share = (free.height() - top) / static_cast<int>(shown.size() - i);
    window.setGeometry(0, top, free.width(), std::max(share, window.minimumSizeHint().height()));
    top += window.height();
  }
  SuppressControlEvents(false);
}

void FrameWindow::KeepChildWindowInClientArea(QWidget& window) {
  const QSize free = FreeClientSize();
  const int inset = twipsToPixels(kChildInset);
  QRect place = window.geometry();
  place.setWidth(std::max(1, std::min(place.width(), free.width() - 2 * inset)));
  place.setHeight(std::max(1, std::min(place.height(), free.height() - 2 * inset)));
  place.moveLeft(std::clamp(place.left(), 0, std::max(0, free.width() - inset - place.width())));
  place.moveTop(std::clamp(place.top(), 0, std::max(0, free.height() - inset - place.height())));
  window.setGeometry(place);
}

void FrameWindow::ScrollToChildWindows(bool on) {
  // A child window left larger than the client area (the area shrinks when the active window's bands show) is
  // reached by scrolling.
  const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  client_->setHorizontalScrollBarPolicy(policy);
  client_->setVerticalScrollBarPolicy(policy);
}

void FrameWindow::PositionForPopup(bool popupBeingShown) {
  if (popupBeingShown == popup_.has_value()) return;
  if (popupBeingShown) {
    PopupSavedState saved;
    saved.clientSize = FreeClientSize();
    saved.visible = isVisible();
    saved.state = windowState();
    setWindowState(Qt::WindowNoState);
    saved.geometry = geometry();
    saved.toolbarLayout = toolbar_->saveLayout();
    if (QMdiSubWindow* child = client_->activeSubWindow()) {
      saved.activeChild = child;
      saved.activeChildState = child->windowState();
      child->setWindowState(Qt::WindowNoState);
    }
    popup_ = std::move(saved);
    // The pop-up window covers the client area exactly: nothing to scroll to.
    ScrollToChildWindows(false);
    // The boxes are not given back when pop-up mode ends.
    setWindowFlags((windowFlags() & ~Qt::WindowMinMaxButtonsHint) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    SuppressControlEvents(true);
    setGeometry(twipsToPixels(kPopupX), twipsToPixels(kPopupY), twipsToPixels(kPopupWidth),
                twipsToPixels(kPopupHeight));
    SuppressControlEvents(false);
    show();
    vexa::ui::ToolbarModel& tools = toolbar_->model();
    const std::vector<vexa::ui::Band> bands = tools.bands();
    for (const vexa::ui::Band& band : bands) tools.setBandVisible(band.name, false);
    toolbar_->recalcLayout();
    application_.UpdateDisplay();
    ResizePopup();
    return;
  }
  PopupSavedState saved = std::move(*popup_);
  popup_.reset();
  ScrollToChildWindows(true);
  (void)toolbar_->loadLayout(saved.toolbarLayout);
  GraphTools::FillGraphTypeList(toolbar_->model());
  toolbar_->recalcLayout();
  SuppressControlEvents(true);
  setGeometry(saved.geometry);
  setWindowState(saved.state);
  SuppressControlEvents(false);
  setVisible(saved.visible);
  if (saved.activeChild) saved.activeChild->setWindowState(saved.activeChildState);
  application_.UpdateDisplay();
}

void FrameWindow::ResizePopup() {
  if (isMaximized() || isMinimized()) return;
  // Measured as laid out now: the left panel, just hidden for the pop-up, gives its width to the client area.
  layout()->activate();
  centralWidget()->layout()->activate();
  const int leftPanelY = centralWidget()->y();
  // The pop-up is at least as wide as its window's panes need (our controls are wider than the twips allow).
  int leastWidth = twipsToPixels(kPopupMinWidth);
  if (WinDistribution* popup = PopupDistWindow())
    leastWidth = std::max(leastWidth, popup->form().minimumSizeHint().width() + width() - client_->viewport()->width());
  const int leastHeight = twipsToPixels(kPopupMinHeight) + leftPanelY - twipsToPixels(100);
  if (width() < leastWidth || height() < leastHeight) {
    SuppressControlEvents(true);
    resize(std::max(width(), leastWidth), std::max(height(), leastHeight));
    SuppressControlEvents(false);
  }
  layout()->activate();
  // The pop-up's form has no border to hide: it fills the client area's visible part, and its panes are laid
  // across that width, also before the form shows.
  if (WinDistribution* popup = PopupDistWindow())
    if (QWidget* form = popup->Form()) {
      const QSize visible = client_->viewport()->size();
      form->setGeometry(QRect(QPoint(0, 0), visible));
      popup->LayPanes(visible.width());
    }
}

void FrameWindow::closeEvent(QCloseEvent* event) {
  // The frame of a pop-up window closes the window, not the program.
  if (WinDistribution* popup = PopupDistWindow()) {
    event->ignore();
    popup->CloseWindow();
    return;
  }
  ModelProgram& program = application_.program();
  if (!program.startedByClient || application_.ExecutionMode() == kEnding) {
    event->accept();
    return;
  }
  // The window of a program that serves the spreadsheet stays: Exit goes through the add-in workbook, which
  // shuts the program down.
  event->ignore();
  if (program.excel && program.excel->OLEReference()) {
    try {
      vexa::automation::call(*program.excel->OLEReference(), "Run",
                             {program.excel->XLAName() + "!VexaCommand_Exit"});
    } catch (const vexa::automation::AutomationError&) {
    }
  }
}

void FrameWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (SuppressControlEvents()) return;
  if (popup_) {
    ResizePopup();
    return;
  }
  if (isMinimized()) return;
  if (Project* project = application_.project())
    if (PTab* tab = project->ActiveTab()) tab->ResizeLeftPanelControls(false);
}

bool FrameWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == leftPanel_) {
    if (event->type() == QEvent::MouseMove) leftPanelMouseMove(*static_cast<QMouseEvent*>(event));
    return QMainWindow::eventFilter(watched, event);
  }
  // A data grid's cells: only their edit keys, which the grid's own report would meet too late.
  if (watched->isWidgetType() && leftPanel_->isAncestorOf(static_cast<QWidget*>(watched))) {
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste))
      return Key(false, key->key(), key->modifiers());
    return QMainWindow::eventFilter(watched, event);
  }
  // The frame watches no other object than those whose keys it passes on. A key the handler used goes no
  // further: its command may have closed the window that the key was sent to (File New closes the project's).
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (Key(event->type() == QEvent::KeyRelease, key->key(), key->modifiers())) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

bool FrameWindow::Key(bool up, int key, Qt::KeyboardModifiers modifiers) {
  int keyCode = key == Qt::Key_PageUp ? 33 : key == Qt::Key_PageDown ? 34 : key == Qt::Key_Delete ? 46 : key;
  int shift = (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
              (modifiers & Qt::AltModifier ? 4 : 0);
  return Commands::HandleKey(application_, up ? 1 : 0, keyCode, shift);
}

void FrameWindow::leftPanelMouseMove(const QMouseEvent& mouse) {
  const double x = vexa::ui::pixelsToTwips(mouse.position().toPoint().x());
  if (!(mouse.buttons() & Qt::LeftButton)) {
    panelEdge_ = std::abs(x + kEdgeTwips - vexa::ui::pixelsToTwips(leftPanel_->width())) <= kEdgeReachTwips;
    panelEdge_ ? leftPanel_->setCursor(Qt::SizeHorCursor) : leftPanel_->unsetCursor();
    return;
  }
  Project* project = application_.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  if (panelEdge_ && tab) tab->SetLeftPanelWidth(static_cast<float>(x + kEdgeTwips));
}

// A right click on a fit tab's data grid selects there and opens the grid's pop-up: the input data menu for the
// whole grid, else the edit menu.
void FrameWindow::DataGridReleased(vexa::ui::Grid& grid, QPoint position) {
  if (!SpreadUtil::SelectAtPoint(grid, position)) return;
  const vexa::ui::GridBlock block = grid.selectedBlock();
  PopUpOverGrid(grid, position, block.row == -1 && block.col == -1 ? "mnuDataGridPopup" : "mnuEditPopup");
}

void FrameWindow::GridReleased(vexa::ui::Grid& grid, QPoint position) {
  if (SpreadUtil::SelectAtPoint(grid, position)) PopUpOverGrid(grid, position, "mnuEditPopup");
}

void FrameWindow::PopUpOverGrid(vexa::ui::Grid& grid, QPoint position, const std::string& band) {
  grid.setFocus();
  Commands::ConfigureAllInterfaceElements(application_, false);
  toolbar_->popUp(band, grid.mapToGlobal(position));
}

// The toolbars menu lists the toolbars as they are now, the Window menu the active tab's windows.
void FrameWindow::bandOpened(const std::string& band) {
  if (SuppressControlEvents()) return;
  vexa::ui::ToolbarModel& tools = toolbar_->model();
  if (band == "mnuTBPopup") ActiveBarUtil::BuildToolbarsMenu(tools, band);
  if (band != "mnuWindow") return;
  if (const vexa::ui::Band* menu = tools.band(band)) {
    const std::vector<std::string> listed = menu->tools;
    for (const std::string& tool : listed)
      if (tool.starts_with("WindowList_#")) tools.removeTool(band, tool);
  }
  Project* project = application_.project();
  if (PTab* tab = project ? project->ActiveTab() : nullptr) tab->windows().FillMenuWithListOfWindows(tools, band);
}

void FrameWindow::BandShownByUser(const std::string& band, bool visible) {
  Project* project = application_.project();
  PTab* tab = project ? project->ActiveTab() : nullptr;
  Toolbars::VisibilitySetExplicitlyByUser(toolbar_->model(), band, visible,
                                          tab ? tab->activeWindowType() : WindowKind::None);
}

// A graph that changed on its own (its dialog, another graph page) gives the tools new states once the change
// is complete.
void FrameWindow::GraphToolsChanged() {
  if (toolsPending_) return;
  toolsPending_ = true;
  // The program outlives its frame; its application may have gone by then.
  QTimer::singleShot(0, this, [this, program = &application_.program()] {
    toolsPending_ = false;
    if (program->application) Commands::ConfigureAllInterfaceElements(*program->application, false);
  });
}

// The right button released over a graph: the graph pop-up for the graph in front.
void FrameWindow::ShowGraphPopupMenu() {
  Commands::ConfigureAllInterfaceElements(application_, false);
  toolbar_->popUp("mnuGraphPopup", QCursor::pos());
}

void FrameWindow::tabClicked(int stripIndex) {
  Project* project = application_.project();
  if (SuppressControlEvents() || !project) return;
  if (PTab* tab = project->Tabs().Item(stripIndex + 1)) tab->Activate();
}

// A right click on a node of the explorer opens the model menu beside it.
void FrameWindow::explorerReleased(Qt::MouseButton button, QPoint position) {
  if (button != Qt::RightButton) return;
  const std::string node = explorer_->nodeAt(position);
  if (!node.empty()) Commands::ShowModelPopupMenu(application_, node);
}

void FrameWindow::tabDoubleClicked() {
  Project* project = application_.project();
  if (!project) return;
  if (PTab* tab = project->ActiveTab(); tab && tab->tabType() == kFitTab) tab->Rename();
}

// A fit tab dragged over its neighbour (neither of them the model tab) changes places with it.
void FrameWindow::tabDragged(Qt::MouseButtons buttons, QPoint position) {
  Project* project = application_.project();
  if (!project || !(buttons & Qt::LeftButton)) return;
  const int under = tabs_->tabAt(position);
  const int active = tabs_->activeTab();
  if (under < 0 || std::abs(under - active) != 1) return;
  PTab* dragged = project->Tabs().Item(active + 1);
  PTab* over = project->Tabs().Item(under + 1);
  if (!dragged || !over || dragged->tabType() == kModelTab || over->tabType() == kModelTab) return;
  vexa::ui::setScreenPointer(vexa::ui::Pointer::SizeWestEast);
  project->Tabs().SwapTabs(active + 1, under + 1);
}

// The right button brings the tab under the mouse to the front and shows the tab commands there.
void FrameWindow::tabReleased(Qt::MouseButton button, QPoint position) {
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
  if (button != Qt::RightButton) return;
  Project* project = application_.project();
  if (!project) return;
  const int under = tabs_->tabAt(position);
  if (under >= 0 && under != tabs_->activeTab())
    if (PTab* tab = project->Tabs().Item(under + 1)) tab->Activate();
  toolbar_->popUp("mnuTabPopup", tabs_->mapToGlobal(position));
}

}  // namespace vxkmodel
