// The model window's tools beyond the model commands: the graph tools acting on the graph of the window in
// front, the toolbar definition the window loads with its button bands, the toolbars and window lists of the
// View and Window menus, the ring of workbook-opened notifications, and the question before a run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QTabWidget>
#include <QToolBar>

#include <filesystem>

#include <vexa/automation/dispatch.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/probe_client.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>
#include <vexa/ui/toolbar_model.h>
#include <vexa/win/ini.h>
#include <vexa/win/message_box.h>

#include "artist_window.h"
#include "commands.h"
#include "communication_ring.h"
#include "define_distribution.h"
#include "frame_window.h"
#include "graph_definition.h"
#include "graph_view.h"
#include "new_windows.h"
#include "program_fixture.h"
#include "project.h"
#include "server.h"

namespace vxkmodel {
namespace {

using vexa::ui::testing::chooseComboEntry;
using vexa::ui::testing::clickTool;
using vexa::ui::testing::findControl;
using vexa::ui::testing::menuTexts;
using vexa::ui::testing::settle;
using vexa::ui::testing::waitUntil;

// Each test starts from newProject(), which brings up the application. The accessors below reach
// the toolbar through the running program on each call, so they cannot be used before it is
// started.
class FrameToolsTest : public testing::ProgramTest {
 protected:
  // Uses EXPECT because the ASSERT macros can only stand in functions returning void. A failed
  // step is therefore reported while the code runs on to the return.
  Project& newProject() {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    EXPECT_EQ(application.ShowWindow(), 0);
    return *application.project();
  }
  vexa::ui::Toolbar& toolbar() { return program_.frame().toolbar(); }
  // Looks the tool up again on each call, so a test reads the state of that moment. The name must
  // be one the model knows, as the result is dereferenced at once.
  const vexa::ui::Tool& tool(const char* name) { return *toolbar().model().tool(name); }
};

// Lets pending events finish first, so the grab shows the view after the last change. The result
// is a QImage because two of those can be compared by their pixels.
QImage Picture(GraphView& view) {
  settle();
  return view.grab().toImage();
}

TEST_F(FrameToolsTest, TheGraphToolsChangeTheGraphOfTheWindowInFront) {
  Project& project = newProject();
  Application& application = *program_.application;
  // The refresh sets the enabled states and the list for a project without a graph window, which
  // gives the baseline that the checks after the window opens differ from.
  Commands::ConfigureAllInterfaceElements(application, false);
  for (const char* name : {"mnuGraph_GraphType", "mnuGraph_DensityArea", "mnuGraph_CumAscLine", "mnuGraph_FormatGraph",
                           "mnuGraph_GraphInExcel", "mnuFile_Print"})
    EXPECT_FALSE(tool(name).enabled) << name << " without a graph";
  EXPECT_EQ(tool("mnuGraph_GraphType").listIndex, -1);

  std::shared_ptr<WinDistribution> window = NewDistributionWindow(*project.ActiveTab(), 2, "=VexaNormal(10,2)");
  ASSERT_NE(window, nullptr);
  GraphDefinition& graph = window->ActiveGraph();
  GraphView& view = *window->form().graph;
  settle();
  EXPECT_TRUE(tool("mnuGraph_CumAscLine").enabled);
  EXPECT_TRUE(tool("mnuFile_Print").enabled);
  // The entries stand in the order of the curve type values, so an entry's index doubles as the
  // type. Only the fourth entry, Auto at index 3, is no type of its own.
  EXPECT_EQ(tool("mnuGraph_GraphType").listIndex, graph.CurveType());
  EXPECT_EQ(tool("mnuGraph_GraphType").list,
            (std::vector<std::string>{"Density", "Cumul. Asc.", "Cumul. Des.", "Auto"}));

  // From the Graph menu: each tool gives the graph its curve type and the first curve its style.
  struct Case {
    const char* tool;
    int32_t curveType, curveStyle;
  };
  // The order matters, as each pass must draw something different from the one before. The second
  // case keeps the ascending type and changes only the style from line to solid; the third keeps
  // solid and changes only the type to density.
  for (const Case& c : {Case{"mnuGraph_CumAscLine", kCurveCumulativeAscending, kStyleLine},
                        Case{"mnuGraph_CumAscArea", kCurveCumulativeAscending, kStyleSolid},
                        Case{"mnuGraph_DensityArea", kCurveDensity, kStyleSolid}}) {
    SCOPED_TRACE(c.tool);
    const QImage before = Picture(view);
    ASSERT_TRUE(clickTool(toolbar(), c.tool));
    EXPECT_EQ(graph.CurveType(), c.curveType);
    EXPECT_EQ(graph.Curves(1).CurveStyle, c.curveStyle);
    // Choosing a type by hand ends the automatic choice, even where the chosen type is the one the
    // graph would have picked itself.
    EXPECT_FALSE(graph.CurveTypeIsAuto);
    EXPECT_EQ(tool("mnuGraph_GraphType").listIndex, c.curveType) << "the list follows";
    EXPECT_NE(Picture(view), before) << "the graph is drawn again";
  }
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_graph_tools_density_area").empty());

  // From the graph toolbar's list: a curve type, then automatic, which leaves the type to the graph.
  ASSERT_TRUE(toolbar().toolBar("TBGraph") && toolbar().toolBar("TBGraph")->isVisible());
  ASSERT_TRUE(chooseComboEntry(toolbar(), "mnuGraph_GraphType", kCurveCumulativeDescending));
  EXPECT_EQ(graph.CurveType(), kCurveCumulativeDescending);
  EXPECT_FALSE(graph.CurveTypeIsAuto);
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_graph_tools_descending").empty());
  // Entry 3 sets the automatic flag instead of a curve type. The list does not stay at 3
  // afterwards: it moves to the type the graph settles on, its default one.
  ASSERT_TRUE(chooseComboEntry(toolbar(), "mnuGraph_GraphType", 3));
  EXPECT_TRUE(graph.CurveTypeIsAuto);
  EXPECT_EQ(graph.CurveType(), graph.DefaultCurveType());
  EXPECT_EQ(tool("mnuGraph_GraphType").listIndex, graph.CurveType());

  // A change the graph makes itself reaches the tools too.
  graph.SetCurveType(kCurveCumulativeAscending);
  // This change came through the graph and not through a tool, so pending events are let through
  // before the list is read.
  settle();
  EXPECT_EQ(tool("mnuGraph_GraphType").listIndex, kCurveCumulativeAscending);

  // The right button over the graph opens the graph pop-up with the same tools.
  graph.MouseEvent(2, 2, view.width() / 2.0, view.height() / 2.0);
  QMenu* popup = toolbar().menu("mnuGraphPopup");
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_EQ(menuTexts(*popup).front(), "Graph &Type");
  popup->hide();

  window->CloseWindow();
  // The references graph and view lead into this window and must not be used from here on.
  window.reset();
  Commands::ConfigureAllInterfaceElements(application, false);
  EXPECT_FALSE(tool("mnuGraph_CumAscLine").enabled) << "no graph in front any more";
  EXPECT_EQ(tool("mnuGraph_GraphType").listIndex, -1);
}

TEST_F(FrameToolsTest, TheWindowLoadsItsToolbarDefinitionWithTheButtonBands) {
  newProject();
  const vexa::ui::ToolbarModel& tools = toolbar().model();
  for (const char* band : {"mnuMain", "mnuFile", "mnuGraph", "mnuGraphPopup", "mnuWindow", "TBStandard", "TBGraph",
                           "TBArtist", "TBCorrelation"})
    EXPECT_NE(tools.band(band), nullptr) << band;
  // Every button of a toolbar band has a picture.
  for (const vexa::ui::Band& band : tools.bands()) {
    // Menu bands are passed over, since the picture rule holds for toolbar bands alone. Within
    // those, tools that are not plain buttons, such as the graph type list, need no picture
    // either.
    if (band.kind != vexa::ui::BandKind::Toolbar) continue;
    for (const std::string& name : band.tools) {
      const vexa::ui::Tool& button = *tools.tool(name);
      if (button.kind == vexa::ui::ToolKind::Button) {
        EXPECT_FALSE(button.picture.empty()) << name;
      }
    }
  }
  EXPECT_FALSE(tools.band("TBArtist")->visible) << "shown only with an artist window in front";
  settle();
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_frame_toolbars").empty());
}

TEST_F(FrameToolsTest, TheToolbarsMenuListsTheToolbarsAndSwitchesThem) {
  newProject();
  program_.frame().show();
  settle();
  // The list is built as its menu opens under the pointer, and its entries show and hide their toolbar; Reset
  // and Customize... below them.
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "View › Toolbars › Standard"));
  QMenu* menu = toolbar().menu("mnuTBPopup");
  ASSERT_NE(menu, nullptr);
  const std::vector<std::string> texts = menuTexts(*menu);
  // Guards the lookups counted from the end below: with fewer entries, size() - 3 could wrap round
  // to a huge unsigned index.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts.front(), "Standard");
  EXPECT_EQ(texts.back(), "&Customize...");
  EXPECT_EQ(texts[texts.size() - 2], "&Reset");
  EXPECT_EQ(texts[texts.size() - 3], "-");
  // The entries of the list are named after the band's index in the model, so a band at index 5
  // would have the tool mnuView_Toolbars_List_#5. The index is looked up to keep the test
  // independent of the order of the bands.
  const int standard = toolbar().model().bandIndex("TBStandard");
  const std::string toggle = "mnuView_Toolbars_List_#" + std::to_string(standard);
  // The first choice of Standard above has already switched the band off, and the second one below
  // switches it on again.
  EXPECT_FALSE(toolbar().model().band("TBStandard")->visible);
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "View › Toolbars › Standard"));
  EXPECT_TRUE(toolbar().model().band("TBStandard")->visible);
  // The tick was set when the menu opened, before the click changed the band, so it still tells
  // the earlier state. It is brought up to date at the next opening.
  EXPECT_FALSE(tool(toggle.c_str()).checked) << "the list opened showing the band hidden";

  // Reset asks first; No keeps the user's toolbars, Yes brings back the default ones.
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "View › Toolbars › Standard"));
  // The band has to be hidden before Reset is tried. No must then leave it hidden and Yes must
  // show it; from a visible band both answers would look the same.
  ASSERT_FALSE(toolbar().model().band("TBStandard")->visible);
  // Answers are queued before the boxes open and are used in order, so No belongs to the first
  // pass of the loop and Yes to the second. Swapping one list without the other would break the
  // checks.
  boxes_.queueAnswer(vexa::win::IDNO);
  boxes_.queueAnswer(vexa::win::IDYES);
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "Yes" : "No");
    ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "View › Toolbars › Reset"));
    settle();
    EXPECT_EQ(toolbar().model().band("TBStandard")->visible, reset);
    EXPECT_EQ(toolbar().toolBar("TBStandard")->isVisible(), reset) << "as drawn";
  }
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown().back().text,
            "This action will reset the VEXA - Model toolbars to their default configuration.  Proceed?");

  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.frame(), "View › Toolbars › Customize..."));
  EXPECT_TRUE(waitUntil([&] { return findControl<QDialog>(program_.frame(), "ToolbarCustomize") != nullptr; }, 2000));
  // Looked up again under an if, so a dialog that did not appear stays a reported failure and is
  // not dereferenced as null.
  if (auto* dialog = findControl<QDialog>(program_.frame(), "ToolbarCustomize")) dialog->close();
}

// View › Toolbars › Customize...: the toolbars to show or hide, and each menu's commands with their tips.
// Opened and closed without a click, it leaves the saved project as it was.
TEST_F(FrameToolsTest, TheCustomizeDialogShowsTheToolbarsAndEachMenusCommands) {
  Project& project = newProject();
  Application& application = *program_.application;
  // The Temp folder lies within the test's own directory and is created and entered in the ini
  // before the first save, so both saves run under the same setting.
  const std::filesystem::path temp = environment_.windowsDirectory() / "temp";
  std::filesystem::create_directories(temp);
  vexa::win::writeProfileString("DIRECTORIES", "Temp", temp.string(), environment_.kestraIni());
  const std::filesystem::path before = environment_.windowsDirectory() / "before.vxk",
                              after = environment_.windowsDirectory() / "after.vxk";
  ASSERT_EQ(project.Save(before.string(), false), 0);

  Commands::ExecuteCommand(application, "mnuView_Toolbars_Customize");
  settle();
  auto* dialog = findControl<QDialog>(program_.frame(), "ToolbarCustomize");
  ASSERT_NE(dialog, nullptr);
  // The check boxes carry the names of their bands, so a box can be found by band name, and a
  // search for a menu band's name must find nothing.
  auto* standard = findControl<QCheckBox>(*dialog, "TBStandard");
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(standard->text(), "Standard");
  EXPECT_TRUE(standard->isChecked());
  EXPECT_EQ(findControl<QCheckBox>(*dialog, "mnuFile"), nullptr) << "menus are no toolbars";
  auto* pages = findControl<QTabWidget>(*dialog, "CustomizePages");
  ASSERT_NE(pages, nullptr);
  EXPECT_FALSE(vexa::ui::testing::grabToPng(*dialog, "vxkmodel_customize_toolbars").empty());
  pages->setCurrentIndex(1);
  auto* categories = findControl<QListWidget>(*dialog, "CustomizeCategories");
  auto* commands = findControl<QListWidget>(*dialog, "CustomizeCommands");
  ASSERT_TRUE(categories && commands);
  ASSERT_GT(categories->count(), 0);
  EXPECT_EQ(categories->item(0)->text(), "File");
  ASSERT_GT(commands->count(), 0);
  EXPECT_EQ(commands->item(0)->text(), "New");
  EXPECT_FALSE(commands->item(0)->icon().isNull()) << "the command's picture";
  // Selecting a row is what fills the description, which must then equal the tip the toolbar model
  // holds for that command.
  commands->setCurrentRow(0);
  EXPECT_EQ(findControl<QLabel>(*dialog, "CustomizeDescription")->text().toStdString(), tool("mnuFile_New").tip);
  EXPECT_FALSE(vexa::ui::testing::grabToPng(*dialog, "vxkmodel_customize_commands").empty());
  dialog->close();
  // Lets whatever closing the dialog sets off take place before the second save, so that a change
  // made then would show up in the file.
  settle();
  EXPECT_TRUE(toolbar().model().band("TBStandard")->visible);
  ASSERT_EQ(project.Save(after.string(), false), 0);
  const std::string saved = vexa::ui::testing::readFile(before);
  // Two empty strings would compare equal as well, so the first file must be shown to have content
  // before the comparison means anything.
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(saved, vexa::ui::testing::readFile(after)) << "the project as it was";
}

// The artist band follows the window in front until the user shows it without an artist window (always shown)
// or hides it beside one (always hidden); a choice that agrees with the window in front lets it follow again.
// The choice is kept with the toolbar layout and lasts to the next start.
TEST_F(FrameToolsTest, TheUsersChoiceForAContextBandLastsToTheNextStart) {
  Project& project = newProject();
  Application& application = *program_.application;
  PTab& tab = *project.ActiveTab();
  const std::string toggle = "mnuView_Toolbars_List_#" + std::to_string(toolbar().model().bandIndex("TBArtist"));
  std::shared_ptr<WinArtist> artist;
  // Brings about the wanted situation from either state: it opens a window only if none is held
  // and closes only one that is. It then refreshes the bands and returns whether the artist band
  // is visible, so calling it twice with the same value is harmless.
  const auto artistInFront = [&](bool inFront) {
    if (inFront && !artist) artist = NewArtistWindow(tab);
    if (!inFront && artist) {
      artist->CloseWindow();
      artist.reset();
    }
    Commands::ConfigureAllInterfaceElements(application, false);
    return toolbar().model().band("TBArtist")->visible;
  };
  struct Step {
    bool artistInFront;  // when the user shows or hides the band
    bool shownWithArtist, shownWithout;
    // The expected choice: 1 for always shown, -1 for always hidden, 0 for following the window in
    // front.
    int32_t preference;
  };
  EXPECT_TRUE(artistInFront(true));
  EXPECT_FALSE(artistInFront(false));
  // The steps build on each other, because the command flips whatever is visible at that moment.
  // In the first, no artist window is there and the band is hidden, so the flip shows it and gives
  // 1. In the second that 1 keeps it shown beside an artist, so the flip hides it and gives -1.
  // The third starts hidden from that -1, and showing it beside an artist agrees with the window,
  // giving 0. The last step leaves -1 for the restart below.
  const Step steps[] = {
      {false, true, true, 1},    // shown out of its context: always shown
      {true, false, false, -1},  // hidden beside an artist: always hidden
      {true, true, false, 0},    // shown beside an artist: follows the window again
      {false, true, true, 1},
      {true, false, false, -1},
  };
  for (const Step& step : steps) {
    artistInFront(step.artistInFront);
    Commands::ExecuteCommand(application, toggle);
    // The choice for the artist band is held in the tag of this one tool; the correlation band has
    // a tool of its own for the same purpose.
    EXPECT_EQ(tool("mnuArtist_ClearCurve").tag, step.preference);
    EXPECT_EQ(artistInFront(true), step.shownWithArtist) << step.preference;
    EXPECT_EQ(artistInFront(false), step.shownWithout) << step.preference;
  }
  // The correlation band keeps its own choice.
  EXPECT_EQ(tool("mnuCorrelation_CheckConsistency").tag, 0);
  EXPECT_FALSE(toolbar().model().band("TBCorrelation")->visible);

  // The loop ended without an artist window, so the test holds none across the shutdown. The first
  // program must end before the second starts, and project, application and tab are not to be used
  // after this.
  ShutDown(program_, false);
  ModelProgram again;
  ASSERT_EQ(Initialize(again), 0);
  ASSERT_EQ(again.application->NewProject(false), 0);
  vexa::ui::ToolbarModel& tools = again.frame().toolbar().model();
  EXPECT_EQ(tools.tool("mnuArtist_ClearCurve")->tag, -1);
  std::shared_ptr<WinArtist> next = NewArtistWindow(*again.application->project()->ActiveTab());
  ASSERT_NE(next, nullptr);
  // By its context alone the band would now appear, as an artist window has just been opened. Only
  // the -1 carried over from the first program keeps it hidden.
  Commands::ConfigureAllInterfaceElements(*again.application, false);
  EXPECT_FALSE(tools.band("TBArtist")->visible) << "still hidden beside an artist window after a restart";
  next->CloseWindow();
  ShutDown(again, false);
}

TEST_F(FrameToolsTest, TheWindowMenuListsTheTabsWindowsAndBringsOneToTheFront) {
  Project& project = newProject();
  PTab& tab = *project.ActiveTab();
  auto first = NewDistributionWindow(tab, 2, "=VexaNormal(0,1)");
  auto second = NewDistributionWindow(tab, 2, "=VexaUniform(0,1)");
  ASSERT_TRUE(first && second);
  ASSERT_EQ(tab.windows().topWindow(), second.get());
  // Emitting the signal stands in for the user opening the menu, which is when the window list is
  // built.
  emit toolbar().bandOpened("mnuWindow");
  QMenu* menu = toolbar().menu("mnuWindow");
  ASSERT_NE(menu, nullptr);
  const std::vector<std::string> texts = menuTexts(*menu);
  ASSERT_EQ(texts.size(), 5u) << "Cascade, Tile, a line, two windows";
  EXPECT_TRUE(texts[3].starts_with("&1 ")) << texts[3];
  EXPECT_TRUE(texts[4].starts_with("&2 ")) << texts[4];
  // The list is sorted by caption number: the first window made comes first, at its place 2 in the list.
  EXPECT_TRUE(tool("WindowList_#2").caption.starts_with("&1 "));
  // The number in a tool's name is the window's place from the front, while the number in its
  // caption follows the order of creation. The second window is in front, so it is #1 yet has the
  // caption number 2.
  EXPECT_TRUE(tool("WindowList_#1").checked) << "the front window is ticked";
  QMdiArea& area = program_.frame().clientArea();
  ASSERT_EQ(area.subWindowList(QMdiArea::StackingOrder).last(), second->Form());
  ASSERT_TRUE(clickTool(toolbar(), "WindowList_#2"));
  EXPECT_EQ(tab.windows().topWindow(), first.get());
  // The window chosen stands in front in the frame and is the active one, not only first in the list.
  EXPECT_EQ(area.subWindowList(QMdiArea::StackingOrder).last(), first->Form());
  EXPECT_EQ(area.activeSubWindow(), first->Form());
  emit toolbar().bandOpened("mnuWindow");
  EXPECT_EQ(menuTexts(*menu).size(), 5u) << "listed again, not twice";
  first->CloseWindow();
  second->CloseWindow();
}

TEST_F(FrameToolsTest, EditCommandsActOnTheirControlByItsKind) {
  newProject();
  Application& application = *program_.application;
  vexa::ui::Grid grid;
  grid.setMaxCols(2);
  grid.setMaxRows(3);
  grid.setEditable(true);  // a paste leaves cells kept from typing
  // Cell texts are ten times the row plus the column, so row 1 reads 11,12 and row 3 reads 31,32.
  // That makes it visible where a pasted value came from.
  for (int row = 1; row <= 3; ++row)
    for (int col = 1; col <= 2; ++col) grid.setText(col, row, std::to_string(10 * row + col));
  const auto rowText = [&](int row) { return grid.text(1, row) + "," + grid.text(2, row); };

  grid.selectBlock(1, 1, 2, 1);
  EXPECT_EQ(application.DoEditOperation(0, false, &grid), 0);
  EXPECT_EQ(rowText(1), ",") << "cut empties the block";
  // Only one cell is selected, yet the paste fills two: the cut row 11,12 is laid out from that
  // cell to the right and replaces 31,32.
  grid.selectBlock(1, 3, 1, 3);
  EXPECT_EQ(application.DoEditOperation(2, false, &grid), 0);
  EXPECT_EQ(rowText(3), "11,12") << "pasted from its first cell on";
  // A column of -1 selects the row as a whole. Row 2 still holds 21,22 at this point, so there is
  // something to clear.
  grid.selectBlock(-1, 2, -1, 2);
  EXPECT_EQ(application.DoEditOperation(3, false, &grid), 0);
  EXPECT_EQ(rowText(2), ",") << "a whole row is cleared to its last column";

  QLineEdit box("hello");
  box.selectAll();
  box.setEnabled(false);
  // The operation numbers used here are 0 for cut, 1 for copy, 2 for paste and 3 for clear.
  // Cutting would change the text and is refused for a disabled box; copying only reads it.
  EXPECT_EQ(application.DoEditOperation(0, false, &box), -4007) << "a disabled box keeps its text";
  EXPECT_EQ(box.text(), "hello");
  EXPECT_EQ(application.DoEditOperation(1, false, &box), 0) << "but lets it be copied";
  box.setEnabled(true);
  box.selectAll();
  EXPECT_EQ(application.DoEditOperation(3, false, &box), 0);
  EXPECT_EQ(box.text(), "");
  QLabel label("text");
  // A label is not a kind of control these operations handle, so even a copy returns an error.
  EXPECT_EQ(application.DoEditOperation(1, false, &label), -4604);

  // Delete in a grid clears its selection.
  grid.show();
  grid.activateWindow();
  grid.selectBlock(1, 3, 2, 3);
  grid.setFocus();
  // Activation and focus arrive through the event loop, so the test waits until the focus is in
  // the grid or one of its parts before sending the key.
  ASSERT_TRUE(vexa::ui::testing::waitUntil(
      [&] { return QApplication::focusWidget() && grid.isAncestorOf(QApplication::focusWidget()); }, 60000));
  // 46 is the Windows virtual key code of Delete, sent here without a shift state. Row 3 still
  // holds the pasted 11,12, so clearing it can be seen.
  int key = 46, shift = 0;
  EXPECT_TRUE(Commands::HandleKey(application, 1, key, shift));
  EXPECT_EQ(rowText(3), ",");
}

TEST(CommunicationRingTest, OnlyTheOwnInstancesWorkbookNotificationIsTaken) {
  struct Case {
    uint64_t wParam;
    int64_t lParam;
    bool wanted;
  };
  // Both values must match. The second and third cases carry the right instance, 7, with another
  // message number; the last has the right number with instance 8.
  for (const Case& c : {Case{210, 7, true}, Case{200, 7, false}, Case{220, 7, false}, Case{210, 8, false}}) {
    EXPECT_EQ(CommunicationRing::Wanted(c.wParam, c.lParam, 7), c.wanted) << c.wParam << " " << c.lParam;
  }
}

TEST(CommunicationRingTest, TheHundredthNameReusesTheFirstSlot) {
  CommunicationRing ring;
  // Store returns the slot it used, counted from 1, so 99 names fill the slots 1 to 99.
  for (int i = 1; i <= 99; ++i) EXPECT_EQ(ring.Store("Book" + std::to_string(i)), i);
  // The ring starts over and the new name replaces Book1, which had not been taken. A name left
  // waiting for 99 further ones is thus lost.
  EXPECT_EQ(ring.Store("Book100"), 1);
  EXPECT_EQ(ring.Take(1), "Book100");
  EXPECT_EQ(ring.Take(1), "") << "a taken slot is empty";
  EXPECT_EQ(ring.Take(99), "Book99");
  // Slot 100 lies outside the ring and reads as empty, like a slot already taken.
  EXPECT_EQ(ring.Take(100), "");
  ring.Restart();
  // Without the restart this name would have gone to slot 2, after Book100 in slot 1.
  EXPECT_EQ(ring.Store("Again"), 1);
}

TEST_F(FrameToolsTest, ARunAsksToSaveResultsThatAreNotSavedYet) {
  const auto folder = environment_.windowsDirectory();
  vexa::win::writeProfileString("DIRECTORIES", "Temp", folder.string(), environment_.kestraIni());
  Project& project = newProject();
  const auto file = folder / "before_run.vxk";
  // Gives the project its file, the same path that a Yes below writes to again.
  ASSERT_EQ(project.Save(file.string(), false), 0);
  Server server(program_);
  // Ends a run as soon as it has begun, so the next call finds the program idle. A code other than
  // 0 means no run was started, and then there is none to end.
  const auto start = [&] {
    const int16_t code = vexa::automation::call(server, "SimIsStarting").toInt16();
    if (code == 0) vexa::automation::call(server, "SimIsEnding", {false});
    return code;
  };
  EXPECT_EQ(start(), 0);
  EXPECT_TRUE(boxes_.shown().empty()) << "nothing to save";

  struct Case {
    const char* answer;
    int button;
    int16_t code;
    bool saved;
  };
  for (const Case& c : {Case{"Cancel", vexa::win::IDCANCEL, -4003, false}, Case{"No", vexa::win::IDNO, 0, false},
                        Case{"Yes", vexa::win::IDYES, 0, true}}) {
    SCOPED_TRACE(c.answer);
    // Marks the results unsaved afresh for each case, so that no case depends on what the answer
    // before it left behind.
    project.NewSimulationResultsAvailable();
    // With the file gone, its presence after the call proves that this answer saved. After Cancel
    // or No it is already missing, which remove accepts without an error.
    std::filesystem::remove(file);
    const std::size_t shown = boxes_.shown().size();
    boxes_.queueAnswer(c.button);
    EXPECT_EQ(start(), c.code);
    ASSERT_EQ(boxes_.shown().size(), shown + 1);
    EXPECT_EQ(boxes_.shown().back().text, "Save current VEXA model and results before simulating?");
    EXPECT_EQ(boxes_.shown().back().flags & vexa::win::MB_DEFBUTTON2, vexa::win::MB_DEFBUTTON2) << "No by default";
    EXPECT_EQ(std::filesystem::exists(file), c.saved);
    // Only Yes clears the mark. After No the run goes ahead with the results still counted as
    // unsaved.
    EXPECT_EQ(project.ResultsAreDirty(), !c.saved);
    // Idle for two reasons: after Cancel the run never began, and after No or Yes the helper has
    // ended it.
    EXPECT_EQ(program_.application->ExecutionMode(), kIdle);
  }

  // With alerts off nobody is asked.
  project.NewSimulationResultsAvailable();
  // The results are unsaved again and no answer is queued, so a question here would raise the
  // count of boxes. The run is expected to start without one.
  program_.application->SetDisplayAlerts(false);
  const std::size_t shown = boxes_.shown().size();
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(boxes_.shown().size(), shown);
}

}  // namespace
}  // namespace vxkmodel
