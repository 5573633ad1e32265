// Every window of the model program's frame, maximised in a frame of 1280 x 800 and of 800 x 760: the model
// tab with its inputs and outputs table, and a fit tab with its Fit Results, Fit Summary, Artist and
// Distribution windows. Each lies within the client area, and the screenshots (build/screenshots) show it.
// The Distribution window shows its statistics columns whole, and the texts under its graph (the axis' labels,
// the delimiter bar's probabilities and the delimiters' values) stand apart wherever the delimiters are. The Fit
// Results window shows no empty statistics row and names its invalid fits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRectF>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <vexa/charts/graph_control.h>
#include <vexa/charts/graphics_server.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/testing.h>
#include <vexa/win/ini.h>

#include "artist_window.h"
#include "catalogue.h"
#include "define_distribution.h"
#include "distribution.h"
#include "fit_results_window.h"
#include "fit_summary.h"
#include "fit_tab.h"
#include "frame_window.h"
#include "graph_definition.h"
#include "graph_delimiters.h"
#include "input_data.h"
#include "internationalization.h"
#include "io_table.h"
#include "new_windows.h"
#include "number_text.h"
#include "program_fixture.h"
#include "project.h"

namespace vxkmodel {
namespace {

using vexa::ui::testing::grabToPng;
using vexa::ui::testing::settle;

struct PlacedText {
  std::string text;
  QRectF place;  // in the view's units, y upwards
};

// The texts drawn under the plot box, each with the rectangle it takes.
std::vector<PlacedText> TextsUnderThePlot(GraphDefinition& graph) {
  const vexa::charts::GraphControl& control = graph.GraphControl();
  vexa::charts::GraphicsServer measure;
  std::vector<PlacedText> texts;
  for (const vexa::charts::DrawCall& call : control.server().log(control.viewId())) {
    if (call.kind != vexa::charts::DrawKind::Text || call.rotated || call.erasable || call.y >= graph.PlotLower())
      continue;
    measure.GSLoadRFont(1, call.fontAttributes, call.size * 100 / vexa::charts::GraphicsServer::kFontHeight, 0);
    texts.push_back({call.text, QRectF(call.x, call.y, measure.GSGetRTextWid(1, call.fontAttributes, call.text),
                                       measure.GSGetRTextHt(1, call.fontAttributes, call.text))});
  }
  return texts;
}

// The statistics grid's shown columns end inside the grid, and the grid inside the window.
void ExpectStatisticsWhole(WinDistribution& window, const std::string& what) {
  vexa::ui::Grid& stats = *window.form().stats;
  const auto* table = stats.findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  const QRect inForm(stats.mapTo(&window.form(), QPoint(0, 0)), stats.size());
  EXPECT_LE(inForm.right(), window.form().width() - 1) << what << ": the statistics grid runs past the window";
  for (int col = 1; col <= stats.maxCols(); ++col) {
    if (stats.colHidden(col)) continue;
    EXPECT_LE(table->columnViewportPosition(col - 1) + table->columnWidth(col - 1), table->viewport()->width())
        << what << ": the statistics column " << col << " is cut";
  }
}

// The probabilities under the plot, from the left.
std::vector<std::string> BarProbabilities(GraphDefinition& graph) {
  std::vector<PlacedText> texts = TextsUnderThePlot(graph);
  std::sort(texts.begin(), texts.end(),
            [](const PlacedText& a, const PlacedText& b) { return a.place.left() < b.place.left(); });
  std::vector<std::string> shown;
  for (const PlacedText& text : texts)
    if (text.text.ends_with('%')) shown.push_back(text.text);
  return shown;
}

// The probabilities of the bar under the plot are the given ones, in order from the left; every text under the
// plot lies inside the view and no two overlap.
void ExpectWholeBar(GraphDefinition& graph, const std::vector<std::string>& probabilities, const std::string& what) {
  const std::vector<PlacedText> texts = TextsUnderThePlot(graph);
  for (const PlacedText& text : texts) {
    EXPECT_GE(text.place.left(), 0) << what << ": \"" << text.text << "\" is cut at the left";
    EXPECT_LE(text.place.right(), graph.ViewXExtent()) << what << ": \"" << text.text << "\" is cut at the right";
  }
  EXPECT_EQ(BarProbabilities(graph), probabilities) << what;
  for (std::size_t a = 0; a < texts.size(); ++a)
    for (std::size_t b = a + 1; b < texts.size(); ++b)
      EXPECT_FALSE(texts[a].place.intersects(texts[b].place))
          << what << ": \"" << texts[a].text << "\" runs into \"" << texts[b].text << "\"";
}

// The probabilities of the bar under the plot are the given ones, in order from the left, each inside the view and
// clear of every other text under the plot.
void ExpectWholeProbabilities(GraphDefinition& graph, const std::vector<std::string>& probabilities,
                              const std::string& what) {
  EXPECT_EQ(BarProbabilities(graph), probabilities) << what;
  const std::vector<PlacedText> texts = TextsUnderThePlot(graph);
  for (const PlacedText& text : texts) {
    if (!text.text.ends_with('%')) continue;
    EXPECT_GE(text.place.left(), 0) << what << ": \"" << text.text << "\" is cut at the left";
    EXPECT_LE(text.place.right(), graph.ViewXExtent()) << what << ": \"" << text.text << "\" is cut at the right";
    for (const PlacedText& other : texts)
      EXPECT_TRUE(&other == &text || !text.place.intersects(other.place))
          << what << ": \"" << text.text << "\" runs into \"" << other.text << "\"";
  }
}

// With the delimiters at the probabilities typed into the statistics grid (in percent), the texts under the plot
// lie inside the view and no two overlap.
void ExpectDelimiterLabelsApart(WinDistribution& window, const std::string& what) {
  const std::pair<const char*, const char*> places[] = {{"45", "55"}, {"49", "51"},  {"20", "30"},   {"1", "3"},
                                                        {"97", "99"}, {"5", "95"},   {"10", "12"},   {"30", "90"},
                                                        {"0", "40"},  {"60", "100"}, {"0.5", "99.5"}};
  vexa::ui::Grid& stats = *window.form().stats;
  const int left = WinDistribution::kFirstDelimiterRow + 1, right = WinDistribution::kFirstDelimiterRow + 3;
  for (const auto& [p1, p2] : places) {
    ASSERT_TRUE(vexa::ui::testing::typeIntoCell(stats, 1, right, "100"));
    ASSERT_TRUE(vexa::ui::testing::typeIntoCell(stats, 1, left, p1));
    ASSERT_TRUE(vexa::ui::testing::typeIntoCell(stats, 1, right, p2));
    settle();
    const std::string at = what + " at " + p1 + "% and " + p2 + "%";
    Delimiters& delimiters = window.ActiveGraph().Delimiters();
    ASSERT_NEAR(delimiters.ProbabilityAt(1, 1), std::stod(p1) / 100, 1e-12) << at;
    ASSERT_NEAR(delimiters.ProbabilityAt(2, 1), std::stod(p2) / 100, 1e-12) << at;
    const std::vector<PlacedText> texts = TextsUnderThePlot(window.ActiveGraph());
    for (const PlacedText& text : texts) {
      EXPECT_GE(text.place.left(), 0) << at << ": \"" << text.text << "\" is cut at the left";
      EXPECT_LE(text.place.right(), window.ActiveGraph().ViewXExtent())
          << at << ": \"" << text.text << "\" is cut at the right";
    }
    for (std::size_t a = 0; a < texts.size(); ++a)
      for (std::size_t b = a + 1; b < texts.size(); ++b)
        EXPECT_FALSE(texts[a].place.intersects(texts[b].place))
            << at << ": \"" << texts[a].text << "\" runs into \"" << texts[b].text << "\"";
  }
}

// Each window of the model tab and of a fit tab, as a way to open it and a way to close it again.
using Opened = std::function<std::function<void()>()>;
using WindowList = std::vector<std::pair<std::string, Opened>>;

class WindowSizesTest : public testing::ProgramTest {
 protected:
  // A project with an inputs and outputs table and a fit tab whose fit has run; the windows of both.
  WindowList OpenProject() {
    Application& application = initialised();
    EXPECT_EQ(application.NewProject(false), 0);
    EXPECT_EQ(application.ShowWindow(), 0);
    Project& project = *application.project();
    const std::filesystem::path temp = environment_.windowsDirectory() / "temp";
    std::filesystem::create_directories(temp);
    vexa::win::writeProfileString("DIRECTORIES", "Temp", temp.string(), environment_.kestraIni());
    EXPECT_EQ(WinIOTable::NewIOTableWindow(*project.IOTab()), 0);
    EXPECT_EQ(project.Tabs().AddTab(kFitTab, &fit_, true, 0, true), 0);
    Distribution normal;
    normal.Default(dist_id::Normal);
    EXPECT_EQ(fit_->fit()->Input().GenerateData(&normal, 200, 3), 0);
    EXPECT_EQ(fit_->RunFit(0), 0);
    // Each window opened on its tab (the Fit Results window by the fit), then closed again.
    return {
        {"io_table",
         [tab = project.IOTab()] {
           tab->Activate();
           return std::function<void()>([] {});
         }},
        {"fit_results",
         [this] {
           fit_->Activate();
           return std::function<void()>([] {});
         }},
        {"fit_summary",
         [this] {
           auto window = NewFitSummaryWindow(*fit_);
           return std::function<void()>([window] { window->CloseWindow(); });
         }},
        {"artist",
         [this] {
           auto window = NewArtistWindow(*fit_);
           return std::function<void()>([window] { window->CloseWindow(); });
         }},
        {"distribution",
         [this] {
           distribution_ = NewDistributionWindow(*fit_, 2, "=VexaNormal(10,2)");
           return std::function<void()>([this] {
             distribution_->CloseWindow();
             distribution_.reset();
           });
         }},
    };
  }

  PTab* fit_ = nullptr;
  std::shared_ptr<WinDistribution> distribution_;
};

// At the frame's opening size (13665 x 8625 twips) every window opens whole within the client area, or the
// area scrolls to the part outside it.
TEST_F(WindowSizesTest, EveryWindowOpensWithinTheFrameAtItsOpeningSize) {
  const WindowList windows = OpenProject();
  FrameWindow& frame = program_.frame();
  frame.resize(911, 575);
  settle();
  const QMdiArea& area = frame.clientArea();
  for (const auto& [name, open] : windows) {
    const std::function<void()> close = open();
    settle();
    QMdiSubWindow* front = frame.clientArea().activeSubWindow();
    ASSERT_NE(front, nullptr) << name;
    const QRect visible = area.viewport()->rect();
    const QRect place = front->geometry();
    EXPECT_TRUE(visible.contains(place) ||
                ((place.bottom() <= visible.bottom() || area.verticalScrollBar()->isVisible()) &&
                 (place.right() <= visible.right() || area.horizontalScrollBar()->isVisible())))
        << name << " opens at " << place.width() << "x" << place.height() << " in an area of " << visible.width()
        << "x" << visible.height() << " that does not scroll";
    EXPECT_FALSE(grabToPng(frame, "vxkmodel_window_" + name + "_opening_size").empty());
    if (distribution_) ExpectWholeBar(distribution_->ActiveGraph(), {"5.0%", "90.0%", "5.0%"}, name);
    close();
    settle();
  }
}

// The Fit Results window as it opens in the frame at its opening size: the statistics table shows no empty row
// whichever fit is selected (a family's missing parameters take no rows), and the panel under the fits names
// the invalid ones on hovering.
TEST_F(WindowSizesTest, FitResultsShowsTableAndInvalidFitsAtTheOpeningSize) {
  OpenProject();
  FrameWindow& frame = program_.frame();
  frame.resize(911, 575);
  settle();
  fit_->Activate();
  settle();
  auto* window = dynamic_cast<WinFitResults*>(fit_->windows().topWindow());
  ASSERT_NE(window, nullptr);
  FitResults& results = fit_->fit()->Results();
  ASSERT_GT(results.ValidFitCount(), 1);
  ASSERT_LT(results.ValidFitCount(), results.Count()) << "the fixture's fit has invalid fits";
  EXPECT_FALSE(grabToPng(frame, "vxkmodel_fit_results_opening_size").empty());
  // The comparison graph's delimiter bar shows its three probabilities, whole and apart, though the graph is too
  // narrow for the outer ones between the bar's ends and the delimiters.
  ExpectWholeBar(window->ActiveGraph(), {"5.0%", "90.0%", "5.0%"}, "the first fit");

  // Each valid fit in turn, then none: every shown row has a title or a value, and the parameter rows are the
  // family's (all five titled "Parameter" with no fit).
  vexa::ui::Grid& stats = window->statsGrid();
  for (int rank = 0; rank <= results.ValidFitCount(); ++rank) {
    window->resultsList().setCurrentRow(rank - 1);
    if (rank == 0) window->SetSelectedResultRank(0);
    settle();
    fitResult* fit = window->SelectedResult();
    ASSERT_EQ(fit != nullptr, rank > 0);
    const std::string what = fit ? fit->Dist().Name : "no fit";
    DistParamInfo info;
    info.NumParams = 5;
    if (fit) {
      ASSERT_TRUE(GetParamInfo(fit->Dist().distID(), info)) << what;
    }
    int parameterRows = 0;
    for (int row = 1; row <= stats.maxRows(); ++row) {
      if (stats.rowHidden(row)) continue;
      EXPECT_FALSE(stats.text(0, row).empty() && stats.text(1, row).empty() && stats.text(2, row).empty())
          << what << ": row " << row << " is empty";
      if (row >= WinFitResults::kFunctionRow + 2 && row < WinFitResults::kFirstDelimiterRow) ++parameterRows;
    }
    EXPECT_EQ(parameterRows, info.NumParams) << what;
    // Every fit's bar keeps its three probabilities, whole and apart, also where its right delimiter stands near
    // the plot's right end or at it.
    if (fit) ExpectWholeBar(window->ActiveGraph(), {"5.0%", "90.0%", "5.0%"}, what);
    if (rank == 1) {
      EXPECT_FALSE(grabToPng(*window->Form(), "vxkmodel_fit_results_first_fit").empty());
    }
  }

  // The panel counts the invalid fits, and its tip names them in the order of their names' ranking.
  std::string names;
  for (int i = 1; i <= results.Count(); ++i)
    if (fitResult* fit = results.RankedFit(i, kByName); !fit->Valid())
      names += (names.empty() ? "" : ",") + fit->Dist().Name;
  QLabel& panel = window->invalidFits();
  EXPECT_EQ(panel.text().toStdString(),
            std::to_string(results.Count() - results.ValidFitCount()) + " Invalid Fits");
  const QPoint middle = panel.rect().center();
  QHelpEvent hover(QEvent::ToolTip, middle, panel.mapToGlobal(middle));
  QApplication::sendEvent(&panel, &hover);
  settle();
  QLabel* tip = nullptr;
  for (QWidget* shown : QApplication::topLevelWidgets())
    if (shown->isVisible() && shown->inherits("QLabel") && shown->objectName() == "qtooltip_label")
      tip = qobject_cast<QLabel*>(shown);
  ASSERT_NE(tip, nullptr) << "hovering the panel shows no tip";
  EXPECT_EQ(tip->text().toStdString(), "Invalid Fits : " + names);
  EXPECT_FALSE(grabToPng(*tip, "vxkmodel_fit_results_invalid_fits_tip").empty());
}

// The Define Distribution window opened over a cell at its opening size shows its delimiter bar's three
// probabilities whole and apart, for each distribution of the example book, and so does its frame set back to the
// size it opens at, as a window manager may keep it: the frame keeps its least width, where the graph has room for
// the bar's figures beside the panel and the statistics.
TEST_F(WindowSizesTest, ThePopUpDistributionWindowShowsItsWholeBarAtItsOpeningSize) {
  Application& application = initialised();
  ASSERT_EQ(application.NewProject(false), 0);
  ASSERT_EQ(application.ShowWindow(), 0);
  FrameWindow& frame = program_.frame();
  int shown = 0;
  for (const char* formula : {"=VexaNormal(100000,15000,VexaCollect())", "=VexaTriang(0.05,0.1,0.2,VexaCollect())",
                              "=VexaUniform(18,24,VexaCollect())", "=VexaLognorm(12,1.5,VexaCollect())",
                              "=VexaDiscrete({250000,400000,600000},{0.5,0.3,0.2},VexaCollect())",
                              "=VexaPert(-0.02,0.04,0.12,VexaCollect())", "=VexaNormal(0,1)"}) {
    ASSERT_EQ(PopupDistributionWindow(*application.project(), "'[business_model.xlsx]Model'!B7", formula), 0)
        << formula;
    settle();
    WinDistribution* window = PopupDistWindow();
    ASSERT_NE(window, nullptr) << formula;
    const std::vector<std::string> figures = BarProbabilities(window->ActiveGraph());
    ExpectWholeProbabilities(window->ActiveGraph(), figures, formula);
    EXPECT_EQ(figures.size(), 3u) << formula << ": a probability is left out";
    EXPECT_FALSE(grabToPng(frame, "vxkmodel_popup_bar_" + std::to_string(++shown)).empty());
    frame.resize(vexa::ui::twipsToPixels(8000), vexa::ui::twipsToPixels(6500));
    settle();
    EXPECT_EQ(BarProbabilities(window->ActiveGraph()), figures) << formula << " in the frame set to its opening size";
    ExpectWholeProbabilities(window->ActiveGraph(), figures, formula + std::string(" in the frame set back"));
    EXPECT_FALSE(grabToPng(frame, "vxkmodel_popup_bar_set_back_" + std::to_string(shown)).empty());
    ClosePopupDistWindow();
    settle();
  }
}

// At the frame's opening size the fit tab's data column, narrower than its numbers' full digits, shows each number
// whole: rounded to the digits that fit (the cell keeps them all), never cut short.
TEST_F(WindowSizesTest, TheFitTabsDataShowWholeAtTheOpeningSize) {
  OpenProject();
  FrameWindow& frame = program_.frame();
  frame.resize(911, 575);
  settle();
  fit_->Activate();
  const std::vector<double> values = {
      46536.0240375117, -169200.123456789, -0.154802563245119, 1.5e-7, -2.5e-12, 123456789012345.0, 0.5, 7};
  InputData& input = fit_->fit()->Input();
  ASSERT_EQ(input.SetData(kSamples, values, false, true), 0);
  settle();
  vexa::ui::Grid& grid = *input.Spread();
  const auto* table = grid.findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  const int margins = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
  const int room = table->columnWidth(0) - 1 - margins;
  EXPECT_LE(table->columnViewportPosition(0) + table->columnWidth(0), table->viewport()->width())
      << "the column runs past the panel";
  EXPECT_FALSE(grabToPng(frame, "vxkmodel_fit_tab_data_opening_size").empty());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int row = static_cast<int>(i + 1);
    const std::string text = grid.text(1, row), shown = grid.shownText(1, row);
    double kept = 0, drawn = 0;
    ASSERT_TRUE(TextToDouble(text, kept)) << text;
    EXPECT_EQ(kept, std::stod(DoubleToText(values[i], NumberFormat::GeneralNumber))) << "the cell keeps every digit";
    EXPECT_LE(table->fontMetrics().horizontalAdvance(QString::fromStdString(shown)), room)
        << "\"" << shown << "\" of " << text << " is cut";
    ASSERT_TRUE(TextToDouble(shown, drawn)) << "\"" << shown << "\" of " << text << " is no number";
    // Rounded to its last shown digit: within half of it (of its mantissa's last digit with an exponent).
    const std::string mantissa = shown.substr(0, shown.find('E'));
    const auto point = mantissa.find(Separators().DecimalSeparator);
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    const double exponent = shown.find('E') == std::string::npos ? 0 : std::stod(shown.substr(shown.find('E') + 1));
    EXPECT_LE(std::fabs(drawn - kept), 0.5 * std::pow(10.0, exponent - decimals) * (1 + 1e-9))
        << "\"" << shown << "\" shows " << text;
  }
  // What the cells draw is that shown text: the same pixels as the shown text written into the cells plainly.
  const auto cells = [&] {
    std::vector<QImage> drawn;
    for (std::size_t i = 0; i < values.size(); ++i)
      drawn.push_back(
          table->viewport()->grab(table->visualRect(table->model()->index(static_cast<int>(i), 0))).toImage());
    return drawn;
  };
  const std::vector<QImage> rounded = cells();
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < values.size(); ++i) shown.push_back(grid.shownText(1, static_cast<int>(i + 1)));
  grid.setNumbersRoundedToFit(false);
  for (std::size_t i = 0; i < values.size(); ++i) grid.setText(1, static_cast<int>(i + 1), shown[i]);
  settle();
  const std::vector<QImage> plain = cells();
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_TRUE(rounded[i] == plain[i]) << "row " << i + 1 << " does not draw \"" << shown[i] << "\"";
}

TEST_F(WindowSizesTest, EveryWindowFitsTheFrameAtBothSizes) {
  const WindowList windows = OpenProject();
  FrameWindow& frame = program_.frame();
  for (const auto& [width, height] : {std::pair{1280, 800}, {800, 760}}) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    frame.resize(width, height);
    settle();
    for (const auto& [name, open] : windows) {
      const std::function<void()> close = open();
      settle();
      QMdiSubWindow* front = frame.clientArea().activeSubWindow();
      ASSERT_NE(front, nullptr) << name;
      front->showMaximized();
      settle();
      EXPECT_EQ(frame.size(), QSize(width, height)) << size << " " << name << ": the frame keeps its size";
      EXPECT_TRUE(frame.clientArea().viewport()->rect().contains(front->geometry())) << size << " " << name;
      EXPECT_FALSE(grabToPng(frame, "vxkmodel_window_" + name + "_" + size).empty());
      if (distribution_) {
        ExpectStatisticsWhole(*distribution_, size + " " + name);
        ExpectDelimiterLabelsApart(*distribution_, size + " " + name);
        EXPECT_FALSE(grabToPng(frame, "vxkmodel_window_" + name + "_close_delimiters_" + size).empty());
      }
      front->showNormal();
      close();
      settle();
    }
  }
}

}  // namespace
}  // namespace vxkmodel
