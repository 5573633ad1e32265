// The Fit Results window over the runs a user makes from the Fitting menu (offscreen): a run the fitting library
// refuses between runs that fit, a run that finds no valid fit, a tab refitted as curve data, and the runs that
// open the window (the automatic refit of edited data, a run cancelled by Esc).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vexa/charts/graphics_server.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>

#include "distributions_to_fit.h"
#include "fit_results_window.h"
#include "frame_window.h"
#include "graph_definition.h"
#include "graph_view.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

namespace kit = vexa::ui::testing;

class FitResultsWindowTest : public testing::ProgramTest {
 protected:
  // A new fit tab of the model window, chosen from the Insert menu.
  PTab& newFitTab() {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    EXPECT_EQ(application.ShowWindow(), 0);
    program_.frame().resize(1200, 760);
    kit::settle();
    EXPECT_TRUE(kit::chooseMenu(program_.frame(), "Insert › Fit Tab"));
    PTab* tab = application.project()->ActiveTab();
    EXPECT_NE(tab, nullptr);
    EXPECT_EQ(tab->tabType(), kFitTab);
    return *tab;
  }

  WinFitResults* resultsWindow(PTab& tab) {
    for (int i = 1; i <= tab.windows().Count(); ++i)
      if (auto* window = dynamic_cast<WinFitResults*>(tab.windows().Item(i))) return window;
    return nullptr;
  }

  // Fitting › Distributions to Fit...: the lower limit's option (by its caption) and fixed bound, then OK, all
  // by the mouse and keys.
  void chooseLowerLimit(const std::string& option, const std::string& bound) {
    bool done = false;
    kit::whenDialogShows([&](QWidget& dialog) {
      done = [&] {
        QGroupBox* lower = nullptr;
        for (auto* frame : dialog.findChildren<QGroupBox*>())
          if (frame->title() == "Lower Limit") lower = frame;
        if (!lower) return false;
        for (auto* button : lower->findChildren<QAbstractButton*>())
          if (button->text().toStdString() == option && !kit::clickAt(*button, {8, button->height() / 2})) return false;
        if (!bound.empty()) {
          auto* fixed = kit::findControl<QLineEdit>(dialog, "TextLowerLimit");
          if (!fixed || !kit::typeIntoEdit(*fixed, bound)) return false;
        }
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Ok) : nullptr;
        return ok && kit::clickAt(*ok, ok->rect().center());
      }();
      if (!done) dialog.close();
    });
    ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Fitting › Distributions to Fit..."));
    kit::settle();
    ASSERT_TRUE(done) << "the form was not filled in";
  }

  // Fitting › Run Fit Now, with Esc pressed in the model window once the first family is being fitted (the window
  // system holds the key until the run reads its input).
  void runFitPressingEsc() {
    Application& application = *program_.application;
    std::unique_ptr<kit::KeyPressDuringWork> esc;
    struct Watch : QObject {
      std::function<void()> seen;
      bool eventFilter(QObject*, QEvent*) override {
        seen();
        return false;
      }
    } watch;
    bool pressed = false;  // before the key is made: making it sends events of its own
    watch.seen = [&] {
      const std::string status = application.StatusBar(false);
      if (pressed || !status.starts_with("Fitting ") || status.starts_with("Fitting -")) return;
      pressed = true;
      esc = std::make_unique<kit::KeyPressDuringWork>(*program_.frame().windowHandle(), Qt::Key_Escape);
    };
    qApp->installEventFilter(&watch);
    ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Fitting › Run Fit Now"));
    qApp->removeEventFilter(&watch);
    ASSERT_NE(esc, nullptr) << "no fit started";
    esc.reset();
    kit::settle();
    ASSERT_EQ(application.StatusBar(false), "Fit Cancelled.");
  }

  // The texts the graph of the window drew last.
  static std::vector<std::string> drawnTexts(WinFitResults& window) {
    std::vector<std::string> texts;
    for (const vexa::charts::DrawCall& call :
         vexa::charts::graphicsServer().log(window.ActiveGraph().GraphControl().viewId()))
      if (call.kind == vexa::charts::DrawKind::Text) texts.push_back(call.text);
    return texts;
  }

  static std::vector<std::string> column(const vexa::ui::Grid& grid, int col, int firstRow, int lastRow) {
    std::vector<std::string> texts;
    for (int row = firstRow; row <= lastRow; ++row) texts.push_back(grid.text(col, row));
    return texts;
  }
};

// Runs that fit, each followed by one that the library refuses (a fixed lower bound above the data's minimum),
// with the window maximised on its goodness-of-fit page: the refused run shows its message in place of the
// graph, and the next run's graph is drawn from that run's fits. The graph used to keep the fit of the first run,
// freed by the refused one, and read it when it showed again (the model program aborted).
TEST_F(FitResultsWindowTest, ARunTheLibraryRefusesBetweenFitsLeavesTheGraphSound) {
  PTab& tab = newFitTab();
  Distribution gamma;
  gamma.Default(dist_id::Gamma);
  gamma.SetArgs(1, 3);
  gamma.SetArgs(2, 2);
  ASSERT_EQ(tab.fit()->Input().GenerateData(&gamma, 200, 11), 0);
  ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Fitting › Run Fit Now"));
  kit::settle();
  WinFitResults* window = resultsWindow(tab);
  ASSERT_NE(window, nullptr);
  window->Form()->showMaximized();
  QTabBar& pages = window->pageTabs();
  ASSERT_TRUE(kit::clickAt(pages, pages.tabRect(1).center()));
  kit::settle();
  auto* error = kit::findControl<QLabel>(*window->Form(), "LabelError");
  ASSERT_NE(error, nullptr);
  FitResults& results = tab.fit()->Results();

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_GT(results.ValidFitCount(), 0);
    chooseLowerLimit("Fixed Bound of", "5");
    ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Fitting › Run Fit Now"));
    kit::settle();
    EXPECT_EQ(results.ValidFitCount(), 0);
    EXPECT_FALSE(results.ErrorMessage().empty());
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().startsWith("Error fitting data: \n"));
    EXPECT_FALSE(window->graphView().isVisible());
    EXPECT_EQ(window->resultsList().item(0)->text().toStdString(), "No Valid Fits");

    chooseLowerLimit("Unsure", "");
    ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Fitting › Run Fit Now"));
    kit::settle();
    ASSERT_GT(results.ValidFitCount(), 0);
    EXPECT_FALSE(error->isVisible());
    ASSERT_TRUE(window->graphView().isVisible());
    fitResult* best = results.RankedFit(1, window->RankBy());
    ASSERT_EQ(window->SelectedResult(), best);
    // The comparison graph's title is the selected fit's function.
    ASSERT_TRUE(kit::clickAt(window->graphTabs(), window->graphTabs().tabRect(0).center()));
    kit::settle();
    const std::vector<std::string> texts = drawnTexts(*window);
    const std::string function = best->Dist().FunctionString(true);
    EXPECT_TRUE(std::ranges::any_of(texts, [&](const std::string& text) { return text.find(function) != std::string::npos; }))
        << "no title " << function;
    ASSERT_TRUE(kit::clickAt(pages, pages.tabRect(1).center()));
    kit::settle();
  }
}

// A run with no valid fit (cancelled by Esc in its first fit) leaves no figure of the previous fit in the Fit
// column, the delimiter rows included.
TEST_F(FitResultsWindowTest, ARunWithoutAValidFitShowsNoFiguresOfTheLastFit) {
  PTab& tab = newFitTab();
  Distribution normal;
  normal.Default(dist_id::Normal);
  normal.SetArgs(1, 10);
  normal.SetArgs(2, 2);
  ASSERT_EQ(tab.fit()->Input().GenerateData(&normal, 300, 5), 0);
  ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Fitting › Run Fit Now"));
  kit::settle();
  WinFitResults* window = resultsWindow(tab);
  ASSERT_NE(window, nullptr);
  vexa::ui::Grid& stats = window->statsGrid();
  const int firstDelimiterRow = WinFitResults::kFirstDelimiterRow, lastDelimiterRow = WinFitResults::kStatsFirstRow - 1;
  ASSERT_NE(stats.text(1, firstDelimiterRow), "N/A") << "the fit's left delimiter";

  // 100,000 values, and the run cancelled by Esc in its first fit.
  ASSERT_EQ(tab.fit()->Input().GenerateData(&normal, 100000, 5), 0);
  runFitPressingEsc();
  ASSERT_EQ(tab.fit()->Results().ValidFitCount(), 0);
  EXPECT_EQ(window->resultsList().item(0)->text().toStdString(), "No Valid Fits");
  EXPECT_EQ(stats.text(1, WinFitResults::kFunctionRow), "No Fit");
  EXPECT_EQ(column(stats, 1, firstDelimiterRow, lastDelimiterRow),
            std::vector<std::string>(static_cast<std::size_t>(lastDelimiterRow - firstDelimiterRow + 1), "N/A"));
}

// A tab of samples refitted as a density curve: the list is ranked by RMS Err, as "Rank By" reads, and a click
// on a fit selects that fit.
TEST_F(FitResultsWindowTest, ATabRefittedAsCurveDataListsItsFitsInTheOrderRankByNames) {
  PTab& tab = newFitTab();
  Distribution gamma;
  gamma.Default(dist_id::Gamma);
  InputData& input = tab.fit()->Input();
  ASSERT_EQ(input.GenerateData(&gamma, 400, 3), 0);
  ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Fitting › Run Fit Now"));
  kit::settle();
  WinFitResults* window = resultsWindow(tab);
  ASSERT_NE(window, nullptr);
  // The samples ranked by A-D.
  auto* rankBy = kit::findControl<QComboBox>(*window->Form(), "ComboRankBy");
  ASSERT_NE(rankBy, nullptr);
  ASSERT_TRUE(kit::chooseComboEntry(*rankBy, rankBy->findText("A-D")));
  ASSERT_EQ(window->RankBy(), kAD);

  // The same tab as a density curve of 60 points, fitted again.
  input.setDataType(kDensityCurve);
  Distribution curve;
  curve.Default(dist_id::Gamma);
  ASSERT_EQ(input.GenerateData(&curve, 60, 3), 0);
  ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Fitting › Run Fit Now"));
  kit::settle();
  FitResults& results = tab.fit()->Results();
  ASSERT_GT(results.ValidFitCount(), 2);
  EXPECT_EQ(rankBy->currentText().toStdString(), "RMS Err");
  QListWidget& list = window->resultsList();
  ASSERT_EQ(list.count(), results.ValidFitCount());
  for (int i = 1; i <= results.ValidFitCount(); ++i)
    EXPECT_EQ(list.item(i - 1)->text().toStdString(), results.RankedFit(i, kRMSErr)->Dist().Name) << "rank " << i;
  // A click on the last fit listed selects it.
  QListWidgetItem* last = list.item(list.count() - 1);
  list.scrollToItem(last);
  kit::settle();
  ASSERT_TRUE(kit::clickAt(*list.viewport(), list.visualItemRect(last).center()));
  kit::settle();
  ASSERT_NE(window->SelectedResult(), nullptr);
  EXPECT_EQ(window->SelectedResult()->Dist().Name, last->text().toStdString());
}

// The runs that open the tab's Fit Results window when it has none: the automatic refit of data typed into the
// grid, and a run the user cancels by Esc.
TEST_F(FitResultsWindowTest, TheAutomaticRefitAndACancelledRunOpenTheWindow) {
  PTab& tab = newFitTab();
  InputData& input = tab.fit()->Input();
  Distribution gamma;
  gamma.Default(dist_id::Gamma);
  ASSERT_EQ(input.GenerateData(&gamma, 200, 9), 0);
  input.settings.AutoRefit = true;
  kit::settle();
  ASSERT_EQ(resultsWindow(tab), nullptr);
  // A value typed into the grid: the poll notices it and fits the data again.
  ASSERT_TRUE(kit::typeIntoCell(*input.Spread(), 1, 1, "13"));
  ASSERT_TRUE(kit::waitUntil([&] { return resultsWindow(tab) != nullptr; }, 20000)) << "no window after the refit";
  WinFitResults* window = resultsWindow(tab);
  EXPECT_TRUE(window->Form()->isVisible());
  EXPECT_GT(tab.fit()->Results().ValidFitCount(), 0);
  EXPECT_EQ(program_.application->StatusBar(false), "Ready");

  // The window closed; 100,000 values; Esc pressed once the first fit runs.
  input.settings.AutoRefit = false;
  auto* sub = qobject_cast<QMdiSubWindow*>(window->Form());
  ASSERT_NE(sub, nullptr);
  ASSERT_TRUE(kit::clickCloseBox(*sub));
  kit::settle();
  ASSERT_EQ(resultsWindow(tab), nullptr);
  ASSERT_EQ(input.GenerateData(&gamma, 100000, 7), 0);
  runFitPressingEsc();
  window = resultsWindow(tab);
  ASSERT_NE(window, nullptr) << "the cancelled run opened no window";
  EXPECT_TRUE(window->Form()->isVisible());
}

}  // namespace
}  // namespace vxkmodel
