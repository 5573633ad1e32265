// The provided add-in workbooks, reached as the add-in reaches them: through Excel4 and RUN.
#include <deque>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "vexa/addins/addin_workbooks.h"
#include "vexa/win/testing.h"

namespace {

using vexa::host::Value;

class AddinWorkbooksTest : public ::testing::Test {
 protected:
  AddinWorkbooksTest() {
    vexa::addins::openAddinWorkbooks(app);
    host.addWorkbook("Model.xlsx").addSheet("Sheet1");
  }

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

  vexa::win::testing::TestEnvironment environment;
  vexa::host::Host host;
  vexa::xll::Application app{host};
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
  XLOPER documents;
  ASSERT_EQ(Excel4(xlfDocuments, &documents, 1, num(1)), xlretSuccess);
  ASSERT_EQ(documents.xltype, xltypeMulti);
  EXPECT_EQ(documents.val.array.columns, 1);
  Excel4(xlFree, nullptr, 1, &documents);
  EXPECT_EQ(&vexa::addins::openAddinWorkbook(app, "sonder.xla"), host.workbook("SONDER.XLA"));
  EXPECT_THROW(vexa::addins::openAddinWorkbook(app, "Nope.xla"), std::invalid_argument);
}

TEST_F(AddinWorkbooksTest, CalcAutoTakesReturnAndRuns) {
  // As the add-in writes a formula into a cell: TEXTREF, FORMULA.CONVERT to R1C1, FORMULA.
  XLOPER ref, converted;
  ASSERT_EQ(Excel4(xlfTextref, &ref, 2, str("[SONDER.XLA]SONDER!Calc_Auto"), boolean(true)), xlretSuccess);
  ASSERT_EQ(ref.xltype, xltypeRef);
  XLOPER missing{};
  missing.xltype = xltypeMissing;
  ASSERT_EQ(Excel4(xlfFormulaConvert, &converted, 5, str("=RETURN()"), boolean(true), boolean(false), &missing, &ref),
            xlretSuccess);
  XLOPER done;
  ASSERT_EQ(Excel4(xlcFormula, &done, 2, &converted, &ref), xlretSuccess);
  EXPECT_EQ(done.val.xbool, 1);
  Excel4(xlFree, nullptr, 2, &ref, &converted);
  vexa::host::Sheet* sonder = host.workbook("SONDER.XLA")->sheet("SONDER");
  EXPECT_EQ(sonder->formula(0, 0), "=RETURN()");
  EXPECT_EQ(app.runMacro("[SONDER.XLA]SONDER!Calc_Auto"), Value(true));
  // "SONDER.XLA!$AA$1" is a cell of the book's own sheet.
  ASSERT_EQ(Excel4(xlfTextref, &ref, 2, str("SONDER.XLA!$AA$1"), boolean(true)), xlretSuccess);
  ASSERT_EQ(Excel4(xlcFormula, &done, 2, str("Revenue"), &ref), xlretSuccess);
  Excel4(xlFree, nullptr, 1, &ref);
  EXPECT_EQ(sonder->value(0, 26), Value("Revenue"));
}

TEST_F(AddinWorkbooksTest, MacrosRunByRunAndUdf) {
  XLOPER result;
  ASSERT_EQ(Excel4(xlUDF, &result, 2, str("=[DEND.XLA]LinkedModel!DendMessage"), num(3)), xlretSuccess);
  EXPECT_EQ(result.xltype, xltypeBool);
  std::vector<double> seen;
  app.defineMacro(*host.workbook("Vexa.xla"), "VexaCommand_Test", [&](vexa::xll::Application&, std::span<Value> args) {
    seen.push_back(args.empty() ? -1 : args[0].number());
    return Value(double(seen.size()));
  });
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
  EXPECT_EQ(Excel4(xlcRun, &result, 1, str("[DEND.XLA]VexaCommand_Test")), xlretFailed);
}

// The chart data set of a histogram of three bins (X at the bins' middles) as the results program passes it.
std::vector<Value> HistogramChartData(double kind) {
  const auto vector = [](std::vector<Value> values) {
    const uint32_t n = static_cast<uint32_t>(values.size());
    return Value::array(1, n, std::move(values));
  };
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
  return {vector(chart),
          table(17, 10, [](uint32_t r, uint32_t c) { return c == 1 && r == 1 ? Value(800.0) : c == 1 && r == 13 ? Value(3.0) : Value(); }),
          vector(std::vector<Value>(250)),
          table(250, 10, [](uint32_t r, uint32_t c) { return c == 1 && r <= 3 ? Value(r + 0.5) : Value(); }),
          table(250, 10, [](uint32_t r, uint32_t c) { return c == 1 && r <= 3 ? Value(r / 10.0) : Value(); }),
          vector({Value(1.0), Value(3.0)}),
          vector({Value(23.6), Value(47.0), Value(110.0)}),
          vector({Value("X <=1"), Value("X <=3")}),
          vector({Value("Min"), Value("Median"), Value("Max")}),
          Value(1.0),
          Value(1.0)};
}

TEST_F(AddinWorkbooksTest, ChartAddinDrawsTheChartDataSetOnANewSheet) {
  vexa::host::Workbook& model = *host.workbook("Model.xlsx");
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
  ASSERT_EQ(chart.series.size(), 1u);
  // The chart over the first cells, the data under it.
  EXPECT_EQ(chart.anchor, "A1:H20");
  EXPECT_EQ(chart.series[0].categories, "'Chart1'!$A$23:$A$25");
  EXPECT_EQ(chart.series[0].values, "'Chart1'!$B$23:$B$25");
  EXPECT_EQ(sheet->value(21, 1), Value("Distribution for Profit"));
  for (uint32_t k = 1; k <= 3; ++k) {
    EXPECT_EQ(sheet->value(21 + k, 0), Value(k + 0.5));
    EXPECT_EQ(sheet->value(21 + k, 1), Value(k / 10.0));
  }
  // A second chart takes a sheet of its own.
  EXPECT_EQ(app.runMacro("corvgraph.xla!createChart", data), Value(true));
  EXPECT_NE(model.sheet("Chart2"), nullptr);

  // Data sets it cannot draw are refused, and leave no sheet behind.
  std::vector<Value> unknownKind = HistogramChartData(999);
  std::vector<Value> tooFew(data.begin(), data.end() - 1);
  EXPECT_THROW(app.runMacro("corvgraph.xla!createChart", unknownKind), std::exception);
  EXPECT_THROW(app.runMacro("corvgraph.xla!createChart", tooFew), std::exception);
  EXPECT_EQ(model.sheet("Chart3"), nullptr);
}

}  // namespace
