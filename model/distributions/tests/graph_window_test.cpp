// The model program's graphs in their Qt view, offscreen: each kind of graph with real data shown and
// printed; a delimiter dragged with the mouse and moved by its spin button; the
// Autoscale button; the Graph Format dialog and the style picker. Pictures go to build/screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <iterator>

#include <vexa/charts/graphics_server.h>
#include <vexa/ui/clipboard.h>
#include <vexa/ui/testing.h>

#include "graph_delimiter_defaults.h"
#include "graph_fixture.h"
#include "graph_options_form.h"
#include "graph_view.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

using vexa::ui::testing::grabToPng;
using vexa::ui::testing::screenshotDirectory;
using vexa::ui::testing::settle;

// Reads the whole file as bytes, with no newline translation. A file that cannot be opened gives
// an empty string rather than an error, so a check on the contents fails by itself when the file
// was not written.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test starts from generated data with a Normal fit already run on it. The fixture keeps the
// function, the fit and its handle because Shown puts them into the curves of whatever graph a
// test asks for.
class GraphWindowTest : public testing::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    normal_ = std::make_unique<Distribution>();
    Normal(*normal_, 10, 2);
    // The order matters: the fit needs the data, and the result and handle exist only after the
    // fit. A failed ASSERT here makes gtest skip the test body, so no test runs with a null fit_.
    ASSERT_EQ(input().GenerateData(normal_.get(), 500, 5), 0);
    ASSERT_EQ(tab_->RunFit(0), 0);
    fit_ = tab_->Results().Item("Normal");
    ASSERT_NE(fit_, nullptr);
    handle_ = tab_->Results().fitInputPtr();
  }
  // A graph of the kind over the data and the Normal fit, in a view of 640 x 420 pixels.
  std::unique_ptr<GraphDefinition> Shown(int32_t type, GraphView& view) {
    view.resize(640, 420);
    auto graph = std::make_unique<GraphDefinition>();
    EXPECT_EQ(graph->Init(view, type, nullptr, 1, nullptr, 640, 420), 0);
    // The graph kind is the index into this table, so the entries must stay in the order of the
    // kind constants. A kind outside 0 to 4 would read past its end.
    const int32_t sources[] = {kSourceInputData, kSourceFitDifference, kSourcePPResult, kSourceQQResult, kSourceFunction};
    GraphCurveInfo first{sources[type], normal_.get(), fit_->shared_from_this(), handle_, 0};
    graph->Curves(1).SetCurveInfo(first);
    // Curves count from 1. Comparison and distribution graphs lay the fit over the first curve as
    // curve 2; the other kinds get only curve 1 here.
    if (type == kComparisonGraph) graph->Curves(2).SetCurveInfo({kSourceFitResults, nullptr, fit_->shared_from_this(), handle_, 0});
    if (type == kDistributionGraph) graph->Curves(2).SetCurveInfo({kSourceFitResults, nullptr, fit_->shared_from_this(), handle_, 0});
    // The view receives a plain pointer while the caller gets the owning one, so the returned
    // graph must be kept for as long as the view is used.
    view.setDefinition(graph.get());
    graph->UpdateGraph(true);
    view.show();
    settle();
    return graph;
  }

  void TearDown() override {
    // Curves hold normal_ as a bare pointer. The graphs are locals of the test body and are gone
    // by now, so the function can be freed before the base class cleans up.
    normal_.reset();
    GraphTest::TearDown();
  }

  std::unique_ptr<Distribution> normal_;
  // Not owned here. Shown obtains shared ownership through shared_from_this, which needs the
  // object to be held by a shared_ptr elsewhere.
  fitResult* fit_ = nullptr;
  int32_t handle_ = 0;
};

TEST_F(GraphWindowTest, EveryKindOfGraphIsShownAndPrinted) {
  const char* names[] = {"comparison", "difference", "pp", "qq", "distribution"};
  for (int32_t type = kComparisonGraph; type <= kDistributionGraph; ++type) {
    // Names the kind in any failure below, including one raised inside Shown.
    SCOPED_TRACE(names[type]);
    GraphView view;
    auto graph = Shown(type, view);
    for (int i = 1; i <= graph->NumCurves(); ++i) EXPECT_EQ(graph->Curves(i).Status, 0);
    const std::string name = std::string("vxkmodel_graph_") + names[type];
    EXPECT_FALSE(grabToPng(view, name).empty());
    // Printing goes to the printer's PDF file.
    const std::filesystem::path printed = screenshotDirectory() / (name + "_printed.pdf");
    // Without this a PDF left by an earlier run could satisfy the check; removing a file that is
    // not there is no error.
    std::filesystem::remove(printed);
    vexa::charts::graphicsServer().setPrinterFile(printed);
    EXPECT_EQ(graph->PrintGraph(), 0);
    // The printer file is a setting of the server and not of the graph, so it is taken back before
    // the next pass.
    vexa::charts::graphicsServer().setPrinterFile({});
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the file begins with the PDF marker. An empty file gives npos.
    EXPECT_EQ(FileText(printed).rfind("%PDF", 0), 0u);
  }
}

TEST_F(GraphWindowTest, TheMouseDragsADelimiterAndTheSpinButtonsNudgeIt) {
  GraphView view;
  auto graph = Shown(kComparisonGraph, view);
  Delimiters& delimiters = graph->Delimiters();
  ASSERT_TRUE(delimiters.AreShown());
  ASSERT_TRUE(view.spinButton(1).isVisible()) << "beside the delimiter bar";
  EXPECT_LT(view.spinButton(1).geometry().right(), view.spinButton(2).geometry().left());

  // Turns a graph X into a widget pixel at half the height of the plot. A viewX at a quarter of
  // the extent in a view 640 wide gives 160.5 with the rounding term, cut to 160. Y is subtracted
  // from 1 because graph Y grows upwards and widget Y downwards.
  const auto pixel = [&](double viewX) {
    return QPoint(static_cast<int>(viewX * view.width() / graph->ViewXExtent() + 0.5),
                  static_cast<int>((1 - (graph->PlotLower() + graph->PlotUpper()) / 2 / graph->ViewYExtent()) * view.height()));
  };
  // Both points are worked out before the press, since the drag itself moves the handle.
  const QPoint from = pixel(delimiters.Handle(1).viewX), to = pixel(graph->DataXToGSX(9));
  QTest::mouseMove(&view, from);
  EXPECT_EQ(view.cursor().shape(), Qt::SizeHorCursor) << "the pointer over a delimiter";
  QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
  // A move changes no button, hence NoButton, but the left one is passed as held: that is what
  // distinguishes a drag from the hovering above.
  QMouseEvent move(QEvent::MouseMove, QPointF(to), view.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &move);
  QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
  settle();
  // The drag ends on a step of a tenth of the axis' step, near 9; the bar shows the fit's probability there.
  const double x = delimiters.XValueOf(1);
  EXPECT_NEAR(x, 9, delimiters.DragStep());
  const double p = fit_->Dist().XToP(x);
  // The second argument is the curve: 2 is the fit that Shown laid over the data.
  EXPECT_DOUBLE_EQ(delimiters.ProbabilityAt(1, 2), p);
  EXPECT_TRUE(HasText(*graph, FormatNumber(p, 4, 1, 0)));
  EXPECT_FALSE(grabToPng(view, "vxkmodel_graph_delimiter_dragged").empty());

  // Copy while the graph has the focus: its picture on the clipboard.
  vexa::ui::clearClipboard();
  view.setFocus();
  QTest::keySequence(&view, QKeySequence::Copy);
  // The clipboard was emptied just before, so a picture found now comes from this copy.
  EXPECT_NE(vexa::ui::clipboardPicture().find("<svg"), std::string::npos);

  QTest::mouseClick(&view.spinUp(1), Qt::LeftButton);
  // The button goes up to the next whole percent: a p of 0.3085 becomes 0.31.
  EXPECT_NEAR(delimiters.ProbabilityAt(1, 2), std::ceil(p * 100) / 100, 1e-12);

  // A manual X axis brings the Autoscale button; it sets both axes automatic again.
  EXPECT_FALSE(view.autoscaleButton().isVisible());
  graph->XAxisIsAuto = false;
  graph->XAxisMin = 8;
  graph->XAxisMax = 12;
  graph->UpdateGraph(false);
  ASSERT_TRUE(view.autoscaleButton().isVisible());
  QTest::mouseClick(&view.autoscaleButton(), Qt::LeftButton);
  EXPECT_TRUE(graph->XAxisIsAuto);
  // The data spread well below 8, so a smaller minimum shows that the limits were computed anew
  // and not just the flag set back.
  EXPECT_LT(graph->XAxisMin, 8);
  EXPECT_FALSE(view.autoscaleButton().isVisible());
}

TEST_F(GraphWindowTest, TheGraphFormatDialogEditsTheGraph) {
  GraphView view;
  auto graph = Shown(kDistributionGraph, view);
  GraphOptionsEntries entries;
  // Settings travel through entries: the graph fills them, the form edits them, and
  // ReadOptionsDialog carries them back to the graph after acceptance.
  graph->FillOptionsDialog(entries);
  FormGraphOptions form(entries);
  form.show();
  settle();
  EXPECT_EQ(form.tabs().currentIndex(), kTypePage);
  EXPECT_EQ(form.tabs().count(), 5);
  for (int page = 0; page < form.tabs().count(); ++page) {
    form.tabs().setCurrentIndex(page);
    settle();
    EXPECT_FALSE(grabToPng(form, "vxkmodel_graph_format_" + std::to_string(page)).empty());
  }
  // The histogram's lists follow the curve type; the X bounds the scale factor.
  form.control<QRadioButton>("OptionCumulativeAscending").click();
  EXPECT_FALSE(form.control<QWidget>("FrameHistogram").isEnabled());
  form.control<QRadioButton>("OptionDensity").click();
  EXPECT_TRUE(form.control<QWidget>("FrameHistogram").isEnabled());
  form.control<QCheckBox>("CheckAutoX").setChecked(false);
  form.control<QLineEdit>("TextXMin").setText("2500");
  // Changing the factor rewrites a bound already typed: 2500 in thousands reads 2.5. It is set
  // back to none below so that 4 and 16 are plain data values.
  form.control<QComboBox>("ComboXScaleFactor").setCurrentText("thousands");
  EXPECT_EQ(form.control<QLineEdit>("TextXMin").text(), "2.5");
  form.control<QComboBox>("ComboXScaleFactor").setCurrentText("none");
  form.control<QLineEdit>("TextXMin").setText("4");
  form.control<QLineEdit>("TextXMax").setText("16");
  // A refused entry keeps the dialog open on its page with the message.
  form.control<QComboBox>("ComboBins").setCurrentText("1");
  EXPECT_FALSE(form.TryAccept());
  // The loop over the pages left the last tab current, so the refusal itself has to turn to the
  // page with the bad entry.
  EXPECT_EQ(form.tabs().currentIndex(), kTypePage);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Specify a number of bins between 2 and 200.");
  form.control<QComboBox>("ComboBins").setCurrentText("12");
  form.control<QComboBox>("ComboMainTitle").setCurrentText("Two normals");
  ASSERT_TRUE(form.TryAccept());
  // The form worked on entries alone; this call brings the accepted values into the graph, ahead
  // of the redraw.
  EXPECT_FALSE(graph->ReadOptionsDialog(entries));
  graph->UpdateGraph(true);
  EXPECT_EQ(graph->XAxisMin, 4);
  EXPECT_EQ(graph->XAxisMax, 16);
  EXPECT_EQ(graph->HistogramBins, 12);
  EXPECT_TRUE(HasText(*graph, "Two normals"));

  // The picker: a colour chosen for the first curve's picture; Esc chooses nothing.
  auto& colour = form.control<QToolButton>("PictCurveColor1");
  // ShowPopUp returns only when the picker is done, so the answer is queued first and runs while
  // the picker is open. An ASSERT in here leaves just the lambda.
  QTimer::singleShot(0, [&] {
    auto* popup = qobject_cast<FormGSPopup*>(QApplication::activePopupWidget());
    // Used when the application reports no active pop-up of this type; the picker is then looked
    // for among the form's children.
    if (!popup) popup = form.findChild<FormGSPopup*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->choices(), 16);
    grabToPng(*popup, "vxkmodel_graph_picker_colours");
    popup->choice(9).click();
  });
  EXPECT_TRUE(ShowPopUp(kPickColour, colour));
  EXPECT_EQ(StyleIndex(colour), 9);
  QTimer::singleShot(0, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) popup = form.findChild<FormGSPopup*>();
    ASSERT_NE(popup, nullptr);
    grabToPng(*popup, "vxkmodel_graph_picker_lines");
    QTest::keyClick(popup, Qt::Key_Escape);
  });
  auto& line = form.control<QToolButton>("PictCurveLineStyle1");
  // Read before the picker opens, to prove that Esc leaves the style as it was.
  const int before = StyleIndex(line);
  EXPECT_FALSE(ShowPopUp(kPickLineStyle, line));
  EXPECT_EQ(StyleIndex(line), before);
}

// The colour picker of the Graph Format dialog, opened by a click on a curve's colour, draws the sixteen colours
// of the palette in its boxes.
TEST_F(GraphWindowTest, ThePickersColoursAreThePalette) {
  GraphView view;
  auto graph = Shown(kComparisonGraph, view);
  GraphOptionsEntries entries;
  graph->FillOptionsDialog(entries);
  FormGraphOptions form(entries);
  form.show();
  ASSERT_TRUE(vexa::ui::testing::activate(form));
  form.tabs().setCurrentIndex(2);
  settle();
  // Compared position by position with the picker's boxes, so the order counts as much as the
  // colours.
  static const QColor kPalette[16] = {{0, 0, 0},       {0, 0, 128},     {0, 128, 0},   {0, 128, 128},
                                      {128, 0, 0},     {128, 0, 128},   {128, 128, 0}, {192, 192, 192},
                                      {128, 128, 128}, {0, 0, 255},     {0, 255, 0},   {0, 255, 255},
                                      {255, 0, 0},     {255, 0, 255},   {255, 255, 0}, {255, 255, 255}};
  std::vector<QColor> drawn;
  // The picker is a pop-up of its own: it shows while the click on the colour is still being handled.
  QTimer picking;
  picking.setInterval(10);
  QObject::connect(&picking, &QTimer::timeout, [&] {
    auto* popup = qobject_cast<FormGSPopup*>(QApplication::activePopupWidget());
    // The first ticks may come before the picker is up; they do nothing and the next one tries
    // again.
    if (!popup || !popup->isVisible()) return;
    // Stopped before the boxes are read, so that a further tick cannot add the colours a second
    // time.
    picking.stop();
    for (int i = 0; i < popup->choices(); ++i) {
      QToolButton& box = popup->choice(i);
      const QImage image = box.grab().toImage();
      // The centre of the box is sampled to stay clear of its border.
      drawn.push_back(image.pixelColor(image.rect().center()));
    }
    // Closes the picker without a choice, which lets the click that opened it finish.
    QTest::keyClick(popup, Qt::Key_Escape);
  });
  // Has to run before the click, because nothing after the click executes until the picker closes.
  picking.start();
  auto& colour = form.control<QToolButton>("PictCurveColor1");
  ASSERT_TRUE(vexa::ui::testing::clickAt(colour, colour.rect().center()));
  settle();
  // Guards the indexing below; if the picker never showed, drawn is empty.
  ASSERT_EQ(drawn.size(), 16u) << "no picker";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(drawn[static_cast<std::size_t>(i)].rgb(), kPalette[i].rgb()) << "colour " << i;
}

TEST_F(GraphWindowTest, DelimiterDefaultsPlaceTheDelimitersOfNewGraphs) {
  // The two texts as typed, then the list at fault: 0 for the left, 1 for the right, -1 for a
  // valid pair, which has no message.
  struct Case {
    const char *left, *right;
    int list;
    const char* message;
  };
  // The limits 0 and 100 are themselves accepted. Equal probabilities are refused, and the right
  // list is blamed.
  for (const Case& c : std::initializer_list<Case>{
           {"x", "95", 0, "Invalid probability."},
           {"-1", "95", 0, "Probability must be between 0 and 100."},
           {"5", "", 1, "Invalid Probability."},
           {"5", "101", 1, "Probability must be between 0 and 100."},
           {"50", "50", 1, "Right delimiter probability must be greater than left delimiter probability."},
           {"0", "100", -1, nullptr}}) {
    const auto problem = ValidateDelimiterDefaults(c.left, c.right);
    if (c.list < 0) {
      EXPECT_FALSE(problem) << c.left << " " << c.right;
      continue;
    }
    ASSERT_TRUE(problem) << c.left << " " << c.right;
    EXPECT_EQ(problem->list, c.list);
    EXPECT_EQ(problem->message, c.message);
  }

  // The form takes fractions but lists percentages, so 0.05 appears as 5.
  FormDelimiterDefaults form(0.05, 0.95);
  form.show();
  settle();
  EXPECT_EQ(form.leftList().currentText(), "5");
  EXPECT_EQ(form.rightList().currentText(), "95");
  EXPECT_FALSE(grabToPng(form, "vxkmodel_delimiter_defaults").empty());
  form.leftList().setCurrentText("10");
  form.rightList().setCurrentText("5");
  EXPECT_FALSE(form.TryAccept());
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text, "Right delimiter probability must be greater than left delimiter probability.");
  // Only the right side is corrected; the 10 on the left survives the refusal, giving the pair
  // 0.10 and 0.75.
  form.rightList().setCurrentText("75");
  ASSERT_TRUE(form.TryAccept());
  // Must come before Shown, as the defaults apply to graphs created afterwards.
  ASSERT_EQ(WriteDelimiterDefaults(form.left(), form.right()), 0);
  // A new distribution graph starts there; a comparison graph too, on its fitted curve.
  GraphView view;
  auto graph = Shown(kDistributionGraph, view);
  EXPECT_DOUBLE_EQ(graph->Delimiters().ProbabilityAt(1, 1), 0.10);
  EXPECT_DOUBLE_EQ(graph->Delimiters().ProbabilityAt(2, 1), 0.75);
  // The share between the delimiters: 0.75 less 0.10 is 0.65.
  EXPECT_TRUE(HasText(*graph, "65.0%"));
}

}  // namespace
}  // namespace vxkmodel
