/*
 * Shows the host's workbooks through a WindowModel, which holds the choice of sheet and cell while
 * the widgets only display it. What the user picks goes to the model first, and then refresh fills
 * menu, tabs, grid and charts from it again. Changes made in the host are found by a timer: it
 * compares shownState, a hash of what is on display, with the one refresh kept in shown_, and
 * refreshes when they differ. Something newly displayed therefore has to enter that hash, or be
 * followed by itself as the status text is. Saving runs from save or saveAs to saveTo.
 */
#include "sheet_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <functional>

#include "chart_drawing.h"
#include "vexa/charts/chart_view.h"
#include "vexa/charts/graph_control.h"
#include "vexa/host/host.h"
#include "vexa/ui/dialogs.h"
#include "vexa/ui/grid.h"
#include "vexa/ui/status_bar.h"
#include "vexa/ui/tab_strip.h"
#include "vexa/ui/windows.h"
#include "vexa/win/message_box.h"

namespace vexa::hostwindow {
namespace {

constexpr char kSave[] = "SheetWindow_Save";
constexpr char kSaveAs[] = "SheetWindow_SaveAs";
constexpr char kClose[] = "SheetWindow_Close";
// Followed by the workbook's place in the menu, counted from 1. No other tool name here begins
// like this, so toolClicked can tell these tools by the prefix alone.
constexpr char kWorkbookToolPrefix[] = "SheetWindow_Workbook";
constexpr char kWindowMenu[] = "SheetWindowMenu";
constexpr int kFollowMs = 500;
constexpr int kChartWidth = 560;
constexpr int kChartHeight = 360;
constexpr char kCaption[] = "Vexa";
constexpr char kStatusPanel[] = "Message";
constexpr int kStatusWidth = 900;

// Order counts, because each step multiplies what came before: the same names in another order
// generally give another hash. The product wraps around, which is defined for unsigned numbers.
void mix(uint64_t& hash, uint64_t value) { hash = (hash ^ value) * 1099511628211ull; }

// std::hash need not give the same result in another run of the program, so these hashes are only
// for comparison within one.
void mix(uint64_t& hash, const std::string& text) { mix(hash, std::hash<std::string>{}(text)); }

}  // namespace

// Builds the widgets and connects them, but puts no sheet into them: that is left to refresh.
SheetWindow::SheetWindow(host::Host& host) : model_(host), toolbar_(*this) {
  setObjectName("SpreadsheetWindow");
  // In the middle of the screen's work area, its frame and title bar inside it where the screen is large enough.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen a work area of 1280 by 800 is assumed.
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  QRect frame(QPoint(), QSize(1100, 680));
  frame.moveCenter(area.center());
  // Centring a frame larger than the area puts its corner outside: on an area 1000 wide, the left
  // edge comes to about -50. Taking the larger value brings it back to the area's edge, and the
  // excess runs off at the right and the bottom.
  frame.moveTopLeft(QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())));
  vexa::ui::placeFrame(*this, frame);
  buildMenus();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* bar = new QHBoxLayout;
  reference_ = new QLabel(central);
  reference_->setObjectName("CellReference");
  reference_->setMinimumWidth(70);
  reference_->setFrameShape(QFrame::StyledPanel);
  formula_ = new QLineEdit(central);
  formula_->setObjectName("FormulaBar");
  formula_->setReadOnly(true);
  bar->addWidget(reference_);
  bar->addWidget(formula_, 1);
  layout->addLayout(bar);

  auto* splitter = splitter_ = new QSplitter(central);
  grid_ = new ui::Grid(splitter);
  grid_->setObjectName("SheetGrid");
  grid_->setEditable(false);
  auto* scroll = new QScrollArea(splitter);
  scroll->setWidgetResizable(true);
  chartPane_ = new QWidget;
  chartLayout_ = new QVBoxLayout(chartPane_);
  scroll->setWidget(chartPane_);
  chartArea_ = scroll;
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  layout->addWidget(splitter, 1);

  tabs_ = new ui::TabStrip(central);
  tabs_->setObjectName("SheetTabs");
  layout->addWidget(tabs_);
  setCentralWidget(central);
  status_ = new ui::StatusBar(this);
  status_->setObjectName("SheetWindowStatus");
  status_->addPanel(kStatusPanel, model_.statusText(), kStatusWidth, ui::Bevel::None);
  setStatusBar(status_);

  // Row 0 and column 0 of the grid are headings, so they select nothing, and a cell's numbers are
  // one less in the model. Only the formula bar depends on the selection, hence no refresh.
  connect(grid_, &ui::Grid::activeCellChanged, this, [this](int col, int row, int, int) {
    if (col < 1 || row < 1) return;
    model_.select(uint32_t(row - 1), uint16_t(col - 1));
    showFormula();
  });
  connect(tabs_, &ui::TabStrip::tabActivated, this, [this](int index) {
    model_.showSheet(index);
    refresh();
  });
  // A hidden window does no work here; once visible again, it catches up at the next tick.
  connect(&follow_, &QTimer::timeout, this, [this] {
    if (!isVisible()) return;
    // The status text is not part of shownState, so a new message appears without the grid and
    // charts being filled again.
    showStatus();
    if (shownState() != shown_) refresh();
  });
  follow_.start(kFollowMs);
}

SheetWindow::~SheetWindow() = default;

// Bands list their tools by name. The Window menu begins without any, since fillWorkbookMenu puts
// in one for each listed workbook at every refresh.
void SheetWindow::buildMenus() {
  ui::ToolbarModel& m = toolbar_.model();
  m.addTool({.name = "SheetWindow_File", .id = 1, .caption = "&File", .subBand = "SheetWindowFileMenu"});
  m.addTool({.name = "SheetWindow_Window", .id = 2, .caption = "&Window", .subBand = kWindowMenu});
  m.addTool({.name = kSave, .id = 10, .caption = "&Save", .tip = "Save the workbook", .shortcut = "Ctrl+S"});
  m.addTool({.name = kSaveAs, .id = 11, .caption = "Save &As...", .tip = "Save the workbook under another name"});
  m.addTool({.name = kClose, .id = 12, .caption = "&Close", .tip = "Close this window", .beginGroup = true});
  m.addBand({.name = "SheetWindowMenuBar",
             .kind = ui::BandKind::MenuBar,
             .caption = "Menu Bar",
             .tools = {"SheetWindow_File", "SheetWindow_Window"}});
  m.addBand({.name = "SheetWindowFileMenu",
             .kind = ui::BandKind::Menu,
             .caption = "File",
             .tools = {kSave, kSaveAs, kClose}});
  m.addBand({.name = kWindowMenu, .kind = ui::BandKind::Menu, .caption = "Window"});
  connect(&toolbar_, &ui::Toolbar::toolClicked, this, &SheetWindow::toolClicked);
}

void SheetWindow::toolClicked(const QString& tool) {
  const std::string name = tool.toStdString();
  if (name == kSave)
    save();
  else if (name == kSaveAs)
    saveAs();
  else if (name == kClose)
    close();
  else if (name.starts_with(kWorkbookToolPrefix)) {
    // The list is read afresh, as workbooks may have closed since the menu was filled; a number
    // past its end changes nothing.
    const auto listed = model_.workbooks();
    // "SheetWindow_Workbook3" leaves "3" and so k = 2. The size of the array includes its closing
    // zero, hence the first - 1; the second turns the number into an index.
    const std::size_t k = std::stoul(name.substr(std::size(kWorkbookToolPrefix) - 1)) - 1;
    if (k < listed.size()) model_.show(*listed[k]);
    refresh();
  }
}

// The Close tool comes this way too, through close().
void SheetWindow::closeEvent(QCloseEvent* event) {
  // Closing the window closes no workbook: the host and its workbooks go on, the window can be shown again.
  event->accept();
  hide();
}

// The toolbar gets the key first, so that shortcuts such as Ctrl+S work; what it does not take
// goes on to Qt's own handling.
void SheetWindow::keyPressEvent(QKeyEvent* event) {
  if (!toolbar_.forwardKey(event->key(), event->modifiers())) QMainWindow::keyPressEvent(event);
}

// Takes the hash along with the contents, so that the next tick of the timer finds nothing changed
// and leaves the window alone.
void SheetWindow::refresh() {
  shown_ = shownState();
  setWindowTitle(QString::fromStdString(model_.caption()));
  fillWorkbookMenu();
  const auto sheets = model_.sheets();
  while (tabs_->count() > int(sheets.size())) tabs_->removeTab(tabs_->count() - 1);
  // Tabs are reused by position: surplus ones were removed from the end above, those left take the
  // new names, and missing ones are added. Only then does the index of the active sheet fit the
  // tabs.
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    if (int(k) < tabs_->count())
      tabs_->setCaption(int(k), sheets[k]->name());
    else
      tabs_->addTab(sheets[k]->name());
  }
  tabs_->setActiveTab(model_.sheetIndex());
  fillGrid();
  fillCharts();
  showStatus();
  ui::ToolbarModel& m = toolbar_.model();
  m.setEnabled(kSave, model_.workbook() != nullptr);
  m.setEnabled(kSaveAs, model_.workbook() != nullptr);
}

// Runs at every tick, so it touches the panel only when the text is a different one.
void SheetWindow::showStatus() {
  const std::string text = model_.statusText();
  if (status_->text(kStatusPanel) != text) status_->setText(kStatusPanel, text);
}

void SheetWindow::fillWorkbookMenu() {
  ui::ToolbarModel& m = toolbar_.model();
  const auto listed = model_.workbooks();
  m.removeAllTools(kWindowMenu);
  for (std::size_t k = 0; k < listed.size(); ++k) {
    const std::string name = kWorkbookToolPrefix + std::to_string(k + 1);
    const std::string caption = "&" + std::to_string(k + 1) + " " + listed[k]->name();
    // Emptying the menu need not remove the tools from the model. A tool is therefore added only
    // when its name is unknown, and caption and check mark are set in either case. Ids from 100 up
    // stay clear of the fixed tools' 1 to 12.
    if (!m.tool(name)) m.addTool({.name = name, .id = int32_t(100 + k), .caption = caption});
    m.setCaption(name, caption);
    m.setChecked(name, listed[k] == model_.workbook());
    m.insertTool(kWindowMenu, name);
  }
}

// Cell (r, c) of the sheet lies at column c + 1, row r + 1 of the grid, whose calls take the
// column first. Redrawing is off until all texts are in. Without a sheet the cells are emptied.
void SheetWindow::fillGrid() {
  const GridExtent extent = model_.extent();
  const host::Sheet* sheet = model_.sheet();
  grid_->setRedraw(false);
  grid_->setMaxRows(int32_t(extent.rows));
  grid_->setMaxCols(int32_t(extent.columns));
  for (uint16_t c = 0; c < extent.columns; ++c) grid_->setText(c + 1, 0, WindowModel::columnHeading(c));
  for (uint32_t r = 0; r < extent.rows; ++r) {
    grid_->setText(0, int32_t(r + 1), std::to_string(r + 1));
    for (uint16_t c = 0; c < extent.columns; ++c) {
      const std::string text = sheet ? WindowModel::cellText(*sheet, r, c) : std::string();
      // Writes only texts that differ, since a refresh often follows a change in a few cells.
      if (grid_->text(c + 1, int32_t(r + 1)) != text) grid_->setText(c + 1, int32_t(r + 1), text);
    }
  }
  const int32_t col = model_.selectedColumn() + 1, row = int32_t(model_.selectedRow() + 1);
  if (grid_->activeCol() != col || grid_->activeRow() != row) {
    grid_->setActiveCell(col, row);
    grid_->selectBlock(col, row, col, row);
  }
  grid_->setRedraw(true);
  showFormula();
}

void SheetWindow::fillCharts() {
  // The old views go before their graph controls close them.
  while (QLayoutItem* item = chartLayout_->takeAt(0)) {
    // The stretch at the end of the layout is an item without a widget; deleting the null pointer
    // does nothing.
    delete item->widget();
    delete item;
  }
  chartControls_.clear();
  for (const ChartPicture& chart : model_.charts()) {
    // The view shows the control's drawing by its id, so the control is kept in chartControls_ for
    // as long as the view exists.
    auto control = std::make_unique<charts::GraphControl>(charts_, kChartWidth, kChartHeight);
    drawChart(*control, chart);
    auto* view = new charts::ChartView(charts_, control->viewId(), chartPane_);
    view->setObjectName("SheetChart");
    view->setMinimumSize(kChartWidth / 2, kChartHeight);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chartLayout_->addWidget(view);
    chartControls_.push_back(std::move(control));
  }
  chartLayout_->addStretch(1);
  // isVisibleTo asks whether the area would show if the window did, so the answer also holds while
  // the window itself is hidden.
  const bool hadCharts = chartArea_->isVisibleTo(this);
  chartArea_->setVisible(!chartControls_.empty());
  // Charts coming up get the room of one chart beside the grid.
  if (!hadCharts && !chartControls_.empty()) {
    // A splitter 1400 wide gives the charts 560 and the grid 840; one 1000 wide is halved. This
    // happens only when charts appear, so that later refreshes keep the division the user has set.
    const int total = splitter_->width();
    const int charts = std::min(total / 2, kChartWidth);
    splitter_->setSizes({total - charts, charts});
  }
}

void SheetWindow::showFormula() {
  reference_->setText(QString::fromStdString(model_.selectedReference()));
  formula_->setText(QString::fromStdString(model_.formulaBar()));
}

// Covers the names of the workbooks and sheets, the shown sheet's id, its number of charts, the
// formula bar and every cell forEachCell visits. Without a workbook or a sheet it stops early with
// what it has.
uint64_t SheetWindow::shownState() {
  uint64_t hash = 14695981039346656037ull;
  for (const host::Workbook* book : model_.workbooks()) mix(hash, book->name());
  host::Workbook* book = model_.workbook();
  if (!book) return hash;
  for (const host::Sheet* sheet : book->sheets()) mix(hash, sheet->name());
  const host::Sheet* sheet = model_.sheet();
  if (!sheet) return hash;
  mix(hash, sheet->id());
  mix(hash, sheet->charts().size());
  // A rewritten formula may keep its value: the bar shows the formula.
  mix(hash, model_.formulaBar());
  sheet->forEachCell([&](uint32_t row, uint16_t column, const host::Value& value) {
    // The position goes in with the text, so that a value moved to another cell counts as a
    // change. The column has 16 bits and fits below the shifted row: row 2, column 3 gives 131075.
    mix(hash, (uint64_t(row) << 16) | column);
    mix(hash, host::displayText(value));
  });
  return hash;
}

// False means that nothing was saved: no workbook, a cancelled dialog or a failed write. A
// workbook without a file that Save can write to goes to saveAs.
bool SheetWindow::save() {
  host::Workbook* book = model_.workbook();
  if (!book) return false;
  const std::filesystem::path target = model_.saveTarget(*book);
  return target.empty() ? saveAs() : saveTo(*book, target);
}

bool SheetWindow::saveAs() {
  host::Workbook* book = model_.workbook();
  if (!book) return false;
  std::filesystem::path suggested = model_.saveTarget(*book);
  // Failing a save target, the dialog starts from the workbook's own file, or from its name if it
  // has none; "Data.csv" is then offered as "Data.xlsx".
  if (suggested.empty()) suggested = book->path().empty() ? std::filesystem::path(book->name()) : book->path();
  suggested.replace_extension(".xlsx");
  const auto chosen = ui::showFileDialog(this, {.save = true,
                                                .title = "Save As",
                                                .filter = "Excel Workbook (*.xlsx)|*.xlsx",
                                                .directory = suggested.parent_path().string(),
                                                .fileName = suggested.filename().string()});
  if (!chosen) return false;
  std::filesystem::path path = *chosen;
  // The host writes workbooks as .xlsx only: the file gets that extension whatever was typed.
  std::string extension = path.extension().string();
  // Lower case for the comparison only, so that "Book.XLSX" keeps its name. The lambda takes an
  // unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // Appended, not replaced: "report.v2" becomes "report.v2.xlsx" and loses nothing of what was
  // typed.
  if (extension != ".xlsx") path += ".xlsx";
  return saveTo(*book, path);
}

// Both ways of saving end here. An exception from the model is shown to the user with its reason
// and answered with false, so it does not travel on into Qt's event handling.
bool SheetWindow::saveTo(host::Workbook& book, const std::filesystem::path& path) {
  try {
    model_.save(book, path);
    refresh();  // the title names the file saved to
    return true;
  } catch (const std::exception& error) {
    win::messageBox("The workbook " + book.name() + " could not be saved.\n" + error.what(), kCaption,
                    win::MB_OK | win::MB_ICONEXCLAMATION);
    return false;
  }
}

}  // namespace vexa::hostwindow
