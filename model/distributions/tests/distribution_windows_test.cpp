// The distribution windows in the model window (offscreen): the Fit Results and Fit Summary windows of a
// tab fitted to six families, a Define Distribution window whose statistics are the density library's, and a
// curve drawn in the Distribution Artist that becomes a distribution. Screenshots go to build/screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include <vexa/charts/graphics_server.h>
#include <vexa/ui/clipboard.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/ui/toolbar.h>
#include <vexa/win/ini.h>
#include <vexa/win/library.h>

#include "artist_window.h"
#include "catalogue.h"
#include "commands.h"
#include "cut_texts.h"
#include "define_distribution.h"
#include "define_distribution_form.h"
#include "distributions_to_fit_form.h"
#include "fit_results_window.h"
#include "fit_summary.h"
#include "fitting_library.h"
#include "frame_window.h"
#include "graph_definition.h"
#include "graph_delimiters.h"
#include "graph_view.h"
#include "number_text.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::ui::testing::chooseMenu;
using vexa::ui::testing::clickAt;
using vexa::ui::testing::clickTool;
using vexa::ui::testing::doubleClickAt;
using vexa::ui::testing::dragMouse;
using vexa::ui::testing::grabToPng;
using vexa::ui::testing::settle;
using vexa::ui::testing::typeIntoCell;
using vexa::ui::testing::typeText;

constexpr DistributionId kSixFamilies[] = {dist_id::Normal, dist_id::Lognorm, dist_id::Gamma,
                                           dist_id::Weibull, dist_id::Triang, 10 /* Expon */};

double Number(const std::string& text) {
  double value = kNotAvailable;
  TextToDouble(text.substr(0, text.find(' ')), value);
  return value;
}

template <typename Window>
Window* FrontWindow(PTab& tab) {
  return dynamic_cast<Window*>(tab.windows().topWindow());
}

// The delimiter bar under the graph shows the lower tail's, the middle's and the upper tail's probabilities of
// the default delimiters, each tail's inside the graph; both delimiters' values stand under the bar a space apart.
void ExpectTheBarsThreeProbabilities(GraphDefinition& graph) {
  vexa::charts::GraphicsServer& server = vexa::charts::graphicsServer();
  const auto& calls = server.log(graph.GraphControl().viewId());
  std::vector<double> tails;
  std::optional<double> barY;
  for (const vexa::charts::DrawCall& call : calls) {
    if (call.text == "5.0%") tails.push_back(call.x);
    if (call.text == "90.0%") barY = call.y;
  }
  ASSERT_TRUE(barY) << "the middle's probability is missing";
  ASSERT_EQ(tails.size(), 2u) << "a tail's probability is missing";
  for (double x : tails) EXPECT_LT(x, graph.ViewXExtent()) << "beyond the graph's right edge";

  server.GSUseView(graph.GraphControl().viewId(), 0);
  const auto width = [&](const std::string& text) { return server.GSGetRTextWid(3, 0, text); };
  std::vector<std::pair<double, double>> values;
  for (const vexa::charts::DrawCall& call : calls) {
    char* end = nullptr;
    if (call.kind == vexa::charts::DrawKind::Text && call.y < *barY && !call.text.empty() &&
        (std::strtod(call.text.c_str(), &end), *end == '\0'))
      values.emplace_back(call.x, call.x + width(call.text));
  }
  ASSERT_EQ(values.size(), 2u) << "both delimiters' values under the bar";
  std::sort(values.begin(), values.end());
  EXPECT_GE(values[1].first - values[0].second, width(" ") - 1e-9) << "the values read as one";
  EXPECT_GE(values[0].first, 0);
  EXPECT_LE(values[1].second, graph.ViewXExtent());
}

class DistributionWindowsTest : public testing::ProgramTest {
 protected:
  PTab& fitTab(QSize frame = {1100, 700}) {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    EXPECT_EQ(application.ShowWindow(), 0);
    program_.frame().resize(frame);
    PTab* tab = nullptr;
    EXPECT_EQ(application.project()->Tabs().AddTab(kFitTab, &tab, true, 0, true), 0);
    settle();
    return *tab;
  }

  // Gamma samples fitted to six families.
  PTab& fittedTab(QSize frame = {1100, 700}) {
    PTab& tab = fitTab(frame);
    DistributionsToFit& choice = tab.fit()->DistsToFit();
    for (DistributionId id = dist_id::First; id <= dist_id::Last; ++id) choice.SetDistIDIsSelected(id, false);
    for (DistributionId id : kSixFamilies) choice.SetDistIDIsSelected(id, true);
    Distribution gamma;
    gamma.Default(dist_id::Gamma);
    gamma.SetArgs(1, 3);
    gamma.SetArgs(2, 2);
    EXPECT_EQ(tab.fit()->Input().GenerateData(&gamma, 400, 7), 0);
    EXPECT_EQ(tab.RunFit(0), 0);
    settle();
    return tab;
  }

  static std::vector<std::string> ListRows(QListWidget& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.count(); ++i) rows.push_back(list.item(i)->text().toStdString());
    return rows;
  }

  static std::vector<std::string> Ranking(FitResults& results, int32_t statistic) {
    std::vector<std::string> names;
    for (int i = 1; i <= results.ValidFitCount(); ++i) names.push_back(results.RankedFit(i, statistic)->Dist().Name);
    return names;
  }

  static void Shoot(ModelWindow& window, const std::string& name, QSize size) {
    QWidget* form = window.Form();
    form->resize(size);
    form->show();
    settle();
    EXPECT_FALSE(grabToPng(*form, name).empty());
  }
};

TEST_F(DistributionWindowsTest, FitResultsListTheSixFitsAsTheRunRankedThem) {
  PTab& tab = fittedTab();
  FitResults& results = tab.fit()->Results();
  ASSERT_EQ(results.Count(), 6);
  ASSERT_EQ(results.ValidFitCount(), 6);
  // The run opened the tab's Fit Results window.
  auto* window = FrontWindow<WinFitResults>(tab);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Form()->windowTitle().toStdString(), "Fit Results");
  EXPECT_EQ(window->RankBy(), kChiSq);
  EXPECT_EQ(ListRows(window->resultsList()), Ranking(results, kChiSq));
  EXPECT_EQ(window->SelectedResult(), results.RankedFit(1, kChiSq));
  EXPECT_EQ(window->invalidFits().text().toStdString(), "0 Invalid Fits");

  // The comparison graph: the data as a histogram and the selected fit's density over it.
  GraphDefinition& comparison = window->ActiveGraph();
  EXPECT_EQ(comparison.GraphType(), kComparisonGraph);
  EXPECT_EQ(&comparison, window->graphView().definition());
  ASSERT_EQ(comparison.Curves(1).Status, 0);
  ASSERT_EQ(comparison.Curves(2).Status, 0);
  EXPECT_TRUE(comparison.Curves(1).IsHistogram());
  const GraphPointRecord& fitted = comparison.Curves(2).Points();
  ASSERT_GT(fitted.numGraphPoints, 20);
  for (int i = 0; i < fitted.numGraphPoints; ++i)
    EXPECT_NEAR(fitted.points[i].y, window->SelectedResult()->Dist().XtoY(fitted.points[i].x), 1e-12) << fitted.points[i].x;

  // The statistics page: the selected fit's function and statistics, and the data's.
  fitResult* best = window->SelectedResult();
  vexa::ui::Grid& stats = window->statsGrid();
  std::string function;
  best->Dist().DebugNoRounding = true;  // the grid shows the fitted numbers unrounded
  best->Dist().GetAtVexaFunctionString(function, true);
  best->Dist().DebugNoRounding = false;
  EXPECT_EQ(stats.text(1, WinFitResults::kFunctionRow), function);
  EXPECT_EQ(stats.text(0, WinFitResults::kFunctionRow + 2), ParamDisplayName([&] {
              DistParamInfo info;
              GetParamInfo(best->Dist().distID(), info);
              return info.ParamNames[0];
            }()));
  const int mean = WinFitResults::kStatsFirstRow + 2;
  EXPECT_EQ(stats.text(0, mean), "Mean");
  DistStatsRecord data{};
  ASSERT_EQ(Tailrix().InputGetStats(results.fitInputPtr(), &data), 0);
  EXPECT_NEAR(Number(stats.text(2, mean)), data.entries[0].value, 1e-3 * data.entries[0].value);
  EXPECT_NEAR(Number(stats.text(1, mean)), best->Dist().Stats().entries[0].value, 1e-3 * data.entries[0].value);

  // Another statistic reorders the list and keeps the same fit selected.
  window->rankByList().setCurrentText("A-D");
  emit window->rankByList().textActivated("A-D");
  EXPECT_EQ(window->RankBy(), kAD);
  EXPECT_EQ(ListRows(window->resultsList()), Ranking(results, kAD));
  EXPECT_EQ(window->SelectedResult(), best);
  EXPECT_EQ(window->SelectedResultRank(), best->Rank(kAD));
  EXPECT_THROW(window->SetSelectedResultRank(7), std::exception);

  // The goodness-of-fit page of the fit in the list's third row.
  window->resultsList().setCurrentRow(2);
  fitResult* third = results.RankedFit(3, kAD);
  EXPECT_EQ(window->SelectedResult(), third);
  window->pageTabs().tabBarClicked(1);
  EXPECT_EQ(window->ActiveStatsPage(), 1);
  vexa::ui::Grid& gof = window->gofGrid();
  EXPECT_EQ(gof.text(1, 1), DoubleToText(third->testValue(kChiSq)));
  EXPECT_EQ(gof.text(2, 1), DoubleToText(third->testValue(kAD)));
  EXPECT_EQ(gof.text(3, 3), std::to_string(third->Rank(kKS)));
  EXPECT_EQ(gof.text(0, 14), "# Bins");
  EXPECT_EQ(gof.text(1, 14), std::to_string(third->ChiSqNumBins()));
  Shoot(*window, "vxkmodel_fit_results_gof", {1050, 560});
  window->pageTabs().tabBarClicked(0);
  Shoot(*window, "vxkmodel_fit_results_statistics", {1050, 560});

  // The P-P and Q-Q graphs exist only for samples; the P-P curve sets the fit's probabilities against the data's.
  EXPECT_TRUE(window->graphTabs().isTabEnabled(2));
  EXPECT_TRUE(window->graphTabs().isTabEnabled(3));
  window->graphTabs().tabBarClicked(2);
  ASSERT_EQ(window->ActiveGraphType(), kPPGraph);
  GraphDefinition& pp = window->ActiveGraph();
  ASSERT_EQ(pp.Curves(1).Status, 0);
  const GraphPointRecord& ppPoints = pp.Curves(1).Points();
  ASSERT_GT(ppPoints.numGraphPoints, 20);
  EXPECT_EQ(pp.Curves(1).GetCurveInfo().FitResult.get(), third);
  Shoot(*window, "vxkmodel_fit_results_pp", {1050, 560});
  window->graphTabs().tabBarClicked(0);
  tab.fit()->DistsToFit().SetDistIDIsSelected(dist_id::Triang, false);
  ASSERT_EQ(tab.RunFit(0), 0);
  EXPECT_EQ(ListRows(window->resultsList()), Ranking(results, kAD));
  EXPECT_EQ(window->resultsList().count(), 5);
  EXPECT_EQ(window->SelectedResultRank(), 1);
  EXPECT_EQ(tab.windows().GetCountType(WindowKind::FitResults, false), 1) << "a second run opens no second window";
}

// Whole numbers fitted as discrete: every fit's goodness-of-fit page lists its chi-square bins, after the
// first run and after the next, and IntUniform no longer scores 0 on Poisson data.
TEST_F(DistributionWindowsTest, DiscreteFitsListTheirChiSquareBinsAfterEveryRun) {
  PTab& tab = fitTab();
  InputData& input = tab.fit()->Input();
  input.settings.discrete = true;
  input.ConfigureSpread();
  tab.fit()->Bins().ShowWarningWhenUsingEqualProbableBinsWithDiscreteData = false;
  Distribution poisson;
  poisson.Default(dist_id::Poisson);
  poisson.SetArgs(1, 4);
  ASSERT_EQ(input.GenerateData(&poisson, 500, 11), 0);
  FitResults& results = tab.fit()->Results();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(tab.RunFit(0), 0) << results.ErrorMessage();
    settle();
    auto* window = FrontWindow<WinFitResults>(tab);
    ASSERT_NE(window, nullptr);
    window->pageTabs().tabBarClicked(1);
    vexa::ui::Grid& gof = window->gofGrid();
    ASSERT_GT(results.ValidFitCount(), 2);
    for (int rank = 1; rank <= results.ValidFitCount(); ++rank) {
      window->resultsList().setCurrentRow(rank - 1);
      fitResult* fit = window->SelectedResult();
      SCOPED_TRACE(fit->Dist().Name);
      const int bins = fit->ChiSqNumBins();
      EXPECT_GT(bins, 1);
      EXPECT_EQ(gof.text(0, WinFitResults::kBinsFirstRow), "# Bins");
      EXPECT_EQ(gof.text(1, WinFitResults::kBinsFirstRow), std::to_string(bins));
      for (int i = 1; i <= bins; ++i) {
        EXPECT_EQ(gof.text(0, WinFitResults::kBinsFirstRow + 4 * i - 1), "Bin #" + std::to_string(i) + " Input");
        EXPECT_NE(gof.text(1, WinFitResults::kBinsFirstRow + 4 * i), "N/A");
      }
      if (fit->Dist().distID() == 18) {
        EXPECT_GT(fit->testValue(kChiSq), 50);  // IntUniform
      }
    }
    window->resultsList().setCurrentRow(0);
    if (run == 2) Shoot(*window, "vxkmodel_fit_results_discrete_bins", {1050, 700});
  }
}

TEST_F(DistributionWindowsTest, FitSummarySetsTheFitsBesideTheDataWithTypedTargets) {
  PTab& tab = fittedTab();
  FitResults& results = tab.fit()->Results();
  ASSERT_TRUE(clickTool(program_.frame().toolbar(), "mnuInsert_SummaryWindow"));
  auto* window = FrontWindow<WinFitSummary>(tab);
  ASSERT_NE(window, nullptr);
  vexa::ui::Grid& grid = window->grid();
  EXPECT_EQ(window->RankBy(), kByName);
  ASSERT_EQ(grid.maxCols(), 7);
  EXPECT_EQ(grid.text(1, 0), "Input");
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(grid.text(i + 1, 0), results.RankedFit(i, kByName)->Dist().Name);
  // Target 3 starts at 30 %: its X is the data's and each fit's 30 % point.
  const int target3 = WinFitSummary::kTargetsRow + 4;
  EXPECT_EQ(grid.text(0, target3), "Target #3 (%)");
  EXPECT_EQ(grid.text(1, target3), "30.00");
  fitResult* first = results.RankedFit(1, kByName);
  EXPECT_NEAR(Number(grid.text(2, target3 + 1)), first->Dist().PToX(0.3), 1e-3 * first->Dist().PToX(0.3));
  // Typing 5 into its X row makes it a value target: P(X <= 5) for the data and every fit.
  grid.setText(1, target3 + 1, "5");
  window->TargetCellEdited(target3 + 1, 1, "5");
  EXPECT_TRUE(window->Target(3).XGiven);
  EXPECT_NEAR(Number(grid.text(1, target3)), 100 * Tailrix().InputXtoP(results.fitInputPtr(), 5, 0), 0.01);
  EXPECT_NEAR(Number(grid.text(2, target3)), 100 * first->Dist().XToP(5), 0.01);
  // Continuous samples show the A-D, K-S and chi-square blocks, not the RMS rows.
  EXPECT_TRUE(grid.rowHidden(WinFitSummary::kRMSRow));
  EXPECT_FALSE(grid.rowHidden(WinFitSummary::kADRow));
  EXPECT_EQ(grid.text(2, WinFitSummary::kChiSqRow), DoubleToText(first->testValue(kChiSq)));
  window->SetRankBy(kRMSErr);
  EXPECT_EQ(window->RankBy(), kByName) << "samples offer no RMS error ranking";
  window->SetRankBy(kKS);
  EXPECT_EQ(grid.text(2, 0), results.RankedFit(1, kKS)->Dist().Name);
  Shoot(*window, "vxkmodel_fit_summary", {900, 560});
}

// A Fit Summary window opens in the user's colours, whatever colours its grid had: the cells' background and
// their texts, locked or not, are the scheme's.
TEST_F(DistributionWindowsTest, TheFitSummaryOpensInTheUsersColours) {
  PTab& tab = fittedTab();
  const QPalette before = QApplication::palette();
  QPalette scheme = before;
  scheme.setColor(QPalette::Base, QColor(20, 30, 90));
  scheme.setColor(QPalette::Text, QColor(250, 240, 60));
  QApplication::setPalette(scheme);
  ASSERT_TRUE(clickTool(program_.frame().toolbar(), "mnuInsert_SummaryWindow"));
  auto* window = FrontWindow<WinFitSummary>(tab);
  ASSERT_NE(window, nullptr);
  window->Form()->setGeometry(0, 0, 900, 560);
  settle();
  vexa::ui::Grid& grid = window->grid();
  const QImage drawn = grid.grab().toImage();
  QApplication::setPalette(before);
  const int mean = WinFitSummary::kStatsRow + 2;
  ASSERT_FALSE(grid.cellEditable(2, mean));
  // Counted inside the mean's cell of the first fit: the background and the text's own colour.
  int background = 0, text = 0;
  const QRect cell = grid.cellRect(2, mean).adjusted(2, 2, -2, -2);
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) {
      const QColor pixel = drawn.pixelColor(x, y);
      background += pixel == scheme.color(QPalette::Base);
      text += pixel == scheme.color(QPalette::Text);
    }
  EXPECT_GT(background, cell.width() * cell.height() / 2);
  EXPECT_GT(text, 0) << "the locked figure in the scheme's text colour";
}

// A right-click on a grid of the Fit Results and Fit Summary windows selects the cell under the pointer and
// opens the edit pop-up there, which stays open until the user chooses; with Fit Results maximised the menus
// stay open too.
TEST_F(DistributionWindowsTest, TheFitWindowsGridsOpenTheEditPopUpThatStaysOpen) {
  namespace kit = vexa::ui::testing;
  PTab& tab = fittedTab();
  auto* results = FrontWindow<WinFitResults>(tab);
  ASSERT_NE(results, nullptr);
  program_.frame().resize(1280, 860);
  results->Form()->setGeometry(0, 0, 1050, 560);
  settle();
  QMenu* edit = program_.frame().toolbar().menu("mnuEditPopup");
  ASSERT_NE(edit, nullptr);
  vexa::ui::Grid& stats = results->statsGrid();
  const int mean = WinFitResults::kStatsFirstRow + 2;
  stats.scrollToCell(2, mean);
  settle();
  QMenu* menu = kit::rightClickMenu(stats, stats.cellRect(2, mean).center());
  ASSERT_EQ(menu, edit) << "the edit pop-up is still open 300 ms later";
  EXPECT_EQ(stats.selectedBlock(), (vexa::ui::GridBlock{2, mean, 2, mean}));
  ASSERT_TRUE(kit::chooseMenuEntry(*menu, "Copy"));
  EXPECT_EQ(vexa::ui::clipboardText().substr(0, stats.text(2, mean).size()), stats.text(2, mean));

  QTabBar& pages = results->pageTabs();
  ASSERT_TRUE(clickAt(pages, pages.tabRect(1).center()));
  settle();
  vexa::ui::Grid& gof = results->gofGrid();
  menu = kit::rightClickMenu(gof, gof.cellRect(1, 1).center());
  EXPECT_EQ(menu, edit);
  if (menu) menu->close();

  // Maximised, the window keeps the menus it opens, the sub-menus and the pop-up.
  results->Form()->showMaximized();
  settle();
  EXPECT_TRUE(kit::chooseMenu(program_.frame(), "View › Toolbars › Standard"));
  EXPECT_FALSE(program_.frame().toolbar().model().band("TBStandard")->visible);
  EXPECT_TRUE(kit::chooseMenu(program_.frame(), "View › Toolbars › Standard"));
  menu = kit::rightClickMenu(gof, gof.cellRect(1, 2).center());
  EXPECT_EQ(menu, edit);
  if (menu) menu->close();
  // Every menu of the bar, opened by a click on its title, is still open 300 ms later.
  auto* bar = program_.frame().findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  int titles = 0;
  for (QAction* title : bar->actions()) {
    if (!title->isVisible() || !title->menu()) continue;
    SCOPED_TRACE(kit::readCaption(title->text()).toStdString());
    ++titles;
    ASSERT_TRUE(kit::clickAt(*bar, bar->actionGeometry(title).center()));
    kit::pumpEventsFor(300);
    EXPECT_EQ(kit::shownPopupMenu(), title->menu());
    ASSERT_TRUE(kit::pressKey(QKeySequence(Qt::Key_Escape)));
    ASSERT_TRUE(kit::waitUntil([] { return kit::shownPopupMenu() == nullptr; }, 2000));
  }
  EXPECT_GE(titles, 5);
  // So is the colour picker of the graph's Format Graph dialog; the colour picked there is the curve's.
  GraphDefinition& graph = results->ActiveGraph();
  const int16_t colour = graph.Curves(1).Color == 5 ? 6 : 5;
  bool pickerOpen = false;
  kit::whenDialogShows([&](QWidget& dialog) {
    // Any step that cannot be done closes the dialog, which the test then reports.
    const bool picked = [&] {
      auto* style = dialog.findChild<QTabWidget*>();
      if (!style || !kit::clickAt(*style->tabBar(), style->tabBar()->tabRect(2).center()) || style->currentIndex() != 2)
        return false;
      // The picker is a pop-up of its own: it shows while the click on the colour is still being handled.
      QTimer picking;
      picking.setInterval(10);
      QObject::connect(&picking, &QTimer::timeout, [&] {
        QWidget* picker = QApplication::activePopupWidget();
        if (!picker || picker->objectName() != "FormGSPopup") return;
        picking.stop();
        kit::pumpEventsFor(300);
        pickerOpen = picker->isVisible() && QApplication::activePopupWidget() == picker;
        auto* choice = kit::findControl<QToolButton>(*picker, "Picture" + std::to_string(colour));
        if (!choice || !kit::clickAt(*choice, choice->rect().center())) picker->close();
      });
      picking.start();
      auto* curveColour = kit::findControl<QToolButton>(dialog, "PictCurveColor1");
      auto* ok = kit::findControl<QPushButton>(dialog, "CommandOK");
      return curveColour && ok && kit::clickAt(*curveColour, curveColour->rect().center()) &&
             kit::clickAt(*ok, ok->rect().center());
    }();
    if (!picked) dialog.close();
  });
  ASSERT_TRUE(kit::chooseMenu(program_.frame(), "Graph › Format Graph..."));
  settle();
  EXPECT_TRUE(pickerOpen) << "the picker still open 300 ms after it opened";
  EXPECT_EQ(graph.Curves(1).Color, colour);
  results->Form()->showNormal();

  ASSERT_TRUE(clickTool(program_.frame().toolbar(), "mnuInsert_SummaryWindow"));
  auto* summary = FrontWindow<WinFitSummary>(tab);
  ASSERT_NE(summary, nullptr);
  summary->Form()->setGeometry(0, 0, 900, 560);
  settle();
  vexa::ui::Grid& grid = summary->grid();
  menu = kit::rightClickMenu(grid, grid.cellRect(2, 3).center());
  ASSERT_EQ(menu, edit);
  EXPECT_EQ(grid.selectedBlock(), (vexa::ui::GridBlock{2, 3, 2, 3}));
  EXPECT_FALSE(grabToPng(program_.frame(), "vxkmodel_fit_summary_popup").empty());
  menu->close();
}

// The separator between the Fit Results graph and its statistics stays where the user dragged it: the project
// counts the change and opens again with the statistics as wide as they were left.
TEST_F(DistributionWindowsTest, TheFitResultsSeparatorStaysWhereTheUserLeftIt) {
  PTab& tab = fittedTab();
  auto* results = FrontWindow<WinFitResults>(tab);
  ASSERT_NE(results, nullptr);
  Project& project = *program_.application->project();
  const std::filesystem::path temp = environment_.windowsDirectory() / "temp";
  std::filesystem::create_directories(temp);
  vexa::win::writeProfileString("DIRECTORIES", "Temp", temp.string(), environment_.kestraIni());
  const std::filesystem::path file = environment_.windowsDirectory() / "separator.vxk";
  ASSERT_EQ(project.Save(file.string(), false), 0);
  auto* splitter = results->Form()->findChild<QSplitter*>();
  ASSERT_NE(splitter, nullptr);
  const int before = splitter->sizes().at(2);
  // The separator is pressed and taken 90 pixels right, over the statistics.
  const QPoint separator = splitter->handle(2)->geometry().center();
  ASSERT_TRUE(dragMouse(*splitter, separator, separator + QPoint(90, 0)));
  settle();
  const int left = splitter->sizes().at(2);
  EXPECT_LT(left, before - 60) << "the statistics narrowed";
  EXPECT_TRUE(project.FileIsDirty());
  ASSERT_EQ(project.Save(file.string(), false), 0);

  ASSERT_EQ(program_.application->LoadProject(file.string(), false, false, false), 0);
  settle();
  PTab* reopened = program_.application->project()->Tabs().Item(program_.application->project()->Tabs().Count());
  auto* again = FrontWindow<WinFitResults>(*reopened);
  ASSERT_NE(again, nullptr);
  auto* splitterAgain = again->Form()->findChild<QSplitter*>();
  ASSERT_NE(splitterAgain, nullptr);
  EXPECT_EQ(splitterAgain->sizes().at(2), left);
}

// The Fit Results window made narrower by its corner takes the width from the graph and keeps the statistics'
// width; with Ctrl held the separator stays where it stands and the statistics give up the width.
TEST_F(DistributionWindowsTest, ResizingTheFitResultsKeepsTheStatisticsWidthUnlessCtrlIsHeld) {
  PTab& tab = fittedTab();
  auto* results = FrontWindow<WinFitResults>(tab);
  ASSERT_NE(results, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(results->Form());
  ASSERT_NE(sub, nullptr);
  auto* splitter = sub->findChild<QSplitter*>();
  ASSERT_NE(splitter, nullptr);
  // Wide enough that the graph has more than its least width.
  constexpr int kWide = 1150;
  program_.frame().resize(1400, 760);
  sub->move(0, 0);
  sub->resize(kWide, 500);
  settle();
  struct Case {
    Qt::KeyboardModifiers held;
    bool statisticsKeepTheirWidth;
  };
  for (const Case& c : {Case{Qt::NoModifier, true}, Case{Qt::ControlModifier, false}}) {
    SCOPED_TRACE(c.held == Qt::NoModifier ? "no key held" : "Ctrl held");
    const QList<int> before = splitter->sizes();
    const QPoint corner(sub->width() - 3, sub->height() - 3);
    ASSERT_TRUE(dragMouse(*sub, corner, corner - QPoint(80, 0), c.held));
    settle();
    const QList<int> after = splitter->sizes();
    ASSERT_LT(sub->width(), kWide - 60) << "the corner drag made the window narrower";
    const int narrower = before.at(1) + before.at(2) - after.at(1) - after.at(2);
    EXPECT_GT(narrower, 60);
    EXPECT_EQ(after.at(0), before.at(0)) << "the fit list";
    if (c.statisticsKeepTheirWidth) {
      EXPECT_EQ(after.at(2), before.at(2));
      EXPECT_EQ(after.at(1), before.at(1) - narrower);
    } else {
      EXPECT_EQ(after.at(1), before.at(1)) << "the separator stays where it stood";
      EXPECT_EQ(after.at(2), before.at(2) - narrower);
    }
    sub->resize(kWide, 500);
    settle();
  }
}

// Esc pressed in the model window while a run fits 100,000 values (the window system holds the key until the run
// reads its input between two fits) cancels the run: the fits made so far stay, and the status bar says so.
TEST_F(DistributionWindowsTest, EscInTheModelWindowCancelsARunningFit) {
  PTab& tab = fitTab();
  Distribution gamma;
  gamma.Default(dist_id::Gamma);
  ASSERT_EQ(tab.fit()->Input().GenerateData(&gamma, 100000, 7), 0);
  Application& application = *program_.application;
  // Pressed once the status bar names the first fit.
  std::unique_ptr<vexa::ui::testing::KeyPressDuringWork> esc;
  struct Watch : QObject {
    std::function<void()> seen;
    bool eventFilter(QObject*, QEvent*) override {
      seen();
      return false;
    }
  } watch;
  bool pressed = false;
  watch.seen = [&] {
    if (pressed) return;
    const std::string status = application.StatusBar(false);
    if (!status.starts_with("Fitting ") || status.starts_with("Fitting -")) return;
    pressed = true;
    esc = std::make_unique<vexa::ui::testing::KeyPressDuringWork>(*program_.frame().windowHandle(), Qt::Key_Escape);
  };
  qApp->installEventFilter(&watch);
  ASSERT_TRUE(chooseMenu(program_.frame(), "Fitting › Run Fit Now"));
  qApp->removeEventFilter(&watch);
  ASSERT_NE(esc, nullptr) << "no fit started";
  esc.reset();
  settle();
  EXPECT_EQ(application.StatusBar(false), "Fit Cancelled.");
  FitResults& results = tab.fit()->Results();
  EXPECT_GE(results.Count(), 1);
  EXPECT_LT(results.Count(), 10) << "the run stopped early";
  EXPECT_EQ(results.ErrorMessage(), "");
}

// A run started from the menu while a value is still being typed fits that value too. The Fit Results window
// it opens, at its own size in the model window as it first shows, has the delimiters' spin buttons beside the
// bar, and a click on one moves its delimiter.
TEST_F(DistributionWindowsTest, ARunFitsTheValueBeingTypedAndItsWindowShowsTheSpinButtons) {
  Application& application = initialised();
  ASSERT_EQ(application.NewProject(false), 0);
  ASSERT_EQ(application.ShowWindow(), 0);
  settle();
  ASSERT_TRUE(chooseMenu(program_.frame(), "Insert › Fit Tab"));
  PTab& tab = *application.project()->ActiveTab();
  ASSERT_EQ(tab.tabType(), kFitTab);
  vexa::ui::Grid& data = *tab.inputData()->Spread();
  constexpr int kValues = 40;
  for (int row = 1; row < kValues; ++row) ASSERT_TRUE(typeIntoCell(data, 1, row, std::to_string(10 + row * 7 % 23)));
  ASSERT_TRUE(doubleClickAt(data, data.cellRect(1, kValues).center()));
  ASSERT_TRUE(typeText("99"));
  ASSERT_TRUE(data.editing());
  ASSERT_TRUE(chooseMenu(program_.frame(), "Fitting › Run Fit Now"));
  settle();
  EXPECT_FALSE(data.editing());
  EXPECT_EQ(data.text(1, kValues), "99");
  FitResults& results = tab.fit()->Results();
  DistStatsRecord stats{};
  ASSERT_EQ(Tailrix().InputGetStats(results.fitInputPtr(), &stats), 0);
  EXPECT_EQ(stats.entries[9].value, 99) << "the typed value is the data's maximum";
  ASSERT_GT(results.ValidFitCount(), 0);

  auto* window = FrontWindow<WinFitResults>(tab);
  ASSERT_NE(window, nullptr);
  GraphView& view = window->graphView();
  Delimiters& delimiters = window->ActiveGraph().Delimiters();
  ASSERT_TRUE(delimiters.AreShown());
  for (int i = 1; i <= 2; ++i) {
    SCOPED_TRACE(i);
    QWidget& spin = view.spinButton(i);
    EXPECT_TRUE(spin.isVisible());
    EXPECT_TRUE(view.rect().contains(spin.geometry())) << "inside the graph";
  }
  EXPECT_FALSE(grabToPng(*window->Form(), "vxkmodel_fit_results_opening_size").empty());
  const double before = delimiters.ProbabilityAt(1, 2);
  QToolButton& up = view.spinUp(1);
  ASSERT_TRUE(clickAt(up, up.rect().center()));
  EXPECT_GT(delimiters.ProbabilityAt(1, 2), before);
}

// The Fit Summary window opens at its own size (7000 x 5000 twips) inside the model window's area, the fits
// beside the data in sight.
TEST_F(DistributionWindowsTest, TheFitSummaryOpensAtItsSizeInsideTheArea) {
  PTab& tab = fittedTab();
  ASSERT_TRUE(chooseMenu(program_.frame(), "Insert › Fit Summary Window"));
  settle();
  auto* window = FrontWindow<WinFitSummary>(tab);
  ASSERT_NE(window, nullptr);
  QWidget& sub = *window->Form();
  EXPECT_EQ(window->form().size(), QSize(7000 / 15, 5000 / 15));
  EXPECT_TRUE(program_.frame().clientArea().viewport()->rect().contains(sub.geometry()))
      << "cut by the area's edge: " << sub.x() << " + " << sub.width() << ", " << sub.y() << " + " << sub.height();
  vexa::ui::Grid& grid = window->grid();
  EXPECT_TRUE(grid.rect().contains(grid.cellRect(2, 1).center())) << "the first fit is out of sight";
  EXPECT_FALSE(grabToPng(sub, "vxkmodel_fit_summary_opening_size").empty());
}

// Opened from the Insert menu (the Fit Results window by the fit) in a model window of 800 x 760 and of its own
// opening size, the fit windows show their figures whole: the Fit Results' statistics page holds a fit's
// full-precision function and its goodness-of-fit page its test values (their columns scroll sideways where the
// pane is narrow), no cell of the Fit Summary is drawn shortened (its fits side by side scroll), the Artist's
// boxes hold their numbers, and the Distribution window shows its first curve's statistics whole in view and
// the three probabilities of its delimiter bar.
class FiguresAtTheOpeningSizeTest : public DistributionWindowsTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(FiguresAtTheOpeningSizeTest, TheFitWindowsShowTheirFiguresWhole) {
  PTab& tab = fittedTab(GetParam());
  const std::string size = std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
  // Each column holds its texts; where the pane is narrow the columns scroll sideways.
  const auto expectWhole = [](const vexa::ui::Grid& grid, const std::string& what) {
    EXPECT_EQ(testing::CutTexts(grid, testing::Columns::Scroll), std::vector<std::string>{})
        << what << " draws these texts cut";
  };
  auto* results = FrontWindow<WinFitResults>(tab);
  ASSERT_NE(results, nullptr);
  ASSERT_EQ(results->ActiveStatsPage(), 0);
  ASSERT_NE(results->SelectedResult(), nullptr);
  vexa::ui::Grid& statistics = results->statsGrid();
  ASSERT_GT(statistics.text(1, WinFitResults::kFunctionRow).size(), 30u) << "a fit's full-precision function";
  expectWhole(statistics, "Fit Results' statistics");
  EXPECT_FALSE(grabToPng(*results->Form(), "vxkmodel_fit_results_figures_" + size).empty());
  QTabBar& pages = results->pageTabs();
  ASSERT_TRUE(clickAt(pages, pages.tabRect(1).center()));
  ASSERT_EQ(results->ActiveStatsPage(), 1);
  expectWhole(results->gofGrid(), "Fit Results' goodness of fit");
  EXPECT_FALSE(grabToPng(*results->Form(), "vxkmodel_fit_results_gof_figures_" + size).empty());

  ASSERT_TRUE(chooseMenu(program_.frame(), "Insert › Fit Summary Window"));
  settle();
  auto* summary = FrontWindow<WinFitSummary>(tab);
  ASSERT_NE(summary, nullptr);
  expectWhole(summary->grid(), "Fit Summary");
  EXPECT_FALSE(grabToPng(*summary->Form(), "vxkmodel_fit_summary_figures_" + size).empty());

  ASSERT_TRUE(chooseMenu(program_.frame(), "Insert › Artist Window"));
  settle();
  auto* artist = FrontWindow<WinArtist>(tab);
  ASSERT_NE(artist, nullptr);
  for (const char* name : {"TextXMin", "TextXMax", "TextNumMarks"}) {
    auto* box = artist->Form()->findChild<QLineEdit*>(name);
    ASSERT_NE(box, nullptr) << name;
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()) + 2 * frame + 4, box->width())
        << name << " \"" << box->text().toStdString() << "\" is cut";
  }
  EXPECT_FALSE(grabToPng(*artist->Form(), "vxkmodel_artist_figures_" + size).empty());

  // The Distribution window: its first curve's function and figures ("-Infinity" among them) in view; with the
  // overlay shown too, both curves' texts whole, the columns scrolling sideways where the pane is narrow.
  ASSERT_TRUE(chooseMenu(program_.frame(), "Insert › Distribution Window"));
  settle();
  auto* distribution = FrontWindow<WinDistribution>(tab);
  ASSERT_NE(distribution, nullptr);
  FormDistribution& form = distribution->form();
  ASSERT_EQ(form.stats->text(1, WinDistribution::kFunctionRow), "VexaNormal(0, 1)");
  ASSERT_EQ(form.stats->text(1, WinDistribution::kStatsFirstRow), "-Infinity");
  ASSERT_TRUE(form.stats->colHidden(2));
  EXPECT_EQ(testing::CutTexts(*form.stats), std::vector<std::string>{})
      << "the Distribution window's statistics draws these texts cut or out of view";
  ExpectTheBarsThreeProbabilities(distribution->ActiveGraph());
  EXPECT_FALSE(grabToPng(*distribution->Form(), "vxkmodel_distribution_figures_" + size).empty());

  // The curve button's menu runs a loop of its own: its entry is chosen from within it, once it shows.
  bool chosen = false;
  QTimer menuShown;
  menuShown.setInterval(10);
  QObject::connect(&menuShown, &QTimer::timeout, [&] {
    if (QMenu* menu = vexa::ui::testing::shownPopupMenu()) {
      menuShown.stop();
      chosen = vexa::ui::testing::chooseMenuEntry(*menu, "Overlay");
    }
  });
  menuShown.start();
  ASSERT_TRUE(clickAt(*form.curveButton, form.curveButton->rect().center()));
  menuShown.stop();
  ASSERT_TRUE(chosen);
  ASSERT_EQ(distribution->ActiveCurve(), 2);
  settle();
  ASSERT_EQ(form.stats->text(2, WinDistribution::kFunctionRow), "VexaTriang(-2, 0, 3)");
  expectWhole(*form.stats, "the Distribution window's statistics with both curves");
  EXPECT_FALSE(grabToPng(*distribution->Form(), "vxkmodel_distribution_overlay_figures_" + size).empty());
}

INSTANTIATE_TEST_SUITE_P(ModelWindowSizes, FiguresAtTheOpeningSizeTest,
                         ::testing::Values(QSize(800, 760), QSize(911, 575)), [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

// The Fit Summary window keeps its least size when the user drags its corner inwards.
TEST_F(DistributionWindowsTest, TheFitSummaryKeepsItsLeastSize) {
  PTab& tab = fittedTab();
  ASSERT_TRUE(chooseMenu(program_.frame(), "Insert › Fit Summary Window"));
  auto* window = FrontWindow<WinFitSummary>(tab);
  ASSERT_NE(window, nullptr);
  QWidget& sub = *window->Form();
  settle();
  const QPoint corner(sub.width() - 2, sub.height() - 2);
  ASSERT_TRUE(dragMouse(sub, corner, {40, 40}));
  EXPECT_GE(sub.width(), 200);
  EXPECT_GE(sub.height(), 214);
  EXPECT_LT(sub.width(), corner.x()) << "the drag made it smaller";
}

TEST_F(DistributionWindowsTest, ADefinedTriangularShowsTheDensityLibrarysStatistics) {
  PTab& tab = fitTab();
  ASSERT_TRUE(clickTool(program_.frame().toolbar(), "mnuInsert_DistributionWindow"));
  auto* window = FrontWindow<WinDistribution>(tab);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->WindowMode(), 2);
  FormDistribution& form = window->form();
  EXPECT_FALSE(form.apply->isVisible()) << "a free-standing window writes into no cell";
  // Every source for both curves in a free-standing window.
  std::vector<std::string> sources;
  for (int i = 0; i < form.source->count(); ++i) sources.push_back(form.source->itemText(i).toStdString());
  EXPECT_EQ(sources, (std::vector<std::string>{"Function", "Input Data", "Fit Results", "None"}));

  form.distributions->setCurrentText("Triang");
  emit form.distributions->textActivated("Triang");
  const char* arguments[] = {"1", "3", "7"};
  for (int i = 0; i < 3; ++i) {
    form.parameters[static_cast<std::size_t>(i)]->setText(arguments[i]);
    emit form.parameters[static_cast<std::size_t>(i)]->textEdited(arguments[i]);
  }
  // The window redraws half a second after the last keystroke.
  EXPECT_NE(form.stats->text(1, 1), "VexaTriang(1, 3, 7)");
  ASSERT_TRUE(vexa::ui::testing::waitUntil([&] { return form.stats->text(1, 1) == "VexaTriang(1, 3, 7)"; }, 60000));

  // The density library's own statistics of Triang(1, 3, 7).
  const auto library = vexa::win::Library::load(environment_.binDirectory(), "DENSLIB32.DLL");
  using TriangEntry = int16_t(int16_t, double, double, double, double, double*, void*, int16_t*);
  double out[6] = {};
  int16_t flags[6] = {};
  ASSERT_EQ(library.bind<TriangEntry>("pdfTriang")(1, 1, 3, 7, 0, out, nullptr, flags), 0);
  struct Row {
    int row;
    double value;
  };
  const int s = WinDistribution::kStatsFirstRow;
  for (const Row& r : {Row{s, 1}, Row{s + 1, 7}, Row{s + 2, out[0]}, Row{s + 3, out[4]},
                       Row{s + 5, std::sqrt(out[1])}, Row{s + 6, out[1]}, Row{s + 7, out[2]}, Row{s + 8, out[3]}})
    EXPECT_NEAR(Number(form.stats->text(1, r.row)), r.value, 1e-4 * std::max(1.0, std::abs(r.value)))
        << form.stats->text(0, r.row);
  EXPECT_TRUE(form.stats->colHidden(2)) << "the overlay is None";
  // The graph's curve is the density library's density of Triang(1, 3, 7).
  GraphCurve& drawn = window->ActiveGraph().Curves(1);
  ASSERT_EQ(drawn.Status, 0);
  ASSERT_GT(drawn.Points().numGraphPoints, 20);
  for (int i = 0; i < drawn.Points().numGraphPoints; ++i) {
    const GraphPoint& point = drawn.Points().points[i];
    ASSERT_EQ(library.bind<TriangEntry>("pdfTriang")(2, 1, 3, 7, point.x, out, nullptr, nullptr), 0);
    EXPECT_NEAR(point.y, out[0], 1e-12) << "at x = " << point.x;
  }

  // The overlay as a Normal beside it.
  window->SetActiveCurve(2);
  form.source->setCurrentText("Function");
  emit form.source->textActivated("Function");
  form.distributions->setCurrentText("Normal");
  emit form.distributions->textActivated("Normal");
  EXPECT_FALSE(form.stats->colHidden(2));
  EXPECT_EQ(form.stats->text(2, 1), "VexaNormal(0, 1)");
  EXPECT_THROW(window->SetActiveCurve(3), std::exception);
  Shoot(*window, "vxkmodel_define_distribution", {1200, 600});
}

// In a model window whose area is lower than the windows' own layouts (763 x 436 here, as a small screen gives
// it), each window opened from the Insert menu fits in the area: what it cannot show at once scrolls.
TEST_F(DistributionWindowsTest, TheDistributionWindowsFitTheAreaTheyOpenIn) {
  PTab& tab = fitTab();
  program_.frame().resize(900, 575);
  settle();
  const QMdiArea& area = program_.frame().clientArea();
  struct Case {
    const char* tool;
    std::function<ModelWindow*()> opened;
    const char* picture;
  };
  const Case cases[] = {
      {"mnuInsert_DistributionWindow", [&] { return FrontWindow<WinDistribution>(tab); }, "vxkmodel_distribution_fits"},
      {"mnuInsert_ArtistWindow", [&] { return FrontWindow<WinArtist>(tab); }, "vxkmodel_artist_fits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_TRUE(clickTool(program_.frame().toolbar(), c.tool));
    settle();
    ModelWindow* window = c.opened();
    ASSERT_NE(window, nullptr);
    QWidget* child = window->Form();
    while (child && !qobject_cast<QMdiSubWindow*>(child)) child = child->parentWidget();
    ASSERT_NE(child, nullptr);
    ASSERT_LT(area.viewport()->height(), 480) << "an area that holds the windows whole shows nothing";
    EXPECT_TRUE(area.viewport()->rect().contains(child->geometry()))
        << "cut by the area's edge: " << child->y() << " + " << child->height();
    EXPECT_LE(child->minimumSizeHint().height(), area.viewport()->height()) << "it cannot be made to fit";
    EXPECT_FALSE(grabToPng(*child, c.picture).empty());
  }
}

// The delimiter bar of a Distribution window opened in a small area shows its three probabilities: the tails
// either side and the part between the delimiters.
TEST_F(DistributionWindowsTest, TheDelimiterBarShowsItsThreeProbabilitiesInASmallArea) {
  PTab& tab = fitTab();
  program_.frame().resize(900, 575);
  settle();
  ASSERT_TRUE(clickTool(program_.frame().toolbar(), "mnuInsert_DistributionWindow"));
  settle();
  auto* window = FrontWindow<WinDistribution>(tab);
  ASSERT_NE(window, nullptr);
  ExpectTheBarsThreeProbabilities(window->ActiveGraph());
  EXPECT_FALSE(grabToPng(*window->Form(), "vxkmodel_distribution_delimiter_bar").empty());
}

// A window dragged lower than its curve panel's controls scrolls the panel, whose scroll bar stands beside the
// parameters' arrows, never over them; the panel is no wider than its controls while they fit the height.
TEST_F(DistributionWindowsTest, ALowWindowScrollsItsCurvePanelBesideTheArrows) {
  PTab& tab = fitTab({800, 760});
  ASSERT_TRUE(chooseMenu(program_.frame(), "Insert › Distribution Window"));
  settle();
  auto* window = FrontWindow<WinDistribution>(tab);
  ASSERT_NE(window, nullptr);
  FormDistribution& form = window->form();
  auto* area = qobject_cast<QScrollArea*>(form.splitter->widget(0));
  ASSERT_NE(area, nullptr);
  const int wide = area->width();
  ASSERT_TRUE(vexa::ui::testing::chooseComboEntry(*form.distributions, form.distributions->findText("Discrete")));
  settle();
  ASSERT_TRUE(form.table->isVisible()) << "the discrete distribution's table";
  QWidget& sub = *window->Form();
  const QPoint corner(sub.width() - 2, sub.height() - 2);
  ASSERT_TRUE(dragMouse(sub, corner, {corner.x(), 40}));
  settle();
  ASSERT_TRUE(area->verticalScrollBar()->isVisible()) << "the controls fit a window " << sub.height() << " high";
  EXPECT_GT(area->width(), wide) << "the panel widens by its scroll bar";
  const auto within = [&](const QWidget& control) {
    return control.mapTo(area->viewport(), QPoint(control.width(), 0)).x() <= area->viewport()->width();
  };
  EXPECT_TRUE(within(*form.table)) << "the table runs under the scroll bar";
  EXPECT_TRUE(within(*form.distributions)) << "the distribution combo runs under the scroll bar";
  EXPECT_FALSE(grabToPng(sub, "vxkmodel_distribution_low_window").empty());
}

TEST_F(DistributionWindowsTest, AShapeDrawnInTheArtistBecomesADistributionThatFollowsIt) {
  PTab& tab = fitTab();
  ASSERT_TRUE(clickTool(program_.frame().toolbar(), "mnuInsert_ArtistWindow"));
  auto* artist = FrontWindow<WinArtist>(tab);
  ASSERT_NE(artist, nullptr);
  EXPECT_EQ(artist->curve().state(), ArtistCurve::kComplete) << "it starts from a Beta density";
  EXPECT_EQ(artist->ClearCurve(false), 0);
  Commands::ConfigureAllInterfaceElements(*program_.application, false);
  EXPECT_FALSE(program_.frame().toolbar().model().tool("mnuArtist_CreateDistribution")->enabled)
      << "an empty curve leaves the artist's tools disabled";
  Shoot(*artist, "vxkmodel_artist_empty", {640, 380});

  // A hump drawn with the mouse from left to right.
  ArtistCanvas& canvas = artist->canvas();
  const QRect box = canvas.plotBox();
  const auto at = [&](double fraction, double value) {
    return QPoint(box.left() + static_cast<int>(fraction * box.width()), box.bottom() - static_cast<int>(value * box.height()));
  };
  QTest::mousePress(&canvas, Qt::LeftButton, {}, at(0.02, 0.05));
  for (int step = 1; step <= 48; ++step) {
    const double f = 0.02 + step * 0.02;
    QMouseEvent move(QEvent::MouseMove, at(f, 0.05 + 0.85 * std::sin(3.14159 * (f - 0.02) / 0.96)), canvas.mapToGlobal(at(f, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &move);
  }
  QTest::mouseRelease(&canvas, Qt::LeftButton, {}, at(0.98, 0.05));
  ArtistCurve& curve = artist->curve();
  ASSERT_EQ(curve.state(), ArtistCurve::kComplete);
  EXPECT_GT(curve.Value(125), 0.8);
  EXPECT_LT(curve.Value(10), 0.2);
  Commands::ConfigureAllInterfaceElements(*program_.application, false);
  Shoot(*artist, "vxkmodel_artist_drawn", {640, 380});

  // Copy Graph and Edit Copy on the plot put the drawn plot on the clipboard as a picture.
  vexa::ui::clearClipboard();
  ASSERT_TRUE(clickTool(program_.frame().toolbar(), "mnuArtist_Copy_Graph"));
  const std::string picture = vexa::ui::clipboardPicture();
  EXPECT_NE(picture.find("<svg"), std::string::npos);
  EXPECT_NE(picture.find("Distribution Artist"), std::string::npos);
  vexa::ui::clearClipboard();
  EXPECT_EQ(program_.application->DoEditOperation(1, false, &canvas), 0);
  EXPECT_NE(vexa::ui::clipboardPicture().find("<svg"), std::string::npos);
  EXPECT_NE(program_.application->DoEditOperation(2, false, &canvas), 0) << "nothing is pasted into the plot";

  ASSERT_TRUE(clickTool(program_.frame().toolbar(), "mnuArtist_CreateDistribution"));
  auto* window = FrontWindow<WinDistribution>(tab);
  ASSERT_NE(window, nullptr);
  Distribution& made = *window->Curve(1).dist;
  EXPECT_EQ(made.distID(), 14) << "a density becomes a General distribution";
  ASSERT_TRUE(made.Valid());
  const double scale = made.XtoY(curve.X(125)) / curve.Value(125);
  for (int i = 2; i <= 249; i += 7)
    EXPECT_NEAR(made.XtoY(curve.X(i)), curve.Value(i) * scale, 1e-6 * scale) << "point " << i;
  EXPECT_EQ(window->form().stats->text(1, 1).rfind("VexaGeneral(", 0), 0u);
  Shoot(*window, "vxkmodel_artist_distribution", {1200, 600});
}

// A click on the drawing of an artist window behind another only brings it to the front: the curve stays as it
// was. The next click, on the window in front, takes the marker under it.
TEST_F(DistributionWindowsTest, AClickThatBringsTheArtistForwardLeavesItsCurve) {
  PTab& tab = fitTab();
  ASSERT_TRUE(chooseMenu(program_.frame(), "Insert › Artist Window"));
  auto* artist = FrontWindow<WinArtist>(tab);
  ASSERT_NE(artist, nullptr);
  ASSERT_TRUE(chooseMenu(program_.frame(), "Insert › Fit Summary Window"));
  ModelWindow* summary = tab.ActiveWindow();
  ASSERT_NE(summary, artist);
  // The summary is moved off the drawing, as the user would, so that the click reaches it.
  summary->Form()->move(artist->Form()->geometry().right() + 10, 0);
  settle();
  const ArtistCurve& curve = artist->curve();
  int marker = 100;
  while (!curve.Marked(marker)) ++marker;
  ArtistCanvas& canvas = artist->canvas();
  // A little off the curve, so that a pick reshapes it.
  const QPoint at = (canvas.Place(marker, curve.Value(marker)) + QPointF(0, 6)).toPoint();
  const auto before = curve.values();
  ASSERT_TRUE(clickAt(canvas, at));
  EXPECT_EQ(tab.ActiveWindow(), artist);
  EXPECT_EQ(curve.values(), before) << "the click only brought the window forward";
  ASSERT_TRUE(clickAt(canvas, at));
  EXPECT_NE(curve.values(), before) << "the marker was taken";

  // Brought forward by its title bar instead, it takes the first click on the drawing.
  ASSERT_TRUE(vexa::ui::testing::activate(*summary->Form()));
  ASSERT_TRUE(vexa::ui::testing::activate(*artist->Form()));
  ASSERT_EQ(tab.ActiveWindow(), artist);
  const auto reshaped = curve.values();
  do ++marker;
  while (!curve.Marked(marker));
  ASSERT_TRUE(clickAt(canvas, (canvas.Place(marker, curve.Value(marker)) + QPointF(0, 6)).toPoint()));
  EXPECT_NE(curve.values(), reshaped);
}

TEST_F(DistributionWindowsTest, TheDistributionsToFitFormKeepsItsChoiceUntilOK) {
  PTab& tab = fitTab();
  DistributionsToFit& choice = tab.fit()->DistsToFit();
  const bool normalBefore = choice.DistIDIsSelected(dist_id::Normal);
  FormDistributionsToFit form(choice, false);
  form.show();
  settle();
  const std::vector<std::string> rows = form.Rows();
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Normal"), rows.end());
  form.SelectAll(false);
  EXPECT_EQ(choice.DistIDIsSelected(dist_id::Normal), normalBefore) << "the form works on copies";
  form.SelectAll(true);
  // Fixed bounds 5 and 5 are refused.
  auto* lower = vexa::ui::testing::findControl<QLineEdit>(form, "TextLowerLimit");
  auto* upper = vexa::ui::testing::findControl<QLineEdit>(form, "TextUpperLimit");
  ASSERT_NE(lower, nullptr);
  for (QAbstractButton* option : form.findChildren<QAbstractButton*>())
    if (option->text() == "Fixed Bound of") option->click();
  lower->setText("5");
  upper->setText("5");
  form.TryAccept();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "The upper limit should be greater than the lower limit.");
  upper->setText("50");
  EXPECT_FALSE(grabToPng(form, "vxkmodel_distributions_to_fit").empty());
  form.TryAccept();
  ASSERT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(choice.LowerLimitType, kLimitFixed);
  EXPECT_EQ(choice.UpperFixedLimit, 50);
  EXPECT_FALSE(choice.DistIDIsSelected(dist_id::Lognorm)) << "Select All leaves Lognorm beside Lognorm2 out";
}

}  // namespace
}  // namespace vxkmodel
