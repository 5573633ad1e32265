// A fit tab's data linked to worksheet ranges: the entries of the hidden links sheet as tabs link, relink
// and unlink, and a linked fit whose range changes: the spreadsheet's recalculation marks the data changed,
// the poll copies the range and refits, and the fit function in the workbook takes the new fit.
#include <gtest/gtest.h>

#include "error_codes.h"
#include "fake_workbook.h"
#include "fit_function_update.h"
#include "fit_tab_fixture.h"
#include "number_text.h"

namespace vxkmodel {
namespace {

class FitLinksTest : public testing::FitTabTest {
 protected:
  void SetUp() override {
    FitTabTest::SetUp();
    book_.books["Book1.xlsx"]["Sheet1"];
    book_.books["Book2.xlsx"]["Data"];
    host_.workbook = &book_;
  }
  std::string Cell(const std::string& book, const std::string& sheet, int row, int column) {
    return book_.Formula(book, sheet, row, column);
  }
  // Normal quantiles into a column: data a normal distribution fits at once.
  void FillNormal(double mean, double sd, int rows) {
    Distribution normal;
    normal.Default(25);
    normal.SetArgs(1, mean);
    normal.SetArgs(2, sd);
    for (int i = 1; i <= rows; ++i)
      book_.SetFormula("Book1.xlsx", "Sheet1", i, 1, DoubleToText(normal.PToX((i - 0.5) / rows), NumberFormat::GeneralNumber));
  }
  testing::FakeWorkbook book_;
};

TEST_F(FitLinksTest, EntriesOfTheLinksSheet) {
  ASSERT_EQ(input().SetLink("Sheet1!A1:A100"), 0);
  ASSERT_TRUE(book_.HasSheet("Book1.xlsx", kLinksSheet));
  EXPECT_TRUE(book_.books["Book1.xlsx"][kLinksSheet].hidden);
  EXPECT_EQ(Cell("Book1.xlsx", kLinksSheet, 1, 1), "Num Links");
  EXPECT_EQ(Cell("Book1.xlsx", kLinksSheet, 1, 2), "1");
  EXPECT_EQ(Cell("Book1.xlsx", kLinksSheet, 2, 1), "=FitLink([Book1.xlsx]Sheet1!$A$1:$A$100,123,456,1)");
  EXPECT_TRUE(input().Link.Active);

  // Relinked elsewhere: the old entry goes (and with it the sheet it was alone on), the new one counts 2.
  ASSERT_EQ(input().SetLink("[Book2.xlsx]Data!B2:B50"), 0);
  EXPECT_FALSE(book_.HasSheet("Book1.xlsx", kLinksSheet));
  EXPECT_EQ(Cell("Book2.xlsx", kLinksSheet, 2, 1), "=FitLink([Book2.xlsx]Data!$B$2:$B$50,123,456,2)");
  EXPECT_EQ(input().DoEditOperation(3), errors::LinkedCell);  // linked data are not typed over
  EXPECT_TRUE(host_.questions.empty());
  EXPECT_EQ(input().DoEditOperation(1), 0);

  // Among three entries, removing this tab's leaves the others, moved up.
  book_.SetFormula("Book2.xlsx", kLinksSheet, 3, 1, "=FitLink([Book2.xlsx]Data!$C$1:$C$9,123,7,1)");
  book_.SetFormula("Book2.xlsx", kLinksSheet, 4, 1, "=FitLink([Book2.xlsx]Data!$D$1:$D$9,123,8,1)");
  book_.SetFormula("Book2.xlsx", kLinksSheet, 1, 2, "3");
  ASSERT_EQ(input().SetLink(""), 0);
  EXPECT_FALSE(input().Link.Active);
  EXPECT_EQ(Cell("Book2.xlsx", kLinksSheet, 1, 2), "2");
  EXPECT_EQ(Cell("Book2.xlsx", kLinksSheet, 2, 1), "=FitLink([Book2.xlsx]Data!$C$1:$C$9,123,7,1)");
  EXPECT_EQ(Cell("Book2.xlsx", kLinksSheet, 3, 1), "=FitLink([Book2.xlsx]Data!$D$1:$D$9,123,8,1)");

  EXPECT_EQ(input().SetLink("Nowhere!A1"), errors::InvalidReference);
  host_.workbook = nullptr;
  EXPECT_EQ(input().SetLink("Sheet1!A1:A9"), errors::NoSpreadsheet);
}

TEST_F(FitLinksTest, ALinkedFitUpdatesItsWorksheetFunctionWhenTheRangeChanges) {
  FillNormal(10, 2, 400);
  book_.books["Book1.xlsx"]["Model"];
  book_.SetFormula("Book1.xlsx", "Model", 1, 2,
                   "=VexaNormal(0, 1, VexaName(\"Sales\"), VexaFit(123, 456, \"Best A-D\"))");
  // The add-in workbook's macro finds every VexaFit cell and lets the program rewrite it.
  host_.scanExcel = true;
  host_.onMacro = [this](const std::string&) {
    std::string updated;
    const std::string formula = Cell("Book1.xlsx", "Model", 1, 2);
    ASSERT_EQ(UpdateFitFunction("'[Book1.xlsx]Model'!$B$1", formula, host_.ProjectID(),
                                [this](int32_t id) { return id == host_.TabID() ? tab_.get() : nullptr; },
                                [](const std::string&) { return 2; }, updated),
              0);
    book_.SetFormula("Book1.xlsx", "Model", 1, 2, "=" + updated);
  };
  ASSERT_EQ(input().SetLink("Sheet1!A1:A400"), 0);
  input().settings.AutoRefit = true;
  ASSERT_EQ(tab_->RunFit(0), 0);
  EXPECT_EQ(input().DataRowCount(), 400);
  EXPECT_EQ(host_.macros, std::vector<std::string>{"FindAndUpdateVexaFitFunctions_Async"});
  EXPECT_EQ(Cell("Book1.xlsx", "Model", 1, 2),
            "=VexaNormal(10, 1.9993, VexaName(\"Sales\"), VexaFit(123, 456, \"Best A-D\"))");

  // (The maximum-likelihood spread of the 400 quantiles is a little below the one drawn from.)
  // The range's values change; the spreadsheet's recalculation tells the tab (another checksum, the
  // link's counter), and the poll acts once the data are quiet.
  FillNormal(50, 5, 400);
  input().RecalcEvent(input().Link.LinkCounter - 1, 42);  // an earlier link's word: nothing
  EXPECT_FALSE(input().gridChanged());
  input().RecalcEvent(input().Link.LinkCounter, 42);
  input().TimerEvent();
  EXPECT_EQ(Cell("Book1.xlsx", "Model", 1, 2).rfind("=VexaNormal(10,", 0), 0u);
  input().TimerEvent();
  EXPECT_EQ(grid().text(1, 400), book_.Formula("Book1.xlsx", "Sheet1", 400, 1));
  EXPECT_EQ(Cell("Book1.xlsx", "Model", 1, 2),
            "=VexaNormal(50, 4.9982, VexaName(\"Sales\"), VexaFit(123, 456, \"Best A-D\"))");
  EXPECT_EQ(input().Link.CRCValue, 42);

}

// A fit function whose tab is gone: the user is asked whether to remove the link, and the answer decides.
TEST(FitFunctionUpdateTest, ALinkToAMissingTabIsRemovedOnlyWhenTheUserSaysSo) {
  const std::string linked = "VexaNormal(1, 2, VexaName(\"Sales\"), VexaFit(123, 999, \"Best A-D\"))";
  const auto noTab = [](int32_t) -> FitTab* { return nullptr; };
  struct Case {
    int answer;
    ErrorCode code;
    std::string updated;
  };
  for (const Case& c : {Case{0, 0, "VexaNormal(1, 2, VexaName(\"Sales\"))"}, Case{1, 0, linked},
                        Case{2, errors::Cancelled, linked}}) {
    std::vector<std::string> questions;
    std::string updated = linked;
    EXPECT_EQ(UpdateFitFunction("'[Book1.xlsx]Model'!$B$1", linked, 123, noTab,
                                [&](const std::string& q) { return questions.push_back(q), c.answer; }, updated),
              c.code);
    EXPECT_EQ(updated, c.updated) << c.answer;
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "The function " + linked +
                                " in '[Book1.xlsx]Model'!$B$1 references a fit tab that does not exist.  Do you want "
                                "to permanently remove this link?");
  }
  // Another project's link names no tab of this one either.
  std::vector<std::string> asked;
  std::string same;
  const auto no = [&](const std::string& q) { return asked.push_back(q), 1; };
  EXPECT_EQ(UpdateFitFunction("A1", "VexaNormal(1, 2, VexaFit(77, 999, \"Best A-D\"))", 123, noTab, no, same), 0);
  EXPECT_EQ(asked.size(), 1u);
  // Without a link, a cell or a function there is nothing to update.
  EXPECT_EQ(UpdateFitFunction("A1", "VexaNormal(1, 2)", 123, noTab, no, same), -4409);
  EXPECT_EQ(UpdateFitFunction("A1", "", 123, noTab, no, same), errors::MissingArgument);
  EXPECT_EQ(UpdateFitFunction("", "VexaNormal(1, 2, VexaFit(123, 999, \"Best A-D\"))", 123, noTab, no, same),
            errors::InvalidReference);
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(FitLinksTest, AMissingRangeOffersToRemoveTheLink) {
  FillNormal(10, 2, 50);
  ASSERT_EQ(input().SetLink("Sheet1!A1:A50"), 0);
  book_.DeleteSheet("Book1.xlsx", "Sheet1");
  // Asked by the user's command: the question, and Yes removes the link and fits the grid's data.
  EXPECT_EQ(tab_->RunFit(0), errors::InsufficientData);
  ASSERT_FALSE(host_.questions.empty());
  EXPECT_EQ(host_.questions.back(),
            "This data set is linked to an Excel range which is either not open, or has been deleted.  Do you want to "
            "permanently remove this link?");
  EXPECT_FALSE(input().Link.Active);
  // An automatic refit keeps the old results and reports the link's code.
  FillNormal(10, 2, 50);
  book_.books["Book1.xlsx"]["Sheet1"];
  FillNormal(10, 2, 50);
  ASSERT_EQ(input().SetLink("Sheet1!A1:A50"), 0);
  book_.DeleteSheet("Book1.xlsx", "Sheet1");
  EXPECT_EQ(tab_->RunFit(1), errors::LinkNotFound);
  EXPECT_EQ(tab_->Results().ErrorMessage(), "Could not locate Excel link");
}

}  // namespace
}  // namespace vxkmodel
