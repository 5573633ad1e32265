// "Graph in Excel" after a run of the example model in a real host: graphs made from the tree's pop-up become
// charts of the workbook through the chart add-in, the workbook saved by the host is read back (each chart's
// series point at the cells written for it, which hold the graph's points), and LibreOffice opens the saved
// workbook and prints its charts to a PDF (build/screenshots/spreadsheet_charts.png). A histogram, a cumulative
// graph, a summary graph and a tornado graph are charted; a distribution graph's delimiters come along.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include <vexa/files/workbook_file.h>
#include <vexa/ui/tree_view.h>
#include <vxkrslts/graphs/basic_numbers.h>

#include "main_window_process_fixture.h"
#include "result_views.h"

namespace vxkrslts {
namespace {

using vexa::files::CellValue;
using vexa::files::ChartKind;
using vexa::files::ChartRecord;

class SpreadsheetChartProcessTest : public MainWindowProcessTest {
 protected:
  // Right-click on output v's node and the pop-up's graph tool; then "Graph in Excel" on the new window.
  graphs::ResultGraphRecord& chartFromTreePopup(int32_t v, const char* tool) {
    vexa::ui::TreeView& tree = program_.window().tree();
    const std::string key = "o" + std::to_string(v) + "_" + program_.lists.outputs.at(static_cast<std::size_t>(v)).Name;
    EXPECT_TRUE(vexa::ui::testing::selectTreeNode(tree, key, Qt::NoModifier, Qt::RightButton));
    EXPECT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), tool)) << tool;
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    vexa::ui::testing::settle();
    auto* graph = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
    EXPECT_NE(graph, nullptr) << tool;
    EXPECT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_GraphInXL"));
    return GraphDefinition(program_, graph ? graph->graphIndex() : 0);
  }

  // The values of the cells a chart reference names ("'Chart1'!$B$2:$B$21"), from the saved sheet.
  static std::vector<double> cellsOf(const vexa::files::WorkbookFile& book, const std::string& reference) {
    const std::size_t bang = reference.find('!');
    const std::string sheetName = reference.substr(1, bang - 2);
    const std::string area = reference.substr(bang + 1);
    const auto column = [](const std::string& cell) { return static_cast<uint16_t>(cell[1] - 'A'); };
    const std::size_t colon = area.find(':');
    const uint16_t col = column(area);
    const uint32_t first = static_cast<uint32_t>(std::stoul(area.substr(3, colon - 3))) - 1;
    const uint32_t last = static_cast<uint32_t>(std::stoul(area.substr(colon + 4))) - 1;
    std::vector<double> values(last - first + 1, std::nan(""));
    for (const auto& sheet : book.sheets)
      if (sheet.name == sheetName)
        for (const auto& cell : sheet.cells)
          if (cell.column == col && cell.row >= first && cell.row <= last && std::holds_alternative<double>(cell.value))
            values[cell.row - first] = std::get<double>(cell.value);
    return values;
  }

  // Runs a program found on the path; its exit code, -1 when it did not start or end within a minute.
  static int run(const QString& program, const QStringList& arguments, QString& output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // LibreOffice's first start with a new profile takes over a minute on a busy machine.
    const bool ended = process.waitForStarted(60000) && process.waitForFinished(180000);
    output = QString::fromUtf8(process.readAll());
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
};

TEST_F(SpreadsheetChartProcessTest, GraphsBecomeChartsOfTheSavedWorkbook) {
  openBookAndShowWindow();
  // Two more outputs that form the output range "Years", for a summary graph.
  vexa::automation::put(*get(*excel_, "Range", {"Model!B16"}).toObject(), "Formula",
                        Variant("=VexaOutput(\"Year 1\",\"Years\",1)+B14"));
  vexa::automation::put(*get(*excel_, "Range", {"Model!B17"}).toObject(), "Formula",
                        Variant("=VexaOutput(\"Year 2\",\"Years\",2)+B14*2"));
  // Inputs whose samples are kept, for the tornado graph.
  for (const auto& [cell, formula] : {std::pair{"Model!B4", "=VexaNormal(100000,15000,VexaCollect())"},
                                      std::pair{"Model!B6", "=VexaUniform(18,24,VexaCollect())"},
                                      std::pair{"Model!B7", "=VexaNormal(12,1.5,VexaCollect())"}})
    vexa::automation::put(*get(*excel_, "Range", {cell}).toObject(), "Formula", Variant(formula));
  program_.window().resize(1280, 900);
  runFromToolbar({});
  ASSERT_TRUE(waitUntil([&] { return program_.NewResultsPending == 0 && !Views(program_).statistics.empty(); }, 60000));

  const graphs::ResultGraphRecord histogram = chartFromTreePopup(1, "ID_NewGraphHisto");
  const graphs::ResultGraphRecord cumulative = chartFromTreePopup(2, "ID_NewCumulAscendLine");
  ASSERT_EQ(histogram.graphType, graphs::kHistogram);
  ASSERT_EQ(cumulative.graphType, graphs::kCumulativeAscending);
  // The summary graph of the range "Years": from the main toolbar, then "Graph in Excel" on its window.
  std::vector<int32_t> years;
  for (int32_t v = 1; v <= program_.lists.OutputCount; ++v)
    if (program_.lists.outputs[static_cast<std::size_t>(v)].RangeName == "Years") years.push_back(v);
  ASSERT_EQ(years.size(), 2u);
  program_.windows.summarySelectedVariable = years[0];
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_SummaryGraph"));
  vexa::ui::testing::settle();
  auto* summaryWindow = dynamic_cast<GraphWindow*>(ActiveResultContent(program_.window().childArea()));
  ASSERT_NE(summaryWindow, nullptr);
  // The chart shows the values as the graph does, in the units of its Y scale ("In Thousands").
  const double yScale = std::pow(10.0, GraphDefinition(program_, summaryWindow->graphIndex()).yScalePower);
  ASSERT_TRUE(vexa::ui::testing::clickTool(program_.window().toolbar(), "ID_GraphInXL"));
  // Charted, the spreadsheet's main window is looked up again: the host's, by its class.
  ASSERT_NE(program_.host.spreadsheetWindow, 0u);
  EXPECT_EQ(program_.host.lastFound.handle, program_.host.spreadsheetWindow);
  EXPECT_FALSE(program_.host.lastFound.title.empty());
  // The tornado graph of output 1 from the tree's pop-up.
  const graphs::ResultGraphRecord tornado = chartFromTreePopup(1, "ID_GraphTornado");
  ASSERT_EQ(tornado.graphType, graphs::kSensitivityGraph);

  // The host saves the workbook with its new chart sheets as it closes it.
  const auto saved = folder_ / "charted.xlsx";
  const auto workbook = get(*excel_, "ActiveWorkbook").toObject();
  call(*workbook, "Close", {true, saved.string()});
  const vexa::files::WorkbookFile file = vexa::files::readWorkbookFile(saved);

  std::vector<const ChartRecord*> charts;
  for (const auto& sheet : file.sheets)
    for (const auto& chart : sheet.charts) charts.push_back(&chart);
  ASSERT_EQ(charts.size(), 4u);
  // The histogram: columns over the bins' middles, one series, its heights the graph's densities; its
  // delimiters stand over the bars nearest to them, at the top of the Y axis.
  const ChartRecord& bars = *charts[0];
  EXPECT_EQ(bars.kind, ChartKind::Column);
  ASSERT_EQ(bars.series.size(), 3u);
  EXPECT_FALSE(bars.series[0].marker);
  const std::vector<double> heights = cellsOf(file, bars.series[0].values);
  const std::vector<double> middles = cellsOf(file, bars.series[0].categories);
  const int32_t bins = histogram.binCount;
  ASSERT_EQ(heights.size(), static_cast<std::size_t>(bins));
  const std::vector<double>& points = histogram.curvePoints.at(1);
  for (int k = 1; k <= bins; ++k) {
    EXPECT_DOUBLE_EQ(heights[k - 1], points[2 * k]) << "bin " << k;
    EXPECT_DOUBLE_EQ(middles[k - 1], (points[2 * k - 1] + points[2 * k + 1]) / 2) << "bin " << k;
    EXPECT_EQ(bars.series[0].valueCache.at(k - 1), CellValue(points[2 * k]));
  }
  for (int d = 1; d <= 2; ++d) {
    const vexa::files::ChartSeries& delimiter = bars.series[static_cast<std::size_t>(d)];
    EXPECT_TRUE(delimiter.marker);
    const double at = d == 1 ? histogram.delimiter1Value : histogram.delimiter2Value;
    EXPECT_EQ(delimiter.name.rfind("X <=", 0), 0u) << delimiter.name;
    const std::vector<double> drop = cellsOf(file, delimiter.values);
    std::size_t nearest = 0;
    for (std::size_t k = 1; k < middles.size(); ++k)
      if (std::fabs(middles[k] - at) < std::fabs(middles[nearest] - at)) nearest = k;
    for (std::size_t k = 0; k < drop.size(); ++k) EXPECT_EQ(!std::isnan(drop[k]), k == nearest) << d << " " << k;
  }
  // The bars' middles are labelled to the bins' width, not with every digit.
  const std::string format = bars.series[0].categoryFormat;
  ASSERT_FALSE(format.empty());
  const double width = middles[1] - middles[0];
  const std::size_t point = format.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(format.size() - point - 1);
  EXPECT_GE(width * std::pow(10.0, decimals), 10.0 - 1e-9) << format << " for bins " << width << " wide";
  EXPECT_LT(width * std::pow(10.0, decimals), 100.0) << format << " for bins " << width << " wide";
  // The cumulative graph: a curve through its 201 points, rising.
  const ChartRecord& curve = *charts[1];
  EXPECT_EQ(curve.kind, ChartKind::Scatter);
  const std::vector<double> shares = cellsOf(file, curve.series[0].values);
  const std::vector<double> xs = cellsOf(file, curve.series[0].categories);
  const std::vector<double>& cumulativePoints = cumulative.curvePoints.at(1);
  ASSERT_EQ(shares.size(), 201u);
  for (std::size_t k = 1; k <= shares.size(); ++k) {
    EXPECT_DOUBLE_EQ(xs[k - 1], cumulativePoints[2 * k - 1]) << k;
    if (k > 1) {
      EXPECT_GE(shares[k - 1], shares[k - 2]) << k;
    }
  }
  EXPECT_DOUBLE_EQ(shares.back(), 1.0);
  // Its delimiters: lines from the bottom to the top of the Y axis at their X.
  ASSERT_EQ(curve.series.size(), 3u);
  for (int d = 1; d <= 2; ++d) {
    EXPECT_TRUE(curve.series[static_cast<std::size_t>(d)].marker);
    const std::vector<double> x = cellsOf(file, curve.series[static_cast<std::size_t>(d)].categories);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_DOUBLE_EQ(x[0], d == 1 ? cumulative.delimiter1Value : cumulative.delimiter2Value);
    EXPECT_DOUBLE_EQ(x[1], x[0]);
  }
  // The summary graph: lines over the range's cells, the mean between its bands (1 SD, 5 to 95 percent).
  const ChartRecord& summary = *charts[2];
  EXPECT_EQ(summary.kind, ChartKind::Line);
  ASSERT_EQ(summary.series.size(), 5u);
  EXPECT_EQ(summary.series[2].name, "Mean");
  const std::vector<CellValue> cells{vexa::files::Text("B16"), vexa::files::Text("B17")};
  EXPECT_EQ(summary.series[2].categoryCache, cells);
  std::vector<std::vector<double>> band;
  for (const auto& series : summary.series) band.push_back(cellsOf(file, series.values));
  for (std::size_t k = 0; k < years.size(); ++k) {
    const OutputResultRecord& output = program_.lists.outputs[static_cast<std::size_t>(years[k])];
    EXPECT_NEAR(band[2][k] * yScale, output.SimMean[1], 1e-3 * std::fabs(output.SimMean[1])) << output.Cell;
    EXPECT_LE(band[0][k], band[2][k]);
    EXPECT_LE(band[2][k], band[4][k]);
    EXPECT_LT(band[1][k], band[2][k]);
    EXPECT_GT(band[3][k], band[2][k]);
  }

  // The tornado graph: horizontal bars, the most significant input first and drawn at the top as in the
  // window, each the graph's value.
  const ChartRecord& sensitivities = *charts[3];
  EXPECT_EQ(sensitivities.kind, ChartKind::Bar);
  EXPECT_TRUE(sensitivities.categoriesReversed) << "the first row must be the top bar";
  ASSERT_EQ(sensitivities.series.size(), 1u);
  std::vector<std::string> items;
  for (std::size_t at = 0, next; (next = tornado.tornadoLabels.find('~', at)) != std::string::npos; at = next + 1)
    items.push_back(tornado.tornadoLabels.substr(at, next - at));
  const std::size_t barCount = items.size() / 3;
  ASSERT_GE(barCount, 2u);
  const std::vector<double> lengths = cellsOf(file, sensitivities.series[0].values);
  ASSERT_EQ(lengths.size(), barCount);
  const std::string separator = Views(program_).texts.decimalSeparator();
  const auto number = [&](std::string text) {
    if (separator != ".")
      for (std::size_t at = text.find(separator); at != std::string::npos; at = text.find(separator))
        text.replace(at, separator.size(), ".");
    return graphs::Val(text);
  };
  for (std::size_t i = 1; i <= barCount; ++i) {
    const std::size_t b = barCount + 1 - i;  // bar 1 the least significant
    const double positive = number(items[3 * (b - 1) + 1]), negative = number(items[3 * (b - 1) + 2]);
    EXPECT_NEAR(lengths[i - 1], positive != 0 ? positive : negative, 1e-9) << "bar " << b;
    const auto* label = std::get_if<vexa::files::Text>(&sensitivities.series[0].categoryCache.at(i - 1));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->str().empty());
    if (i > 1) {
      EXPECT_GE(std::abs(lengths[i - 2]), std::abs(lengths[i - 1])) << "bars out of rank at " << i;
    }
  }

  // LibreOffice opens the saved workbook and prints it with its charts.
  const auto pdfFolder = folder_ / "pdf";
  std::filesystem::create_directories(pdfFolder);
  const QString profile = "-env:UserInstallation=file://" + QString::fromStdString((folder_ / "office").string());
  QString output;
  ASSERT_EQ(run("soffice", {profile, "--headless", "--convert-to", "pdf", "--outdir",
                            QString::fromStdString(pdfFolder.string()), QString::fromStdString(saved.string())},
                output),
            0)
      << output.toStdString();
  const auto pdf = pdfFolder / "charted.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf)) << output.toStdString();
  const auto png = std::filesystem::path(VEXA_BINARY_DIR) / "screenshots" / "spreadsheet_charts";
  std::filesystem::create_directories(png.parent_path());
  // Pages of an earlier run go first.
  std::vector<std::filesystem::path> earlier;
  for (const auto& entry : std::filesystem::directory_iterator(png.parent_path()))
    if (entry.path().filename().string().starts_with("spreadsheet_charts")) earlier.push_back(entry.path());
  for (const auto& page : earlier) std::filesystem::remove(page);
  EXPECT_EQ(run("pdftoppm", {"-png", "-r", "50", QString::fromStdString(pdf.string()),
                             QString::fromStdString(png.string())},
                output),
            0)
      << output.toStdString();
  // The pages show the first series' columns, curves and bars in its colour, not only the charts' frames; the
  // last page is the tornado's sheet.
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::directory_iterator(png.parent_path()))
    if (entry.path().filename().string().starts_with("spreadsheet_charts")) pages.push_back(entry.path());
  // pdftoppm numbers the pages without leading zeros below ten pages.
  const auto pageNumber = [](const std::filesystem::path& page) {
    const std::string stem = page.stem().string();
    return std::atoi(stem.c_str() + stem.rfind('-') + 1);
  };
  std::ranges::sort(pages, {}, pageNumber);
  ASSERT_FALSE(pages.empty());
  const auto drawnOn = [](const std::filesystem::path& file) {
    const QImage page(QString::fromStdString(file.string()));
    int count = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        count += std::abs(c.red() - 0x1F) < 16 && std::abs(c.green() - 0x4E) < 16 && std::abs(c.blue() - 0x9A) < 16;
      }
    return count;
  };
  int drawn = 0;
  for (const auto& page : pages) drawn += drawnOn(page);
  EXPECT_GT(drawn, 500);
  EXPECT_GT(drawnOn(pages.back()), 100) << "the tornado's bars on " << pages.back();
}

}  // namespace
}  // namespace vxkrslts
