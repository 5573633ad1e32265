// The model window over its project: the model tab and fit tabs on the tab strip with the left panel that
// each shows, adding, finding, activating, swapping and deleting tabs, the window lists of the tabs, the
// busy refusal, and the nesting counters of painting and polling. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QWidget>

#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/tree_view.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "frame_window.h"
#include "messages.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::ui::testing::grabToPng;
using vexa::ui::testing::settle;

// The fixture for the tests below. Its helpers go through the Project and read back from the tab
// strip widget, so a test compares what was asked of the project with what the frame shows. It
// adds no state of its own: the program and the scripted message boxes come from the base class.
class FrameTest : public testing::ProgramTest {
 protected:
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and cannot
  // stand in a function that returns a reference.
  Project& newProject() {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    return *application.project();
  }
  // The place in before counts from 1 with the model tab as 1, so 2 puts the new tab right after
  // the model tab. The default 0 appends it at the end.
  PTab& addFitTab(Project& project, int before = 0) {
    PTab* tab = nullptr;
    EXPECT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, before, true), 0);
    return *tab;
  }
  // Reads the captions from the widget, left to right, not from the project's own collection, so a
  // strip that fell out of step with the project would show. Positions here count from 0, while
  // PTab::index() and Tabs().Item() count from 1.
  std::vector<std::string> strip() {
    std::vector<std::string> captions;
    auto& tabs = program_.frame().tabStrip();
    for (int i = 0; i < tabs.count(); ++i) captions.push_back(tabs.caption(i));
    return captions;
  }
};

// A window of the tab's list as the windows of every kind offer themselves to it.
class TestWindow : public ModelWindow {
 public:
  // The list must be the one the window is then added to, because CloseWindow takes the window out
  // of this list. Only a reference is kept, so the list has to outlive any call to CloseWindow.
  TestWindow(Windows& list, WindowKind kind) : list_(list), kind_(kind) {}
  WindowKind Kind() const override { return kind_; }
  QWidget* Form() override { return &form_; }
  // The number is read at the moment of drawing. A caption therefore changes after a renumbering
  // only if the list has the window draw its caption again, which is what the renumbering test
  // checks.
  void DrawWindowCaption() override { caption = "Window " + std::to_string(UniqueCaptionID()); }
  // Keeps the message codes in order of arrival and drops both arguments, so tests can check which
  // messages came and how many.
  void WinMsg(int32_t message, const vexa::automation::Variant&, const vexa::automation::Variant&) override {
    messages.push_back(message);
  }
  // The tests hold a shared_ptr of their own to each window, so the object outlives its removal
  // and can still be asked about afterwards.
  void CloseWindow() override { list_.RemoveWindow(*this); }

  std::string caption;
  std::vector<int32_t> messages;

 private:
  Windows& list_;
  WindowKind kind_;
  // A QWidget needs a running QApplication when it is built, so a TestWindow can only be made
  // inside a test, after the program is up.
  QWidget form_;
};

TEST_F(FrameTest, ANewProjectShowsTheModelTabWithTheExplorer) {
  Project& project = newProject();
  Application& application = *program_.application;
  EXPECT_EQ(application.ShowWindow(), 0);
  settle();
  FrameWindow& frame = program_.frame();
  EXPECT_TRUE(frame.isVisible());
  EXPECT_EQ(strip(), std::vector<std::string>{"Model"});
  // Guards the comparison that follows, which two null pointers would satisfy as well.
  ASSERT_NE(project.ActiveTab(), nullptr);
  EXPECT_EQ(project.ActiveTab(), project.IOTab());
  EXPECT_TRUE(frame.leftPanel().isVisible());
  EXPECT_TRUE(frame.explorer().isVisible());
  EXPECT_EQ(application.StatusBar(false), "Ready");
  EXPECT_TRUE(project.InDefaultState()) << "making the project changed nothing of it";
  EXPECT_FALSE(project.FileIsDirty());
  EXPECT_EQ(frame.windowTitle().toStdString(), "VEXA - Model");
  EXPECT_FALSE(grabToPng(frame, "vxkmodel_frame_model_tab").empty());
}

// The explorer at the left panel's opening width: a node whose name runs past the panel's edge shows the whole
// name in a tip over it when the pointer rests on it; a node shown whole shows none.
TEST_F(FrameTest, TheExplorerShowsANameCutAtThePanelsEdgeWholeOnHovering) {
  newProject();
  ASSERT_EQ(program_.application->ShowWindow(), 0);
  settle();
  vexa::ui::TreeView& explorer = program_.frame().explorer();
  // The first argument is the key of the parent, empty for a root, so each root is added before
  // its children.
  ASSERT_TRUE(explorer.addNode("", "outputroot:Book.xlsx", "Outputs"));
  ASSERT_TRUE(explorer.addNode("outputroot:Book.xlsx", "output:B15", "B15 - NPV"));
  ASSERT_TRUE(explorer.addNode("", "inputroot:Book.xlsx", "Inputs"));
  ASSERT_TRUE(explorer.addNode("inputroot:Book.xlsx", "input:1:B4", "B4 - Market size (units)"));
  ASSERT_TRUE(explorer.addNode("inputroot:Book.xlsx", "input:1:B6", "B6 - Price per unit"));
  // Children of a collapsed node have no place on screen, and the loop below needs a non-empty
  // rectangle for every node it hovers.
  for (const char* root : {"outputroot:Book.xlsx", "inputroot:Book.xlsx"})
    ASSERT_TRUE(explorer.setExpanded(root, true));
  settle();
  auto* tree = explorer.findChild<QTreeWidget*>();
  ASSERT_NE(tree, nullptr);
  // Item views receive their tooltip events on the viewport, not on the tree widget itself, so the
  // viewport is both the target and the coordinate system of the hover.
  QWidget& view = *tree->viewport();
  EXPECT_FALSE(grabToPng(program_.frame(), "vxkmodel_frame_explorer_opening_width").empty());
  // The order matters: the two cut nodes come first, so the first whole node, output:B15, is
  // hovered while a tip is still up and must make it go.
  const struct {
    const char* key;
    bool cut;  // at the panel's opening width
  } nodes[] = {{"input:1:B4", true}, {"input:1:B6", true}, {"output:B15", false}, {"inputroot:Book.xlsx", false}};
  for (const auto& node : nodes) {
    const std::string text = explorer.text(node.key);
    const QRect place = explorer.nodeRect(node.key);
    ASSERT_FALSE(place.isEmpty()) << text;
    const int textEnd = place.left() + explorer.textWidth(text);
    // Checks the premise before the behaviour: should fonts or the panel's width change so that a
    // name no longer runs past the edge, the test stops here with the measured numbers instead of
    // reporting a missing tip.
    ASSERT_EQ(textEnd > view.width(), node.cut)
        << text << " ends at " << textEnd << " in a view " << view.width() << " wide";
    // The node's rectangle is in the explorer's coordinates and the event needs the viewport's,
    // plus the same point on the screen.
    const QPoint at = view.mapFrom(&explorer, place.center());
    // Sending the help event directly stands for the pointer having rested, so the test need not
    // wait out the tooltip delay.
    QHelpEvent hover(QEvent::ToolTip, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &hover);
    settle();
    // Qt shows a tooltip as a top-level QLabel with this object name and has no public call that
    // returns it, hence the search through all top-level widgets. Gives null when no tip is
    // visible.
    const auto shownTip = [] {
      for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->isVisible() && shown->objectName() == "qtooltip_label") return qobject_cast<QLabel*>(shown);
      return static_cast<QLabel*>(nullptr);
    };
    if (node.cut) {
      QLabel* tip = shownTip();
      ASSERT_NE(tip, nullptr) << "hovering " << text << " shows no tip";
      EXPECT_EQ(tip->text().toStdString(), text);
      // The tip must be at least as wide as the text on a single line, otherwise the tip would
      // itself cut or wrap the name.
      EXPECT_GE(tip->contentsRect().width(), tip->fontMetrics().horizontalAdvance(tip->text())) << text;
      EXPECT_FALSE(grabToPng(*tip, "vxkmodel_frame_explorer_tip").empty());
    } else {
      // The tip of the node before goes.
      EXPECT_TRUE(vexa::ui::testing::waitUntil([&] { return shownTip() == nullptr; }, 10000))
          << "hovering " << text << ", shown whole, shows the tip \"" << shownTip()->text().toStdString() << "\"";
    }
  }
}

TEST_F(FrameTest, AFitTabShowsItsDataGridInTheLeftPanel) {
  Project& project = newProject();
  program_.application->ShowWindow();
  PTab& fit = addFitTab(project);
  settle();
  // The extra parentheses keep the commas of the braced list from being read as separate macro
  // arguments.
  EXPECT_EQ(strip(), (std::vector<std::string>{"Model", "Fit1"}));
  EXPECT_EQ(project.ActiveTab(), &fit);
  ASSERT_NE(fit.inputData(), nullptr);
  vexa::ui::Grid* grid = fit.inputData()->Spread();
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->isVisible());
  EXPECT_EQ(grid->text(1, 0), "Samples");
  EXPECT_FALSE(program_.frame().explorer().isVisible()) << "the explorer belongs to the model tab";
  // Row 0 holds the heading, so the data start at row 1. std::to_string writes six decimals and
  // substr keeps four characters: row 1 gives 11.500000 and so 11.5, row 6 gives 19.0.
  for (int row = 1; row <= 6; ++row) grid->setText(1, row, std::to_string(10 + row * 1.5).substr(0, 4));
  settle();
  EXPECT_FALSE(grabToPng(program_.frame(), "vxkmodel_frame_fit_tab").empty());

  // Clicking the model tab on the strip brings the explorer back and hides the grid.
  ASSERT_TRUE(vexa::ui::testing::clickTab(program_.frame().tabStrip(), 0));
  settle();
  EXPECT_EQ(project.ActiveTab(), project.IOTab());
  EXPECT_FALSE(grid->isVisible());
  EXPECT_TRUE(program_.frame().explorer().isVisible());
}

TEST_F(FrameTest, TabsAreFoundByStripIndexNameAndId) {
  Project& project = newProject();
  PTab& first = addFitTab(project);
  PTab& inserted = addFitTab(project, 2);  // before Fit1
  EXPECT_EQ(strip(), (std::vector<std::string>{"Model", "Fit2", "Fit1"}));
  // The tab was added second but stands third on the strip, after Model and Fit2, so the two ways
  // of counting give different answers here.
  EXPECT_EQ(project.Tabs().Item(3), &first) << "the index is the place on the strip, not in the collection";
  EXPECT_EQ(project.Tabs().Item(2), &inserted);
  // The lookup by name ignores case: the caption is Fit1.
  EXPECT_EQ(project.Tabs().Item(std::string("fit1")), &first);
  EXPECT_EQ(project.Tabs().Item(std::string("Fit9")), nullptr);
  EXPECT_EQ(project.Tabs().LocateByGuid(first.UniqueID()), &first);
  EXPECT_NE(first.UniqueID(), inserted.UniqueID());
  PTab* model = nullptr;
  EXPECT_EQ(project.Tabs().AddTab(kModelTab, &model, true, 0, false), -4306);
}

TEST_F(FrameTest, TheThirtyThirdTabIsRefusedWithTheMessage) {
  Project& project = newProject();
  // Starts at 1 because the model tab already counts towards the limit: with 32 allowed, 31 fit
  // tabs fill the strip.
  for (int i = 1; i < kMaxTabs; ++i) addFitTab(project);
  EXPECT_EQ(project.Tabs().Count(), kMaxTabs);
  PTab* tab = nullptr;
  // The third argument decides whether a refusal is also shown to the user. The return code is the
  // same either way, but only the call with true brings up a box.
  EXPECT_EQ(project.Tabs().AddTab(kFitTab, &tab, false, 0, true), -4312);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(project.Tabs().AddTab(kFitTab, &tab, true, 0, true), -4312);
  ASSERT_EQ(boxes_.shown().size(), 1U);
  EXPECT_EQ(boxes_.shown()[0].text, "Tab could not be created.  There is a limit of 32 tabs per simulation file.");
  EXPECT_EQ(boxes_.shown()[0].caption, "VEXA");
}

TEST_F(FrameTest, DeletingATabActivatesItsNeighbour) {
  Project& project = newProject();
  PTab& fit1 = addFitTab(project);
  PTab& fit2 = addFitTab(project);
  PTab& fit3 = addFitTab(project);
  EXPECT_EQ(project.IOTab()->Delete(false), -4305);

  fit3.Activate();
  EXPECT_EQ(fit3.Delete(false), 0) << "the last tab of the strip";
  // No tab follows the last one, so the one before it takes over.
  EXPECT_EQ(project.ActiveTab(), &fit2);
  EXPECT_EQ(strip(), (std::vector<std::string>{"Model", "Fit1", "Fit2"}));

  fit1.Activate();
  // Delete(true) asks first, and its box takes the queued answer, so the answer must be queued
  // before the call. No leaves the tab in place and returns a non-zero code.
  boxes_.queueAnswer(vexa::win::IDNO);
  EXPECT_EQ(fit1.Delete(true), -4003);
  boxes_.queueAnswer(vexa::win::IDYES);
  EXPECT_EQ(fit1.Delete(true), 0);
  EXPECT_EQ(project.ActiveTab(), &fit2) << "the tab after the deleted one";
  // Fit2 moves up from index 3 to 2 as the gap closes.
  EXPECT_EQ(fit2.index(), 2);
  EXPECT_EQ(strip(), (std::vector<std::string>{"Model", "Fit2"}));
}

TEST_F(FrameTest, DraggingAFitTabOverItsNeighbourSwapsThemButNeverTheModelTab) {
  Project& project = newProject();
  program_.application->ShowWindow();
  PTab& fit1 = addFitTab(project);
  PTab& fit2 = addFitTab(project);
  settle();
  auto& tabs = program_.frame().tabStrip();
  // The drag takes strip positions from 0: position 2 is Fit2 and 1 is Fit1. The indexes checked
  // below count from 1, so Fit2 ends at 2.
  ASSERT_TRUE(vexa::ui::testing::dragTab(tabs, 2, 1));
  settle();
  EXPECT_EQ(strip(), (std::vector<std::string>{"Model", "Fit2", "Fit1"}));
  EXPECT_EQ(fit2.index(), 2);
  EXPECT_EQ(fit1.index(), 3);
  EXPECT_EQ(project.ActiveTab(), &fit2);

  // The helper reports only that the mouse gesture was made. Whether the swap was refused shows in
  // the strip alone.
  ASSERT_TRUE(vexa::ui::testing::dragTab(tabs, 1, 0));
  settle();
  EXPECT_EQ(strip(), (std::vector<std::string>{"Model", "Fit2", "Fit1"})) << "the model tab stays first";
}

TEST_F(FrameTest, ActivatingTheActiveTabChangesNothing) {
  Project& project = newProject();
  PTab& fit = addFitTab(project);
  // A null pointer is accepted for the new tab when the caller has no use for it.
  EXPECT_EQ(project.Tabs().AddTab(kFitTab, nullptr, true, 0, false), 0);
  // A project saved now would be clean: only a change may make it dirty again.
  project.NewSimulationResultsAvailable();
  EXPECT_TRUE(project.ResultsAreDirty());
  const bool wasDirty = project.FileIsDirty();
  fit.Activate();
  EXPECT_EQ(project.FileIsDirty(), wasDirty);
  EXPECT_EQ(project.ActiveTab(), &fit);
}

TEST_F(FrameTest, RenamingAFitTabTellsTheWindowsAndTheStrip) {
  Project& project = newProject();
  PTab& fit = addFitTab(project);
  // The window sits in the model tab's list, not in that of the renamed tab, so the message has to
  // travel beyond the tab it concerns.
  auto window = std::make_shared<TestWindow>(project.IOTab()->windows(), WindowKind::Correlation);
  project.IOTab()->windows().AddWindow(window, false);
  vexa::win::testing::ScriptedInputBoxes inputs;
  inputs.queueAnswer("Sales data");
  EXPECT_EQ(fit.Rename(), "Sales data");
  EXPECT_EQ(strip()[1], "Sales data");
  // Comparing the whole vector also checks that the message came exactly once.
  EXPECT_EQ(window->messages, std::vector<int32_t>{kTabRenamed});
  inputs.queueAnswer("");
  EXPECT_EQ(fit.Rename(), "Sales data") << "an empty answer keeps the name";
}

TEST_F(FrameTest, WindowsOfAKindAreNumberedAndRenumberedWhenOneCloses) {
  Project& project = newProject();
  PTab& fit = addFitTab(project);
  Windows& windows = fit.windows();
  auto first = std::make_shared<TestWindow>(windows, WindowKind::FitResults);
  auto other = std::make_shared<TestWindow>(windows, WindowKind::Artist);
  auto second = std::make_shared<TestWindow>(windows, WindowKind::FitResults);
  windows.AddWindow(first, true);
  windows.AddWindow(other, true);
  windows.AddWindow(second, true);
  // Each kind is numbered by itself: the two FitResults windows get 1 and 2, and the Artist window
  // added between them gets its own 1.
  EXPECT_EQ(first->caption, "Window 1");
  EXPECT_EQ(second->caption, "Window 2");
  EXPECT_EQ(other->caption, "Window 1");
  EXPECT_EQ(windows.topWindow(), second.get());
  EXPECT_EQ(fit.activeWindowType(), WindowKind::FitResults);
  // Positions count from 1 at the top, and a window added later lies above the earlier ones:
  // second is 1, other 2 and first 3.
  EXPECT_EQ(windows.IndexOf(*first), 3);

  first->CloseWindow();
  EXPECT_EQ(second->UniqueCaptionID(), 1);
  EXPECT_EQ(second->caption, "Window 1");
  EXPECT_EQ(other->UniqueCaptionID(), 1);
  EXPECT_EQ(windows.IndexOf(*first), -1);
  windows.setTopWindow(*other);
  EXPECT_EQ(windows.Item(1), other.get());

  // Sent through the project, the message reaches windows in a fit tab's list. Only the last one
  // is compared, as others may have come before it.
  project.BroadcastWinMsg(kModelChanged, 0, 0);
  EXPECT_EQ(other->messages.back(), kModelChanged);
}

TEST_F(FrameTest, ABusyProgramRefusesWithTheMessage) {
  Application& application = initialised();
  EXPECT_FALSE(application.BusyDoingSomething(true));
  application.SetExecutionMode(kSimulating);
  // The argument only decides whether the box is shown; the answer is true in both cases while the
  // mode is kSimulating.
  EXPECT_TRUE(application.BusyDoingSomething(false));
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_TRUE(application.BusyDoingSomething(true));
  ASSERT_EQ(boxes_.shown().size(), 1U);
  EXPECT_EQ(boxes_.shown()[0].text, "VEXA - Model is busy performing another action.");
}

TEST_F(FrameTest, PaintingAndPollingStopWhileTheirCountersAreAboveZero) {
  initialised();
  FrameWindow& frame = program_.frame();
  // LockWindow returns whether painting is still stopped after the call. The count goes 1, 2, 1,
  // 0, so the results are true, true, true, false; without an argument it only asks.
  EXPECT_TRUE(frame.LockWindow(true));
  EXPECT_TRUE(frame.LockWindow(true));
  EXPECT_TRUE(frame.LockWindow(false));
  EXPECT_EQ(vexa::ui::lockedWindow(), &frame) << "one False of two Trues leaves painting stopped";
  EXPECT_FALSE(frame.LockWindow(false));
  EXPECT_EQ(vexa::ui::lockedWindow(), nullptr);
  EXPECT_FALSE(frame.LockWindow());

  frame.FreezePoll(true);
  frame.FreezePoll(true);
  frame.FreezePoll(false);
  EXPECT_FALSE(frame.pollRunning());
  frame.FreezePoll(false);
  EXPECT_TRUE(frame.pollRunning());

  // A message box freezes the poll while it is up.
  bool pollDuringBox = true;
  // Starting from true, pollDuringBox can become false only if this answerer really runs, so a box
  // that never appeared would fail the test too.
  vexa::win::setMessageBoxAnswerer([&](const vexa::win::MessageBoxRequest&) {
    pollDuringBox = frame.pollRunning();
    return vexa::win::IDOK;
  });
  ShowMessage("x");
  // The answerer refers to local variables of this test, so it must be taken out before they go
  // out of scope.
  vexa::win::setMessageBoxAnswerer({});
  EXPECT_FALSE(pollDuringBox);
  EXPECT_TRUE(frame.pollRunning());
}

// The left panel's right edge, beside the explorer, sizes the panel with the mouse, within the frame.
TEST_F(FrameTest, TheLeftPanelKeepsItsWidthWithinTheFrame) {
  Project& project = newProject();
  PTab& model = *project.IOTab();
  (void)program_.application->ShowWindow();
  vexa::ui::testing::settle();
  QWidget& panel = program_.frame().leftPanel();
  // A function rather than a fixed point, because the edge moves with each drag. It gives the last
  // pixel column of the panel at half its height.
  const auto edge = [&] { return QPoint(panel.width() - 1, panel.height() / 2); };
  ASSERT_FALSE(program_.frame().explorer().geometry().contains(edge())) << "the explorer leaves the edge free";
  ASSERT_TRUE(vexa::ui::testing::hoverAt(panel, edge()));
  EXPECT_EQ(panel.cursor().shape(), Qt::SizeHorCursor);

  // Wider: the pointer's place plus 25 twips; the explorer follows.
  // The drag goes on over the windows beside the panel: points of the frame.
  FrameWindow& frame = program_.frame();
  const auto inFrame = [&](QPoint at) { return panel.mapTo(&frame, at); };
  // The starting point is kept, since the expected width is worked out from where the edge was
  // before the drag.
  const QPoint from = edge();
  ASSERT_TRUE(vexa::ui::testing::dragMouse(frame, inFrame(from), inFrame(from + QPoint(60, 0))));
  // At 96 dpi a pixel is 15 twips, so an edge at x 199 dragged by 60 gives 259 * 15 + 25 = 3910
  // twips.
  EXPECT_EQ(model.LeftPanelWidth(), vexa::ui::pixelsToTwips(from.x() + 60) + 25);
  EXPECT_EQ(panel.width(), vexa::ui::twipsToPixels(model.LeftPanelWidth()));
  // The explorer fills the panel except for a strip of at most 3 pixels, which is left for
  // grabbing the edge.
  EXPECT_GT(program_.frame().explorer().width(), panel.width() - 4);
  EXPECT_TRUE(project.FileIsDirty());
  EXPECT_FALSE(vexa::ui::testing::grabToPng(program_.frame(), "vxkmodel_frame_left_panel_widened").empty());

  // Never below 1200 twips, and 1200 twips of the frame stay free at the right.
  ASSERT_TRUE(vexa::ui::testing::dragMouse(frame, inFrame(edge()), inFrame(QPoint(5, edge().y()))));
  EXPECT_EQ(model.LeftPanelWidth(), 1200);
  // The target is already a point of the frame and is not mapped. It lies 2 pixels from the right
  // edge, far inside the 1200 twips kept free, so the upper limit decides the width.
  ASSERT_TRUE(vexa::ui::testing::dragMouse(frame, inFrame(edge()), QPoint(frame.width() - 2, inFrame(edge()).y())));
  EXPECT_EQ(model.LeftPanelWidth(), vexa::ui::pixelsToTwips(frame.width()) - 1200);

  model.SetDisplayLeftPanel(false);
  // isVisibleTo looks at the panel's own hidden state relative to the frame, whether or not the
  // frame itself is on screen.
  EXPECT_FALSE(program_.frame().leftPanel().isVisibleTo(&program_.frame()));
}

TEST_F(FrameTest, ANewProjectAsksBeforeReplacingAChangedOne) {
  Project& project = newProject();
  addFitTab(project);
  Application& application = *program_.application;
  boxes_.queueAnswer(vexa::win::IDCANCEL);
  // Cancel gives the same code as a deletion answered with No, and the old project stays with its
  // two tabs.
  EXPECT_EQ(application.NewProject(true), -4003);
  EXPECT_EQ(application.project()->Tabs().Count(), 2);
  EXPECT_EQ(boxes_.shown().back().text,
            "Do you want to save the changes to the current simulation file before creating the new one?");
  boxes_.queueAnswer(vexa::win::IDNO);
  EXPECT_EQ(application.NewProject(true), 0) << "not saved";
  // The project is fetched from the application again, because the reference taken at the start
  // belongs to the project just replaced.
  EXPECT_EQ(application.project()->Tabs().Count(), 1);
  application.SetDisplayAlerts(false);
  // Changes the new project, so that there would be something to ask about if alerts were still
  // on.
  addFitTab(*application.project());
  EXPECT_EQ(application.NewProject(), 0) << "without alerts nothing is asked";
  // Still the two boxes from the calls above: the third call added none.
  EXPECT_EQ(boxes_.shown().size(), 2U);
  EXPECT_EQ(strip(), std::vector<std::string>{"Model"});
}

}  // namespace
}  // namespace vxkmodel
