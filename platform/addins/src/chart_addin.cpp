#include "chart_addin.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "vexa/addins/addin_workbooks.h"
#include "vexa/host/host.h"
#include "vexa/hostwindow/spreadsheet_window.h"

namespace vexa::addins {
namespace {

// The chart kinds of the chart attributes' first element, and the series kind of a histogram's bars.
constexpr int kDistributionChart = 200;
constexpr int kSummaryChart = 201;
constexpr int kTornadoChart = 208;
constexpr int kBarSeries = 800;
// Rows of the series attributes: series kind, name, number of points, mean label.
constexpr uint32_t kSeriesKindRow = 1, kSeriesNameRow = 3, kPointsRow = 13, kMeanLabelRow = 17;
// Chart attributes: the X axis's range, the Y axis's range and the number of X ticks.
constexpr uint32_t kXMinElement = 9, kXMaxElement = 10, kYMinElement = 11, kYMaxElement = 12, kXTicksElement = 31;
// The chart lies over the sheet's first columns and rows, so that it prints whole on the first page; its
// data follow below it, headings first.
constexpr char kChartArea[] = "A1:H20";
constexpr uint32_t kHeadingRow = 21;

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument("createChart: " + why); }

// Element (row, column) of a 1-based array argument; a one-dimensional array is one row. Empty past its end.
host::Value element(const host::Value& array, uint32_t row, uint32_t column = 1) {
  if (!array.isArray()) return host::Value();
  if (array.rows() == 1 && column == 1) std::swap(row, column);
  if (row < 1 || column < 1 || row > array.rows() || column > array.columns()) return host::Value();
  return array.at(row - 1, column - 1);
}

int integerOf(const host::Value& value) { return value.isNumber() ? static_cast<int>(value.number()) : 0; }

// A number format that tells apart values `step` apart: two significant digits of the step ("#,##0.00"
// for 0.25); empty (the cells' own format) without a step.
std::string numberFormatFor(double step) {
  if (!(step > 0) || !std::isfinite(step)) return {};
  const int decimals = std::clamp(1 - static_cast<int>(std::floor(std::log10(step))), 0, 10);
  return decimals == 0 ? "#,##0" : "#,##0." + std::string(static_cast<size_t>(decimals), '0');
}

std::string textOf(const host::Value& value) {
  if (!value.isText()) return {};
  std::string text(value.text());
  // The data set writes blanks for titles it leaves out.
  return text.find_first_not_of(' ') == std::string::npos ? std::string() : text;
}

std::string columnName(uint32_t column) {
  std::string letters;
  for (++column; column > 0; column = (column - 1) / 26) letters.insert(letters.begin(), char('A' + (column - 1) % 26));
  return letters;
}

// A sheet "Chart<n>" that the workbook does not hold yet.
host::Sheet& newChartSheet(host::Workbook& book) {
  for (int n = 1;; ++n)
    if (!book.sheet("Chart" + std::to_string(n))) return book.addSheet("Chart" + std::to_string(n));
}

class ChartBuilder {
 public:
  ChartBuilder(host::Sheet& sheet, std::span<host::Value> data) : sheet_(sheet), data_(data) {}

  void build() {
    const host::Value& attributes = data_[0];
    const int kind = integerOf(element(attributes, 1));
    chart_.title = textOf(element(attributes, 4));
    chart_.xAxisTitle = textOf(element(attributes, 5));
    chart_.yAxisTitle = textOf(element(attributes, 6));
    if (kind == kDistributionChart)
      distribution();
    else if (kind == kSummaryChart || kind == kTornadoChart)
      categories(kind == kTornadoChart);
    else
      refuse("the chart kind " + std::to_string(kind) + " is not known");
    if (chart_.series.empty()) refuse("the chart has no series with points");
    chart_.anchor = kChartArea;
    sheet_.addChart(std::move(chart_));
  }

 private:
  const host::Value& seriesAttributes() const { return data_[1]; }
  const host::Value& labels() const { return data_[2]; }
  const host::Value& xValues() const { return data_[3]; }
  const host::Value& yValues() const { return data_[4]; }
  const host::Value& xMarkers() const { return data_[5]; }
  const host::Value& xMarkerTexts() const { return data_[7]; }
  double attribute(uint32_t k) const {
    const host::Value value = element(data_[0], k);
    return value.isNumber() ? value.number() : std::nan("");
  }

  // The points of series s: its attribute, within what the X and Y arrays hold.
  uint32_t points(uint32_t s) const {
    const int n = integerOf(element(seriesAttributes(), kPointsRow, s));
    if (n <= 0) return 0;
    if (static_cast<uint32_t>(n) > yValues().rows()) refuse("series " + std::to_string(s) + " has more points than values");
    return static_cast<uint32_t>(n);
  }

  // The next data column under its heading; its reference.
  std::string writeColumn(const std::string& heading, uint32_t rows, const std::function<host::Value(uint32_t)>& value) {
    const uint32_t column = nextColumn_++;
    sheet_.setValue(kHeadingRow, static_cast<uint16_t>(column), host::Value(heading));
    for (uint32_t k = 1; k <= rows; ++k) sheet_.setValue(kHeadingRow + k, static_cast<uint16_t>(column), value(k));
    const std::string letters = "$" + columnName(column) + "$";
    return "'" + sheet_.name() + "'!" + letters + std::to_string(kHeadingRow + 2) + ":" + letters +
           std::to_string(kHeadingRow + 1 + rows);
  }

  // Histograms and cumulative graphs: an X and a Y column per series; bars over the first series' X values,
  // or curves through each series' points; then the delimiters.
  void distribution() {
    // Columns when every series is a histogram's bars; curves beside bars (a fit over its data) make X/Y lines.
    bool bars = true;
    for (uint32_t s = 1; s <= seriesAttributes().columns(); ++s)
      if (points(s) > 0 && integerOf(element(seriesAttributes(), kSeriesKindRow, s)) != kBarSeries) bars = false;
    chart_.kind = bars ? files::ChartKind::Column : files::ChartKind::Scatter;
    // The X labels as the graph's: the bars' middles apart, or the ticks of the X axis apart.
    const double xStep = bars ? element(xValues(), 2, 1).isNumber() && element(xValues(), 1, 1).isNumber()
                                    ? element(xValues(), 2, 1).number() - element(xValues(), 1, 1).number()
                                    : 0
                              : (attribute(kXMaxElement) - attribute(kXMinElement)) /
                                    std::max(1, integerOf(element(data_[0], kXTicksElement)));
    const std::string xFormat = numberFormatFor(xStep);
    std::string sharedX;
    uint32_t barRows = 0;
    for (uint32_t s = 1; s <= seriesAttributes().columns(); ++s) {
      const uint32_t n = points(s);
      if (n == 0) continue;
      std::string name = textOf(element(seriesAttributes(), kMeanLabelRow, s));
      if (name.empty()) name = textOf(element(seriesAttributes(), kSeriesNameRow, s));
      if (name.empty()) name = s == 1 && !chart_.title.empty() ? chart_.title : "Series " + std::to_string(s);
      const std::string x = writeColumn("X", n, [&](uint32_t k) { return element(xValues(), k, s); });
      const std::string y = writeColumn(name, n, [&](uint32_t k) { return element(yValues(), k, s); });
      if (sharedX.empty()) {
        sharedX = x;
        barRows = n;
      }
      chart_.series.push_back({name, bars ? sharedX : x, y, {}, {}, xFormat});
    }
    if (!chart_.series.empty()) delimiters(bars, sharedX, barRows);
  }

  // The X markers (the graph's delimiters) that lie on the X axis: over bars a point at the top of the axis
  // above the bar nearest to it, dropping to the axis; on curves a line from the bottom to the top.
  void delimiters(bool bars, const std::string& barCategories, uint32_t barRows) {
    double bottom = attribute(kYMinElement), top = attribute(kYMaxElement);
    const double left = attribute(kXMinElement), right = attribute(kXMaxElement);
    if (!std::isfinite(bottom)) bottom = 0;
    if (!(top > bottom) || !(right > left)) return;
    for (uint32_t d = 1; d <= xMarkers().columns() * xMarkers().rows(); ++d) {
      const host::Value at = element(xMarkers(), d);
      if (!at.isNumber() || at.number() < left || at.number() > right) continue;
      std::string name = textOf(element(xMarkerTexts(), d));
      std::replace(name.begin(), name.end(), '\r', ' ');
      if (name.empty()) name = "Delimiter " + std::to_string(d);
      if (bars) {
        uint32_t nearest = 1;
        for (uint32_t k = 2; k <= barRows; ++k)
          if (std::abs(element(xValues(), k, 1).number() - at.number()) <
              std::abs(element(xValues(), nearest, 1).number() - at.number()))
            nearest = k;
        const std::string y = writeColumn(name, barRows, [&](uint32_t k) { return k == nearest ? host::Value(top) : host::Value(); });
        chart_.series.push_back({name, barCategories, y, {}, {}, {}, true});
      } else {
        const std::string x = writeColumn("X", 2, [&](uint32_t) { return at; });
        const std::string y = writeColumn(name, 2, [&](uint32_t k) { return host::Value(k == 1 ? bottom : top); });
        chart_.series.push_back({name, x, y, {}, {}, {}, true});
      }
    }
  }

  // Summary and tornado graphs: the category labels, then a column of Y values per series.
  void categories(bool tornado) {
    chart_.kind = tornado ? files::ChartKind::Bar : files::ChartKind::Line;
    // A tornado's first row is its most significant input, drawn at the top as in the graph window.
    chart_.categoriesReversed = tornado;
    const uint32_t n = points(1);
    if (n == 0) return;
    const std::string labelColumn = writeColumn("", n, [&](uint32_t k) { return element(labels(), k); });
    const uint32_t series = tornado ? 1 : seriesAttributes().columns();
    for (uint32_t s = 1; s <= series; ++s) {
      std::string name = textOf(element(seriesAttributes(), kSeriesNameRow, s));
      if (name.empty() || tornado) name = chart_.title.empty() ? "Series " + std::to_string(s) : chart_.title;
      const std::string y = writeColumn(name, n, [&](uint32_t k) { return element(yValues(), k, s); });
      chart_.series.push_back({name, labelColumn, y, {}, {}, {}, false});
    }
  }

  host::Sheet& sheet_;
  std::span<host::Value> data_;
  files::ChartRecord chart_;
  uint32_t nextColumn_ = 0;
};

}  // namespace

void buildChartAddin(xll::Application& application, host::Workbook& book) {
  book.addSheet("CorvGraph", host::SheetKind::MacroSheet);
  application.defineMacro(book, "loadCorvGraphAddin",
                          [](xll::Application&, std::span<host::Value>) { return host::Value(kChartAddinName); });
  application.defineMacro(book, "createChart", [](xll::Application& app, std::span<host::Value> args) {
    if (args.size() != 11) refuse("11 arguments are needed, " + std::to_string(args.size()) + " were given");
    // The labels (argument 3) may be an empty text: the model program's graphs have none.
    for (std::size_t k = 0; k < 9; ++k)
      if (!args[k].isArray() && !(k == 2 && args[k].isText())) refuse("argument " + std::to_string(k + 1) + " is not an array");
    host::Sheet* active = app.activeSheet();
    if (!active || active->workbook().isAddIn()) refuse("no workbook is active");
    host::Sheet& sheet = newChartSheet(active->workbook());
    try {
      ChartBuilder(sheet, args).build();
    } catch (...) {
      active->workbook().removeSheet(sheet);  // no half-made chart is left behind
      throw;
    }
    // The chart shows in the host's window, as it does in the spreadsheet the results program brings forward.
    hostwindow::showWindow(app.host(), &sheet);
    return host::Value(true);
  });
}

void defineChartLoader(xll::Application& application, host::Workbook& book) {
  application.defineMacro(book, "loadCorvGraphAddin", [](xll::Application& app, std::span<host::Value>) {
    return host::Value(openAddinWorkbook(app, kChartAddinName).name());
  });
}

}  // namespace vexa::addins
