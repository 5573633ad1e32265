/*
 * Builds a main window with a toolbar, tree, grid, tabs, two inner windows and a status bar, and
 * wires them so that tests can drive each part. What the user does ends up as lines in `log` or as
 * text in the status bar, which a test can compare. Clicked tools go through one dispatch
 * function, whether they come from a menu, a toolbar or a pop-up. The toolbar's contents are built
 * before the other widgets exist, so its handlers rely on running only after construction.
 */
#include "demo_window.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <vexa/win/message_box.h>

#include "vexa/ui/dialogs.h"
#include "vexa/ui/windows.h"

namespace vexa::ui {
namespace {

// The number after this prefix is a band's index in the toolbar model: fillToolbarList writes it
// and dispatch reads it back.
constexpr const char* kToolListPrefix = "mnuView_Toolbars_List_#";

// The square covers 12 by 12 pixels and leaves a transparent border of two on each side.
QIcon squarePicture(QColor colour) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.fillRect(2, 2, 12, 12, colour);
  return QIcon(picture);
}

}  // namespace

DemoWindow::DemoWindow() {
  setObjectName("MDIfrmVexa");
  setWindowTitle("VEXA - Results");
  resize(900, 560);
  buildToolbar();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(central);
  tree = new TreeView(splitter);
  tree->setObjectName("VexaTree");
  area = new QMdiArea(splitter);
  area->setObjectName("mdi");
  // The first number is the widget's index, so this gives the stretch to the area with the inner
  // windows, not to the tree.
  splitter->setStretchFactor(1, 3);
  layout->addWidget(splitter, 1);
  tabs = new TabStrip(central);
  tabs->setObjectName("SheetSwitchTab");
  for (const char* caption : {"Tab 1", "Tab 2", "Tab 3"}) tabs->addTab(caption);
  layout->addWidget(tabs);
  setCentralWidget(central);

  grid = new Grid;
  grid->setObjectName("InputList");
  grid->setMaxCols(3);
  grid->setMaxRows(4);
  grid->setEditable(true);
  const char* headings[] = {"Name", "Mean", "Std Dev"};
  // Row 0 holds the headings and column 0 the row numbers, so data starts at 1 in both directions
  // while the arrays start at 0: column 2 of row 3 comes from rows[2][1], "20.5".
  for (int col = 1; col <= 3; ++col) grid->setText(col, 0, headings[col - 1]);
  const char* rows[][3] = {
      {"Profit", "12.5", "3.1"}, {"Cost", "8.0", "1.2"}, {"Sales", "20.5", "4.0"}, {"Rate", "0.05", "0.01"}};
  for (int row = 1; row <= 4; ++row) {
    grid->setText(0, row, std::to_string(row));
    for (int col = 1; col <= 3; ++col) grid->setText(col, row, rows[row - 1][col - 1]);
  }
  // The grid was made without a parent; the inner window takes it over here, as the other one does
  // with optionsPanel below.
  summaryWindow = area->addSubWindow(grid);
  summaryWindow->setWindowTitle("Summary Statistics");
  summaryWindow->setGeometry(10, 10, 420, 230);

  optionsPanel = new Panel(nullptr, Bevel::Raised);
  optionsPanel->setObjectName("optionsPanel");
  auto* panelLayout = new QVBoxLayout(optionsPanel);
  saveAsDefault = new QCheckBox("Save As Default", optionsPanel);
  saveAsDefault->setObjectName("SaveAsDefault");
  windowList = new ListBox(optionsPanel);
  windowList->setObjectName("windowList");
  windowList->setMultiSelect(true);
  for (const char* caption : {"Summary Statistics", "Graph 1"}) windowList->addItem(caption);
  dataButton = new QPushButton("Data", optionsPanel);
  dataButton->setObjectName("Data_Button");
  dataButton->hide();
  connect(dataButton, &QPushButton::clicked, this, [this] { log.push_back("pressed Data_Button"); });
  panelLayout->addWidget(saveAsDefault);
  panelLayout->addWidget(windowList);
  panelLayout->addWidget(dataButton);
  graphWindow = area->addSubWindow(optionsPanel);
  graphWindow->setWindowTitle("Graph 1");
  graphWindow->setGeometry(300, 150, 300, 200);

  status = new StatusBar(this);
  status->setObjectName("StatusBar");
  status->addPanel("ActionLabel", "Ready", 220);
  status->addPanel("PercLabel", "", 40);
  // This panel stays empty: it only reserves the place over which dispatch lays the progress bar
  // when a simulation starts.
  status->addPanel("ProgressBar", "", 120, Bevel::None);
  status->addPanel("SimNumLabel", "Sim#", 40);
  status->addPanel("SimNum", "1 of 3", 60);
  setStatusBar(status);
  progress = new ProgressBar(optionsPanel);
  progress->setObjectName("ProgressBar1");
  progress->hide();

  progressTimer = new Timer(this, 20);
  // After dispatch has set the value to 0, four firings bring it to 25, 50, 75 and 100, and the
  // last one switches the timer off. The cap keeps the percentage from passing 100.
  connect(progressTimer, &Timer::fired, this, [this] {
    progress->setValue(std::min(progress->value() + 25, 100));
    status->setText("PercLabel", std::to_string(progress->value()) + "%");
    if (progress->value() >= 100) progressTimer->setEnabled(false);
  });

  // The tree is filled before its signals are connected, so nothing it emits meanwhile gets into
  // the log.
  buildTree();
  // The tree learns the decision through the pointer, so it has to be written before this handler
  // returns. The flag is only read here and keeps its value for later selections.
  connect(tree, &TreeView::nodeSelecting, this, [this](const QString& key, bool* cancel) {
    *cancel = cancelNextTreeSelection;
    log.push_back(std::string(cancelNextTreeSelection ? "cancelled " : "selecting ") + key.toStdString());
  });
  connect(tree, &TreeView::mouseReleased, this, [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint at) {
    if (button != Qt::RightButton) return;
    const std::string key = tree->nodeAt(at);
    // Comparing at position 0 tests how the key begins: a right-click on "Outputs_Model.xlsx" or
    // on empty space shows nothing, while one on "o1_Profit" or "Inputs_Model.xlsx" opens the
    // pop-up.
    if (key.empty() || key.rfind("Outputs", 0) == 0) return;
    log.push_back("popup " + key);
    toolbar.popUp("ID_TreePopupMenu", tree->mapToGlobal(at));
  });
  connect(tabs, &TabStrip::tabActivated, this, [this](int index) { log.push_back("tab " + std::to_string(index)); });
  // Goes through dispatch so that a double-click and the menu entry do the same and leave the same
  // line in the log.
  connect(tabs, &TabStrip::doubleClicked, this, [this] { dispatch("mnuEdit_RenameTab"); });
  connect(grid, &Grid::cellEdited, this, [this](int col, int row) {
    log.push_back("edited " + std::to_string(col) + "," + std::to_string(row) + " = " + grid->text(col, row));
  });
  connect(grid, &Grid::blockSelected, this, [this](int col, int row, int col2, int row2) {
    log.push_back("block " + std::to_string(col) + "," + std::to_string(row) + " " + std::to_string(col2) + "," +
                  std::to_string(row2));
  });
  // A right-click on the grid opens the Edit menu there and lays the toolbars out again at once, as a program
  // that rebuilds its pop-up's band does.
  connect(grid, &Grid::mouseReleased, this, [this](Qt::MouseButton button, QPoint at) {
    if (button != Qt::RightButton) return;
    const GridCell cell = grid->cellAt(at);
    log.push_back("right-click " + std::to_string(cell.col) + "," + std::to_string(cell.row));
    toolbar.popUp("EditMenu", grid->mapToGlobal(at));
    toolbar.recalcLayout();
  });
  handle = registerWindow(*this, "VexaDemoFrame");
}

// Fills the model from the bottom up: pictures, then the tools that name them, then the bands that
// list the tools by name. The signals are connected last.
void DemoWindow::buildToolbar() {
  toolbar.registerPicture("open", squarePicture(QColor(40, 110, 200)));
  toolbar.registerPicture("start", squarePicture(QColor(40, 160, 60)));
  toolbar.registerPicture("stop", squarePicture(QColor(200, 50, 40)));
  ToolbarModel& m = toolbar.model();
  // Tools are tied to their menus by the name in subBand, which must match a band added below. The
  // initializers have to keep the order in which Tool declares its members, as C++ requires.
  const Tool tools[] = {
      {.name = "ID_VexaFile", .id = 20000, .caption = "&File", .subBand = "FileMenu"},
      {.name = "ID_VexaEdit", .id = 20001, .caption = "&Edit", .subBand = "EditMenu"},
      {.name = "ID_View", .id = 20002, .caption = "&View", .subBand = "ViewMenu"},
      {.name = "ID_Window", .id = 20003, .caption = "&Window", .subBand = "WindowMenu"},
      {.name = "ID_VexaOpen", .id = 20010, .caption = "&Open", .tip = "Open a saved simulation", .picture = "open"},
      {.name = "ID_VexaExit", .id = 20011, .caption = "E&xit", .beginGroup = true},
      {.name = "ID_Copy", .id = 20020, .caption = "&Copy"},
      {.name = "ID_Paste", .id = 20021, .caption = "&Paste"},
      {.name = "ID_Tab", .id = 20022, .caption = "&Tab", .beginGroup = true},
      {.name = "mnuEdit_RenameTab", .id = 20023, .caption = "Rename Tab"},
      {.name = "ID_ViewToolbars", .id = 20030, .caption = "&Toolbars", .subBand = "viewToolbars"},
      {.name = "ID_Cascade", .id = 20040, .caption = "Cascade", .tip = "Arrange all open windows"},
      {.name = "ID_Tile", .id = 20041, .caption = "Tile", .tip = "Arrange all open graphs"},
      {.name = "ID_VexaSimulate", .id = 20050, .caption = "S&tart", .tip = "Start Simulation", .picture = "start"},
      {.name = "ID_StopSimulation", .id = 20051, .caption = "Stop Simulation", .picture = "stop"},
      {.name = "ID_rtOnOff", .id = 20060, .caption = "&Real-Time Results", .tip = "Turn real-time results on and off"},
      {.name = "ID_rtIterations", .id = 20061, .kind = ToolKind::Label, .caption = "Update Every"},
      {.name = "ID_rtIterVal",
       .id = 20062,
       .kind = ToolKind::Combo,
       .tip = "Set the interval between updates in iterations"},
      {.name = "IterLabel", .id = 20063, .kind = ToolKind::Label, .caption = "Iterations"},
      {.name = "ID_X1", .id = 20064, .kind = ToolKind::Edit, .caption = "Target X1", .beginGroup = true},
      {.name = "ID_NewGraphHisto",
       .id = 20070,
       .caption = "&Histogram",
       .tip = "Create new histogram of simulation results"},
      {.name = "ID_FitInVxkModel", .id = 20071, .caption = "F&it", .beginGroup = true},
  };
  for (const Tool& tool : tools) m.addTool(tool);
  m.addBand({.name = "VexaMenu",
             .kind = BandKind::MenuBar,
             .caption = "Menu Bar",
             .tools = {"ID_VexaFile", "ID_VexaEdit", "ID_View", "ID_Window"}});
  // ID_VexaOpen stands both here and in the main toolbar; both places name the same tool, so
  // dispatch needs no separate case for each.
  m.addBand({.name = "FileMenu", .kind = BandKind::Menu, .caption = "File", .tools = {"ID_VexaOpen", "ID_VexaExit"}});
  m.addBand({.name = "EditMenu",
             .kind = BandKind::Menu,
             .caption = "Edit",
             .tools = {"ID_Copy", "ID_Paste", "ID_Tab", "mnuEdit_RenameTab"}});
  m.addBand({.name = "ViewMenu", .kind = BandKind::Menu, .caption = "View", .tools = {"ID_ViewToolbars"}});
  // Added without tools: fillToolbarList supplies them each time the menu is about to show.
  m.addBand({.name = "viewToolbars", .kind = BandKind::Menu, .caption = "Toolbars"});
  m.addBand({.name = "WindowMenu", .kind = BandKind::Menu, .caption = "Window", .tools = {"ID_Cascade", "ID_Tile"}});
  m.addBand({.name = "MainVexaToolbar",
             .kind = BandKind::Toolbar,
             .caption = "VEXA",
             .tools = {"ID_VexaOpen", "ID_VexaSimulate", "ID_StopSimulation"}});
  m.addBand({.name = "RealTimeToolbar",
             .kind = BandKind::Toolbar,
             .caption = "Real-Time Results",
             .dockOffset = 1,
             .tools = {"ID_rtOnOff", "ID_rtIterations", "ID_rtIterVal", "IterLabel", "ID_X1"}});
  // No tool names this band as its sub-band; the right-click handler of the tree opens it by name.
  m.addBand({.name = "ID_TreePopupMenu",
             .kind = BandKind::Popup,
             .caption = "Graph",
             .tools = {"ID_NewGraphHisto", "ID_FitInVxkModel"}});
  m.setList("ID_rtIterVal", {"10", "25", "50", "100", "250"});
  m.setText("ID_rtIterVal", "100");

  // Connected after the texts above are set, because the constructor has not made the status bar
  // yet and the comboChanged handler writes to it.
  connect(&toolbar, &Toolbar::toolClicked, this, [this](const QString& tool) { dispatch(tool.toStdString()); });
  connect(&toolbar, &Toolbar::bandOpened, this,
          [this](const QString& band) { log.push_back("open " + band.toStdString()); });
  // Other sub-bands have fixed contents, so only the list of toolbars is rebuilt before it shows.
  connect(&toolbar, &Toolbar::subBandShowing, this, [this](const QString& tool) {
    if (tool == "ID_ViewToolbars") fillToolbarList();
  });
  // Choosing 50 in the list puts "Every 50" in the first status panel.
  connect(&toolbar, &Toolbar::comboChanged, this, [this](const QString& tool) {
    status->setText("ActionLabel", "Every " + toolbar.model().tool(tool.toStdString())->text);
  });
  connect(&toolbar, &Toolbar::textEntered, this, [this](const QString& tool) {
    log.push_back("entered " + tool.toStdString() + " " + toolbar.model().tool(tool.toStdString())->text);
  });
  connect(&toolbar, &Toolbar::textCommitted, this, [this](const QString& tool) {
    status->setText("ActionLabel", "X1 = " + toolbar.model().tool(tool.toStdString())->text);
  });
}

// Each node names its parent's key, its own key and its caption, and an empty parent puts it at
// the top level. Parents are added before their children. The right-click handler looks at how
// keys begin, so renaming the "Outputs" group changes where the pop-up opens.
void DemoWindow::buildTree() {
  tree->addNode("", "Outputs_Model.xlsx", "Outputs");
  tree->addNode("Outputs_Model.xlsx", "r1", "Range 1");
  tree->addNode("r1", "o1_Profit", "C10- Profit");
  tree->addNode("r1", "o2_", "C11");
  tree->addNode("Outputs_Model.xlsx", "o3_Total", "C12- Total");
  tree->addNode("", "Inputs_Model.xlsx", "Inputs");
  tree->addNode("Inputs_Model.xlsx", "i1_Cost", "B4- Cost");
  tree->addNode("Inputs_Model.xlsx", "i2_Rate", "B5- Rate");
  for (const char* group : {"Outputs_Model.xlsx", "Inputs_Model.xlsx"}) {
    tree->setBold(group, true);
    tree->setExpanded(group, true);
  }
  tree->setExpanded("r1", true);
}

// Empties the toolbar menu and builds it again from the bands, so captions and check marks follow
// their present state.
void DemoWindow::fillToolbarList() {
  ToolbarModel& m = toolbar.model();
  // Walks a copy, because removeTool changes the very list that would otherwise be iterated.
  for (const std::string& tool : std::vector<std::string>(m.band("viewToolbars")->tools))
    m.removeTool("viewToolbars", tool);
  // The index counts bands of every kind, not just toolbars, since dispatch uses it to look the
  // band up again. With the bands in the order buildToolbar adds them, the two toolbars are
  // numbers 6 and 7.
  for (std::size_t i = 0; i < m.bands().size(); ++i) {
    const Band& band = m.bands()[i];
    if (band.kind != BandKind::Toolbar) continue;
    const std::string name = kToolListPrefix + std::to_string(i);
    // The tool itself is made only when the model does not have it yet; after that just its
    // caption, check mark and place in the menu are renewed.
    if (!m.tool(name)) m.addTool({.name = name, .id = 25000 + static_cast<int32_t>(i)});
    m.setCaption(name, band.caption);
    m.setChecked(name, band.visible);
    m.insertTool("viewToolbars", name);
  }
}

// Carries out a tool by its name. The click is logged before anything else, so it stands ahead of
// whatever the action logs, and a name without a branch here leaves only that line.
void DemoWindow::dispatch(const std::string& tool) {
  log.push_back("click " + tool);
  if (tool == "ID_Copy") {
    grid->copy();
  } else if (tool == "ID_Paste") {
    for (const GridCell& cell : grid->paste())
      log.push_back("pasted " + std::to_string(cell.col) + "," + std::to_string(cell.row));
  } else if (tool == "ID_Tab") {
    // With three tabs the new one is called "Tab 4" and goes in at the active tab's position. The
    // number comes from the count, not from the captions in use.
    tabs->insertTab(tabs->activeTab(), "Tab " + std::to_string(tabs->count() + 1));
  } else if (tool == "mnuEdit_RenameTab") {
    // The index is taken before the input box opens, so the tab that gave the suggested name is
    // the one renamed. An empty answer leaves the caption as it is.
    const int active = tabs->activeTab();
    const std::string name = win::inputBox("Enter a new name for this tab:", "Rename Tab", tabs->caption(active));
    if (!name.empty()) tabs->setCaption(active, name);
  } else if (tool == "ID_StopSimulation") {
    const int answer =
        win::messageBox("Stop Simulation?", "VEXA", win::MB_OKCANCEL | win::MB_ICONQUESTION | win::MB_SYSTEMMODAL);
    // Anything but OK, such as closing the box, counts as going on.
    log.push_back(answer == win::IDOK ? "stopped" : "going on");
  } else if (tool == "ID_VexaOpen") {
    const auto file = showFileDialog(this, {.title = "Open", .filter = "Results (*.vxr)|*.vxr"});
    // When no file was chosen the panel goes back to "Ready".
    status->setText("ActionLabel", file ? *file : "Ready");
  } else if (tool == "ID_VexaSimulate") {
    // The bar is reset and put in place before it shows, so no old value or position appears. The
    // panel's rectangle is asked for at every start, as the window may have been resized since the
    // last.
    progress->setValue(0);
    progress->placeIn(status, status->panelRect(status->panelIndex("ProgressBar")));
    progress->show();
    progressTimer->setEnabled(true);
  } else if (tool == "ID_rtOnOff") {
    // The new state is worked out once and used for both the tool and its toolbar, so this click
    // leaves the two in agreement.
    const bool on = !toolbar.model().tool(tool)->checked;
    toolbar.model().setChecked(tool, on);
    toolbar.model().setBandVisible("RealTimeToolbar", on);
  } else if (tool == "ID_Cascade") {
    cascadeWindows(*area);
  } else if (tool == "ID_Tile") {
    tileWindowsHorizontally(*area);
  } else if (tool.rfind(kToolListPrefix, 0) == 0) {
    // "mnuView_Toolbars_List_#7" is cut down to "7" and looks up band 7, whose visibility is then
    // turned over. An index past the last band makes at() throw.
    const Band& band = toolbar.model().bands().at(std::stoul(tool.substr(std::string(kToolListPrefix).size())));
    toolbar.model().setBandVisible(band.name, !band.visible);
  }
}

// The toolbar gets each key first, so menu keys work while the main window has the focus. A key it
// takes is not passed to QMainWindow, which would otherwise handle it a second time.
void DemoWindow::keyPressEvent(QKeyEvent* event) {
  if (toolbar.forwardKey(event->key(), event->modifiers())) {
    log.push_back("key to toolbar");
    return;
  }
  QMainWindow::keyPressEvent(event);
}

}  // namespace vexa::ui
