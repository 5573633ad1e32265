// Graph windows after a run of the example model in a real host, made as the user makes them: from the tree's
// pop-up menu. Each drawing is checked against the engine's own numbers for the stored run: the histogram's
// bars against its graph points, the cumulative curve against its shares and percentiles, a dragged
// delimiter against its share there, the statistics pane against the statistics windows; a filter set in
// the Filter dialog reaches the drawing, and the graph server draws the same picture. Screenshots go to
// build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTabBar>
#include <QCursor>
#include <QGuiApplication>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <vexa/ui/clipboard.h>
#include <vexa/ui/dialogs.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/controls.h>
#include <vexa/ui/spin_button.h>
#include <vexa/ui/windows.h>
#include <vexa/ui/tree_view.h>
#include <vxkrslts/graphs/basic_numbers.h>
#include <vxkrslts/graphs/graph_engine.h>
#include <vxkrslts/graphs/graph_options.h>
#include <vxkrslts/stats/summary_statistics.h>

#include "display_defaults.h"
#include "fit_request.h"
#include "graph_server.h"
#include "graph_style_picker.h"
#include "main_window_process_fixture.h"
#include "result_views.h"
#include "results_file.h"
#include "run_display.h"
#include "server.h"
#include "tool_states.h"
#include "variable_tree.h"

namespace vxkrslts {
namespace {

using vexa::charts::DrawCall;
using vexa::charts::DrawKind;

double Element(const SampleResultArray* block, int i) {
  double value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(block) + 4 + 8 * i, sizeof value);
  return value;
}

// A number of a graph's points text: in the general form (a blank before a number that is not negative, no 0
// before the point) with the fewest significant digits that read back as the Single of `value`.
void ExpectSingleText(const std::string& field, double value) {
  const auto single = static_cast<float>(value);
  SCOPED_TRACE("\"" + field + "\" for " + std::to_string(single));
  ASSERT_GE(field.size(), 2u);
  EXPECT_EQ(field[0], single < 0 ? '-' : ' ');
  EXPECT_NE(field.substr(1, 2), "0.");
  EXPECT_EQ(std::strtof(field.c_str(), nullptr), single);
  std::string digits;
  for (const char c : field.substr(0, field.find('E')))
    if (std::isdigit(static_cast<unsigned char>(c))) digits += c;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.size() < 2) return;
  char fewer[64];
  std::snprintf(fewer, sizeof fewer, "%.*e", static_cast<int>(digits.size()) - 2, static_cast<double>(single));
  EXPECT_NE(std::strtof(fewer, nullptr), single) << "reads back with fewer digits: " << fewer;
}

// The fields of a line of a points text, split at its commas.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
    fields.push_back(line.substr(from, comma - from));
  fields.push_back(line.substr(from));
  return fields;
}

// Chooses style `index` in a picker field as the user does: a click on the field opens the style popup, a click
// on a picture there chooses.
void PickStyle(QWidget& dialog, const std::string& name, int index) {
  auto* field = dynamic_cast<StylePicker*>(vexa::ui::testing::findControl<QLabel>(dialog, name));
  ASSERT_NE(field, nullptr) << name;
  bool chosen = false;
  QTimer::singleShot(0, [&chosen, index] {
    QWidget* popup = QApplication::activeModalWidget();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->objectName(), "FormGSPopup");
    for (QToolButton* picture : popup->findChildren<QToolButton*>())
      if (picture->objectName().endsWith(QString("(%1)").arg(index))) {
        picture->click();
        chosen = true;
      }
  });
  const QPointF at(field->width() / 2.0, field->height() / 2.0);
  QMouseEvent release(QEvent::MouseButtonRelease, at, field->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(field, &release);
  EXPECT_TRUE(chosen) << name << " " << index;
  EXPECT_EQ(field->index(), index) << name;
}

class GraphWindowsProcessTest : public MainWindowProcessTest {
 protected:
  // File › Print: the File menu shown, as a user opens it, sets up its tools, then its Print clicked.
  void printFromFileMenu() {
    QMenu* file = program_.window().toolbar().menu("FileMenu");
    ASSERT_NE(file, nullptr);
    file->popup(QPoint(0, 0));
    vexa::ui::testing::settle();
    file->close();
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_VexaPrint"));
  }
  // The run of the example model, its results on screen.
  void runModel() {
    openBookAndShowWindow();
    program_.window().resize(1280, 900);
    runFromToolbar({});
    ASSERT_TRUE(
        waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));
  }
  // The run of the example model, whose inputs are collected (for tornado graphs), with two more outputs of a
  // range ("Years"); the first output of the range.
  int32_t runModelWithRangeOutputs() {
    openBookAndShowWindow();
    program_.window().resize(1280, 900);
    addRangeOutputs();
    // A fixed seed: whether the example's 100 iterations make an input significant depends on the samples.
    const auto names = get(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "Names").toObject();
    call(*names, "Add", {"VexaUseFixedSeed", "=TRUE"});
    call(*names, "Add", {"VexaFixedSeed", "=7"});
    runFromToolbar({});
    EXPECT_TRUE(
        waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));
    for (int32_t v = 1; v <= program_.lists.OutputCount; ++v)
      if (program_.lists.outputs[static_cast<std::size_t>(v)].RangeName == "Years") return v;
    return 0;
  }
  // A run long enough for the graphs made while it goes on to see several live updates: a live update draws
  // its graphs at most once a frame, and the example's 100 iterations are over within a few frames.
  void iterationsOfTheRun(int iterations) {
    call(*get(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "Names").toObject(), "Add",
         {"VexaNumIterations", "=" + std::to_string(iterations)});
  }
  // Right-click on output v's node in the tree and the pop-up menu's tool; the graph window it made.
  GraphWindow& fromTreePopup(int32_t v, const char* tool) {
    vexa::ui::TreeView& tree = program_.window().tree();
    const std::string key = "o" + std::to_string(v) + "_" + program_.lists.outputs.at(static_cast<std::size_t>(v)).Name;
    EXPECT_TRUE(vexa::ui::testing::selectTreeNode(tree, key, Qt::NoModifier, Qt::RightButton));
    EXPECT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), tool)) << tool;
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    vexa::ui::testing::settle();
    GraphWindow* graph = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
    EXPECT_NE(graph, nullptr) << tool;
    return *graph;
  }
  graphs::ResultGraphRecord& record(GraphWindow& graph) { return GraphDefinition(program_, graph.graphIndex()); }
  std::vector<DrawCall> calls(GraphWindow& graph, DrawKind kind) {
    std::vector<DrawCall> found;
    for (const DrawCall& call : graph.control().server().log(graph.control().viewId()))
      if (call.kind == kind) found.push_back(call);
    return found;
  }
  const vexa::win::Library& engine() { return *program_.engine.library(); }
  SampleStatistics statistics(int32_t output) {
    SampleStatistics s{};
    double mode = 0;
    RESULTS_ENGINE(program_.engine, VXK4_CalcAllInputOrOutputStatistics, int16_t(-1), program_.EngineHandle, int32_t(1),
                   int32_t(0), output - 1, &s, &mode, int32_t(0), nullptr, nullptr, int32_t(0), nullptr, nullptr);
    return s;
  }
  double share(int32_t output, double x) {
    double p = 0;
    RESULTS_ENGINE(program_.engine, VXK4_CalcInputOrOutputTarget, int16_t(-1), program_.EngineHandle, int32_t(1),
                   int32_t(0), output - 1, int32_t(0), x, &p);
    return p;
  }
  // The value of output `output` at the cumulative share p.
  double valueAt(int32_t output, double p) {
    double x = 0;
    RESULTS_ENGINE(program_.engine, VXK4_CalcInputOrOutputTarget, int16_t(-1), program_.EngineHandle, int32_t(1),
                   int32_t(0), output - 1, int32_t(1), p, &x);
    return x;
  }
  // The histogram's bars: the curve's boxes standing on the plot's bottom.
  std::vector<DrawCall> bars(GraphWindow& graph) {
    std::vector<DrawCall> found;
    for (const DrawCall& box : calls(graph, DrawKind::Box2D))
      if (box.colour == record(graph).curveColor && std::fabs(box.y - graph.control().plotBottom()) < 1e-9)
        found.push_back(box);
    return found;
  }
  // Each bar's height is the engine's share of values in its bin, as a density, on the graph's Y axis.
  void expectBarsOfTheEngine(GraphWindow& graph, int32_t output) {
    const graphs::ResultGraphRecord& r = record(graph);
    const SampleStatistics s = statistics(output);
    const double lo = std::max<double>(r.xMin, s.min), hi = std::min<double>(r.xMax, s.max);
    const auto points = engine().bind<decltype(::VXK_CalcGraphPoints)>("VXK_CalcGraphPoints");
    const SampleResultArray* block =
        points(program_.EngineHandle, 0, static_cast<int16_t>(output - 1), 0, r.binCount, lo, hi, 1);
    const std::vector<DrawCall> drawn = bars(graph);
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(r.binCount));
    const double H = graph.control().plotHeight();
    for (int k = 0; k < r.binCount; ++k) {
      const double density = Element(block, 2 * (k + 1) + 3) / ((hi - lo) / r.binCount) / std::pow(10.0, r.yScalePower);
      EXPECT_NEAR(drawn[static_cast<std::size_t>(k)].y2, H * density / graph.control().yMax, 1e-6) << "bin " << k;
    }
  }
  // The view X of a value on the graph's axis.
  double viewX(GraphWindow& graph, double x) {
    const graphs::ResultGraphRecord& r = record(graph);
    const vexa::charts::GraphControl& c = graph.control();
    return c.plotLeft() + c.plotWidth() * (x - r.xMin) / (r.xMax - r.xMin);
  }
  void mouse(GraphWindow& graph, QEvent::Type type, double atViewX, Qt::MouseButtons buttons) {
    QWidget& area = graph.chartArea();
    const vexa::charts::View* view = graph.control().server().view(graph.control().viewId());
    const QPointF local(atViewX / view->width * area.width(), area.height() / 2.0);
    QMouseEvent event(type, local, area.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&area, &event);
  }
  // A window as it stands: while a run goes on, a live update holds the main window's drawing for a frame's
  // time, so the picture is taken with the drawing released and no event in between.
  void shootNow(QWidget& window, const std::string& name) {
    vexa::ui::testing::settle();
    ReleaseLiveDrawing(program_);
    const std::filesystem::path file = vexa::ui::testing::screenshotDirectory() / (name + ".png");
    EXPECT_TRUE(window.grab().save(QString::fromStdString(file.string()), "PNG")) << name;
  }
  void shootDuringRun(const std::string& name) { shootNow(program_.window(), name); }
  // Runs `fill` on the graph format dialog once it shows, then presses `button`; the Graph menu's "Format
  // Graph..." opens it for the active graph.
  void withFormatDialog(const std::function<void(QDialog&)>& fill, const char* button) {
    vexa::ui::testing::whenDialogShows([fill, button](QWidget& shown) {
      auto* dialog = qobject_cast<QDialog*>(&shown);
      ASSERT_NE(dialog, nullptr);
      fill(*dialog);
      const auto press = [dialog](const char* name) {
        auto* pressed = vexa::ui::testing::findControl<QPushButton>(*dialog, name);
        ASSERT_NE(pressed, nullptr) << name;
        vexa::ui::testing::clickAt(*pressed, pressed->rect().center());
      };
      press(button);
      // A refused OK leaves it open: Cancel then.
      if (dialog->isVisible()) press("CommandCancel");
    });
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_GraphFormat"));
  }
  // Chooses the entry of a list as the user does: a click opens its list, a click on the entry chooses it.
  bool chooseListEntry(QComboBox& list, const std::string& entry) {
    const int item = list.findText(QString::fromStdString(entry));
    if (item < 0 || !vexa::ui::testing::chooseComboEntry(list, item)) return false;
    vexa::ui::testing::settle();
    return list.currentIndex() == item;
  }
  void shootGraph(GraphWindow& graph, const std::string& name) { shootNow(*ChildFrame(graph), name); }
  // The page of a dialog's tabs that holds `control` is shown by a click on its tab, as the user does.
  static bool showPageOf(QWidget& control) {
    for (QWidget* at = &control; at && at->parentWidget(); at = at->parentWidget())
      if (auto* tabs = qobject_cast<QTabWidget*>(at->parentWidget()->parentWidget()); tabs && tabs->indexOf(at) >= 0) {
        const int page = tabs->indexOf(at);
        QTabBar* bar = tabs->tabBar();
        if (tabs->currentIndex() != page) vexa::ui::testing::clickAt(*bar, bar->tabRect(page).center());
        return tabs->currentIndex() == page;
      }
    return true;
  }
};

TEST_F(GraphWindowsProcessTest, GraphsFromTheTreeDrawTheEnginesNumbers) {
  runModel();
  ASSERT_GE(program_.lists.OutputCount, 2);
  ResultViews& views = Views(program_);

  // A histogram of output 1: its bars are the engine's graph points.
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  EXPECT_EQ(record(histogram).graphType, graphs::kHistogram);
  EXPECT_NE(ChildFrame(histogram)->windowTitle().toStdString().find("Graph"), std::string::npos);
  expectBarsOfTheEngine(histogram, 1);
  // The statistics pane holds the rows of the statistics windows.
  vexa::ui::Grid& pane = histogram.statsGrid();
  const auto& detailed = views.detailedColumns.at(0);
  EXPECT_EQ(pane.text(1, 0), detailed[1].value_or(""));
  for (const auto& [row, detailedRow] :
       std::vector<std::pair<int, int>>{{2, 4}, {3, 6}, {4, 5}, {5, 7}, {9, 12}, {16, 13}, {17, 31}, {18, 11}})
    EXPECT_EQ(pane.text(1, row), detailed[static_cast<std::size_t>(detailedRow)].value_or("")) << row;
  EXPECT_EQ(pane.text(1, 3), views.summaryRows.at(0)[7]) << "the summary list's mean";
  EXPECT_EQ(pane.text(0, 11), "Left P");
  EXPECT_EQ(pane.text(1, 11), "5%");
  shootGraph(histogram, "vxkrslts_graph_histogram");

  // The graph server's picture of the same histogram at the same size is the same drawing (compared while
  // both have the default delimiters: the server draws a new graph, not the window's dragged one).
  {
    GraphServer server(program_);
    SingleGraphRequest q;
    q.varIndex = 1;
    q.graphType = 0;
    q.graphXLFormat = 1;
    q.graphWidth = vexa::ui::pixelsToTwips(histogram.control().pixelWidth()) / 20.0;
    q.graphHeight = vexa::ui::pixelsToTwips(histogram.control().pixelHeight()) / 20.0;
    ASSERT_TRUE(server.graphSingleResult(q));
    GraphWindow& work = *program_.graphWindows().window(0);
    ASSERT_EQ(work.control().pixelWidth(), histogram.control().pixelWidth());
    const auto& served = work.control().server().log(work.control().viewId());
    const auto& shown = histogram.control().server().log(histogram.control().viewId());
    EXPECT_EQ(bars(work).size(), bars(histogram).size());
    std::vector<DrawCall> servedBars = bars(work), shownBars = bars(histogram);
    EXPECT_EQ(servedBars, shownBars);
    EXPECT_EQ(served.size(), shown.size());
  }

  // Dragging the left delimiter: its share becomes the engine's at its new place, in the pane and toolbar.
  const graphs::DelimiterEntry& left = histogram.delimiters->entry(1);
  const double target = (record(histogram).xMin + record(histogram).xMax) / 2;
  mouse(histogram, QEvent::MouseButtonPress, left.viewX, Qt::LeftButton);
  mouse(histogram, QEvent::MouseMove, viewX(histogram, target), Qt::LeftButton);
  mouse(histogram, QEvent::MouseButtonRelease, viewX(histogram, target), Qt::NoButton);
  const double moved = histogram.delimiters->entry(1).x * std::pow(10.0, record(histogram).xScalePower);
  EXPECT_NEAR(moved, target, (record(histogram).xMax - record(histogram).xMin) / 10);
  EXPECT_DOUBLE_EQ(histogram.delimiters->entry(1).percent, 100 * share(1, moved));
  EXPECT_EQ(histogram.statsGrid().text(1, 11),
            graphs::LTrim(graphs::StrSingle(static_cast<float>(100 * share(1, moved)))) + "%");
  EXPECT_EQ(program_.window().tools().tool("ID_P1")->text,
            graphs::DecimalsText(2, static_cast<float>(100 * share(1, moved))) + "%");

  // A cumulative graph of output 1: every point of its curve at the engine's share, through its percentiles.
  GraphWindow& cumulative = fromTreePopup(1, "ID_NewCumulAscendLine");
  EXPECT_EQ(record(cumulative).graphType, graphs::kCumulativeAscending);
  const auto curves = calls(cumulative, DrawKind::PolyVec);
  ASSERT_EQ(curves.size(), 1u);
  const auto& vertices = curves[0].vertices;
  const double B = cumulative.control().plotBottom(), H = cumulative.control().plotHeight();
  const double L = cumulative.control().plotLeft(), W = cumulative.control().plotWidth();
  const graphs::ResultGraphRecord& c = record(cumulative);
  for (std::size_t k = 2; k + 1 < vertices.size(); k += 19) {
    const double x = c.xMin + (vertices[k].first - L) / W * (c.xMax - c.xMin);
    EXPECT_NEAR(vertices[k].second - B, H * share(1, x), H * 1e-4) << k;
  }
  const auto probabilities = PercentileProbabilities();
  for (const std::size_t i : {0u, 9u, 18u}) {  // 5 %, 50 %, 95 %
    const double x = views.statistics.at(0).percentiles[i];
    const double vx = viewX(cumulative, x);
    // The curve (a step for each value) rises through the share at the percentile: at most it just before, at
    // least it just after, give or take one value of the run.
    const auto after = std::find_if(vertices.begin(), vertices.end(), [&](const auto& v) { return v.first >= vx; });
    ASSERT_NE(after, vertices.end());
    ASSERT_NE(after, vertices.begin());
    const double step = 1.0 / program_.IterationCount;
    EXPECT_LE((std::prev(after)->second - B) / H, probabilities[i] + step) << "below " << probabilities[i];
    EXPECT_GE((after->second - B) / H, probabilities[i] - step) << "above " << probabilities[i];
  }
  shootGraph(cumulative, "vxkrslts_graph_cumulative");

  // Output 2 over it: two curves, the pane a column each.
  GraphWindow& overlaid = fromTreePopup(2, "ID_AddOverlay");
  EXPECT_EQ(&overlaid, &cumulative);
  EXPECT_EQ(record(cumulative).overlayCount, 1);
  EXPECT_EQ(calls(cumulative, DrawKind::PolyVec).size(), 2u);
  EXPECT_EQ(cumulative.statsGrid().text(2, 0), views.detailedColumns.at(1)[1].value_or(""));
  shootGraph(cumulative, "vxkrslts_graph_overlay");

  // The graph window with its pane at two sizes.
  for (const QSize size : {QSize(640, 420), QSize(1000, 640)}) {
    ChildFrame(histogram)->resize(size);
    program_.window().childArea().setActiveSubWindow(ChildFrame(histogram));
    // The redraw owed after the resize, however long a loaded machine takes to come to it.
    pumpEventsFor(500);
    ASSERT_TRUE(waitUntil([&] { return !histogram.redrawOwed(); }, 60000));
    vexa::ui::testing::settle();
    EXPECT_EQ(histogram.control().pixelWidth(), histogram.chartArea().width());
    expectBarsOfTheEngine(histogram, 1);
    shootGraph(histogram, "vxkrslts_graph_window_" + std::to_string(size.width()));
  }

  // A filter set in the Filter dialog: the histogram counts only what it lets through.
  const std::vector<DrawCall> unfiltered = bars(histogram);
  const SampleStatistics all = statistics(1);
  const double mean = all.mean;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    vexa::ui::testing::findControl<QComboBox>(*dialog, "OutputInputList")->setCurrentIndex(0);  // output 1
    vexa::ui::testing::findControl<QLineEdit>(*dialog, "filterMin")->setText(QString::number(mean, 'g', 10));
    vexa::ui::testing::findControl<QPushButton>(*dialog, "filterNow")->click();
  });
  program_.window().onToolClicked("ID_Filter");
  ASSERT_LT(statistics(1).count, all.count);
  EXPECT_NE(bars(histogram), unfiltered);
  expectBarsOfTheEngine(histogram, 1);
  shootGraph(histogram, "vxkrslts_graph_filtered");
  ApplyFilters(program_, false);
}

// Graph › Histogram from the summary list's pop-up graphs the rows the pop-up was opened on, each in a window of
// its own drawn from its output's values, not the tree's selected node.
TEST_F(GraphWindowsProcessTest, TheSummaryListsPopUpGraphsEachOfItsSelectedRows) {
  ASSERT_GT(runModelWithRangeOutputs(), 0);
  namespace kit = vexa::ui::testing;
  ASSERT_GE(program_.lists.OutputCount, 3);
  ASSERT_TRUE(kit::selectTreeNode(program_.window().tree(), "o3_" + program_.lists.outputs.at(3).Name));
  ResultWindow& summary = report(kSummaryWindow);
  ASSERT_TRUE(summary.shown());
  ASSERT_TRUE(kit::activate(summary));
  vexa::ui::Grid& list = summary.grid();
  ASSERT_TRUE(kit::clickCell(list, 0, 1));
  ASSERT_TRUE(kit::clickCell(list, 0, 2, Qt::LeftButton, Qt::ShiftModifier));
  const std::vector<int32_t> shownBefore = program_.graphWindows().definitions().liveGraphs();
  const std::set<int32_t> before(shownBefore.begin(), shownBefore.end());
  QMenu* menu = kit::rightClickCell(list, 1, 2);
  ASSERT_NE(menu, nullptr);
  QMenu* graphMenu = kit::hoverSubMenu(*menu, "Graph");
  ASSERT_NE(graphMenu, nullptr);
  ASSERT_TRUE(kit::chooseMenuEntry(*graphMenu, "Histogram"));
  kit::settle();
  std::vector<int32_t> made;
  for (const int32_t index : program_.graphWindows().definitions().liveGraphs())
    if (!before.contains(index)) made.push_back(index);
  ASSERT_EQ(made.size(), 2u) << "one graph for each selected row";
  for (int32_t output = 1; output <= 2; ++output) {
    SCOPED_TRACE("output " + std::to_string(output));
    GraphWindow& graph = *program_.graphWindows().window(made[static_cast<std::size_t>(output - 1)]);
    EXPECT_EQ(record(graph).variableNumber, output);
    EXPECT_NE(ChildFrame(graph)->caption().find(program_.lists.outputs.at(static_cast<std::size_t>(output)).Cell),
              std::string::npos)
        << ChildFrame(graph)->caption();
    expectBarsOfTheEngine(graph, output);
  }
  shoot("vxkrslts_summary_popup_graphs");
}

// Results › Fit with a filter applied in the Filter dialog asks the model program for the values the filter lets
// through (the request's filter flag); once the filters are off, for all of them.
TEST_F(GraphWindowsProcessTest, AFitAfterAFilterAsksForTheFilteredValuesOnly) {
  vexa::automation::registerServerProgram(kModelResultsProgId, MODEL_PROGRAM_PEER);
  runModel();
  const auto fitRequests = [&] {
    std::vector<std::string> lines;
    std::ifstream log(environment_.windowsDirectory() / "fit_requests.log");
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
  };
  const std::string cell = program_.lists.outputs.at(1).Cell;
  const std::string node = "o1_" + program_.lists.outputs.at(1).Name;
  vexa::ui::TreeView& tree = program_.window().tree();
  const auto fitFromTreePopup = [&] {
    ASSERT_TRUE(vexa::ui::testing::selectTreeNode(tree, node, Qt::NoModifier, Qt::RightButton));
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_FitInVxkModel"));
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    vexa::ui::testing::settle();
  };
  // The dialog as the user fills it: a minimum typed for output 1, then one of its buttons.
  const auto filterDialog = [&](const std::string& minimum, const char* button) {
    vexa::ui::testing::whenDialogShows([minimum, button](QWidget& dialog) {
      auto* list = vexa::ui::testing::findControl<QComboBox>(dialog, "OutputInputList");
      ASSERT_NE(list, nullptr);
      ASSERT_TRUE(vexa::ui::testing::chooseComboEntry(*list, 0));
      if (!minimum.empty()) {
        ASSERT_TRUE(vexa::ui::testing::typeIntoEdit(*vexa::ui::testing::findControl<QLineEdit>(dialog, "filterMin"),
                                                    minimum));
      }
      auto* pressed = vexa::ui::testing::findControl<QPushButton>(dialog, button);
      ASSERT_NE(pressed, nullptr);
      ASSERT_TRUE(vexa::ui::testing::clickAt(*pressed, pressed->rect().center()));
    });
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_Filter"));
    vexa::ui::testing::settle();
  };
  const SampleStatistics all = statistics(1);
  filterDialog(QString::number(all.mean, 'g', 10).toStdString(), "filterNow");
  ASSERT_LT(statistics(1).count, all.count) << "the filter is applied";
  fitFromTreePopup();
  const std::string last = std::to_string(program_.settings.Iterations - 1);
  EXPECT_EQ(fitRequests(), (std::vector<std::string>{"1 0 0 0 " + last + " 1 Fit: Sim#1 " + cell + " -> 0"}));

  filterDialog("", "disableFilter");
  ASSERT_EQ(statistics(1).count, all.count) << "the filters are off";
  fitFromTreePopup();
  ASSERT_EQ(fitRequests().size(), 2u);
  EXPECT_EQ(fitRequests().back(), "1 0 0 0 " + last + " 0 Fit: Sim#1 " + cell + " -> 0");
}

// File › Save As of a histogram as "Graph Data Points": every point with the digits of its Single, as kept.
TEST_F(GraphWindowsProcessTest, GraphDataPointsAreWrittenWithTheDigitsTheirSinglesHold) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  const auto file = folder_ / "histogram.txt";
  const auto previous =
      vexa::ui::setFileDialogAnswerer([&](const vexa::ui::FileDialogRequest&) { return file.string(); });
  const bool chosen = vexa::ui::testing::chooseMenu(program_.window(), "File › Save As...");
  vexa::ui::setFileDialogAnswerer(previous);
  ASSERT_TRUE(chosen);
  std::ifstream in(file, std::ios::binary);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line.rfind("Data Points for ", 0), 0u);
  ASSERT_TRUE(std::getline(in, line));
  const vexa::charts::GraphControl& control = histogram.control();
  ASSERT_GT(control.pointCount, 1);
  for (int i = 1; i <= control.pointCount; ++i) {
    ASSERT_TRUE(std::getline(in, line)) << i;
    ASSERT_TRUE(line.ends_with('\r')) << line;
    line.pop_back();
    const std::vector<std::string> fields = Fields(line);
    ASSERT_EQ(fields.size(), 3u) << line;
    EXPECT_EQ(fields[0], "#" + std::to_string(i) + "=");
    ExpectSingleText(fields[1], control.xValue(1, i));
    ExpectSingleText(fields[2], control.value(1, i));
  }
  EXPECT_FALSE(std::getline(in, line)) << "one series: " << line;
}

TEST_F(GraphWindowsProcessTest, AFittedCurveStandsInItsYScaleAndKeepsItAtEachRedraw) {
  runModel();
  GraphWindow& fitted = fromTreePopup(1, "ID_NewGraphHistoFitted");
  ASSERT_EQ(record(fitted).histogramLine, graphs::kSplineFit);
  // The height of the curve's highest point above the plot's bottom.
  const auto peak = [&] {
    double top = 0;
    for (const DrawKind kind : {DrawKind::PolyFill, DrawKind::PolyVec})
      for (const DrawCall& curve : calls(fitted, kind))
        if (curve.colour == record(fitted).curveColor)
          for (const auto& [x, y] : curve.vertices) top = std::max(top, y - fitted.control().plotBottom());
    return top;
  };
  const int16_t power = record(fitted).yScalePower;
  EXPECT_GT(peak(), fitted.control().plotHeight() / 2) << "the curve reaches into the upper half of its plot";
  // Drawn again from its kept points (as a resize draws it), twice: the same scale, the same curve.
  for (int k = 0; k < 2; ++k) {
    program_.graphWindows().redrawGraphWindow(fitted.graphIndex(), true, false);
    EXPECT_EQ(record(fitted).yScalePower, power) << "redraw " << k;
    EXPECT_GT(peak(), fitted.control().plotHeight() / 2) << "redraw " << k;
  }
  shootGraph(fitted, "vxkrslts_graph_fitted_curve");
}

TEST_F(GraphWindowsProcessTest, GraphFormatDialogWritesOnlyCheckedEntries) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  graphs::ResultGraphRecord& r = record(histogram);
  const graphs::ResultGraphRecord before = r;
  const auto edit = [](QDialog& dialog, const char* name, const char* text) {
    vexa::ui::testing::findControl<QLineEdit>(dialog, name)->setText(text);
  };
  const auto pick = [](QDialog& dialog, const char* name, int index) { PickStyle(dialog, name, index); };

  // Every page on screen, as the dialog opens.
  withFormatDialog(
      [&](QDialog& dialog) {
        auto* tabs = vexa::ui::testing::findControl<QTabWidget>(dialog, "TabMain");
        const char* pages[] = {"type", "scaling", "style", "titles", "delimiters", "variables"};
        for (int page = 0; page < 6; ++page) {
          tabs->setCurrentIndex(page);
          EXPECT_FALSE(
              vexa::ui::testing::grabToPng(dialog, std::string("vxkrslts_graph_format_") + pages[page]).empty());
        }
      },
      "CommandCancel");

  // A colour, a title and a bad tick count: refused as a whole, and Cancel leaves the graph as it was.
  withFormatDialog(
      [&](QDialog& dialog) {
        pick(dialog, "PictCurveColor(1)", 9);
        edit(dialog, "textMainTitle", "Refused title");
        vexa::ui::testing::findControl<QCheckBox>(dialog, "CheckAutoY")->setChecked(false);
        edit(dialog, "ComboYTicks", "25");
      },
      "CommandOK");
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Ticks entry must be >= 1 and <= 20!");
  EXPECT_EQ(r.curveColor, before.curveColor);
  EXPECT_EQ(r.mainTitle, before.mainTitle);
  EXPECT_EQ(r.autoScaleY, before.autoScaleY);

  // Accepted: each entry reaches the drawing.
  withFormatDialog(
      [&](QDialog& dialog) {
        pick(dialog, "PictCurveColor(1)", 9);
        pick(dialog, "PictBackgroundColor", 14);
        edit(dialog, "textMainTitle", "Profit of the launch");
        edit(dialog, "TextXAxisTitle", "Euro");
        edit(dialog, "ComboBins", "12");
        vexa::ui::testing::findControl<QCheckBox>(dialog, "CheckGridLinesY")->setChecked(true);
        vexa::ui::testing::findControl<QRadioButton>(dialog, "OptionDelimitersOff")->setChecked(true);
        vexa::ui::testing::findControl<QCheckBox>(dialog, "CheckDisplayExpectedValue")->setChecked(false);
      },
      "CommandOK");
  EXPECT_EQ(r.curveColor, 9);
  EXPECT_EQ(r.binCount, 12);
  EXPECT_EQ(bars(histogram).size(), 12u);
  const auto texts = calls(histogram, DrawKind::Text);
  const auto drawn = [&](const std::string& text) {
    return std::ranges::any_of(texts, [&](const DrawCall& call) { return call.text == text; });
  };
  EXPECT_TRUE(drawn("Profit of the launch"));
  EXPECT_TRUE(drawn("Euro"));
  EXPECT_FALSE(std::ranges::any_of(texts, [](const DrawCall& call) { return call.text.rfind("Mean=", 0) == 0; }));
  EXPECT_EQ(histogram.control().backgroundColor, 14);
  EXPECT_EQ(histogram.control().gridStyle, 1);
  EXPECT_EQ(r.delimiterDisplay, 0);
  shootGraph(histogram, "vxkrslts_graph_formatted");

  // Apply writes and leaves the dialog open; Save As Default keeps the colours for the next graph.
  withFormatDialog(
      [&](QDialog& dialog) {
        pick(dialog, "PictCurveColor(1)", 12);
        vexa::ui::testing::findControl<QCheckBox>(dialog, "CheckSaveAsDefault")->setChecked(true);
        vexa::ui::testing::findControl<QPushButton>(dialog, "CommandApply")->click();
        EXPECT_EQ(r.curveColor, 12);
        EXPECT_TRUE(dialog.isVisible());
      },
      "CommandCancel");
  EXPECT_EQ(r.curveColor, 12);
  EXPECT_EQ(program_.defaults.GraphColour[3], 12);
  EXPECT_EQ(record(fromTreePopup(2, "ID_NewGraphHisto")).curveColor, 12);
}

// "Save As Default" keeps every setting that a new graph takes: the next histogram shows the titles, the fixed
// X scale and Y range, the curve style, the colours and the histogram's limits saved, and the defaults file
// holds what its fields can; a summary graph's band bounds are kept whole, halves going to the even bound.
TEST_F(GraphWindowsProcessTest, SaveAsDefaultKeepsTheGraphsSettingsForTheNextGraphAndInTheDefaultsFile) {
  const int32_t year = runModelWithRangeOutputs();
  ASSERT_GT(year, 0);
  const int32_t later = year + 1;  // "Year 2", of the same range
  // Each entry as the user makes it: its page's tab clicked, the text typed over the old one, the box clicked.
  const auto edit = [](QDialog& dialog, const char* name, const char* text) {
    auto* field = vexa::ui::testing::findControl<QLineEdit>(dialog, name);
    ASSERT_NE(field, nullptr) << name;
    ASSERT_TRUE(showPageOf(*field) && vexa::ui::testing::typeIntoEdit(*field, text)) << name;
  };
  const auto tick = [](QDialog& dialog, const char* name, bool on) {
    auto* box = vexa::ui::testing::findControl<QCheckBox>(dialog, name);
    ASSERT_NE(box, nullptr) << name;
    ASSERT_TRUE(showPageOf(*box));
    if (box->isChecked() != on) vexa::ui::testing::clickAt(*box, QPoint(6, box->height() / 2));
    ASSERT_EQ(box->isChecked(), on) << name;
  };
  const auto saveAsDefault = [&](QDialog& dialog) { tick(dialog, "CheckSaveAsDefault", true); };

  // A summary graph's bounds 2.5 and 3.5, 94.5 and 5.5 are kept as 2 and 4, 94 and 6.
  GraphWindow& summary = fromTreePopup(year, "ID_SummaryGraph");
  withFormatDialog(
      [&](QDialog& dialog) {
        edit(dialog, "Inner_Top", "2.5");
        edit(dialog, "Inner_Bottom", "3.5");
        edit(dialog, "Outer_Top", "94.5");
        edit(dialog, "Outer_Bottom", "5.5");
        saveAsDefault(dialog);
      },
      "CommandOK");
  const DisplayDefaults& d = program_.defaults;
  EXPECT_EQ(d.SummaryInnerUpper, 2);
  EXPECT_EQ(d.SummaryInnerLower, 4);
  EXPECT_EQ(d.SummaryOuterUpper, 94);
  EXPECT_EQ(d.SummaryOuterLower, 6);

  GraphWindow& histogram = fromTreePopup(year, "ID_NewGraphHisto");
  // Colours the dialog does not edit, as a results file brings them.
  record(histogram).labelFillColor = 11;
  record(histogram).auxColor = 13;
  withFormatDialog(
      [&](QDialog& dialog) {
        edit(dialog, "textMainTitle", "MyTitle");
        edit(dialog, "TextXAxisTitle", "MyX");
        edit(dialog, "TextYAxisTitle", "MyY");
        tick(dialog, "CheckAutoX", false);
        edit(dialog, "TextXMin", "-1200");
        edit(dialog, "TextXMax", "0");
        tick(dialog, "CheckAutoY", false);
        edit(dialog, "TextYMin", "0");
        edit(dialog, "TextYMax", "4");
        edit(dialog, "ComboMinimum", "-1100000");
        auto* style = vexa::ui::testing::findControl<QComboBox>(dialog, "ComboCurveStyle(1)");
        ASSERT_NE(style, nullptr);
        ASSERT_TRUE(showPageOf(*style) && chooseListEntry(*style, "Solid"));
        saveAsDefault(dialog);
      },
      "CommandOK");
  // The record as applied (records move as later graphs are made).
  const graphs::ResultGraphRecord saved = record(histogram);
  shootGraph(histogram, "vxkrslts_graph_saved_as_default");
  ASSERT_EQ(saved.mainTitle, "MyTitle");
  ASSERT_EQ(saved.autoScaleX, 0);
  ASSERT_EQ(saved.curveStyle, 4);

  // The defaults file, read back as the program reads it at its start.
  DisplayDefaults kept;
  {
    std::ifstream file(program_.displayDefaultsPath(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DecodeDisplayDefaults(bytes, kept);
  }
  EXPECT_EQ(kept.MainTitle, "MyTitle");
  EXPECT_EQ(kept.XAxisTitle, "MyX");
  EXPECT_EQ(kept.YAxisTitle, "MyY");
  EXPECT_EQ(kept.AutoMainTitle, 0);
  EXPECT_EQ(kept.AutoScaleX, 0);
  EXPECT_EQ(kept.AutoScaleY, 0);
  EXPECT_EQ(kept.AutoMinimum, 0);
  EXPECT_EQ(kept.AutoMaximum, -1);
  EXPECT_EQ(kept.GraphColour[2], 13) << "auxiliary";
  EXPECT_EQ(kept.GraphColour[4], 11) << "label fill";
  EXPECT_EQ(kept.DefaultHistogramStyle, 2) << "solid: the area style";
  EXPECT_EQ(kept.SummaryInnerUpper, 2);
  EXPECT_EQ(kept.SummaryOuterLower, 6);
  // The fixed scale has no field in the file: the program keeps it while it runs. (A new graph's first draw
  // chooses the scale word of its fixed range again.)
  EXPECT_EQ(d.XScalePower, saved.xScalePower);
  EXPECT_EQ(d.XMin, saved.xMin);
  EXPECT_EQ(d.XMax, saved.xMax);

  // The next histogram takes them, its X axis fixed as the first one's rather than over its own values.
  const auto expectSaved = [&](GraphWindow& graph) {
    const graphs::ResultGraphRecord& n = record(graph);
    EXPECT_EQ(n.mainTitle, "MyTitle");
    EXPECT_EQ(n.xAxisTitle, "MyX");
    EXPECT_EQ(n.yAxisTitle, "MyY");
    EXPECT_EQ(n.autoScaleX, 0);
    EXPECT_EQ(n.xMin, saved.xMin);
    EXPECT_EQ(n.xMax, saved.xMax);
    EXPECT_EQ(n.autoScaleY, 0);
    EXPECT_EQ(graph.control().yMax, histogram.control().yMax);
    EXPECT_EQ(n.yScalePower, saved.yScalePower) << "the power the fixed Y range is shown in";
    EXPECT_EQ(n.labelFillColor, 11);
    EXPECT_EQ(n.auxColor, 13);
    EXPECT_EQ(n.autoHistogramMin, 0);
    EXPECT_EQ(n.histogramMin, saved.histogramMin);
    EXPECT_EQ(n.autoHistogramMax, -1);
    const auto texts = calls(graph, DrawKind::Text);
    for (const char* text : {"MyTitle", "MyX"})
      EXPECT_TRUE(std::ranges::any_of(texts, [&](const DrawCall& call) { return call.text == text; })) << text;
  };
  GraphWindow& next = fromTreePopup(later, "ID_NewGraphHisto");
  expectSaved(next);
  shootGraph(next, "vxkrslts_graph_from_saved_defaults");
  // The summary graph's "Distribution" tab makes a graph of the default type and style: solid.
  program_.window().childArea().tileSubWindows();  // the summary graph in view beside the histograms
  ASSERT_TRUE(vexa::ui::testing::clickTab(summary.graphTabs(), 0));
  vexa::ui::testing::settle();
  auto* distribution = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  ASSERT_NE(distribution, nullptr);
  ASSERT_NE(distribution, &summary);
  expectSaved(*distribution);
  EXPECT_EQ(record(*distribution).curveStyle, 4);
}

TEST_F(GraphWindowsProcessTest, AnOutputOfOneValueIsRefusedAndNoWindowIsLeft) {
  openBookAndShowWindow();
  program_.window().resize(1280, 900);
  vexa::automation::put(*get(*excel_, "Range", {"Model!C20"}).toObject(), "Formula",
                        Variant("=VexaOutput(\"Fixed\")+7"));
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));
  int32_t fixed = 0;
  for (int32_t v = 1; v <= program_.lists.OutputCount; ++v)
    if (program_.lists.outputs[static_cast<std::size_t>(v)].Name == "Fixed") fixed = v;
  ASSERT_GT(fixed, 0);
  const auto graphWindows = [&] {
    int count = 0;
    for (QMdiSubWindow* frame : program_.window().childArea().subWindowList())
      if (auto* result = dynamic_cast<ResultWindow*>(frame); result && result->isGraph()) ++count;
    return count;
  };
  const int before = graphWindows();
  const std::size_t boxesBefore = boxes_.shown().size();
  vexa::ui::TreeView& tree = program_.window().tree();
  ASSERT_TRUE(
      vexa::ui::testing::selectTreeNode(tree, "o" + std::to_string(fixed) + "_Fixed", Qt::NoModifier, Qt::RightButton));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_NewGraphHisto"));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  vexa::ui::testing::settle();
  ASSERT_EQ(boxes_.shown().size(), boxesBefore + 1);
  EXPECT_EQ(boxes_.shown().back().text, "Can't graph...\r\rSingle calculated value!!");
  EXPECT_EQ(graphWindows(), before) << "the refused graph's window is gone";
  // The next graph is made as usual.
  GraphWindow& next = fromTreePopup(1, "ID_NewGraphHisto");
  EXPECT_EQ(record(next).variableNumber, 1);
}

TEST_F(GraphWindowsProcessTest, AGraphIsRedrawnFromTheEngineWhileTheRunGoesOn) {
  openBookAndShowWindow();
  iterationsOfTheRun(20000);
  program_.window().resize(1280, 900);
  bool redrawnDuringRun = false;
  // The drawings of the graph's view (each starts with a paint request) from an iteration of the run on.
  struct Count {
    int view = 0, drawings = 0;
    int32_t iteration = 0;
  } from;
  const auto drawings = [](GraphWindow& graph, int view) { return graph.control().server().view(view)->repaints; };
  runFromToolbar([&] {
    GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
    const auto drawn = [&] { return histogram.control().server().log(histogram.control().viewId()); };
    const std::vector<DrawCall> first = drawn();
    const int32_t iterations = program_.IterationCount;
    redrawnDuringRun = waitUntil(
        [&] { return program_.runInProgress == -1 && program_.IterationCount > iterations && drawn() != first; },
        60000);
    from = {histogram.control().viewId(), drawings(histogram, histogram.control().viewId()), program_.IterationCount};
    // The window as the run goes on.
    if (redrawnDuringRun && program_.runInProgress == -1) shootGraph(histogram, "vxkrslts_graph_during_run");
  });
  EXPECT_TRUE(redrawnDuringRun);
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0; }, 60000));
  // A live update every 5 iterations, and the graph drawn at most once a frame: far fewer drawings than updates.
  {
    GraphWindow* histogram = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
    ASSERT_NE(histogram, nullptr);
    ASSERT_EQ(histogram->control().viewId(), from.view);
    const int32_t updates = (program_.IterationCount - from.iteration) / 5;
    ASSERT_GE(updates, 400);
    EXPECT_LT(drawings(*histogram, from.view) - from.drawings, updates / 4) << updates << " live updates";
  }
  // After the run the window shows the whole run's bars.
  GraphWindow* histogram = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  ASSERT_NE(histogram, nullptr);
  program_.graphWindows().redrawGraphWindow(histogram->graphIndex(), true, true);
  expectBarsOfTheEngine(*histogram, 1);
}

TEST_F(GraphWindowsProcessTest, ALiveUpdateLeavesACoveredGraphToItsPictureAndShowsTheActiveGraphsTools) {
  constexpr int32_t kLiveUpdateEvery = 5;  // iterations, as the book's settings ask
  openBookAndShowWindow();
  iterationsOfTheRun(20000);
  program_.window().resize(1280, 900);
  runFromToolbar([&] {
    // A histogram, then a cumulative graph; the user brings the histogram to the front, over half of the
    // cumulative graph.
    GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
    GraphWindow& cumulative = fromTreePopup(1, "ID_NewCumulAscendLine");
    ChildFrame(cumulative)->setGeometry(20, 20, 600, 400);
    ChildFrame(histogram)->setGeometry(320, 120, 600, 400);
    program_.window().childArea().setActiveSubWindow(ChildFrame(histogram));
    const auto drawn = [](GraphWindow& graph) { return graph.control().server().log(graph.control().viewId()); };
    const auto repaints = [](GraphWindow& graph) {
      return graph.control().server().view(graph.control().viewId())->repaints;
    };
    // A live update of the histogram, once the windows' new sizes are drawn.
    const auto nextUpdate = [&] {
      const std::vector<DrawCall> before = drawn(histogram);
      return waitUntil(
          [&] {
            return program_.runInProgress == -1 && !program_.window().timers().Graph_Redraw_Timer.enabled() &&
                   drawn(histogram) != before;
          },
          60000);
    };
    ASSERT_TRUE(nextUpdate()) << "the histogram on top is drawn again as the run goes on";
    const std::vector<DrawCall> cumulativeBefore = drawn(cumulative);
    const int cumulativeRepaints = repaints(cumulative);
    ASSERT_TRUE(nextUpdate());
    ASSERT_TRUE(nextUpdate());
    EXPECT_TRUE(drawn(cumulative) == cumulativeBefore) << "the covered graph is not computed again";
    EXPECT_GT(repaints(cumulative), cumulativeRepaints) << "the covered graph is repainted from its picture";
    EXPECT_EQ(ActiveResultContent(program_.window().childArea()), &histogram);
    // The toolbar shows the histogram's type and style, not those of the graph made last.
    const vexa::ui::ToolbarModel& tools = program_.window().tools();
    EXPECT_TRUE(tools.tool("ID_GraphHisto")->checked);
    EXPECT_FALSE(tools.tool("ID_CumulAscendLine")->checked);
    EXPECT_EQ(tools.tool("ID_GraphTypeDropdown")->text, "Histogram");
    // The type field shows its text whole (its entries came after it was first laid out).
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* type = qobject_cast<QComboBox*>(widget);
      if (!type || type->objectName() != "ID_GraphTypeDropdown") continue;
      EXPECT_GE(type->lineEdit()->width(), type->fontMetrics().horizontalAdvance("Histogram")) << "the type is cut";
    }
    EXPECT_TRUE(tools.tool("ID_GraphPoints")->enabled);
    EXPECT_TRUE(tools.tool("ID_GraphTypeDropdown")->enabled);
    shootDuringRun("vxkrslts_graph_live_covered");

    // The cumulative graph brought to the front is drawn again, now covers the histogram, and gives the toolbar
    // its own tools.
    program_.window().childArea().setActiveSubWindow(ChildFrame(cumulative));
    EXPECT_EQ(tools.tool("ID_GraphTypeDropdown")->text, "Cuml.Asc") << "the activated graph's type, at once";
    EXPECT_TRUE(tools.tool("ID_CumulAscendLine")->checked);
    const auto nextCumulative = [&] {
      const std::vector<DrawCall> before = drawn(cumulative);
      return waitUntil([&] { return program_.runInProgress == -1 && drawn(cumulative) != before; }, 60000);
    };
    ASSERT_TRUE(nextCumulative());
    const std::vector<DrawCall> histogramBehind = drawn(histogram);
    ASSERT_TRUE(nextCumulative());
    EXPECT_TRUE(drawn(histogram) == histogramBehind) << "the histogram, covered now, is not computed again";
    EXPECT_EQ(ActiveResultContent(program_.window().childArea()), &cumulative);
    EXPECT_TRUE(tools.tool("ID_CumulAscendLine")->checked);
    EXPECT_FALSE(tools.tool("ID_GraphHisto")->checked);
    EXPECT_EQ(tools.tool("ID_GraphTypeDropdown")->text, "Cuml.Asc");
    EXPECT_FALSE(tools.tool("ID_GraphPoints")->enabled) << "a cumulative graph has no bins";
    shootDuringRun("vxkrslts_graph_live_cumulative_in_front");

    // The histogram's "Tornado" tab: the tornado takes the histogram's place, and the histogram, hidden in its
    // linked set, is left out of the live updates.
    program_.window().childArea().setActiveSubWindow(ChildFrame(histogram));
    ASSERT_TRUE(vexa::ui::testing::clickTab(histogram.graphTabs(), 1));
    vexa::ui::testing::settle();
    ASSERT_FALSE(ChildFrame(histogram)->isVisible());
    const std::vector<DrawCall> hidden = drawn(histogram);
    const int32_t iterations = program_.IterationCount;
    ASSERT_TRUE(waitUntil(
        [&] { return program_.runInProgress == -1 && program_.IterationCount >= iterations + 2 * kLiveUpdateEvery; },
        60000))
        << "two more live updates";
    EXPECT_TRUE(drawn(histogram) == hidden) << "the hidden member of the linked set is not computed again";
  });
}

TEST_F(GraphWindowsProcessTest, TheTabsOfALinkedSetShowItsGraphsInOnePlace) {
  const int32_t year = runModelWithRangeOutputs();
  ASSERT_GT(year, 0);
  GraphWindow& histogram = fromTreePopup(year, "ID_NewGraphHisto");
  ResultWindow* histogramFrame = ChildFrame(histogram);
  histogramFrame->setGeometry(30, 20, 700, 420);
  const QRect place = histogramFrame->geometry();
  const int32_t h = histogram.graphIndex();

  // "Tornado": the output's tornado graph is made in the histogram's place, which it hides.
  ASSERT_TRUE(vexa::ui::testing::clickTab(histogram.graphTabs(), 1));
  vexa::ui::testing::settle();
  auto* tornado = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  ASSERT_NE(tornado, nullptr);
  ASSERT_NE(tornado, &histogram);
  const int32_t t = tornado->graphIndex();
  EXPECT_EQ(record(*tornado).graphType, graphs::kSensitivityGraph);
  EXPECT_EQ(record(*tornado).variableNumber, year);
  EXPECT_EQ(ChildFrame(*tornado)->geometry(), place);
  EXPECT_TRUE(ChildFrame(*tornado)->isVisible());
  EXPECT_FALSE(histogramFrame->isVisible());
  EXPECT_EQ(tornado->graphTabs().activeTab(), 1);
  for (GraphWindow* member : {&histogram, tornado}) {
    EXPECT_EQ(record(*member).linkedGraph1, h);
    EXPECT_EQ(record(*member).linkedGraph2, t);
    EXPECT_EQ(record(*member).linkedGraph3, -1);
  }
  shootGraph(*tornado, "vxkrslts_graph_linked_tornado");

  // "Distribution" again: the same histogram window comes back, no new one is made.
  const std::size_t windows = program_.window().childArea().subWindowList().size();
  ASSERT_TRUE(vexa::ui::testing::clickTab(tornado->graphTabs(), 0));
  vexa::ui::testing::settle();
  EXPECT_EQ(ActiveResultContent(program_.window().childArea()), &histogram);
  EXPECT_TRUE(histogramFrame->isVisible());
  EXPECT_FALSE(ChildFrame(*tornado)->isVisible());
  EXPECT_EQ(program_.window().childArea().subWindowList().size(), windows);
  EXPECT_EQ(histogram.graphTabs().activeTab(), 0);

  // "Range Summary": the summary graph of the output's range joins the set.
  ASSERT_TRUE(vexa::ui::testing::clickTab(histogram.graphTabs(), 2));
  vexa::ui::testing::settle();
  auto* summary = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(record(*summary).graphType, graphs::kSummaryGraph);
  const int32_t s = summary->graphIndex();
  for (GraphWindow* member : {&histogram, tornado, summary}) {
    EXPECT_EQ(record(*member).linkedGraph1, h);
    EXPECT_EQ(record(*member).linkedGraph2, t);
    EXPECT_EQ(record(*member).linkedGraph3, s);
  }
  EXPECT_FALSE(histogramFrame->isVisible());
  shootGraph(*summary, "vxkrslts_graph_linked_summary");

  // A histogram of an output in no range: its "Range Summary" cannot be made, the tab goes back.
  int32_t alone = 0;
  for (int32_t v = 1; v <= program_.lists.OutputCount; ++v)
    if (program_.lists.outputs[static_cast<std::size_t>(v)].RangeNumber == 0 && alone == 0) alone = v;
  ASSERT_GT(alone, 0);
  GraphWindow& other = fromTreePopup(alone, "ID_NewGraphHisto");
  ASSERT_TRUE(vexa::ui::testing::clickTab(other.graphTabs(), 2));
  vexa::ui::testing::settle();
  EXPECT_EQ(other.graphTabs().activeTab(), 0);
  EXPECT_TRUE(ChildFrame(other)->isVisible());
  EXPECT_EQ(record(other).linkedGraph3, -1);

  // Closing the shown member closes the hidden ones with it.
  ChildFrame(*summary)->close();
  vexa::ui::testing::settle();
  for (const int32_t member : {h, t}) {
    EXPECT_EQ(program_.graphWindows().window(member), nullptr) << member;
    EXPECT_EQ(program_.graphWindows().definitions().record(member).isClosed, 1) << member;
  }
}

// A linked set's new member takes the overlays of the window it replaces, which its pane shows, and the choices
// of its pane's lists, which act on the member as the user's own choice there: "Correlation" chosen under the
// histogram gives a tornado of correlations, its list and bars agreeing.
TEST_F(GraphWindowsProcessTest, ANewMemberOfALinkedSetTakesTheListChoicesAndOverlaysOfTheWindowItReplaces) {
  const int32_t year = runModelWithRangeOutputs();
  ASSERT_GT(year, 0);
  const int32_t other = year == 1 ? 2 : 1;
  GraphWindow& histogram = fromTreePopup(year, "ID_NewGraphHisto");
  fromTreePopup(other, "ID_AddOverlay");
  ASSERT_EQ(record(histogram).overlayCount, 1);
  ASSERT_TRUE(vexa::ui::testing::clickTab(histogram.statsTabs(), kSensitivityPage));
  vexa::ui::testing::settle();
  ASSERT_TRUE(chooseListEntry(histogram.sensitivityModes(), "Correlation"));

  ASSERT_TRUE(vexa::ui::testing::clickTab(histogram.graphTabs(), 1));
  vexa::ui::testing::settle();
  auto* tornado = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  ASSERT_NE(tornado, nullptr);
  ASSERT_NE(tornado, &histogram);
  const graphs::ResultGraphRecord& r = record(*tornado);
  ASSERT_EQ(r.graphType, graphs::kSensitivityGraph);
  EXPECT_EQ(r.sensitivityMeasure, 2);
  EXPECT_EQ(tornado->sensitivityModes().currentText().toStdString(), "Correlation");
  // The bars drawn are the correlations of the output's inputs, under their title.
  EXPECT_NE(tornado->control().mainTitle.find("Correlations for"), std::string::npos) << tornado->control().mainTitle;
  EXPECT_NE(ChildFrame(*tornado)->caption().find("Correlation Sensitivity Graph"), std::string::npos);
  EXPECT_EQ(r.overlayCount, 1);
  EXPECT_EQ(r.overlays[1].variableIndex, other);
  EXPECT_EQ(r.overlays[1].simIndex, 0);
  // Its pane shows the overlay beside its own output, as the histogram's did: a correlation column each on
  // "Sens.", a column each under their names on "Stats".
  vexa::ui::Grid& pane = tornado->statsGrid();
  EXPECT_EQ(pane.maxCols(), 4) << "rank, cell, name and a measure for each output";
  shootGraph(*tornado, "vxkrslts_graph_linked_tornado_correlation");
  ASSERT_TRUE(vexa::ui::testing::clickTab(tornado->statsTabs(), kStatsPage));
  vexa::ui::testing::settle();
  ASSERT_EQ(pane.maxCols(), 2);
  EXPECT_EQ(pane.text(1, 0), program_.lists.outputs[static_cast<std::size_t>(year)].Name);
  EXPECT_EQ(pane.text(2, 0), program_.lists.outputs[static_cast<std::size_t>(other)].Name);
}

// "Move or Copy Window..." with a copy asked for: the copy left on the tab shows the pages the source showed and
// its delimiters, drawn once.
TEST_F(GraphWindowsProcessTest, ACopiedGraphWindowShowsTheSourcesPagesAndDelimiters) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  ASSERT_TRUE(vexa::ui::testing::clickTab(histogram.statsTabs(), kSensitivityPage));
  vexa::ui::testing::settle();
  // The delimiter lines and markers, drawn inverting so that drawing them again erases them: each by its place
  // across the plot, in thousandths of its width (the copy's window may be sized otherwise).
  const auto delimiters = [&](GraphWindow& graph) {
    const vexa::charts::GraphControl& c = graph.control();
    std::vector<std::pair<DrawKind, long>> drawn;
    for (const DrawCall& call : c.server().log(c.viewId()))
      if (call.erasable) drawn.emplace_back(call.kind, std::lround(1000 * (call.x - c.plotLeft()) / c.plotWidth()));
    return drawn;
  };
  const auto shown = delimiters(histogram);
  ASSERT_FALSE(shown.empty());
  const int32_t source = histogram.graphIndex();

  const int tab = program_.window().sheetTabStrip().activeTab();
  vexa::ui::testing::whenDialogShows([](QWidget& shown) {
    QWidget* dialog = &shown;
    const auto click = [](QWidget* control) {
      ASSERT_NE(control, nullptr);
      EXPECT_TRUE(vexa::ui::testing::clickAt(*control, control->rect().center()));
    };
    click(vexa::ui::testing::findControl<QCheckBox>(*dialog, "makeCopyOfWindow"));
    vexa::ui::testing::findControl<vexa::ui::ListBox>(*dialog, "sheetList")->setCurrentIndex(1);
    click(vexa::ui::testing::findControl<QPushButton>(*dialog, "OK_Button"));
  });
  ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.window(), "Edit › Move or Copy Window..."));
  vexa::ui::testing::settle();
  const int32_t n = program_.graphWindows().definitions().graphCount();
  ASSERT_GT(n, source);
  GraphWindow* copy = program_.graphWindows().window(n);
  ASSERT_NE(copy, nullptr);
  // Back on the tab that keeps the copy.
  ASSERT_TRUE(vexa::ui::testing::clickTab(program_.window().sheetTabStrip(), tab));
  vexa::ui::testing::settle();
  EXPECT_TRUE(ChildFrame(*copy)->isVisible());
  EXPECT_EQ(copy->statsTabs().activeTab(), kSensitivityPage);
  EXPECT_EQ(copy->statsTab, kSensitivityPage);
  EXPECT_EQ(copy->graphTabs().activeTab(), 0);
  EXPECT_EQ(copy->sensitivityModes().isVisible(), true) << "the Sens. page's list shows with its page";
  EXPECT_EQ(delimiters(*copy), shown);
  shootGraph(*copy, "vxkrslts_graph_window_copy_delimiters");
}

// The texts a graph drew, in the order drawn.
std::vector<std::string> DrawnTexts(GraphWindow& graph) {
  std::vector<std::string> texts;
  for (const DrawCall& call : graph.control().server().log(graph.control().viewId()))
    if (call.kind == DrawKind::Text) texts.push_back(call.text);
  return texts;
}

bool Drew(GraphWindow& graph, const std::string& text) {
  const std::vector<std::string> texts = DrawnTexts(graph);
  return std::ranges::any_of(texts, [&](const std::string& drawn) { return drawn.find(text) != std::string::npos; });
}

// A copy of a tornado graph (Edit › Move or Copy Window..., "Create a Copy") draws the X-axis title of its
// measure, regression or correlation, as its source does; after the next run its title and caption still name
// that measure.
TEST_F(GraphWindowsProcessTest, ACopiedTornadoKeepsItsMeasuresAxisTitleAndCaptionAfterTheNextRun) {
  const int32_t year = runModelWithRangeOutputs();
  ASSERT_GT(year, 0);
  const int tab = program_.window().sheetTabStrip().activeTab();
  struct Case {
    int mode;  // the entry of the pane's list: 0 regression, 1 correlation
    const char* axis;
    const char* title;
    const char* caption;
  };
  const Case cases[] = {
      {0, "Std b Coefficients", "Regression Sensitivity for", "Regression Sensitivity Graph - "},
      {1, "Correlation Coefficients", "Correlations for", "Correlation Sensitivity Graph - "},
  };
  std::vector<GraphWindow*> copies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    GraphWindow& tornado = fromTreePopup(year, "ID_GraphTornado");
    ASSERT_EQ(record(tornado).graphType, graphs::kSensitivityGraph);
    if (c.mode != 0) {
      ASSERT_TRUE(vexa::ui::testing::chooseComboEntry(tornado.sensitivityModes(), c.mode));
      vexa::ui::testing::settle();
    }
    ASSERT_TRUE(Drew(tornado, c.axis)) << "the source's axis title";
    vexa::ui::testing::whenDialogShows([](QWidget& dialog) {
      const auto click = [](QWidget* control) {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(vexa::ui::testing::clickAt(*control, control->rect().center()));
      };
      click(vexa::ui::testing::findControl<QCheckBox>(dialog, "makeCopyOfWindow"));
      vexa::ui::testing::findControl<vexa::ui::ListBox>(dialog, "sheetList")->setCurrentIndex(1);
      click(vexa::ui::testing::findControl<QPushButton>(dialog, "OK_Button"));
    });
    ASSERT_TRUE(vexa::ui::testing::chooseMenu(program_.window(), "Edit › Move or Copy Window..."));
    vexa::ui::testing::settle();
    GraphWindow* copy = program_.graphWindows().window(program_.graphWindows().definitions().graphCount());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, &tornado);
    ASSERT_TRUE(vexa::ui::testing::clickTab(program_.window().sheetTabStrip(), tab));
    vexa::ui::testing::settle();
    ASSERT_TRUE(ChildFrame(*copy)->isVisible());
    EXPECT_TRUE(Drew(*copy, c.axis)) << "the copy drew no axis title of its measure";
    copies.push_back(copy);
  }
  shootGraph(*copies.back(), "vxkrslts_graph_tornado_copy");

  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0; }, 60000));
  vexa::ui::testing::settle();
  for (std::size_t k = 0; k < copies.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.axis);
    EXPECT_TRUE(Drew(*copies[k], c.axis));
    EXPECT_TRUE(Drew(*copies[k], c.title)) << "the graph's title";
    EXPECT_TRUE(ChildFrame(*copies[k])->caption().starts_with(c.caption)) << ChildFrame(*copies[k])->caption();
  }
  shootGraph(*copies.back(), "vxkrslts_graph_tornado_copy_next_run");
}

// A graph on a tab out of sight when runs end is worked out again for the last run once its tab is shown: a
// histogram's bars and pane, and a tornado's bars, as the windows in sight show them.
TEST_F(GraphWindowsProcessTest, AGraphOnATabOutOfSightIsWorkedOutForTheLastRunWhenItsTabIsShown) {
  const int32_t year = runModelWithRangeOutputs();
  ASSERT_GT(year, 0);
  namespace kit = vexa::ui::testing;
  vexa::ui::TabStrip& tabs = program_.window().sheetTabStrip();
  const int first = tabs.activeTab();
  ASSERT_TRUE(kit::clickTab(tabs, first + 1));
  kit::settle();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  GraphWindow& tornado = fromTreePopup(year, "ID_GraphTornado");
  ASSERT_EQ(record(tornado).graphType, graphs::kSensitivityGraph);
  const auto heights = [&] {
    std::vector<double> drawn;
    for (const DrawCall& bar : bars(histogram)) drawn.push_back(bar.y2);
    return drawn;
  };
  const std::vector<double> firstBars = heights();
  const std::string firstMean = histogram.statsGrid().text(1, 3);
  const std::string firstLabels = record(tornado).tornadoLabels;
  ASSERT_TRUE(kit::clickTab(tabs, first));
  kit::settle();

  // Another market: the run's values are others.
  vexa::automation::put(*get(*excel_, "Range", {"Model!B4"}).toObject(), "Formula",
                        Variant("=VexaNormal(1000000,150000,VexaCollect())"));
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0; }, 60000));
  ASSERT_TRUE(kit::clickTab(tabs, first + 1));
  kit::settle();
  ASSERT_TRUE(ChildFrame(histogram)->isVisible());
  EXPECT_NE(heights(), firstBars);
  expectBarsOfTheEngine(histogram, 1);
  EXPECT_EQ(histogram.statsGrid().text(1, 3), Views(program_).summaryRows.at(0)[7]) << "the summary list's mean";
  EXPECT_NE(histogram.statsGrid().text(1, 3), firstMean);
  ASSERT_TRUE(ChildFrame(tornado)->isVisible());
  EXPECT_NE(record(tornado).tornadoLabels, firstLabels) << "the first run's bars";
  shootGraph(histogram, "vxkrslts_graph_tab_after_run");
}

TEST_F(GraphWindowsProcessTest, KeysAndTheRightButtonOverTheGraphCopyItsPicture) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  QWidget& chart = histogram.chartArea();
  program_.window().activateWindow();
  ASSERT_TRUE(waitUntil([&] { return program_.window().isActiveWindow(); }, 60000));
  // The focus frame follows the chart's focus.
  chart.setFocus();
  EXPECT_TRUE(waitUntil([&] { return histogram.focusFrameShown(); }, 60000));
  histogram.statsGrid().setFocus();
  EXPECT_TRUE(waitUntil([&] { return !histogram.focusFrameShown(); }, 60000));

  // Ctrl+C while the graph has the focus copies its picture; while the pane has it, the pane's rows.
  vexa::ui::setClipboardPicture("");
  chart.setFocus();
  ASSERT_TRUE(waitUntil([&] { return chart.hasFocus(); }, 60000));
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(&chart, &copy);
  EXPECT_NE(vexa::ui::clipboardPicture().find("<svg"), std::string::npos);
  EXPECT_FALSE(program_.copyGraphAsPicture) << "only for the key's handling";

  // The right button over the graph opens the graph's pop-up; its Copy copies the picture.
  vexa::ui::setClipboardPicture("");
  const QPointF at(chart.width() / 2.0, chart.height() / 2.0);
  QMouseEvent release(QEvent::MouseButtonRelease, at, chart.mapToGlobal(at), Qt::RightButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&chart, &release);
  ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 60000));
  QWidget* popup = QApplication::activePopupWidget();
  EXPECT_TRUE(program_.copyGraphAsPicture);
  EXPECT_EQ(QApplication::focusWidget(), &chart);
  popup->close();
  program_.window().onToolClicked("ID_Copy");
  EXPECT_NE(vexa::ui::clipboardPicture().find("<svg"), std::string::npos);
}

// The options the "Graph Format" dialog writes, each named, as a record holds them.
std::vector<std::pair<std::string, double>> GraphOptions(const graphs::ResultGraphRecord& r) {
  std::vector<std::pair<std::string, double>> options = {{"graphType", r.graphType},
                                                         {"binCount", r.binCount},
                                                         {"autoBins", r.autoBins},
                                                         {"histogramMin", r.histogramMin},
                                                         {"autoHistogramMin", r.autoHistogramMin},
                                                         {"histogramMax", r.histogramMax},
                                                         {"autoHistogramMax", r.autoHistogramMax},
                                                         {"xScalePower", r.xScalePower},
                                                         {"yScalePower", r.yScalePower},
                                                         {"xMin", r.xMin},
                                                         {"xMax", r.xMax},
                                                         {"autoScaleX", r.autoScaleX},
                                                         {"autoScaleY", r.autoScaleY},
                                                         {"xTickCount", r.xTickCount},
                                                         {"yTickCount", r.yTickCount},
                                                         {"autoTicksX", r.autoTicksX},
                                                         {"autoTicksY", r.autoTicksY},
                                                         {"showXScaleLabel", r.showXScaleLabel},
                                                         {"showYScaleLabel", r.showYScaleLabel},
                                                         {"gridLinesX", r.gridLinesX},
                                                         {"gridLinesY", r.gridLinesY},
                                                         {"foregroundColor", r.foregroundColor},
                                                         {"backgroundColor", r.backgroundColor},
                                                         {"curveColor", r.curveColor},
                                                         {"curveStyle", r.curveStyle},
                                                         {"curveStyleDetail", r.curveStyleDetail},
                                                         {"histogramLine", r.histogramLine},
                                                         {"shadingColor", r.shadingColor},
                                                         {"autoMainTitle", r.autoMainTitle},
                                                         {"mainTitleFontStyle", r.mainTitleFontStyle},
                                                         {"axisTitleFontStyle", r.axisTitleFontStyle},
                                                         {"showMeans", r.showMeans},
                                                         {"delimiterDisplay", r.delimiterDisplay},
                                                         {"overlayCount", r.overlayCount}};
  for (int j = 1; j <= r.overlayCount; ++j) {
    const graphs::OverlayEntry& o = r.overlays[j];
    const std::string n = "overlay " + std::to_string(j) + " ";
    for (const auto& [name, value] :
         std::initializer_list<std::pair<const char*, double>>{{"output", o.variableIndex},
                                                               {"simulation", o.simIndex},
                                                               {"colour", o.color},
                                                               {"style", o.curveStyle},
                                                               {"detail", o.curveStyleDetail},
                                                               {"line", o.histogramLine}})
      options.emplace_back(n + name, value);
  }
  return options;
}

// A print (File › Print, answered with a file) and a copy of the picture take the mean markers drawn on top for
// them off the graph again: each leaves the window's drawing as it was, however often it is done.
TEST_F(GraphWindowsProcessTest, PrintingOrCopyingAGraphLeavesItsDrawingAsItWas) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  ASSERT_NE(record(histogram).showMeans, 0);
  const vexa::charts::GraphicsServer& gs = histogram.control().server();
  const auto drawing = [&] { return gs.log(histogram.control().viewId()); };
  const auto means = [&] {
    const auto texts = calls(histogram, DrawKind::Text);
    return std::count_if(texts.begin(), texts.end(),
                         [](const DrawCall& text) { return text.text.find("Mean=") != std::string::npos; });
  };
  ASSERT_EQ(means(), 1);
  const std::vector<DrawCall> drawn = drawing();
  int prints = 0;
  std::string answer;
  const auto previous = vexa::ui::setFileDialogAnswerer([&](const vexa::ui::FileDialogRequest&) { return answer; });
  const struct {
    const char* name;
    std::function<void()> act;
  } kRoads[] = {
      {"print",
       [&] {
         const auto printed = folder_ / ("graph_print_" + std::to_string(++prints) + ".pdf");
         answer = printed.string();
         printFromFileMenu();
         EXPECT_TRUE(std::filesystem::exists(printed));
       }},
      {"copy",
       [&] {
         // Ctrl+C while the graph has the focus.
         vexa::ui::setClipboardPicture("");
         QWidget& chart = histogram.chartArea();
         program_.window().activateWindow();
         chart.setFocus();
         ASSERT_TRUE(waitUntil([&] { return chart.hasFocus(); }, 60000));
         QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
         QApplication::sendEvent(&chart, &copy);
         EXPECT_NE(vexa::ui::clipboardPicture().find("<svg"), std::string::npos);
       }},
  };
  for (const auto& road : kRoads)
    for (int time = 1; time <= 2; ++time) {
      road.act();
      vexa::ui::testing::settle();
      EXPECT_EQ(means(), 1) << road.name << " " << time;
      EXPECT_TRUE(drawing() == drawn) << road.name << " " << time << ": " << drawing().size() << " calls drawn, "
                                      << drawn.size() << " before";
    }
  vexa::ui::setFileDialogAnswerer(previous);
}

TEST_F(GraphWindowsProcessTest, EveryGraphOptionSurvivesASaveAndLoadOfTheResultsFile) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  graphs::ResultGraphRecord& r = record(histogram);
  const float xMin = r.xMin, xMax = r.xMax;
  const float power = r.xScalePower == 0 ? 3 : 0;
  const double bound = xMin + (xMax - xMin) / 10;
  vexa::ui::testing::whenDialogShows([&](QWidget& shown) {
    auto* dialog = qobject_cast<QDialog*>(&shown);
    ASSERT_NE(dialog, nullptr);
    const auto edit = [&](const char* name, const std::string& text) {
      vexa::ui::testing::findControl<QLineEdit>(*dialog, name)->setText(QString::fromStdString(text));
    };
    const auto check = [&](const char* name, bool on) {
      vexa::ui::testing::findControl<QAbstractButton>(*dialog, name)->setChecked(on);
    };
    const auto choose = [&](const char* name, const char* text) {
      vexa::ui::testing::findControl<QComboBox>(*dialog, name)->setCurrentText(text);
    };
    // Type: bins and the histogram's lower bound.
    edit("ComboBins", "15");
    edit("ComboMinimum", graphs::LTrim(graphs::Str(bound)));
    // Scaling: the range typed in another scale factor, which re-expresses the shown range.
    check("CheckAutoX", false);
    choose("ComboXScaleFactor", graphs::ScaleFactorText(power).c_str());
    EXPECT_NEAR(graphs::Val(vexa::ui::testing::findControl<QLineEdit>(*dialog, "TextXMin")->text().toStdString()) *
                    std::pow(10.0, power),
                xMin, 1e-3 * std::fabs(xMin) + 1e-9);
    edit("ComboYTicks", "6");
    check("CheckGridLinesX", true);
    check("CheckShowXscaleFactorLabel", false);
    // Style: colours, and the bars' fill pattern.
    PickStyle(*dialog, "PictForegroundColor", 1);
    PickStyle(*dialog, "PictBackgroundColor", 14);
    PickStyle(*dialog, "PictCurveColor(1)", 9);
    PickStyle(*dialog, "PictCurveFillPattern(1)", 3);
    // Titles and delimiters.
    edit("textMainTitle", "Kept title");
    edit("TextXAxisTitle", "Kept X");
    vexa::ui::testing::findControl<QComboBox>(*dialog, "ComboMainTitleFontStyle")->setCurrentIndex(2);
    vexa::ui::testing::findControl<QComboBox>(*dialog, "ComboAxisTitleFontStyle")->setCurrentIndex(1);
    check("CheckDisplayExpectedValue", false);
    check("OptionDelimitersLinesAndShading", true);
    PickStyle(*dialog, "PictShadingColor", 12);
    // Variables: output 2 overlaid, drawn as a dotted line of its own colour.
    auto* variables = vexa::ui::testing::findControl<QListWidget>(*dialog, "Spider_Input_List");
    ASSERT_GE(variables->count(), 2);
    EXPECT_EQ(variables->item(0)->checkState(), Qt::Checked) << "the graphed output";
    variables->item(1)->setCheckState(Qt::Checked);
    variables->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(variables->item(0)->checkState(), Qt::Checked) << "the graphed output stays chosen";
    EXPECT_EQ(vexa::ui::testing::findControl<QComboBox>(*dialog, "ComboOverlayList")->count(), 1);
    choose("ComboCurveStyle(2)", "Line");
    choose("ComboHistoOptions(2)", "None");
    PickStyle(*dialog, "PictCurveLineStyle(2)", 2);
    PickStyle(*dialog, "PictCurveColor(2)", 10);
    vexa::ui::testing::findControl<QTabWidget>(*dialog, "TabMain")->setCurrentIndex(2);
    EXPECT_FALSE(vexa::ui::testing::grabToPng(*dialog, "vxkrslts_graph_format_overlay_style").empty());
    vexa::ui::testing::findControl<QPushButton>(*dialog, "CommandOK")->click();
  });
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_GraphFormat"));
  vexa::ui::testing::settle();

  // Each option reached the graph and its drawing.
  EXPECT_EQ(r.binCount, 15);
  EXPECT_EQ(r.autoHistogramMin, 0);
  EXPECT_NEAR(r.histogramMin, bound, 1e-3 * std::fabs(bound) + 1e-9);
  EXPECT_EQ(r.xScalePower, power);
  EXPECT_NEAR(r.xMin, xMin, 1e-3 * std::fabs(xMin) + 1e-9);
  EXPECT_EQ(r.autoTicksY, 0);
  EXPECT_EQ(r.curveStyleDetail, 3);
  EXPECT_EQ(r.shadingColor, 12);
  EXPECT_EQ(r.foregroundColor, 1);
  EXPECT_EQ(r.mainTitleFontStyle, 2);
  EXPECT_EQ(r.delimiterDisplay, 2);
  ASSERT_EQ(r.overlayCount, 1);
  EXPECT_EQ(r.overlays[1].variableIndex, 2);
  EXPECT_EQ(r.overlays[1].color, 10);
  EXPECT_EQ(r.overlays[1].curveStyle, 2);
  EXPECT_EQ(r.overlays[1].curveStyleDetail, 2);
  const std::vector<DrawCall> boxes = calls(histogram, DrawKind::Box2D);
  EXPECT_TRUE(std::ranges::any_of(boxes, [](const DrawCall& b) { return b.colour == 9 && (b.style & 0x0F) == 3; }))
      << "bars in colour 9 and pattern 3";
  // Overlaid, the bars stand in the units of the Y axis: the tallest reaches above the axis's middle.
  double tallest = 0;
  for (const DrawCall& b : boxes)
    if (b.colour == 9) tallest = std::max(tallest, b.y2);
  EXPECT_GT(tallest, histogram.control().plotHeight() / 2);
  const std::vector<DrawCall> lines = calls(histogram, DrawKind::Line);
  const std::vector<DrawCall> vectors = calls(histogram, DrawKind::PolyVec);
  EXPECT_TRUE(std::ranges::any_of(lines, [](const DrawCall& l) { return l.colour == 10 && l.style == 2; }) ||
              std::ranges::any_of(vectors, [](const DrawCall& l) { return l.colour == 10 && l.style == 2; }))
      << "the overlay's line in colour 10 and line style 2";
  EXPECT_EQ(histogram.control().backgroundColor, 14);
  shootGraph(histogram, "vxkrslts_graph_all_options");

  // Saved and opened again: the same options, drawn the same.
  const std::string caption = ChildFrame(histogram)->caption();
  const auto before = GraphOptions(r);
  const std::vector<DrawCall> drawn = histogram.control().server().log(histogram.control().viewId());
  program_.window().onToolClicked("ID_VexaSave");
  for (QMdiSubWindow* frame : program_.window().childArea().subWindowList())
    if (auto* result = dynamic_cast<ResultWindow*>(frame); result && result->isGraph())
      program_.graphWindows().unloadGraphWindow(result->graphIndex());
  program_.window().onToolClicked("ID_VexaOpen");
  vexa::ui::testing::settle();
  GraphWindow* reopened = nullptr;
  for (QMdiSubWindow* frame : program_.window().childArea().subWindowList())
    if (auto* result = dynamic_cast<ResultWindow*>(frame); result && result->isGraph() && result->caption() == caption)
      reopened = result->graph();
  ASSERT_NE(reopened, nullptr) << caption;
  const auto after = GraphOptions(record(*reopened));
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < before.size(); ++k) EXPECT_EQ(after[k], before[k]) << before[k].first;
  EXPECT_EQ(record(*reopened).mainTitle, "Kept title");
  EXPECT_EQ(record(*reopened).xAxisTitle, "Kept X");
  EXPECT_TRUE(reopened->control().server().log(reopened->control().viewId()) == drawn);
}

// The first page of a PDF file as an image (through the system's PDF renderer); null when it failed.
QImage PdfPage(const std::filesystem::path& file) {
  const auto stem = file.parent_path() / (file.stem().string() + "_page");
  QProcess render;
  render.start("pdftoppm", {"-r", "40", "-png", "-f", "1", "-l", "1", "-singlefile",
                            QString::fromStdString(file.string()), QString::fromStdString(stem.string())});
  if (!render.waitForFinished(60000) || render.exitCode() != 0) return {};
  return QImage(QString::fromStdString(stem.string() + ".png"));
}
// How many pixels are coloured (neither white, grey nor black).
int ColouredPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60) ++count;
    }
  return count;
}

// After a run of two simulations the summary list shows them side by side: the summary graph of a range, from
// the tree, repeats the range once for each simulation, in groups labelled "Sim#1" and "Sim#2", and its title
// names no simulation.
TEST_F(GraphWindowsProcessTest, ARangeSummaryAfterARunOfTwoSimulationsHasAGroupForEach) {
  openBookAndShowWindow();
  program_.window().resize(1280, 900);
  addRangeOutputs();
  const auto names = get(*get(*excel_, "Workbooks", {"business_model.xlsx"}).toObject(), "Names").toObject();
  call(*names, "Add", {"VexaHasSettings", "=TRUE"});
  call(*names, "Add", {"VexaNumSimulations", "=2"});
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));
  ASSERT_EQ(program_.SimulationCount, 2);
  int32_t year = 0;
  for (int32_t v = 1; v <= program_.lists.OutputCount && year == 0; ++v)
    if (program_.lists.outputs[static_cast<std::size_t>(v)].RangeName == "Years") year = v;
  ASSERT_GT(year, 0);

  GraphWindow& summary = fromTreePopup(year, "ID_SummaryGraph");
  const graphs::ResultGraphRecord& r = record(summary);
  ASSERT_EQ(r.graphType, graphs::kSummaryGraph);
  EXPECT_EQ(r.pointCount, 4) << "two outputs in each of two simulations";
  const auto texts = calls(summary, DrawKind::Text);
  for (const char* group : {"Sim#1", "Sim#2"})
    EXPECT_TRUE(std::ranges::any_of(texts, [&](const DrawCall& call) { return call.text == group; })) << group;
  EXPECT_EQ(summary.control().mainTitle.find("(Sim#"), std::string::npos) << summary.control().mainTitle;
  shootGraph(summary, "vxkrslts_graph_summary_two_simulations");
}

TEST_F(GraphWindowsProcessTest, SummaryGraphOfARangeIsPrintedSavedAsAndKeptInTheResultsFile) {
  openBookAndShowWindow();
  program_.window().resize(1280, 900);
  // Three outputs of the range "Profits" in the workbook, the later years growing.
  const std::pair<const char*, const char*> cells[] = {{"Model!C14", "=VexaOutput(\"Year 1\",\"Profits\",1)+B14"},
                                                       {"Model!C15", "=VexaOutput(\"Year 2\",\"Profits\",2)+B14*1.3"},
                                                       {"Model!C16", "=VexaOutput(\"Year 3\",\"Profits\",3)+B14*1.7"}};
  for (const auto& [cell, formula] : cells)
    vexa::automation::put(*get(*excel_, "Range", {cell}).toObject(), "Formula", Variant(formula));
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));
  std::vector<int32_t> range;
  for (int32_t v = 1; v <= program_.lists.OutputCount; ++v)
    if (program_.lists.outputs[static_cast<std::size_t>(v)].RangeName == "Profits") range.push_back(v);
  ASSERT_EQ(range.size(), 3u);

  // From the tree's pop-up on the range's second output: a point per output, at its mean between its bands.
  GraphWindow& summary = fromTreePopup(range[1], "ID_SummaryGraph");
  const graphs::ResultGraphRecord& r = record(summary);
  EXPECT_EQ(r.graphType, graphs::kSummaryGraph);
  EXPECT_EQ(summary.graphTabs().activeTab(), 2) << "a new summary graph shows its tab, \"Range Summary\"";
  EXPECT_EQ(r.pointCount, 3);
  EXPECT_EQ(ChildFrame(summary)->windowTitle().toStdString().rfind("Summary Graph - Profits (", 0), 0u);
  const vexa::charts::GraphControl& control = summary.control();
  const double shown = std::pow(10.0, r.drawnYScalePower);
  for (std::size_t p = 1; p <= range.size(); ++p) {
    const int32_t u = range[p - 1];
    const SampleStatistics s = statistics(u);
    const double tolerance = 1e-6 * std::fabs(s.mean);
    const double expected[] = {0, s.mean, s.mean + s.stdDev, s.mean - s.stdDev, valueAt(u, 0.95), valueAt(u, 0.05)};
    for (int set = 1; set <= 5; ++set)
      EXPECT_NEAR(control.value(set, static_cast<int>(p)) * shown, expected[set], tolerance) << p << " " << set;
  }
  EXPECT_EQ(calls(summary, DrawKind::PolyFill).size(), 2u);
  shootGraph(summary, "vxkrslts_graph_summary");

  // Print from the File menu: the printer's page shows the graph's bands.
  vexa::charts::GraphicsServer& gs = summary.control().server();
  const auto printed = folder_ / "summary_print.pdf";
  gs.setPrinterFile(printed);
  printFromFileMenu();
  gs.setPrinterFile({});
  const QImage page = PdfPage(printed);
  ASSERT_FALSE(page.isNull());
  EXPECT_GT(ColouredPixels(page), 500);

  // The File menu's Save As exports the graph, each format under its own name; a metafile's name takes a
  // bitmap's.
  std::string answer;
  const auto previous = vexa::ui::setFileDialogAnswerer([&](const vexa::ui::FileDialogRequest&) { return answer; });
  for (const char* name : {"summary.svg", "summary.png", "summary.pdf", "summary.txt", "summary.wmf"}) {
    answer = (folder_ / name).string();
    program_.window().onToolClicked("ID_VexaSaveAs");
  }
  vexa::ui::setFileDialogAnswerer(previous);
  QFile svg(QString::fromStdString((folder_ / "summary.svg").string()));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&svg);
  ASSERT_TRUE(xml.readNextStartElement());
  EXPECT_EQ(xml.name(), QStringLiteral("svg"));
  int drawn = 0;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement) ++drawn;
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_GT(drawn, 20);
  EXPECT_EQ(QImage(QString::fromStdString((folder_ / "summary.png").string())).size(),
            QSize(control.pixelWidth(), control.pixelHeight()));
  EXPECT_GT(ColouredPixels(PdfPage(folder_ / "summary.pdf")), 500);
  std::ifstream text(folder_ / "summary.txt", std::ios::binary);
  std::string first, second;
  std::getline(text, first);
  std::getline(text, second);
  EXPECT_EQ(first.rfind("Data Points for Summary Graph - Cells C14 to C16", 0), 0u);
  EXPECT_EQ(second, "-5%,-1SD,Mean,+1SD,+95%\r");
  // Each point's five values, the outer lower to the outer upper, with the digits of their Singles.
  constexpr int kColumnSets[] = {5, 3, 1, 2, 4};
  for (int p = 1; p <= control.pointCount; ++p) {
    std::string line;
    ASSERT_TRUE(std::getline(text, line)) << p;
    const std::vector<std::string> fields = Fields(line);
    ASSERT_EQ(fields.size(), 6u) << line;
    EXPECT_EQ(fields[5], "\r") << "every line ends with its comma";
    for (int column = 0; column < 5; ++column)
      ExpectSingleText(fields[static_cast<std::size_t>(column)], control.value(kColumnSets[column], p) * shown);
  }
  EXPECT_FALSE(std::filesystem::exists(folder_ / "summary.wmf"));
  EXPECT_EQ(QImage(QString::fromStdString((folder_ / "summary.BMP").string())).size(),
            QSize(control.pixelWidth(), control.pixelHeight()));

  // Three more graphs, one with an overlay; the File menu's Save and Open keep all four windows, drawn alike.
  fromTreePopup(range[0], "ID_NewGraphHisto");
  fromTreePopup(range[2], "ID_NewCumulAscendLine");
  fromTreePopup(range[1], "ID_AddOverlay");
  fromTreePopup(range[2], "ID_NewCumulDescendLine");
  struct Shown {
    std::string caption;
    int16_t graphType, overlays;
    std::vector<DrawCall> log;
  };
  const auto shownGraphs = [&] {
    std::vector<Shown> graphs;
    for (QMdiSubWindow* frame : program_.window().childArea().subWindowList()) {
      auto* result = dynamic_cast<ResultWindow*>(frame);
      if (!result || !result->isGraph() || !frame->isVisible()) continue;
      GraphWindow& graph = *result->graph();
      graphs.push_back({result->caption(), record(graph).graphType, record(graph).overlayCount,
                        graph.control().server().log(graph.control().viewId())});
    }
    std::ranges::sort(graphs, {}, &Shown::caption);
    return graphs;
  };
  const std::vector<Shown> before = shownGraphs();
  ASSERT_EQ(before.size(), 4u);
  program_.window().onToolClicked("ID_VexaSave");
  for (QMdiSubWindow* frame : program_.window().childArea().subWindowList())
    if (auto* result = dynamic_cast<ResultWindow*>(frame); result && result->isGraph())
      program_.graphWindows().unloadGraphWindow(result->graphIndex());
  ASSERT_TRUE(shownGraphs().empty());
  program_.window().onToolClicked("ID_VexaOpen");
  vexa::ui::testing::settle();
  const std::vector<Shown> after = shownGraphs();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(before[i].caption);
    EXPECT_EQ(after[i].caption, before[i].caption);
    EXPECT_EQ(after[i].graphType, before[i].graphType);
    EXPECT_EQ(after[i].overlays, before[i].overlays);
    EXPECT_EQ(after[i].log.size(), before[i].log.size());
    EXPECT_TRUE(after[i].log == before[i].log);
  }
  shoot("vxkrslts_graphs_reopened");
}

}  // namespace
}  // namespace vxkrslts

namespace vxkrslts {
namespace {

// Drags the separator bar of a graph window as the user does, to `twips` from the window's left edge.
void DragSeparator(GraphWindow& graph, int twips) {
  QSplitterHandle* handle = graph.splitter().handle(1);
  ASSERT_NE(handle, nullptr);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  const QPoint to(vexa::ui::twipsToPixels(twips) - handle->x() + grip.x(), grip.y());
  QMouseEvent press(QEvent::MouseButtonPress, grip, handle->mapToGlobal(grip), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(handle, &press);
  QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(handle, &release);
  vexa::ui::testing::settle();
}

TEST_F(GraphWindowsProcessTest, TheSeparatorStopsShortOfBothEdgesAndTheLinkedGraphsShareIt) {
  const int32_t year = runModelWithRangeOutputs();
  ASSERT_GT(year, 0);
  GraphWindow& histogram = fromTreePopup(year, "ID_NewGraphHisto");
  ChildFrame(histogram)->setGeometry(20, 20, 800, 460);
  vexa::ui::testing::settle();
  const int pixel = vexa::ui::kTwipsPerPixel;
  const int width = static_cast<int>(vexa::ui::pixelsToTwips(histogram.splitter().width()));

  // Towards the left edge the graph keeps more than 4300 twips; towards the right the pane keeps 150.
  DragSeparator(histogram, 1000);
  EXPECT_GT(histogram.separatorTwips(), GraphWindow::kLeastGraphTwips);
  EXPECT_LE(histogram.separatorTwips(), GraphWindow::kLeastGraphTwips + 2 * pixel);
  DragSeparator(histogram, width);
  EXPECT_TRUE(histogram.paneShown());
  EXPECT_LT(histogram.separatorTwips(), width - GraphWindow::kLeastPaneTwips);

  // Between them it goes where it is dropped, and the graph is drawn again at its new width.
  DragSeparator(histogram, 7000);
  EXPECT_NEAR(histogram.separatorTwips(), 7000, pixel);
  EXPECT_EQ(histogram.control().pixelWidth(), histogram.chartArea().width());
  EXPECT_NEAR(record(histogram).separatorPosition, histogram.separatorTwips(), pixel);
  expectBarsOfTheEngine(histogram, year);

  // The set's tornado graph comes with the same separator, and a drag there moves the histogram's too.
  ASSERT_TRUE(vexa::ui::testing::clickTab(histogram.graphTabs(), 1));
  vexa::ui::testing::settle();
  auto* tornado = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  ASSERT_NE(tornado, nullptr);
  ASSERT_NE(tornado, &histogram);
  EXPECT_NEAR(tornado->separatorTwips(), 7000, pixel);
  DragSeparator(*tornado, 8000);
  EXPECT_NEAR(record(histogram).separatorPosition, 8000, pixel);
  ASSERT_TRUE(vexa::ui::testing::clickTab(tornado->graphTabs(), 0));
  vexa::ui::testing::settle();
  EXPECT_NEAR(histogram.separatorTwips(), 8000, pixel);
  shootGraph(histogram, "vxkrslts_graph_separator_moved");
}

TEST_F(GraphWindowsProcessTest, AutoScaleTakesBackTheAutomaticAxisAfterATypedRange) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  const graphs::ResultGraphRecord automatic = record(histogram);
  QPushButton& autoScale = histogram.autoScaleButton();
  EXPECT_FALSE(autoScale.isVisibleTo(&histogram)) << "an automatic axis has no AutoScale button";

  // A range typed on the toolbar fixes the axis and brings the button.
  const double unit = std::pow(10.0, automatic.xScalePower);
  auto& tools = program_.window().tools();
  for (const auto& [tool, value] : {std::pair{"ID_XMin", automatic.xMin + 0.2 * (automatic.xMax - automatic.xMin)},
                                    std::pair{"ID_XMax", automatic.xMax - 0.2 * (automatic.xMax - automatic.xMin)}}) {
    tools.setText(tool, graphs::Str(value / unit));
    emit program_.window().toolbar().textCommitted(tool);
  }
  vexa::ui::testing::settle();
  EXPECT_EQ(record(histogram).autoScaleX, 0);
  EXPECT_GT(record(histogram).xMin, automatic.xMin);
  EXPECT_TRUE(autoScale.isVisibleTo(&histogram));
  EXPECT_EQ(autoScale.geometry().right(), histogram.chartArea().width() - 1) << "over the graph's right corner";
  shootGraph(histogram, "vxkrslts_graph_autoscale_button");

  // The button: the automatic axis again, drawn from the engine, and the button goes.
  autoScale.click();
  vexa::ui::testing::settle();
  EXPECT_EQ(record(histogram).autoScaleX, -1);
  EXPECT_FLOAT_EQ(record(histogram).xMin, automatic.xMin);
  EXPECT_FLOAT_EQ(record(histogram).xMax, automatic.xMax);
  EXPECT_FALSE(autoScale.isVisibleTo(&histogram));
  expectBarsOfTheEngine(histogram, 1);
}

// A run with other values: a graph whose axis the user did not fix takes their range; one whose range the user
// typed keeps it.
TEST_F(GraphWindowsProcessTest, ANewRunsValuesTakeAnAutomaticAxisAndLeaveATypedOne) {
  runModel();
  GraphWindow& automatic = fromTreePopup(1, "ID_NewGraphHisto");
  GraphWindow& typed = fromTreePopup(1, "ID_NewGraphHisto");
  const graphs::ResultGraphRecord before = record(automatic);
  const double unit = std::pow(10.0, before.xScalePower);
  auto& tools = program_.window().tools();
  tools.setText("ID_XMax", graphs::Str((before.xMax + 0.1 * (before.xMax - before.xMin)) / unit));
  emit program_.window().toolbar().textCommitted("ID_XMax");
  vexa::ui::testing::settle();
  ASSERT_EQ(record(typed).autoScaleX, 0);
  const float typedMin = record(typed).xMin, typedMax = record(typed).xMax;

  // The market ten times as large: the profits reach far past the old axis.
  vexa::automation::put(*get(*excel_, "Range", {"Model!B4"}).toObject(), "Formula",
                        Variant("=VexaNormal(1000000,150000,VexaCollect())"));
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0; }, 60000));
  const SampleStatistics now = engineStatistics(1).first;
  ASSERT_GT(now.max, before.xMax) << "the new run's values lie past the old axis";
  const graphs::ResultGraphRecord& r = record(automatic);
  EXPECT_EQ(r.autoScaleX, -1);
  EXPECT_LE(r.xMin, now.min);
  EXPECT_GE(r.xMax, now.max) << "the automatic axis covers the new maximum";
  EXPECT_LT(r.xMax - r.xMin, 2 * (now.max - now.min)) << "and is no wider than a nice range of the new values";
  expectBarsOfTheEngine(automatic, 1);
  EXPECT_FLOAT_EQ(record(typed).xMin, typedMin) << "a typed range stays";
  EXPECT_FLOAT_EQ(record(typed).xMax, typedMax);
  program_.window().childArea().setActiveSubWindow(ChildFrame(automatic));
  shootGraph(automatic, "vxkrslts_graph_axis_after_new_run");
}

// The graph toolbar shows the active window's own state: a graph's type, style, range and delimiters, and for a
// tornado graph or a report window none of another window's.
TEST_F(GraphWindowsProcessTest, TheGraphToolbarShowsTheActiveWindowsOwnState) {
  ASSERT_GT(runModelWithRangeOutputs(), 0);
  const vexa::ui::ToolbarModel& tools = program_.window().tools();
  const char* const styleTools[] = {"ID_GraphHisto",           "ID_GraphArea",       "ID_GraphHistoFitted",
                                    "ID_GraphCumulAscendArea", "ID_CumulAscendLine", "ID_GraphCumulDescendArea",
                                    "ID_CumulDescendLine"};
  using Fields = std::map<std::string, std::string>;
  const auto fields = [&] {
    Fields shown;
    for (const char* tool : kGraphFieldTools) shown[tool] = tools.tool(tool)->text;
    return shown;
  };
  const auto expectGraphTools = [&](const char* type, const char* style, const Fields& own, const char* what) {
    EXPECT_EQ(tools.tool("ID_GraphTypeDropdown")->text, type) << what;
    for (const char* tool : styleTools) EXPECT_EQ(tools.tool(tool)->checked, std::strcmp(tool, style) == 0) << what;
    for (const auto& [tool, text] : own) {
      EXPECT_EQ(tools.tool(tool)->text, text) << what << " " << tool;
      // Only a histogram has bins.
      const bool enabled = tool != "ID_GraphPoints" || std::strcmp(type, "Histogram") == 0;
      EXPECT_EQ(tools.tool(tool)->enabled, enabled) << what << " " << tool;
    }
  };
  // Nothing of a graph: the fields and type empty and disabled, no style pressed.
  const auto expectNoGraphState = [&](const char* what) {
    for (const auto& [tool, text] : fields()) {
      EXPECT_EQ(text, "") << what << " " << tool;
      EXPECT_FALSE(tools.tool(tool)->enabled) << what << " " << tool;
    }
    EXPECT_EQ(tools.tool("ID_GraphTypeDropdown")->text, "") << what;
    EXPECT_FALSE(tools.tool("ID_GraphTypeDropdown")->enabled) << what;
    for (const char* tool : styleTools) EXPECT_FALSE(tools.tool(tool)->checked) << what << " " << tool;
  };

  // A new histogram of the profit and a new cumulative graph of the NPV, each with its own fields.
  fromTreePopup(1, "ID_NewGraphHisto");
  GraphWindow& histogram = *dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  const Fields histogramFields = fields();
  for (const char* tool : {"ID_XMin", "ID_XMax", "ID_GraphPoints", "ID_X1", "ID_P1", "ID_P2-P1"})
    EXPECT_NE(histogramFields.at(tool), "") << tool;
  expectGraphTools("Histogram", "ID_GraphHisto", histogramFields, "a new histogram");
  shoot("vxkrslts_graph_toolbar_histogram");
  fromTreePopup(2, "ID_NewCumulAscendLine");
  const Fields cumulativeFields = fields();
  EXPECT_NE(cumulativeFields, histogramFields) << "another output's range and delimiters";
  expectGraphTools("Cuml.Asc", "ID_CumulAscendLine", cumulativeFields, "a new cumulative graph");

  // A tornado graph has no type, style, range or delimiters.
  GraphWindow& tornado = fromTreePopup(1, "ID_GraphTornado");
  ASSERT_EQ(record(tornado).graphType, graphs::kSensitivityGraph);
  expectNoGraphState("a tornado");
  EXPECT_TRUE(tools.tool("ID_GraphFormat")->enabled);
  shoot("vxkrslts_graph_toolbar_tornado");

  // The histogram activated again shows its own fields, type and style.
  program_.window().childArea().setActiveSubWindow(ChildFrame(histogram));
  vexa::ui::testing::settle();
  expectGraphTools("Histogram", "ID_GraphHisto", histogramFields, "the histogram again");

  // A report window shows nothing of the graph activated before it.
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_NewStatisticsWindow"));
  vexa::ui::testing::settle();
  ASSERT_EQ(dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea())), nullptr);
  expectNoGraphState("a report window");
  shoot("vxkrslts_graph_toolbar_report");
}

TEST_F(GraphWindowsProcessTest, ThePanesListsChangeTheTornadoMeasureAndKeepTheirScenarioChoice) {
  const int32_t year = runModelWithRangeOutputs();
  ASSERT_GT(year, 0);
  GraphWindow& tornado = fromTreePopup(year, "ID_GraphTornado");
  ASSERT_EQ(record(tornado).graphType, graphs::kSensitivityGraph);
  ASSERT_EQ(tornado.statsTab, kSensitivityPage);
  ResultWindow* sensitivityWindow = program_.windows.reports[kSensitivityWindow];
  ASSERT_NE(sensitivityWindow, nullptr);
  auto* windowModes = sensitivityWindow->findChild<QComboBox*>("DisplayMode");
  ASSERT_NE(windowModes, nullptr);

  // "Correlation": the graph is drawn again with correlation bars and the sensitivity window shows them too.
  ASSERT_TRUE(chooseListEntry(tornado.sensitivityModes(), "Correlation"));
  EXPECT_EQ(record(tornado).sensitivityMeasure, 2);
  EXPECT_EQ(windowModes->currentIndex(), 1);
  EXPECT_EQ(tornado.statsGrid().maxCols(), 3) << "rank, cell, name and one measure";
  // "Regression & Correlation" only fills the page with both measures; the graph keeps its bars.
  const std::string labels = record(tornado).tornadoLabels;
  ASSERT_TRUE(chooseListEntry(tornado.sensitivityModes(), tornado.sensitivityModes().itemText(2).toStdString()));
  EXPECT_EQ(record(tornado).sensitivityMeasure, 2);
  EXPECT_EQ(record(tornado).tornadoLabels, labels);
  EXPECT_EQ(tornado.statsGrid().maxCols(), 4);

  // A histogram's "Scen." page shows the medians its list chose, also after the graph is drawn again; the
  // scenario window keeps its own.
  GraphWindow& histogram = fromTreePopup(year, "ID_NewGraphHisto");
  ASSERT_TRUE(vexa::ui::testing::clickTab(histogram.statsTabs(), kScenarioPage));
  vexa::ui::testing::settle();
  const auto pageText = [&] {
    std::string text;
    const vexa::ui::Grid& pane = histogram.statsGrid();
    for (int32_t row = 0; row <= pane.maxRows(); ++row)
      for (int32_t col = 3; col <= pane.maxCols(); ++col) text += pane.text(col, row) + "|";
    return text;
  };
  const std::string percentiles = pageText();
  const int16_t windowMode = Views(program_).scenarios.scenDisplayMode;
  ASSERT_TRUE(chooseListEntry(histogram.scenarioModes(), "Actual Medians"));
  const std::string actuals = pageText();
  EXPECT_NE(actuals, percentiles);
  program_.graphWindows().redrawGraphWindow(histogram.graphIndex(), true);
  EXPECT_EQ(pageText(), actuals) << "the page lost its list's choice when the graph was drawn again";
  EXPECT_EQ(Views(program_).scenarios.scenDisplayMode, windowMode);
  shootGraph(histogram, "vxkrslts_graph_scenario_page");
}

// The probability fields of the graph band take what they show ("90%"), and a target past the other delimiter
// is refused with the reason, the fields showing the delimiters again.
TEST_F(GraphWindowsProcessTest, ProbabilityTargetsAreTypedAsShownAndNeverCrossTheOtherDelimiter) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  MainWindow& window = program_.window();
  ASSERT_TRUE(window.tools().band("GraphScalingToolbar")->visible) << "the graph band is hidden";
  for (const char* label : {"ID_X1Label", "ID_P1Label", "ID_X2Label", "ID_P2Label"})
    EXPECT_FALSE(window.tools().tool(label)->caption.empty()) << label;
  // Places typed as users write amounts are read as their numbers.
  for (const auto& [typed, percent] : {std::pair{"$85%", 85.0}, std::pair{"(87.5)", 87.5}}) {
    ASSERT_TRUE(vexa::ui::testing::typeIntoTool(window.toolbar(), "ID_P2", typed));
    EXPECT_NEAR(histogram.delimiters->entry(2).percent, percent, 1e-9) << typed;
    EXPECT_NEAR(record(histogram).delimiter2Percent, percent, 1e-9) << typed;
  }
  ASSERT_TRUE(vexa::ui::testing::typeIntoTool(window.toolbar(), "ID_P2", "90%"));
  EXPECT_NEAR(histogram.delimiters->entry(2).percent, 90, 1e-9);
  EXPECT_NEAR(record(histogram).delimiter2Percent, 90, 1e-9);
  const double right = histogram.delimiters->entry(2).x;
  const std::size_t before = boxes_.shown().size();
  ASSERT_TRUE(vexa::ui::testing::typeIntoTool(window.toolbar(), "ID_P2", "0.9"));
  ASSERT_EQ(boxes_.shown().size(), before + 1) << "the right delimiter went left of the left one without a word";
  EXPECT_EQ(boxes_.shown().back().text,
            "The right delimiter cannot lie left of the left one (P1 = 5%).\r\rProbability targets are "
            "percentages, for example 90 or 90%.");
  EXPECT_EQ(histogram.delimiters->entry(2).x, right);
  EXPECT_EQ(window.tools().tool("ID_P2")->text, "90%");
  ASSERT_TRUE(vexa::ui::testing::typeIntoTool(window.toolbar(), "ID_P1", "150"));
  EXPECT_EQ(boxes_.shown().back().text, "A probability target is a percentage from 0% to 100%, for example 90 or 90%.");
  EXPECT_NEAR(histogram.delimiters->entry(1).percent, 5, 1e-9);
  shoot("vxkrslts_graph_band_fields");
  // The toolbar field gives up the focus before the window goes (its focus-out would reach a closing toolbar).
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  vexa::ui::testing::settle();
}

// A point of a graph's chart area at a place of its view (view units, y up from the bottom).
QPoint ChartPoint(GraphWindow& graph, double viewX, double viewY) {
  const vexa::charts::View* view = graph.control().server().view(graph.control().viewId());
  QWidget& area = graph.chartArea();
  return {static_cast<int>(std::lround(viewX / view->width * area.width())),
          static_cast<int>(std::lround((view->height - viewY) / view->height * area.height()))};
}

// The spin buttons beside the probability bar step a delimiter by the percentage step, a hundredth of it with
// Ctrl: the line moves at once, the pane and the toolbar follow, and the graph is drawn in full once, 100 ms
// after the last click.
TEST_F(GraphWindowsProcessTest, TheSpinButtonsStepADelimiterAndTheGraphIsDrawnInFullAfterTheLastClick) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  const graphs::ResultGraphRecord& r = record(histogram);
  const vexa::charts::GraphControl& control = histogram.control();
  auto* left = vexa::ui::testing::findControl<vexa::ui::SpinButton>(histogram, "SpinP1");
  auto* right = vexa::ui::testing::findControl<vexa::ui::SpinButton>(histogram, "SpinP2");
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  ASSERT_TRUE(left->isVisible() && right->isVisible());
  const graphs::Delimiters& delimiters = *histogram.delimiters;
  // Left of the plot's left end and right of its right end, beside the bar.
  const double barMiddle = delimiters.barBottom() + delimiters.barHeight() / 2;
  EXPECT_LE(left->geometry().right(), ChartPoint(histogram, control.plotLeft(), barMiddle).x());
  EXPECT_GE(right->geometry().left(), ChartPoint(histogram, control.plotLeft() + control.plotWidth(), barMiddle).x());
  EXPECT_TRUE(left->geometry().contains(left->geometry().left(), ChartPoint(histogram, 0, barMiddle).y()));
  const auto click = [](vexa::ui::SpinButton& spin, bool up, Qt::KeyboardModifiers modifiers = {}) {
    QToolButton& arrow = up ? spin.upArrow() : spin.downArrow();
    return vexa::ui::testing::clickAt(arrow, arrow.rect().center(), Qt::LeftButton, modifiers);
  };
  // Each draw of the probability bar first clears the strip under the plot.
  const auto stripClears = [&] {
    return std::ranges::count_if(calls(histogram, DrawKind::Box2D), [&](const DrawCall& box) {
      return box.x == 0 && box.y == 0 && box.y2 < control.plotBottom() && box.style == vexa::charts::kBoxFilledNoBorder;
    });
  };
  const auto lineAt = [&](double viewX) {
    return std::ranges::count_if(calls(histogram, DrawKind::Line), [&](const DrawCall& line) {
      return line.erasable && line.x == viewX && line.x2 == viewX;
    });
  };
  const double step = r.probabilityStep;
  const double scale = std::pow(10.0, r.xScalePower);
  // The new window's own redraw for its size comes first, as it does before a user's first click.
  ASSERT_TRUE(waitUntil([&] { return !histogram.redrawOwed(); }, 60000));
  ASSERT_EQ(stripClears(), 1);
  int fullRedraws = 0;
  QObject::connect(&histogram.spinnerGraphRedrawTimer(), &QTimer::timeout, [&] { ++fullRedraws; });

  ASSERT_TRUE(click(*left, true));
  const graphs::DelimiterEntry& one = delimiters.entry(1);
  EXPECT_DOUBLE_EQ(one.percent, 5 + step);
  EXPECT_NEAR(one.x * scale, valueAt(1, (5 + step) / 100), 1e-9 * std::fabs(one.x * scale));
  EXPECT_EQ(lineAt(one.viewX), 1) << "the line stands at its new place";
  EXPECT_EQ(histogram.statsGrid().text(1, 11), graphs::LTrim(graphs::StrSingle(static_cast<float>(5 + step))) + "%");
  EXPECT_EQ(program_.window().tools().tool("ID_P1")->text, graphs::DecimalsText(2, 5 + step) + "%");
  EXPECT_EQ(histogram.statsGrid().activeRow(), 11);
  EXPECT_EQ(histogram.spinnerGraphRedrawTimer().interval(), 100);
  // Unless the machine was too busy to come back within the timer's 100 ms, the click drew only the bar.
  if (fullRedraws == 0) {
    EXPECT_TRUE(histogram.spinnerGraphRedrawTimer().isActive());
    EXPECT_EQ(stripClears(), 2) << "only the bar was drawn again";
  }
  ASSERT_TRUE(click(*left, true));
  EXPECT_DOUBLE_EQ(one.percent, 5 + 2 * step);
  // One full redraw after the last click: a new picture with one bar, the line where the clicks left it.
  ASSERT_TRUE(waitUntil([&] { return !histogram.spinnerGraphRedrawTimer().isActive(); }, 5000));
  EXPECT_FALSE(delimiters.redrawPending());
  EXPECT_EQ(stripClears(), 1);
  EXPECT_DOUBLE_EQ(one.percent, 5 + 2 * step);
  EXPECT_EQ(lineAt(one.viewX), 1);

  // With Ctrl a hundredth of the step; the right one cannot go past 100 %.
  ASSERT_TRUE(click(*right, false, Qt::ControlModifier));
  EXPECT_NEAR(delimiters.entry(2).percent, 95 - 0.01 * step, 1e-9);
  // The user moves on to the pane once the graph stands drawn again.
  ASSERT_TRUE(waitUntil([&] { return !histogram.spinnerGraphRedrawTimer().isActive(); }, 5000));
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(histogram.statsGrid(), 1, 13, "99.5"));
  ASSERT_TRUE(click(*right, true));
  EXPECT_DOUBLE_EQ(delimiters.entry(2).percent, 99.5);
  shootGraph(histogram, "vxkrslts_graph_spin_buttons");
}

// Values beyond both ends of a typed axis range are marked "<" and ">" beside the probability bar, and stay in
// sight: the spin buttons stand beyond the marks, not over them.
TEST_F(GraphWindowsProcessTest, TheMarksOfValuesBeyondTheAxisStandClearOfTheSpinButtons) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  const SampleStatistics s = statistics(1);
  const double scale = std::pow(10.0, record(histogram).xScalePower);
  vexa::ui::Toolbar& toolbar = program_.window().toolbar();
  const double quarter = (s.max - s.min) / 4;
  ASSERT_TRUE(vexa::ui::testing::typeIntoTool(toolbar, "ID_XMin", std::to_string((s.min + quarter) / scale)));
  ASSERT_TRUE(vexa::ui::testing::typeIntoTool(toolbar, "ID_XMax", std::to_string((s.max - quarter) / scale)));
  ASSERT_TRUE(waitUntil([&] { return !histogram.redrawOwed(); }, 60000));
  vexa::ui::testing::settle();
  const vexa::ui::SpinButton* spins[] = {&histogram.spinButton(1), &histogram.spinButton(2)};
  for (int d = 0; d < 2; ++d) {
    const std::string mark = d == 0 ? "<" : ">";
    SCOPED_TRACE(mark);
    const auto texts = calls(histogram, DrawKind::Text);
    const auto drawn = std::ranges::find_if(texts, [&](const DrawCall& text) { return text.text == mark; });
    ASSERT_NE(drawn, texts.end()) << "no mark drawn";
    // The left part of the glyph: a mark is at least half as wide as it is high.
    const QRect glyph(ChartPoint(histogram, drawn->x, drawn->y + drawn->size),
                      ChartPoint(histogram, drawn->x + 0.4 * drawn->size, drawn->y));
    ASSERT_TRUE(spins[d]->isVisible());
    EXPECT_FALSE(spins[d]->geometry().intersects(glyph))
        << "spin button at " << spins[d]->geometry().x() << "-" << spins[d]->geometry().right() << ", mark at "
        << glyph.x() << "-" << glyph.right();
    EXPECT_GE(spins[d]->geometry().left(), 0);
    EXPECT_LE(spins[d]->geometry().right(), histogram.chartArea().width());
  }
  shootGraph(histogram, "vxkrslts_graph_marks_beyond_axis");
  // At the window's least size the margins beside the plot are narrow: the buttons stay in the chart area.
  ResultWindow& frame = *ChildFrame(histogram);
  frame.resize(frame.minimumSize());
  ASSERT_TRUE(waitUntil([&] { return !histogram.redrawOwed(); }, 60000));
  vexa::ui::testing::settle();
  for (const vexa::ui::SpinButton* spin : spins) {
    EXPECT_TRUE(spin->isVisible());
    EXPECT_TRUE(histogram.chartArea().rect().contains(spin->geometry())) << spin->geometry().x();
  }
  shootGraph(histogram, "vxkrslts_graph_marks_beyond_axis_small");
}

// The statistics rows "Left X", "Left P", "Right X" and "Right P" of the graph's column are typed into: a value
// or a percentage moves its delimiter, one past the other delimiter swaps the two, and what is no number or no
// percentage gives the row back its delimiter's place. The other cells stay the statistics' own.
TEST_F(GraphWindowsProcessTest, TheDelimiterRowsOfTheStatsPaneAreTypedIntoAndMoveTheDelimiters) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  vexa::ui::Grid& pane = histogram.statsGrid();
  const graphs::Delimiters& delimiters = *histogram.delimiters;
  const double scale = std::pow(10.0, record(histogram).xScalePower);
  const std::string mean = pane.text(1, 3);
  EXPECT_FALSE(vexa::ui::testing::typeIntoCell(pane, 1, 3, "1"));
  EXPECT_EQ(pane.text(1, 3), mean);
  EXPECT_FALSE(vexa::ui::testing::typeIntoCell(pane, 1, 15, "1")) << "Diff. P";

  // An amount as users write it is read as its number.
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(pane, 1, 13, "(65)"));
  EXPECT_DOUBLE_EQ(delimiters.entry(2).percent, 65);
  EXPECT_EQ(pane.text(1, 13), "65%");
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(pane, 1, 13, "60"));
  EXPECT_DOUBLE_EQ(delimiters.entry(2).percent, 60);
  EXPECT_EQ(pane.text(1, 13), "60%");
  EXPECT_NEAR(delimiters.entry(2).x * scale, valueAt(1, 0.6), 1e-9 * std::fabs(valueAt(1, 0.6)));
  // "Left P" 80 % lies past the right delimiter: that one goes to 80 %, the left one takes its 60 %.
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(pane, 1, 11, "80%"));
  EXPECT_DOUBLE_EQ(delimiters.entry(1).percent, 60);
  EXPECT_DOUBLE_EQ(delimiters.entry(2).percent, 80);
  EXPECT_EQ(pane.text(1, 11), "60%");
  EXPECT_EQ(pane.text(1, 13), "80%");
  EXPECT_EQ(pane.activeRow(), 13) << "the current cell follows the entry to the row that shows it";
  EXPECT_TRUE(pane.isCellSelected(1, 13));
  EXPECT_FALSE(pane.isCellSelected(1, 11));
  EXPECT_EQ(pane.text(1, 15), "20%");
  EXPECT_EQ(program_.window().tools().tool("ID_P2")->text, "80%");
  std::vector<double> lines;
  for (const DrawCall& line : calls(histogram, DrawKind::Line))
    if (line.erasable && line.x == line.x2 && line.lineKind == 0) lines.push_back(line.x);
  std::ranges::sort(lines);
  EXPECT_EQ(lines, (std::vector<double>{delimiters.entry(1).viewX, delimiters.entry(2).viewX}));
  // "Left X" as the variable's value: the engine's share there.
  const double x = std::round(valueAt(1, 0.3));
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(pane, 1, 10, graphs::LTrim(graphs::Str(x))));
  EXPECT_NEAR(delimiters.entry(1).x * scale, x, 1e-9 * std::fabs(x));
  EXPECT_DOUBLE_EQ(delimiters.entry(1).percent, 100 * share(1, x));
  EXPECT_NEAR(record(histogram).delimiter1Value * scale, x, 1e-9 * std::fabs(x));
  // Letters, or a percentage past 100, give the row back its place.
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(pane, 1, 13, "abc"));
  EXPECT_EQ(pane.text(1, 13), "80%");
  ASSERT_TRUE(vexa::ui::testing::typeIntoCell(pane, 1, 13, "120"));
  EXPECT_EQ(pane.text(1, 13), "80%");
  EXPECT_DOUBLE_EQ(delimiters.entry(2).percent, 80);
  shootGraph(histogram, "vxkrslts_graph_typed_delimiters");
}

// "Lines and Shading" chosen in Format Graph shades the band between the two delimiters over the plot, and the
// band follows a dragged line.
TEST_F(GraphWindowsProcessTest, LinesAndShadingShadesTheBandBetweenTheDelimitersAndTheBandFollowsADrag) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  const vexa::charts::GraphControl& control = histogram.control();
  const auto bands = [&] {
    std::vector<DrawCall> found;
    for (const DrawCall& box : calls(histogram, DrawKind::Box2D))
      if (box.style & vexa::charts::kBoxTinted) found.push_back(box);
    return found;
  };
  EXPECT_TRUE(bands().empty()) << "lines only";
  // Once the dialog shows: its "Delimiters" tab, "Lines and Shading" and OK clicked (a dialog left open by a
  // failed step is cancelled).
  bool chosen = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    auto* tabs = vexa::ui::testing::findControl<QTabWidget>(*dialog, "TabMain");
    auto* shading = vexa::ui::testing::findControl<QRadioButton>(*dialog, "OptionDelimitersLinesAndShading");
    auto* ok = vexa::ui::testing::findControl<QPushButton>(*dialog, "CommandOK");
    if (tabs && shading && ok) {
      QTabBar& bar = *tabs->tabBar();
      for (int tab = 0; tab < bar.count(); ++tab)
        if (bar.tabText(tab).remove('&') == "Delimiters") vexa::ui::testing::clickAt(bar, bar.tabRect(tab).center());
      chosen = vexa::ui::testing::clickAt(*shading, QPoint(6, shading->height() / 2)) && shading->isChecked();
      if (chosen) vexa::ui::testing::clickAt(*ok, ok->rect().center());
    }
    if (dialog->isVisible()) dialog->reject();
  });
  poll.start();
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_GraphFormat"));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(record(histogram).delimiterDisplay, 2);
  const graphs::Delimiters& delimiters = *histogram.delimiters;
  const auto expectBand = [&] {
    const std::vector<DrawCall> band = bands();
    ASSERT_EQ(band.size(), 1u);
    EXPECT_DOUBLE_EQ(band[0].x, delimiters.entry(1).viewX);
    EXPECT_DOUBLE_EQ(band[0].x + band[0].x2, delimiters.entry(2).viewX);
    EXPECT_DOUBLE_EQ(band[0].y, control.plotBottom());
    EXPECT_DOUBLE_EQ(band[0].y2, control.plotHeight());
  };
  expectBand();
  shootGraph(histogram, "vxkrslts_graph_shaded_band");
  const double middle = control.plotBottom() + control.plotHeight() / 2;
  const double from = delimiters.entry(1).viewX;
  ASSERT_TRUE(vexa::ui::testing::dragMouse(histogram.chartArea(), ChartPoint(histogram, from, middle),
                                           ChartPoint(histogram, control.plotLeft() + control.plotWidth() / 2, middle)));
  EXPECT_GT(delimiters.entry(1).viewX, from + 50);
  expectBand();
}

// Runs `seen` with each move of the mouse and release of its button over the watched widget, before the
// widget takes the event.
class BeforeMouseEvent : public QObject {
 public:
  explicit BeforeMouseEvent(std::function<void(QEvent::Type)> seen) : seen_(std::move(seen)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease) seen_(event->type());
    return false;
  }

 private:
  std::function<void(QEvent::Type)> seen_;
};

// Over a delimiter line or an axis-end marker the pointer is the sizing one, elsewhere the default; a dragged line
// shows its value above it ("-Infinity" past the axis's left end) until it is dropped; the bar has the
// delimiters' values under it.
TEST_F(GraphWindowsProcessTest, ALineShowsTheSizingPointerAndADraggedLineItsValue) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  ASSERT_EQ(record(histogram).stepMode, 1) << "a drag snaps by value";
  const vexa::charts::GraphControl& control = histogram.control();
  const graphs::Delimiters& delimiters = *histogram.delimiters;
  QWidget& chart = histogram.chartArea();
  const double top = control.plotBottom() + control.plotHeight(), middle = control.plotBottom() + control.plotHeight() / 2;
  const auto textsWhere = [&](const std::function<bool(const DrawCall&)>& where) {
    std::vector<std::string> found;
    for (const DrawCall& text : calls(histogram, DrawKind::Text))
      if (where(text)) found.push_back(text.text);
    return found;
  };
  const auto under = textsWhere([&](const DrawCall& text) { return text.y < delimiters.barBottom(); });
  for (int d = 1; d <= 2; ++d)
    EXPECT_EQ(std::ranges::count(under, " " + graphs::DecimalsText(2, delimiters.entry(d).x) + " "), 1) << d;

  struct Place {
    double x, y;
    bool sizing;
  };
  const double one = delimiters.entry(1).viewX, two = delimiters.entry(2).viewX;
  for (const Place& place : {Place{one + 20, middle, true}, Place{two - 20, top - 10, true},
                             Place{(one + two) / 2, middle, false}, Place{one, 950, false},
                             Place{control.plotLeft() + control.plotWidth(), middle, true}, Place{two, 950, false}}) {
    SCOPED_TRACE(::testing::Message() << place.x << ", " << place.y);
    ASSERT_TRUE(vexa::ui::testing::hoverAt(chart, ChartPoint(histogram, place.x, place.y)));
    EXPECT_EQ(vexa::ui::screenPointer() == vexa::ui::Pointer::SizeWestEast, place.sizing);
    const QCursor* cursor = QGuiApplication::overrideCursor();
    EXPECT_EQ(cursor && cursor->shape() == Qt::SizeHorCursor, place.sizing);
  }

  // A pointer resting on a line keeps the sizing pointer through the status bar's last update of the run.
  ASSERT_TRUE(vexa::ui::testing::hoverAt(chart, ChartPoint(histogram, one, middle)));
  ASSERT_EQ(vexa::ui::screenPointer(), vexa::ui::Pointer::SizeWestEast);
  ASSERT_TRUE(waitUntil([&] { return !program_.window().timers().statusBarUpdateSimRunning.enabled(); }, 60000));
  EXPECT_EQ(vexa::ui::screenPointer(), vexa::ui::Pointer::SizeWestEast);
  // Off the chart the pointer is the default again.
  ASSERT_TRUE(vexa::ui::testing::hoverAt(histogram.statsGrid(), QPoint(20, 20)));
  EXPECT_EQ(vexa::ui::screenPointer(), vexa::ui::Pointer::Default);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // The labels above the plot just before each drop, and after it.
  std::vector<std::string> beforeDrop;
  const auto above = [&] { return textsWhere([&](const DrawCall& text) { return text.y > top && text.erasable; }); };
  bool shoot = false;
  BeforeMouseEvent watch([&](QEvent::Type type) {
    if (type != QEvent::MouseButtonRelease) return;
    beforeDrop = above();
    if (shoot)
      ChildFrame(histogram)->grab().save(QString::fromStdString(
          (vexa::ui::testing::screenshotDirectory() / "vxkrslts_graph_drag_label.png").string()));
  });
  chart.installEventFilter(&watch);
  ASSERT_TRUE(vexa::ui::testing::dragMouse(chart, ChartPoint(histogram, one, middle), ChartPoint(histogram, 10, middle)));
  EXPECT_EQ(beforeDrop, std::vector<std::string>{"-Infinity"});
  EXPECT_EQ(delimiters.entry(1).kind, graphs::kLeftEdge);
  EXPECT_EQ(histogram.statsGrid().text(1, 10), "-Infinity");
  EXPECT_TRUE(above().empty()) << "the label goes with the drop";
  shoot = true;
  ASSERT_TRUE(vexa::ui::testing::dragMouse(chart, ChartPoint(histogram, two, middle),
                                           ChartPoint(histogram, control.plotLeft() + control.plotWidth() / 2, middle)));
  EXPECT_EQ(beforeDrop, std::vector<std::string>{graphs::LTrim(graphs::Str(graphs::Round(delimiters.entry(2).x, 2)))});
  EXPECT_TRUE(above().empty());
  chart.removeEventFilter(&watch);
}

// Two lines dragged close together: their values under the bar part about the gap between the lines so that
// they do not overlap, each as near its own line as that allows, and both inside the view.
TEST_F(GraphWindowsProcessTest, TheValuesOfTwoCloseLinesStandApartUnderTheBar) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  const vexa::charts::GraphControl& control = histogram.control();
  const graphs::Delimiters& delimiters = *histogram.delimiters;
  const double middle = control.plotBottom() + control.plotHeight() / 2;
  const double one = delimiters.entry(1).viewX;
  // The right line dropped just right of the left one (a step of the snapping is well under 40 view units).
  ASSERT_TRUE(vexa::ui::testing::dragMouse(histogram.chartArea(),
                                           ChartPoint(histogram, delimiters.entry(2).viewX, middle),
                                           ChartPoint(histogram, one + 40, middle)));
  ASSERT_EQ(delimiters.entry(2).kind, graphs::kAtValue);
  ASSERT_GT(delimiters.entry(2).viewX, one);

  struct Label {
    double left, right;
  };
  const auto labelOf = [&](int d) {
    const std::string text = " " + graphs::DecimalsText(2, delimiters.entry(d).x) + " ";
    std::vector<Label> found;
    for (const DrawCall& call : calls(histogram, DrawKind::Text))
      if (call.y < delimiters.barBottom() && call.text == text) {
        vexa::charts::GraphicsServer measure;
        measure.GSLoadRFont(2, 0, call.size / vexa::charts::GraphicsServer::kFontHeight * 100, 0);
        found.push_back({call.x, call.x + measure.GSGetRTextWid(1, 0, call.text)});
      }
    EXPECT_EQ(found.size(), 1u) << text;
    return found.empty() ? Label{} : found.front();
  };
  const Label left = labelOf(1), right = labelOf(2);
  const double lineOne = delimiters.entry(1).viewX, lineTwo = delimiters.entry(2).viewX;
  ASSERT_LT(lineTwo - lineOne, (left.right - left.left + right.right - right.left) / 2)
      << "centred under their lines the labels would overlap";
  EXPECT_LE(left.right, right.left + 1e-9) << "the labels overlap";
  EXPECT_NEAR(left.right, right.left, 1e-6) << "pushed apart no further than needed";
  EXPECT_NEAR(left.right, (lineOne + lineTwo) / 2 + (left.right - left.left - (right.right - right.left)) / 4, 1e-6)
      << "each moved by half the overlap";
  const vexa::charts::View* view = control.server().view(control.viewId());
  EXPECT_GE(left.left, 0);
  EXPECT_LE(right.right, view->width);
  shootGraph(histogram, "vxkrslts_graph_close_delimiters");
}

// A redraw that comes while a line is held (the window resized under it, a live update) leaves the line where
// the drag put it: its label shows that value until the drop, and the drop keeps it.
TEST_F(GraphWindowsProcessTest, ALineHeldThroughARedrawKeepsTheDraggedValue) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  ASSERT_TRUE(waitUntil([&] { return !histogram.redrawOwed(); }, 60000));
  const vexa::charts::GraphControl& control = histogram.control();
  const graphs::Delimiters& delimiters = *histogram.delimiters;
  QWidget& chart = histogram.chartArea();
  const double top = control.plotBottom() + control.plotHeight(),
               middle = control.plotBottom() + control.plotHeight() / 2;
  const double one = delimiters.entry(1).viewX, two = delimiters.entry(2).viewX, before = delimiters.entry(1).x;
  // Just before the drop the window is narrowed, and its redraw for the new size comes while the line is held.
  double held = 0;
  std::string heldText;
  std::vector<std::string> label;
  bool redrawn = false;
  BeforeMouseEvent watch([&](QEvent::Type type) {
    if (type != QEvent::MouseButtonRelease) return;
    held = delimiters.entry(1).x;
    heldText = histogram.statsGrid().text(1, 10);
    const int width = chart.width();
    ChildFrame(histogram)->resize(ChildFrame(histogram)->width() - 80, ChildFrame(histogram)->height());
    redrawn = waitUntil([&] { return chart.width() != width; }, 60000) &&
              waitUntil([&] { return !histogram.redrawOwed(); }, 60000);
    for (const DrawCall& text : calls(histogram, DrawKind::Text))
      if (text.y > top && text.erasable) label.push_back(text.text);
  });
  chart.installEventFilter(&watch);
  ASSERT_TRUE(vexa::ui::testing::dragMouse(chart, ChartPoint(histogram, one, middle),
                                           ChartPoint(histogram, (one + two) / 2, middle)));
  chart.removeEventFilter(&watch);
  ASSERT_TRUE(redrawn);
  ASSERT_NE(held, before) << "the line moved";
  EXPECT_EQ(label, std::vector<std::string>{graphs::LTrim(graphs::Str(graphs::Round(held, 2)))});
  EXPECT_EQ(delimiters.entry(1).x, held);
  EXPECT_EQ(delimiters.entry(1).kind, graphs::kAtValue);
  EXPECT_EQ(record(histogram).delimiter1Value, held);
  EXPECT_EQ(histogram.statsGrid().text(1, 10), heldText);
}

// While a delimiter is dragged its row of the statistics page is highlighted across the pane: "Left X" for the
// left line, "Right X" once it has passed the right one and the two swapped; the drop takes the highlight away.
TEST_F(GraphWindowsProcessTest, TheStatsRowOfADraggedLineIsHighlightedUntilItsDrop) {
  runModel();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  ASSERT_EQ(histogram.statsTab, kStatsPage);
  ASSERT_TRUE(vexa::ui::testing::typeIntoTool(program_.window().toolbar(), "ID_P1", "20"));
  ASSERT_TRUE(vexa::ui::testing::typeIntoTool(program_.window().toolbar(), "ID_P2", "40"));
  const vexa::charts::GraphControl& control = histogram.control();
  const graphs::Delimiters& delimiters = *histogram.delimiters;
  vexa::ui::Grid& pane = histogram.statsGrid();
  const auto highlighted = [&](int row) {
    for (int32_t col = 1; col <= pane.maxCols(); ++col)
      if (!pane.isCellSelected(col, row)) return false;
    return true;
  };
  // Rows "Left X" (10) and "Right X" (12) highlighted as each move and the drop came.
  std::vector<std::pair<bool, bool>> seen;
  BeforeMouseEvent watch([&](QEvent::Type) { seen.emplace_back(highlighted(10), highlighted(12)); });
  QWidget& chart = histogram.chartArea();
  chart.installEventFilter(&watch);
  const double middle = control.plotBottom() + control.plotHeight() / 2;
  const double left = delimiters.entry(1).viewX, right = delimiters.entry(2).viewX;
  // Far past the right line: several moves of the drag lie beyond it.
  const double past = control.plotLeft() + 0.9 * control.plotWidth();
  ASSERT_GT(past - right, 0.3 * (past - left));
  ASSERT_TRUE(
      vexa::ui::testing::dragMouse(chart, ChartPoint(histogram, left, middle), ChartPoint(histogram, past, middle)));
  chart.removeEventFilter(&watch);
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[1], std::pair(true, false)) << "the left line grabbed";
  EXPECT_EQ(seen.back(), std::pair(false, true)) << "the dragged line, now the right one, before its drop";
  EXPECT_FALSE(highlighted(10));
  EXPECT_FALSE(highlighted(12));
  EXPECT_GT(delimiters.entry(2).viewX, right) << "the dragged line went past the other";
  EXPECT_GT(delimiters.entry(2).percent, 40);
}

// A tornado graph and a histogram saved with the results and loaded again: the tornado keeps its colours,
// title fonts, window size and separator; both windows come back with their statistics panes filled.
TEST_F(GraphWindowsProcessTest, ATornadoGraphComesBackFromAResultsFileAsItWasSaved) {
  ASSERT_GT(runModelWithRangeOutputs(), 0);
  GraphWindow& tornado = fromTreePopup(1, "ID_GraphTornado");
  graphs::ResultGraphRecord& saved = record(tornado);
  ASSERT_EQ(saved.graphType, graphs::kSensitivityGraph);
  ASSERT_GE(saved.pointCount, 2) << "a tornado of the example's collected inputs";
  saved.backgroundColor = 3;
  saved.foregroundColor = 4;
  saved.curveColor = 5;
  saved.mainTitleFontStyle = 2;
  saved.axisTitleFontStyle = 1;
  ChildFrame(tornado)->setGeometry(40, 30, 700, 450);
  vexa::ui::testing::settle();
  tornado.placeSeparator(vexa::ui::pixelsToTwips(440));
  vexa::ui::testing::settle();
  const int separator = tornado.separatorTwips();
  program_.graphWindows().redrawGraphWindow(tornado.graphIndex(), true);
  const QRect place = ChildFrame(tornado)->geometry();
  GraphWindow& histogram = fromTreePopup(1, "ID_NewGraphHisto");
  const std::string mean = histogram.statsGrid().text(1, 3);
  ASSERT_FALSE(mean.empty());

  const auto file = folder_ / "tornado.vxr";
  auto server = vexa::automation::createObject(kServerProgId);
  call(*server, "Save", {file.string()});
  call(*server, "Load", {file.string()});
  vexa::ui::testing::settle();

  GraphWindow* loadedTornado = nullptr;
  GraphWindow* loadedHistogram = nullptr;
  for (const int32_t index : program_.graphWindows().definitions().liveGraphs()) {
    GraphWindow* graph = program_.graphWindows().window(index);
    if (!graph) continue;
    (record(*graph).graphType == graphs::kSensitivityGraph ? loadedTornado : loadedHistogram) = graph;
  }
  ASSERT_NE(loadedTornado, nullptr);
  ASSERT_NE(loadedHistogram, nullptr);
  const graphs::ResultGraphRecord& r = record(*loadedTornado);
  EXPECT_GE(r.pointCount, 2) << "a tornado of the example's collected inputs";
  EXPECT_EQ(r.backgroundColor, 3);
  EXPECT_EQ(r.foregroundColor, 4);
  EXPECT_EQ(r.curveColor, 5);
  EXPECT_EQ(r.mainTitleFontStyle, 2);
  EXPECT_EQ(r.axisTitleFontStyle, 1);
  ResultWindow* frame = ChildFrame(*loadedTornado);
  frame->show();
  vexa::ui::testing::settle();
  EXPECT_EQ(frame->geometry().size(), place.size());
  EXPECT_NEAR(loadedTornado->separatorTwips(), separator, 30);
  EXPECT_EQ(loadedTornado->graphTabs().activeTab(), 1);
  EXPECT_FALSE(loadedTornado->statsGrid().text(1, 1).empty()) << "the tornado's pane is empty";
  ChildFrame(*loadedHistogram)->show();
  vexa::ui::testing::settle();
  EXPECT_EQ(loadedHistogram->statsGrid().text(1, 3), mean) << "the histogram's pane is empty";
  shootGraph(*loadedTornado, "vxkrslts_graph_tornado_reloaded");
}

// A results file with input functions and no results: the tree lists the functions, and a histogram of one
// from the tree's pop-up is its theoretical curve, the arguments read from the cells of the input's sheet.
TEST_F(GraphWindowsProcessTest, AnInputFunctionOfAResultsFileIsGraphedAsItsTheoreticalCurve) {
  const std::string book = openBookAndShowWindow().filename().string();
  program_.window().resize(1280, 900);
  for (const auto& [cell, value] : {std::pair{"Model!H3", 10.0}, std::pair{"Model!H4", 2.0}})
    vexa::automation::put(*get(*excel_, "Range", {cell}).toObject(), "Value", Variant(value));
  ASSERT_EQ(program_.resultsAvailable, 0);
  const auto function = [&](const char* text, const char* name, const char* cell) {
    InputFunctionRecord f;
    f.functionText = text;
    f.inputName = name;
    f.inputCell = cell;
    f.workbookFile = "[" + book + "]Model";
    return f;
  };
  program_.lists.inputFunctions = {{},
                                   function("Normal(H3,H4)", "Demand", "B9"),
                                   function("Normal(Sheet2!H3,H4)", "Elsewhere", "B10"),
                                   function("Vary(1,2)", "Varied", "B11"),
                                   function("Normal(H5,H4)", "Empty cell", "B12")};
  const auto file = folder_ / "functions.vxr";
  WriteResultsFile(program_, file);
  program_.lists.inputFunctions.clear();
  // Opened as the add-in opens a results file.
  call(*vexa::automation::createObject(kServerProgId), "Load", {file.string()});
  vexa::ui::testing::settle();
  ASSERT_EQ(program_.lists.inputFunctions.size(), 5u);

  vexa::ui::TreeView& tree = program_.window().tree();
  const std::size_t boxesBefore = boxes_.shown().size();
  ASSERT_TRUE(vexa::ui::testing::selectTreeNode(tree, "f1_Demand", Qt::NoModifier, Qt::RightButton));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_NewGraphHisto"));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  vexa::ui::testing::settle();
  ASSERT_EQ(boxes_.shown().size(), boxesBefore) << "no warning: a curve needs no results";
  auto* graph = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  ASSERT_NE(graph, nullptr);
  const graphs::ResultGraphRecord& r = record(*graph);
  EXPECT_EQ(r.variableKind, graphs::kInputFunction);
  EXPECT_EQ(r.variableNumber, 1);
  EXPECT_EQ(ChildFrame(*graph)->windowTitle().toStdString(), "Input Graph - Cell B9");
  // The axis runs over the theoretical range, kept in the function's record, not a nice scale.
  const InputFunctionRecord& kept = program_.lists.inputFunctions[1];
  EXPECT_NEAR(kept.theoMean, 10, 1e-4);
  EXPECT_LT(kept.theoMin, 10 - 5 * 2);
  EXPECT_GT(kept.theoMax, 10 + 5 * 2);
  EXPECT_EQ(r.xMin, kept.theoMin);
  EXPECT_EQ(r.xMax, kept.theoMax);

  // Each bar holds the share of Normal(10, 2) in its bin.
  const auto normal = [](double x) { return 0.5 * std::erfc(-(x - 10) / 2 / std::sqrt(2.0)); };
  const std::vector<DrawCall> drawn = bars(*graph);
  ASSERT_EQ(drawn.size(), static_cast<std::size_t>(r.binCount));
  const double width = (r.xMax - r.xMin) / r.binCount, H = graph->control().plotHeight();
  double total = 0;
  for (int k = 0; k < r.binCount; ++k) {
    const double share = normal(r.xMin + (k + 1) * width) - normal(r.xMin + k * width);
    const double shown =
        drawn[static_cast<std::size_t>(k)].y2 / H * graph->control().yMax * std::pow(10.0, r.yScalePower);
    EXPECT_NEAR(shown, share, 1e-4) << "bin " << k;
    total += shown;
  }
  EXPECT_NEAR(total, 1, 1e-3);
  // The mean label shows the theoretical mean; the delimiters stand at the distribution's 5 % and 95 %.
  const std::vector<DrawCall> texts = calls(*graph, DrawKind::Text);
  EXPECT_TRUE(
      std::ranges::any_of(texts, [](const DrawCall& t) { return t.text.find("Mean=10") != std::string::npos; }));
  const double scale = std::pow(10.0, r.xScalePower);
  EXPECT_NEAR(graph->delimiters->entry(1).x * scale, 10 - 1.644854 * 2, 1e-3);
  EXPECT_NEAR(graph->delimiters->entry(2).x * scale, 10 + 1.644854 * 2, 1e-3);
  shootGraph(*graph, "vxkrslts_graph_input_function");

  // A redraw asked while the graph draws (a timer that fires while the draw waits for the host's cell values)
  // is done after that draw, not inside it: the graph is drawn whole, its bars and delimiters once.
  const std::vector<DrawCall> linesBefore = calls(*graph, DrawKind::Line);
  int asked = 0;
  QTimer::singleShot(0, graph, [&] {
    ++asked;
    program_.graphWindows().redrawGraphWindow(graph->graphIndex(), true, true);
  });
  program_.graphWindows().redrawGraphWindow(graph->graphIndex(), true, true);
  vexa::ui::testing::settle();
  ASSERT_EQ(asked, 1);
  EXPECT_EQ(bars(*graph).size(), static_cast<std::size_t>(r.binCount));
  EXPECT_EQ(calls(*graph, DrawKind::Line).size(), linesBefore.size());
  EXPECT_NEAR(graph->delimiters->entry(2).x * scale, 10 + 1.644854 * 2, 1e-3);

  // What cannot be graphed is refused with its reason, and leaves no window.
  const struct {
    const char* key;
    const char* message;
  } refused[] = {
      {"f2_Elsewhere", "Can't graph this function...\r\rArgument 1 (Sheet2!H3) gives no number in the input's sheet."},
      {"f3_Varied", "Can't graph this function...\r\r"},
      {"f4_Empty cell", "Can't graph this function...\r\rCell H5 holds no number."},
  };
  const auto graphWindows = [&] {
    int count = 0;
    for (QMdiSubWindow* frame : program_.window().childArea().subWindowList())
      if (auto* result = dynamic_cast<ResultWindow*>(frame); result && result->isGraph()) ++count;
    return count;
  };
  const int before = graphWindows();
  for (const auto& c : refused) {
    const std::size_t shown = boxes_.shown().size();
    ASSERT_TRUE(vexa::ui::testing::selectTreeNode(tree, c.key, Qt::NoModifier, Qt::RightButton)) << c.key;
    ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_NewGraphHisto"));
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    vexa::ui::testing::settle();
    ASSERT_EQ(boxes_.shown().size(), shown + 1) << c.key;
    EXPECT_EQ(boxes_.shown().back().text, c.message);
    EXPECT_EQ(graphWindows(), before) << c.key;
  }

  // Without results the summary list lists the input functions, each with its theoretical figures once it
  // can be evaluated; the Graph command graphs the list's current function as the tree's node does.
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_VexaResults"));
  while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  vexa::ui::testing::settle();
  ResultWindow& summary = report(kSummaryWindow);
  ASSERT_TRUE(summary.shown());
  vexa::ui::Grid& list = summary.grid();
  ASSERT_EQ(list.maxRows(), 4);
  const struct {
    const char *heading, *name, *mean;
  } rows[] = {{"Function 1", "Demand Normal(H3,H4)", "10"},
              {"Function 2", "Elsewhere Normal(Sheet2!H3,H4)", ""},
              {"Function 3", "Varied Vary(1,2)", ""},
              {"Function 4", "Empty cell Normal(H5,H4)", ""}};
  for (int row = 1; row <= 4; ++row) {
    const auto& expected = rows[row - 1];
    EXPECT_EQ(list.text(0, row), expected.heading);
    EXPECT_EQ(list.text(1, row), expected.name);
    EXPECT_EQ(list.text(3, row), "Model");
    EXPECT_EQ(list.text(7, row), expected.mean) << expected.heading;
    EXPECT_FALSE(list.cellEditable(9, row));
  }
  EXPECT_NEAR(std::stod(list.text(6, 1)), kept.theoMin, 1e-4);
  EXPECT_FALSE(vexa::ui::testing::grabToPng(summary, "vxkrslts_summary_list_input_function").empty());
  const int before2 = graphWindows();
  ASSERT_TRUE(vexa::ui::testing::clickCell(list, 1, 1));
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_GraphNow"));
  vexa::ui::testing::settle();
  EXPECT_EQ(graphWindows(), before2 + 1);
  auto* listed = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(record(*listed).variableKind, graphs::kInputFunction);
  EXPECT_EQ(record(*listed).variableNumber, 1);
  EXPECT_EQ(listed->statsGrid().text(1, 3), "10");
  EXPECT_EQ(listed->statsGrid().text(1, 5), "2");
}

}  // namespace
}  // namespace vxkrslts
