// The temporary value pool and the reference helpers that ask the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "addin_fixture.h"
#include "call_excel.h"
#include "exports.h"
#include "reference_text.h"
#include "spreadsheet_calls.h"

namespace kestra::testing {
namespace {

// The odd sizes matter: after the 1-byte piece the used count must already be even, or the next
// piece would start at offset 1.
TEST(TempPoolTest, PiecesStartAtEvenOffsetsAndTheCallEmptiesThePool) {
  ResetTempXlMemory();
  auto* base = static_cast<std::byte*>(AllocTempXlMemory(0));
  for (std::size_t n : {1u, 3u, 7u, 16u, 255u}) {
    auto* piece = static_cast<std::byte*>(AllocTempXlMemory(n));
    EXPECT_EQ((piece - base) % 2, 0) << n;
    EXPECT_EQ(TempXlMemoryUsed() % 2, 0u) << n;
  }
  // The first byte of a counted string is its length, so 0 there means an empty text.
  const XLOPER* empty = MakeTempString("");
  EXPECT_EQ(empty->xltype, xltypeStr);
  EXPECT_EQ(empty->val.str[0], 0);
  // Any non-zero value has to become exactly 1.
  const XLOPER* flag = MakeTempBool(-5);
  EXPECT_EQ(flag->val.xbool, 1);
  FakeHost host;
  CallExcel(xlfGetWorkspace, nullptr, 1, MakeTempInt(2));
  EXPECT_EQ(TempXlMemoryUsed(), 0u);
}

// The child leaves 8 bytes free, so the 9-byte request, the string and the integer each overflow
// with a message, which makes the three expected. The call built from them fails without reaching
// the host.
TEST(TempPoolTest, ExactlyTheWholePoolFitsAndAnOverflowFailsOnlyTheCallBeingBuilt) {
  ResetTempXlMemory();
  EXPECT_NE(AllocTempXlMemory(kTempPoolSize), nullptr);
  // The child starts with the pool as it stands here; left full, it would have no room for the
  // first large piece.
  ResetTempXlMemory();
  // In a child, so that ending the process (with any status) cannot pass for success.
  EXPECT_EXIT(
      {
        vexa::win::testing::ScriptedMessageBoxes boxes;
        FakeHost host;
        AllocTempXlMemory(kTempPoolSize - 8);
        const bool overflowFails = AllocTempXlMemory(9) == nullptr && MakeTempString("does not fit") == nullptr &&
                                   CallExcel(xlfGetWorkspace, nullptr, 1, MakeTempInt(2)) == xlretFailed &&
                                   host.calls(xlfGetWorkspace).empty();
        // The pool is empty again and the next call goes through.
        const bool nextCallWorks = CallExcel(xlfGetWorkspace, nullptr, 1, MakeTempInt(2)) == xlretSuccess &&
                                   host.calls(xlfGetWorkspace).size() == 1;
        for (const auto& box : boxes.shown()) std::fprintf(stderr, "%s\n", box.text.c_str());
        std::_Exit(overflowFails && nextCallWorks ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "(Framework memory overflow\n){3}");
}

// The host accepts a text as a reference when it is a quoted book-and-sheet prefix and a cell.
class QualifyTest : public AddinTest {
 protected:
  // The engine must be linked before xlAutoOpen looks for it.
  void SetUp() override {
    useEngine(FakeEngine::Complete);
    xlAutoOpen();
    host_.answer(xlfTextref, [](const HostCall& call, XLOPER* r) {
      // The sheet part takes an apostrophe only when doubled: '[Book1.xls]Bob''s Data'!A1 matches,
      // while the same text with a single one does not.
      static const std::regex reference(R"(str:'\[[^\]]+\]([^']|'')+'!\$?[A-Z]+\$?[0-9]+)");
      if (std::regex_match(call.arguments[0], reference)) *r = CellReference();
    });
  }
  std::string qualify(const char* formula, bool expected = true) {
    char out[1024];
    EXPECT_EQ(QualifyFormulaReferences(formula, "Book1.xls", "Sheet1", out, sizeof out), expected) << formula;
    return out;
  }
};

// Only what is missing is added: a bare cell gets book and sheet, 'My Sheet'!A1 gets the book
// alone, and [Other.xls]Data!C3 keeps its own book and gains just the quotes.
TEST_F(QualifyTest, ReferencesGetTheWorkbookAndSheetPrefix) {
  EXPECT_EQ(qualify("=A1+B2"), "='[Book1.xls]Sheet1'!A1+'[Book1.xls]Sheet1'!B2");
  EXPECT_EQ(qualify("=SUM(1,2)"), "=SUM(1,2)");
  EXPECT_EQ(qualify("='My Sheet'!A1*2"), "='[Book1.xls]My Sheet'!A1*2");
  EXPECT_EQ(qualify("=[Other.xls]Data!C3"), "='[Other.xls]Data'!C3");
}

// The buffer in qualify starts uninitialised, so the empty result shows that a failure still
// writes the terminator.
TEST_F(QualifyTest, AFormulaThatDoesNotParseGivesFalseAndNothing) { EXPECT_EQ(qualify("=1+(", false), ""); }

TEST_F(QualifyTest, ReferenceTextsWriteApostrophesInTheirNamesTwice) {
  host_.answer(xlSheetNm, [this](const HostCall&, XLOPER* r) { *r = host_.text("[O'Brien.xlsx]Bob's Data"); });
  // Rows and columns count from 0, row before column: row 2, column 1 is B3, and 0, 0 to 3, 2 is
  // A1:C4.
  XLOPER cell = host_.reference(1, 2, 1, 2, 1), block = host_.reference(1, 0, 0, 3, 2);
  EXPECT_EQ(FormatReferenceText(&cell), "'[O''Brien.xlsx]Bob''s Data'!B3");
  EXPECT_EQ(FormatReferenceText(&block), "'[O''Brien.xlsx]Bob''s Data'!A1:C4");
  // The prefix comes from the names passed in, not from the sheet name the host now answers.
  EXPECT_EQ(qualify("=A1"), "='[Book1.xls]Sheet1'!A1");
  char out[256];
  ASSERT_TRUE(QualifyFormulaReferences("=A1", "O'Brien.xlsx", "Bob's Data", out, sizeof out));
  EXPECT_STREQ(out, "='[O''Brien.xlsx]Bob''s Data'!A1");
}

}  // namespace
}  // namespace kestra::testing
