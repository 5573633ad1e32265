// The provided add-in workbooks, reached as the add-in reaches them: through Excel4 and RUN.
#include <deque>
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

}  // namespace
