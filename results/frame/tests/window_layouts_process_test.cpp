// The report and graph windows after a run of the example book, at the main window's default size (800 x 760)
// and on a wide screen (1280 x 800), opened as the user opens them: each lies inside the window area and shows
// what it was opened for (rows to the bottom of the area, the chosen output's columns, the pane's texts whole).
// Every window's picture is kept in build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolBar>

#include <algorithm>
#include <string>
#include <vector>

#include <vexa/ui/grid.h>
#include <vexa/ui/tab_strip.h>
#include <vexa/ui/tree_view.h>

#include "graph_window.h"
#include "main_window_process_fixture.h"
#include "result_views.h"

namespace vxkrslts {
namespace {

class WindowLayoutsProcessTest : public MainWindowProcessTest, public ::testing::WithParamInterface<QSize> {
 protected:
  std::string sizeName() const {
    return std::to_string(GetParam().width()) + "x" + std::to_string(GetParam().height());
  }
  QMdiArea& area() { return program_.window().childArea(); }
  // The window lies inside the area, whole.
  void expectInsideArea(const QWidget& window, const std::string& what) {
    const QRect frame = window.geometry();
    EXPECT_GE(frame.left(), 0) << what;
    EXPECT_GE(frame.top(), 0) << what;
    EXPECT_LE(frame.right(), area().width() - 1) << what << " runs past the area's right edge";
    EXPECT_LE(frame.bottom(), area().height() - 1) << what << " runs past the area's bottom";
  }
  // Every label of the window shows whole: on its line, or broken over as many lines as it has room for.
  void expectLabelsWhole(const QWidget& window, const std::string& what) {
    for (const QLabel* label : window.findChildren<QLabel*>()) {
      if (!label->isVisible() || label->text().isEmpty()) continue;
      if (label->wordWrap())
        EXPECT_LE(label->heightForWidth(label->width()), label->height())
            << what << ": the label \"" << label->text().toStdString() << "\" is cut";
      else
        EXPECT_LE(label->sizeHint().width(), label->width())
            << what << ": the label \"" << label->text().toStdString() << "\" is cut";
    }
  }
  void shootMain(const std::string& what) { shoot("vxkrslts_layout_" + sizeName() + "_" + what); }
  // Right-click on output v's node and the pop-up's tool: the graph window made.
  GraphWindow* fromTreePopup(int32_t v, const char* tool) {
    const std::string key = "o" + std::to_string(v) + "_" + program_.lists.outputs.at(static_cast<std::size_t>(v)).Name;
    EXPECT_TRUE(vexa::ui::testing::selectTreeNode(program_.window().tree(), key, Qt::NoModifier, Qt::RightButton));
    EXPECT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), tool)) << tool;
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    vexa::ui::testing::settle();
    return dynamic_cast<GraphWindow*>(ActiveResultContent(area()));
  }
  void checkGraph(GraphWindow* graph, const std::string& what) {
    ASSERT_NE(graph, nullptr) << what;
    expectInsideArea(*ChildFrame(*graph), what);
    // Every text of the statistics pane fits its column, the tabs' captions whole.
    const vexa::ui::Grid& pane = graph->statsGrid();
    const auto* table = pane.findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    const QFontMetrics metrics(table->font());
    for (int row = 1; row <= pane.maxRows(); ++row)
      for (int col = 1; col <= pane.maxCols(); ++col) {
        const std::string text = pane.text(col, row);
        if (text.empty() || pane.rowHidden(row)) continue;
        int widest = 0;  // a heading may have two lines
        for (const QString& line : QString::fromStdString(text).split('\n'))
          widest = std::max(widest, metrics.horizontalAdvance(line));
        EXPECT_LE(widest, table->columnWidth(col - 1) - 2) << what << ": \"" << text << "\" is cut (row " << row << ")";
      }
    // The pane holds its statistics column and shows each of its tabs whole.
    EXPECT_LE(table->columnViewportPosition(0) + table->columnWidth(0), table->viewport()->width())
        << what << ": the pane cuts its statistics column";
    const vexa::ui::TabStrip& tabs = graph->statsTabs();
    for (int tab = 0; tab < tabs.count(); ++tab)
      EXPECT_LE(tabs.tabRect(tab).right(), tabs.width() - 1) << what << ": the pane's tab " << tab << " is cut";
    vexa::ui::testing::settle();
    EXPECT_FALSE(
        vexa::ui::testing::grabToPng(*ChildFrame(*graph), "vxkrslts_layout_" + sizeName() + "_" + what).empty());
  }
};

TEST_P(WindowLayoutsProcessTest, EveryReportAndGraphWindowShowsWhatWasAskedInsideTheArea) {
  openBookAndShowWindow();
  addRangeOutputs();
  program_.window().showNormal();
  program_.window().resize(GetParam());
  vexa::ui::testing::settle();
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));

  // The graph band's labels stay on the row of the fields they name.
  const auto barOf = [&](const char* tool) -> const QToolBar* {
    QAction* action = program_.window().toolbar().action(tool);
    for (QObject* holder : action ? action->associatedObjects() : QList<QObject*>())
      if (const auto* bar = qobject_cast<const QToolBar*>(holder); bar && bar->isVisible()) return bar;
    return nullptr;
  };
  for (const auto& [label, field] : {std::pair{"ID_XMinLabel", "ID_XMin"},
                                     {"ID_XMaxLabel", "ID_XMax"},
                                     {"ID_BinsLabel", "ID_GraphPoints"},
                                     {"ID_X1Label", "ID_X1"},
                                     {"ID_P1Label", "ID_P1"},
                                     {"ID_X2Label", "ID_X2"},
                                     {"ID_P2Label", "ID_P2"},
                                     {"ID_X2-X1Label", "ID_X2-X1"},
                                     {"ID_P2-P1Label", "ID_P2-P1"}}) {
    ASSERT_NE(barOf(field), nullptr) << field;
    EXPECT_EQ(barOf(label), barOf(field)) << label << " is on another row than its field";
  }

  ResultWindow& summary = report(kSummaryWindow);
  ASSERT_TRUE(summary.shown());
  expectInsideArea(summary, "the summary window");
  shootMain("summary");

  // The convergence monitor comes under the summary list, not on it.
  program_.settings.convergenceInterval = 100;
  program_.window().onToolClicked("ID_ConvergenceMonitor");
  vexa::ui::testing::settle();
  ResultWindow& convergence = ConvergenceFrame(program_);
  ASSERT_TRUE(convergence.shown());
  EXPECT_FALSE(convergence.geometry().intersects(summary.geometry()))
      << "the convergence monitor lies on the summary window";
  expectInsideArea(convergence, "the convergence monitor");
  shootMain("convergence");
  program_.window().onToolClicked("ID_ConvergenceMonitor");

  // Each report window reaches down to the area's bottom, showing as many rows as its grid has or the area
  // holds.
  const struct {
    const char* tool;
    ResultWindowKind kind;
    const char* name;
  } reports[] = {{"ID_NewDetailedStatisticsWindow", kDetailedWindow, "detailed"},
                 {"ID_NewDataWindow", kDataWindow, "data"},
                 {"ID_NewSensitivityWindow", kSensitivityWindow, "sensitivity"},
                 {"ID_NewScenariosWindow", kScenariosWindow, "scenarios"}};
  for (const auto& r : reports) {
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), r.tool)) << r.tool;
    vexa::ui::testing::settle();
    ResultWindow& window = report(r.kind);
    ASSERT_TRUE(window.shown()) << r.name;
    expectInsideArea(window, r.name);
    EXPECT_GE(window.geometry().bottom(), area().height() - 30) << r.name << " leaves the area's lower part empty";
    expectLabelsWhole(window, r.name);
    shootMain(r.name);
  }

  // The sensitivity window shows the inputs' names beside the first output's columns (a long distribution
  // formula shortened), and the columns of the output chosen in its list, here the last one.
  ResultWindow& sensitivity = report(kSensitivityWindow);
  const auto* table = sensitivity.grid().findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  int firstOutputEnd = 0;  // the cell, name and distribution columns and the first output's two
  for (int col = 0; col <= 4; ++col) firstOutputEnd += table->isColumnHidden(col) ? 0 : table->columnWidth(col);
  EXPECT_LE(firstOutputEnd, table->viewport()->width()) << "no room for the first output beside the inputs";
  EXPECT_EQ(table->horizontalScrollBar()->value(), 0) << "the inputs' names are scrolled away";
  auto* outputs = sensitivity.findChild<QComboBox*>("OutputList");
  ASSERT_NE(outputs, nullptr);
  program_.window().childArea().setActiveSubWindow(&sensitivity);
  outputs->setCurrentIndex(outputs->count() - 1);
  vexa::ui::testing::settle();
  const int column = 2 * (outputs->count() - 1) + 4;
  const int x = table->columnViewportPosition(column - 1);
  EXPECT_GE(x, 0) << "the chosen output's columns are scrolled away";
  EXPECT_LE(x + table->columnWidth(column - 1), table->viewport()->width())
      << "the chosen output's columns are off-screen";
  shootMain("sensitivity_last_output");

  // Graphs: a histogram, a cumulative graph, a tornado, the range's summary graph and an overlay.
  int32_t year = 0;
  for (int32_t v = 1; v <= program_.lists.OutputCount; ++v)
    if (program_.lists.outputs[static_cast<std::size_t>(v)].RangeName == "Years") year = v;
  ASSERT_GT(year, 0);
  checkGraph(fromTreePopup(1, "ID_NewGraphHisto"), "histogram");
  checkGraph(fromTreePopup(1, "ID_NewCumulAscendLine"), "cumulative");
  GraphWindow* tornado = fromTreePopup(1, "ID_GraphTornado");
  checkGraph(tornado, "tornado");
  checkGraph(fromTreePopup(year, "ID_SummaryGraph"), "summary_graph");
  GraphWindow* histogram = fromTreePopup(2, "ID_NewGraphHisto");
  ASSERT_NE(histogram, nullptr);
  ASSERT_TRUE(vexa::ui::testing::selectTreeNode(program_.window().tree(), "o1_" + program_.lists.outputs[1].Name,
                                                Qt::NoModifier, Qt::RightButton));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_AddOverlay"));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  vexa::ui::testing::settle();
  EXPECT_EQ(GraphDefinition(program_, histogram->graphIndex()).overlayCount, 1);
  checkGraph(histogram, "overlay");
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowLayoutsProcessTest, ::testing::Values(QSize(800, 760), QSize(1280, 800)),
                         [](const ::testing::TestParamInfo<QSize>& size) {
                           return std::to_string(size.param.width()) + "x" + std::to_string(size.param.height());
                         });

}  // namespace
}  // namespace vxkrslts
