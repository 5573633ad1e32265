// The provided add-in workbooks, reached as the add-in reaches them: through Excel4 and RUN.
#include <deque>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "vexa/addins/addin_workbooks.h"
#include "vexa/win/testing.h"

namespace {

using vexa::host::Value;

// Gives each test a fresh host with the add-in workbooks open beside an ordinary Model.xlsx, and
// builds the operands for Excel4 calls. The operands stay valid until the fixture goes, so a test
// can pass them inline and need not free them.
class AddinWorkbooksTest : public ::testing::Test {
 protected:
  AddinWorkbooksTest() {
    vexa::addins::openAddinWorkbooks(app);
    host.addWorkbook("Model.xlsx").addSheet("Sheet1");
  }

  // Excel4 texts start with their length in one byte instead of ending in a null, so "Revenue" is
  // stored as 7 and its letters. A text may have 255 bytes at most.
  LPXLOPER str(const std::string& s) {
    std::string& counted = texts_.emplace_back(1, char(s.size()));
    counted += s;
    XLOPER& x = opers_.emplace_back();
    x.xltype = xltypeStr;
    x.val.str = counted.data();
    return &x;
  }
  LPXLOPER num(double n) {
    XLOPER& x = opers_.emplace_back();
    x.xltype = xltypeNum;
    x.val.num = n;
    return &x;
  }
  LPXLOPER boolean(bool b) {
    XLOPER& x = opers_.emplace_back();
    x.xltype = xltypeBool;
    x.val.xbool = b;
    return &x;
  }

  // The order of these members matters: the application refers to the host, so the host is built
  // before it and destroyed after it, and the environment outlives both.
  vexa::win::testing::TestEnvironment environment;
  vexa::host::Host host;
  vexa::xll::Application app{host};
  // Deques, because adding at the end leaves earlier elements in place. In a vector, growth would
  // move them and break the pointers already handed out.
  std::deque<XLOPER> opers_;
  std::deque<std::string> texts_;
};

TEST_F(AddinWorkbooksTest, OpenAsHiddenAddinWorkbooksWithoutWindows) {
  for (const std::string& name : vexa::addins::addinWorkbookNames()) {
    vexa::host::Workbook* book = host.workbook(name);
    ASSERT_NE(book, nullptr) << name;
    EXPECT_TRUE(book->isAddIn());
    EXPECT_TRUE(app.windows(*book).empty());
  }
  // Type 1 asks for the open workbooks that are not add-ins, so the one column expected is
  // Model.xlsx.
  XLOPER documents;
  ASSERT_EQ(Excel4(xlfDocuments, &documents, 1, num(1)), xlretSuccess);
  ASSERT_EQ(documents.xltype, xltypeMulti);
  EXPECT_EQ(documents.val.array.columns, 1);
  // The array was allocated by the callee and has to go back through xlFree.
  Excel4(xlFree, nullptr, 1, &documents);
  // Opening an add-in that is already open gives the same workbook, and the case of its name does
  // not matter.
  EXPECT_EQ(&vexa::addins::openAddinWorkbook(app, "sonder.xla"), host.workbook("SONDER.XLA"));
  EXPECT_THROW(vexa::addins::openAddinWorkbook(app, "Nope.xla"), std::invalid_argument);
}

TEST_F(AddinWorkbooksTest, CalcAutoTakesReturnAndRuns) {
  // As the add-in writes a formula into a cell: TEXTREF, FORMULA.CONVERT to R1C1, FORMULA.
  XLOPER ref, converted;
  ASSERT_EQ(Excel4(xlfTextref, &ref, 2, str("[SONDER.XLA]SONDER!Calc_Auto"), boolean(true)), xlretSuccess);
  ASSERT_EQ(ref.xltype, xltypeRef);
  // A missing reference type leaves the references in the formula absolute or relative as they
  // were.
  XLOPER missing{};
  missing.xltype = xltypeMissing;
  ASSERT_EQ(Excel4(xlfFormulaConvert, &converted, 5, str("=RETURN()"), boolean(true), boolean(false), &missing, &ref),
            xlretSuccess);
  XLOPER done;
  ASSERT_EQ(Excel4(xlcFormula, &done, 2, &converted, &ref), xlretSuccess);
  // A boolean result owns no memory, so it is not among the operands freed below.
  EXPECT_EQ(done.val.xbool, 1);
  Excel4(xlFree, nullptr, 2, &ref, &converted);
  vexa::host::Sheet* sonder = host.workbook("SONDER.XLA")->sheet("SONDER");
  // Calc_Auto names the sheet's first cell, which is where the formula has to arrive.
  EXPECT_EQ(sonder->formula(0, 0), "=RETURN()");
  EXPECT_EQ(app.runMacro("[SONDER.XLA]SONDER!Calc_Auto"), Value(true));
  // "SONDER.XLA!$AA$1" is a cell of the book's own sheet.
  ASSERT_EQ(Excel4(xlfTextref, &ref, 2, str("SONDER.XLA!$AA$1"), boolean(true)), xlretSuccess);
  ASSERT_EQ(Excel4(xlcFormula, &done, 2, str("Revenue"), &ref), xlretSuccess);
  Excel4(xlFree, nullptr, 1, &ref);
  // Columns count from 0 here: A is 0, Z is 25 and AA is 26.
  EXPECT_EQ(sonder->value(0, 26), Value("Revenue"));
}

TEST_F(AddinWorkbooksTest, MacrosRunByRunAndUdf) {
  XLOPER result;
  ASSERT_EQ(Excel4(xlUDF, &result, 2, str("=[DEND.XLA]LinkedModel!DendMessage"), num(3)), xlretSuccess);
  EXPECT_EQ(result.xltype, xltypeBool);
  std::vector<double> seen;
  // Records the first argument, or -1 when there is none, and returns how often it has run, so
  // each result below shows which call it was.
  app.defineMacro(*host.workbook("Vexa.xla"), "VexaCommand_Test", [&](vexa::xll::Application&, std::span<Value> args) {
    seen.push_back(args.empty() ? -1 : args[0].number());
    return Value(double(seen.size()));
  });
  // The three calls name the macro in different ways: with the workbook and an exclamation mark,
  // by its bare name, and with the workbook in brackets.
  ASSERT_EQ(Excel4(xlcRun, &result, 2, str("Vexa.xla!VexaCommand_Test"), num(5)), xlretSuccess);
  EXPECT_EQ(result.val.num, 1);
  ASSERT_EQ(Excel4(xlcRun, &result, 1, str("VexaCommand_Test")), xlretSuccess);
  std::vector<Value> given{Value(2.0)};
  EXPECT_EQ(app.runMacro("[Vexa.xla]VexaCommand_Test", given), Value(3.0));
  EXPECT_EQ(seen, (std::vector<double>{5, -1, 2}));
  // What a macro leaves in its arguments reaches the caller (by-reference results of Application.Run).
  app.defineMacro(*host.workbook("Vexa.xla"), "VexaCommand_Double", [](vexa::xll::Application&, std::span<Value> args) {
    args[0] = Value(args[0].number() * 2);
    return Value(true);
  });
  std::vector<Value> byReference{Value(21.0)};
  app.runMacro("VexaCommand_Double", byReference);
  EXPECT_EQ(byReference[0], Value(42.0));
  // The macro belongs to Vexa.xla, so asking for it in another workbook fails instead of falling
  // back on the bare name.
  EXPECT_EQ(Excel4(xlcRun, &result, 1, str("[DEND.XLA]VexaCommand_Test")), xlretFailed);
}

// The chart data set of a histogram of three bins (X at the bins' middles) as the results program passes it.
// Series kind 803 draws curves instead of bars.
std::vector<Value> HistogramChartData(double kind, double seriesKind = 800) {
  const auto vector = [](std::vector<Value> values) {
    const uint32_t n = static_cast<uint32_t>(values.size());
    return Value::array(1, n, std::move(values));
  };
  // Calls the function with row and column counted from 1, row by row.
  const auto table = [](uint32_t rows, uint32_t columns, const std::function<Value(uint32_t, uint32_t)>& at) {
    std::vector<Value> values;
    for (uint32_t r = 1; r <= rows; ++r)
      for (uint32_t c = 1; c <= columns; ++c) values.push_back(at(r, c));
    return Value::array(rows, columns, std::move(values));
  };
  std::vector<Value> chart(33);
  chart[0] = Value(kind);
  chart[3] = Value("Distribution for Profit");
  chart[4] = Value("Profit");
  chart[5] = Value(" ");
  // The X axis from 1 to 4, the Y axis from 0 to 0.4.
  chart[8] = Value(1.0);
  chart[9] = Value(4.0);
  chart[10] = Value(0.0);
  chart[11] = Value(0.4);
  // Eleven arguments, whose order counts. The first column of the 17-row table holds the series
  // kind in row 1 and 3, the number of points filled in, in row 13. The points are (1.5, 0.1),
  // (2.5, 0.2) and (3.5, 0.3), and the sixth argument gives the delimiters' X positions.
  return {vector(chart),
          table(17, 10, [&](uint32_t r, uint32_t c) { return c == 1 && r == 1 ? Value(seriesKind) : c == 1 && r == 13 ? Value(3.0) : Value(); }),
          vector(std::vector<Value>(250)),
          table(250, 10, [](uint32_t r, uint32_t c) { return c == 1 && r <= 3 ? Value(r + 0.5) : Value(); }),
          table(250, 10, [](uint32_t r, uint32_t c) { return c == 1 && r <= 3 ? Value(r / 10.0) : Value(); }),
          vector({Value(1.2), Value(3.2)}),
          vector({Value(23.6), Value(47.0), Value(110.0)}),
          vector({Value("X <=1.2\r5%"), Value("X <=3.2\r95%")}),
          vector({Value("Min"), Value("Median"), Value("Max")}),
          Value(1.0),
          Value(1.0)};
}

TEST_F(AddinWorkbooksTest, ChartAddinDrawsTheChartDataSetOnANewSheet) {
  vexa::host::Workbook& model = *host.workbook("Model.xlsx");
  // The new chart sheet is looked for in Model.xlsx, so one of its sheets is made active first.
  app.activate(*model.sheet("Sheet1"));
  EXPECT_EQ(app.runMacro("Vexa.xla!loadCorvGraphAddin"), Value("corvgraph.xla"));
  std::vector<Value> data = HistogramChartData(200);
  EXPECT_EQ(app.runMacro("corvgraph.xla!createChart", data), Value(true));

  vexa::host::Sheet* sheet = model.sheet("Chart1");
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->charts().size(), 1u);
  const vexa::files::ChartRecord& chart = sheet->charts()[0];
  EXPECT_EQ(chart.kind, vexa::files::ChartKind::Column);
  EXPECT_EQ(chart.title, "Distribution for Profit");
  EXPECT_EQ(chart.xAxisTitle, "Profit");
  EXPECT_EQ(chart.yAxisTitle, "") << "a blank title is none";
  ASSERT_EQ(chart.series.size(), 3u) << "the bars and the two delimiters";
  // The chart over the first cells, the data under it.
  EXPECT_EQ(chart.anchor, "A1:H20");
  EXPECT_EQ(chart.series[0].categories, "'Chart1'!$A$23:$A$25");
  EXPECT_EQ(chart.series[0].values, "'Chart1'!$B$23:$B$25");
  EXPECT_EQ(chart.series[0].categoryFormat, "#,##0.0") << "the bars' middles are 1 apart";
  EXPECT_FALSE(chart.series[0].marker);
  // Row index 21 is sheet row 22, the heading between the chart, which ends in row 20, and the
  // points in rows 23 to 25.
  EXPECT_EQ(sheet->value(21, 1), Value("Distribution for Profit"));
  for (uint32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(sheet->value(21 + k, 0), Value(k + 0.5));
    EXPECT_EQ(sheet->value(21 + k, 1), Value(k / 10.0));
  }
  // Each delimiter stands over the bar nearest to it, at the top of the Y axis, named by its text.
  const uint32_t nearestBar[2] = {1, 3};
  for (size_t d = 0; d < 2; ++d) {
    const vexa::files::ChartSeries& delimiter = chart.series[d + 1];
    EXPECT_TRUE(delimiter.marker);
    // The carriage return in the delimiter's text becomes a space in the series name.
    EXPECT_EQ(delimiter.name, d == 0 ? "X <=1.2 5%" : "X <=3.2 95%");
    EXPECT_EQ(delimiter.categories, chart.series[0].categories);
    for (uint32_t k = 1; k <= 3; ++k)
      EXPECT_EQ(sheet->value(21 + k, static_cast<uint16_t>(2 + d)), k == nearestBar[d] ? Value(0.4) : Value())
          << "delimiter " << d + 1 << " row " << k;
  }

  // On curves a delimiter is a line from the bottom to the top of the Y axis at its X; one off the X axis is
  // not drawn.
  std::vector<Value> curve = HistogramChartData(200, 803);
  // With an X axis from 1 to 4, the delimiter at 2 is drawn and the one at 9 is dropped, which
  // leaves two series: the curve and one line.
  curve[5] = Value::array(1, 2, {Value(2.0), Value(9.0)});
  EXPECT_EQ(app.runMacro("corvgraph.xla!createChart", curve), Value(true));
  vexa::host::Sheet* curveSheet = model.sheet("Chart2");
  ASSERT_NE(curveSheet, nullptr);
  const vexa::files::ChartRecord& lines = curveSheet->charts().at(0);
  EXPECT_EQ(lines.kind, vexa::files::ChartKind::Scatter);
  ASSERT_EQ(lines.series.size(), 2u);
  EXPECT_EQ(lines.series[0].categoryFormat, "#,##0.0") << "no ticks: the X axis's range in one step";
  EXPECT_TRUE(lines.series[1].marker);
  EXPECT_EQ(lines.series[1].categories, "'Chart2'!$C$23:$C$24");
  // The line's two points share X = 2 in column C, while column D runs from the axis's bottom, 0,
  // to its top, 0.4.
  for (uint32_t k = 1; k <= 2; ++k) {
    EXPECT_EQ(curveSheet->value(21 + k, 2), Value(2.0));
    EXPECT_EQ(curveSheet->value(21 + k, 3), Value(k == 1 ? 0.0 : 0.4));
  }

  // Data sets it cannot draw are refused, and leave no sheet behind.
  std::vector<Value> unknownKind = HistogramChartData(999);
  // One argument short: ten instead of eleven.
  std::vector<Value> tooFew(data.begin(), data.end() - 1);
  EXPECT_THROW(app.runMacro("corvgraph.xla!createChart", unknownKind), std::exception);
  EXPECT_THROW(app.runMacro("corvgraph.xla!createChart", tooFew), std::exception);
  // Chart1 and Chart2 are taken, so Chart3 is the name a sheet left by a refused call would be
  // expected to have.
  EXPECT_EQ(model.sheet("Chart3"), nullptr);
}

}  // namespace
