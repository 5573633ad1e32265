/*
 * Tests the recording server through its log, and its output through pictures, PDF pages and
 * rendered pixels. The fixture opens one 600 by 400 view, which is 1500 by 1000 in world units, so
 * a world length becomes pixels by a factor of 0.4. Many expected values follow from that factor
 * and from y growing upwards. The last test lets a GraphControl draw into its own server and reads
 * the axis labels back from the log.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "vexa/charts/chart_view.h"
#include "vexa/charts/graph_control.h"
#include "vexa/charts/graphics_server.h"
#include "vexa/ui/testing.h"

namespace vexa::charts {
namespace {

// Binary mode keeps line ends as they are, which the byte comparisons and the PDF page count
// depend on. A file that cannot be opened reads as empty text.
std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class GraphicsServerTest : public ::testing::Test {
 protected:
  GraphicsServerTest() {
    // Qt needs its application object before fonts can be measured or text drawn, so this comes
    // before the tests use the server.
    ui::testing::application();
    gs_.GSOpenServer("", "C");
    view_ = gs_.openView(600, 400);
  }
  GraphicsServer gs_;
  int view_ = 0;
};

TEST_F(GraphicsServerTest, InvertedDrawingTwiceErasesAndNormalDrawingStays) {
  gs_.GSLineAbs(10, 10, 100, 10, 0, 0, 0);
  // Switches to inverting mode, in which calls are marked erasable and a repeated one cancels; 0
  // below switches back.
  gs_.GSSetROP(2);
  gs_.GSLineAbs(50, 0, 50, 500, 0, 0, 7);
  gs_.GSBox2D(40, 0, 20, 500, kBoxSolid, 7);
  ASSERT_EQ(gs_.log(view_).size(), 3u);
  EXPECT_TRUE(gs_.log(view_)[1].erasable);
  // The box was drawn after this line, so the match is not the last call; only the line goes and
  // the box stays.
  gs_.GSLineAbs(50, 0, 50, 500, 0, 0, 7);  // the same mark again: gone
  gs_.GSSetROP(0);
  ASSERT_EQ(gs_.log(view_).size(), 2u);
  EXPECT_EQ(gs_.log(view_)[1].kind, DrawKind::Box2D);
  gs_.GSLineAbs(10, 10, 100, 10, 0, 0, 0);  // normal drawing never erases
  // The repeated line equals the first entry, yet both are kept: the box and two equal lines make
  // three.
  EXPECT_EQ(gs_.log(view_).size(), 3u);
}

TEST_F(GraphicsServerTest, PolygonVerticesAreOffsetsFromTheFixedOrigin) {
  gs_.GSFixPos(100, 200);
  const double vertices[] = {0, 0, 50, 80, 100, 0};
  gs_.GSDataDim(3, 2);
  gs_.GSDataAmp(3, 2, vertices);
  gs_.GSPolyFill(3, 4);
  gs_.GSPolyVec(16, 1, 2);
  ASSERT_EQ(gs_.log(view_).size(), 2u);
  // Each pair is the origin plus its offset, for example 100 + 50 and 200 + 80 give (150, 280).
  const auto expected = std::vector<std::pair<double, double>>{{100, 200}, {150, 280}, {200, 200}};
  EXPECT_EQ(gs_.log(view_)[0].vertices, expected);
  EXPECT_EQ(gs_.log(view_)[1].vertices, expected);
  // The line style comes from the second argument; the 16 before it is not recorded.
  EXPECT_EQ(gs_.log(view_)[1].style, 1);
}

TEST_F(GraphicsServerTest, TextIsMeasuredInWorldUnitsAndScalesWithTheFont) {
  EXPECT_DOUBLE_EQ(gs_.GSGetVYExt(), GraphicsServer::kWorldHeight);
  // 1000 * 600 / 400.
  EXPECT_DOUBLE_EQ(gs_.GSGetVXExt(), 1500);
  gs_.GSLoadRFont(2, 0, 80, 0);
  const double narrow = gs_.GSGetRTextWid(1, 0, "Mean=10.5");
  // 80 percent of the full font height of 60.
  EXPECT_DOUBLE_EQ(gs_.GSGetRTextHt(1, 0, "X"), 48);
  gs_.GSLoadRFont(2, 0, 160, 0);
  // Twice the font size must give twice the width, which holds because textWidth scales one large
  // measurement.
  EXPECT_NEAR(gs_.GSGetRTextWid(1, 0, "Mean=10.5"), 2 * narrow, 1e-6);
  // A loose lower bound of 57.6 that rules out an empty or far too small measurement without
  // depending on the exact font.
  EXPECT_GT(narrow, 4 * 48 * 0.3);
  gs_.GSRText(10, 20, 3, 330, 0, "up");
  // Only the pair 3 and 330 turns the text.
  EXPECT_TRUE(gs_.log(view_).back().rotated);
  EXPECT_DOUBLE_EQ(gs_.log(view_).back().size, 96);
}

TEST_F(GraphicsServerTest, DrawingWithoutACurrentViewIsSkipped) {
  gs_.GSCloseWin(view_);
  gs_.GSLineAbs(0, 0, 1, 1, 0, 0, 0);
  // The closed view has no list of its own any more, so log answers with the shared empty one.
  EXPECT_TRUE(gs_.log(view_).empty());
  EXPECT_FALSE(gs_.GSPicWrite(kPictureBitmap, ui::testing::screenshotDirectory() / "never.bmp"));
}

TEST_F(GraphicsServerTest, PicturesAreWrittenAsBitmapMetafileAsSvgAndOthersByName) {
  gs_.GSBox2D(100, 100, 400, 300, kBoxSolid, 4);
  gs_.GSLoadRFont(2, 0, 100, 0);
  gs_.GSRText(100, 500, 1, 1, 0, "Picture");
  const auto dir = ui::testing::screenshotDirectory();
  ASSERT_TRUE(gs_.GSPicWrite(kPictureBitmap, dir / "charts_picture.bmp"));
  ASSERT_TRUE(gs_.GSPicWrite(kPictureMetafile, dir / "charts_picture.svg"));
  ASSERT_TRUE(gs_.GSPicWrite(kPictureAny, dir / "charts_picture.png"));
  ASSERT_TRUE(gs_.GSPicWrite(kPictureAny, dir / "charts_picture.pdf"));
  // The leading bytes show the real format, so a wrong format under the right file name would
  // fail.
  EXPECT_EQ(fileText(dir / "charts_picture.bmp").substr(0, 2), "BM");
  EXPECT_NE(fileText(dir / "charts_picture.svg").find("<svg"), std::string::npos);
  EXPECT_EQ(fileText(dir / "charts_picture.pdf").substr(0, 5), "%PDF-");
  QImage png(QString::fromStdString((dir / "charts_picture.png").string()));
  ASSERT_EQ(png.size(), QSize(600, 400));
  // The box in palette colour 4 covers the picture's lower left part (world y grows upwards).
  EXPECT_EQ(png.pixelColor(150, 300), paletteColour(4));
  // The box covers 100 to 500 by 100 to 400 in the world, which is pixels 40 to 200 by 240 to 360.
  // The point (150, 300) above lies inside it, and (550, 50) lies clear of both box and text.
  EXPECT_EQ(png.pixelColor(550, 50), QColor(Qt::white));
  // The same SVG document in memory, for the clipboard.
  EXPECT_EQ(gs_.svgPicture(gs_.currentView()), fileText(dir / "charts_picture.svg"));
  // An id that was never opened gives an empty string.
  EXPECT_EQ(gs_.svgPicture(gs_.currentView() + 100), "");
}

// A text drawn on its own background reads whole where it reaches past a coloured band; a plain one lets the
// band show through.
TEST_F(GraphicsServerTest, AnOpaqueTextFillsItsBoxInTheBackgroundColour) {
  struct Case {
    int kind;
    QColor above;  // the band's colour just under the top of the text's box, beside the dots
  };
  // 257 contains the 256 bit and asks for the background, colour 12; 1 does not, so the band's
  // colour 4 stays visible.
  const Case cases[] = {{257, paletteColour(12)}, {1, paletteColour(4)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Each case starts from an empty log, so nothing of the first remains under the second.
    gs_.GSClearView(0);
    gs_.GSBox2D(0, 0, 1500, 1000, kBoxSolid, 4);
    gs_.GSLoadRFont(2, 0, 100, 0);
    gs_.GSSetBG(12);
    // Dots sit near the baseline, which leaves the upper part of the text's box free for sampling.
    gs_.GSRText(500, 500, 1, c.kind, 15, "....");
    const double height = gs_.GSGetRTextHt(1, 0, "."), width = gs_.GSGetRTextWid(1, 0, "....");
    QImage picture(600, 400, QImage::Format_RGB32);
    QPainter painter(&picture);
    gs_.render(view_, painter, QRectF(0, 0, 600, 400));
    painter.end();
    const double toPixels = picture.height() / GraphicsServer::kWorldHeight;
    // Samples lie at a tenth and nine tenths of the width, 0.8 of the height up. With a height of
    // 60 that is world y 548 and pixel row 180, inside the box's rows 176 to 200.
    for (const double x : {500 + 0.1 * width, 500 + 0.9 * width})
      EXPECT_EQ(picture.pixelColor(int(x * toPixels), int((1000 - 500 - 0.8 * height) * toPixels)), c.above) << x;
  }
}

TEST_F(GraphicsServerTest, PrintingPlacesTheViewAndPrintsOnePagePerCopy) {
  const auto file = ui::testing::screenshotDirectory() / "charts_print.pdf";
  EXPECT_FALSE(gs_.GSOpenPrn("", "", 0));  // no printer file given
  gs_.setPrinterFile(file);
  ASSERT_TRUE(gs_.GSOpenPrn("", "", 0));
  gs_.GSPrnSetup(100, 200, 1100, 900, 1, 259);
  // The second argument is the number of copies, here two.
  ASSERT_TRUE(gs_.GSPrnOut(0, 2, 2));
  gs_.GSClosePrn();
  // Closing the printer does not clear the placement; the next opening does.
  EXPECT_EQ(gs_.printPlacement(), (std::vector<double>{100, 200, 1100, 900}));
  // The line end after the word keeps the page tree's "/Type /Pages" out of the count.
  EXPECT_EQ(occurrences(fileText(file), "/Type /Page\n") + occurrences(fileText(file), "/Type /Page\r"), 2);
}

TEST(GraphControlTest, FrameReportsThePlotAreaAndDrawsYTicksInItsFormat) {
  ui::testing::application();
  GraphicsServer gs;
  GraphControl control(gs, 640, 400);
  control.yMin = 0;
  control.yMax = 0.35;
  // Seven steps of 0.05 from 0 to 0.35 give the eight labels expected below.
  control.yTickCount = 7;
  control.yLabelFormat = "###0.###";
  control.mainTitle = "Title";
  control.setDrawMode(2);
  EXPECT_GT(control.plotLeft(), 0);
  // Without a legend the plot's right edge lies beyond 80 percent of the view; with one, further
  // down, it stays under 75 percent.
  EXPECT_GT(control.plotWidth(), 0.8 * gs.GSGetVXExt() - control.plotLeft());
  std::vector<std::string> ticks;
  // Tick labels are told from other text by position alone: they start to the left of the plot
  // area.
  for (const DrawCall& call : gs.log(control.viewId()))
    if (call.kind == DrawKind::Text && call.x < control.plotLeft()) ticks.push_back(call.text);
  EXPECT_EQ(ticks, (std::vector<std::string>{"0", "0.05", "0.1", "0.15", "0.2", "0.25", "0.3", "0.35"}));
  control.legendTitle = "Legends:";
  // Drawn again so that the layout takes in the legend title set just before.
  control.setDrawMode(2);
  EXPECT_LT(control.plotLeft() + control.plotWidth(), 0.75 * gs.GSGetVXExt());  // room for the legend
  ChartView widget(gs, control.viewId());
  EXPECT_FALSE(ui::testing::grabToPng(widget, "charts_frame").empty());
}

}  // namespace
}  // namespace vexa::charts
