/*
 * Checks how reference texts are taken apart, built up and measured. Splitting yields workbook,
 * sheet and cell texts, or nothing when the text is no reference. Building quotes the names so
 * that splitting gives them back, and the search measures how far a reference reaches at the start
 * of a longer text.
 */
#include <gtest/gtest.h>

#include <string>

#include "parser/excel_reference.h"

namespace vxk::parser {
namespace {

// When splits is false the three part texts are not compared.
struct SplitCase {
  const char* reference;
  bool splits;
  const char* workbook;
  const char* sheet;
  const char* cell;
};

TEST(SplitExcelRef, PartsOfReferenceTexts) {
  // Brackets stay in the workbook part, while enclosing quotes go and a doubled apostrophe becomes
  // one. The prefix of Book1.xls!Total is returned as a workbook, not a sheet. Column IV is
  // 9*26+22 = 256, the last one accepted, so IW at 257 is refused just as row 65537 is.
  const SplitCase cases[] = {
      {"Sheet1!A1", true, "", "Sheet1", "A1"},
      {"'[Book1.xls]My Sheet'!$B$2:$C$5", true, "[Book1.xls]", "My Sheet", "$B$2:$C$5"},
      {"[Book1.xls]Sheet1!Rate", true, "[Book1.xls]", "Sheet1", "Rate"},
      {"Book1.xls!Total", true, "Book1.xls", "", "Total"},
      {"A1", true, "", "", "A1"},
      {"R1C1:R2C2", true, "", "", "R1C1:R2C2"},
      {"'Bob''s Sheet'!R[-1]C[2]", true, "", "Bob's Sheet", "R[-1]C[2]"},
      {"'[Book 1.xlsx]Sheet 1'!A:A", true, "[Book 1.xlsx]", "Sheet 1", "A:A"},
      {"Sheet1!3:5", true, "", "Sheet1", "3:5"},
      {"", true, "", "", ""},
      // every row of the sheet, 65,536 of them
      {"Sheet1!$A$65536", true, "", "Sheet1", "$A$65536"},
      {"Sheet1!A1:IV65536", true, "", "Sheet1", "A1:IV65536"},
      {"Sheet1!R65536C1", true, "", "Sheet1", "R65536C1"},
      {"Sheet1!$A$65537", false, "", "", ""},
      {"Sheet1!A1:B65537", false, "", "", ""},
      {"Sheet1!$IW$1", false, "", "", ""},
      // not references
      {"Sheet1!Foo Bar", false, "", "", ""},
      {"'Unclosed!A1", false, "", "", ""},
      {"'Sheet1'x!A1", false, "", "", ""},
      {"Sheet1!A1+1", false, "", "", ""},
  };
  for (const SplitCase& c : cases) {
    const auto parts = SplitExcelRef(c.reference);
    // A wrong result ends the test here, so the parts below are read only when they exist.
    ASSERT_EQ(parts.has_value(), c.splits) << c.reference;
    if (!parts) continue;
    EXPECT_EQ(parts->workbook, c.workbook) << c.reference;
    EXPECT_EQ(parts->sheet, c.sheet) << c.reference;
    EXPECT_EQ(parts->cell, c.cell) << c.reference;
  }
}

TEST(FullyQualifiedReference, SplitsBackIntoTheNamesItWasBuiltFrom) {
  // Each apostrophe is doubled on building and halved on splitting, so a sheet name that already
  // holds two, It''s, is written with four and comes back with two.
  const struct {
    const char* book;
    const char* sheet;
    const char* text;
  } cases[] = {
      {"Book1.xls", "Sheet1", "'[Book1.xls]Sheet1'!$A$1"},
      {"Book1.xls", "Bob's Data", "'[Book1.xls]Bob''s Data'!$A$1"},
      {"O'Brien.xlsx", "It''s", "'[O''Brien.xlsx]It''''s'!$A$1"},
  };
  for (const auto& c : cases) {
    const std::string text = FullyQualifiedReference(c.book, c.sheet, "$A$1");
    EXPECT_EQ(text, c.text);
    const auto parts = SplitExcelRef(text);
    ASSERT_TRUE(parts) << text;
    // The brackets added while building are kept by the split, unlike the quotes.
    EXPECT_EQ(parts->workbook, std::string("[") + c.book + "]");
    EXPECT_EQ(parts->sheet, c.sheet);
    EXPECT_EQ(parts->cell, "$A$1");
  }
}

TEST(FindExcelRef, EndOfTheReferenceAfterAnOptionalPrefix) {
  // The end is an offset one past the reference, and 0 means that none starts the text. In the
  // first case "Sheet1!" takes 7 characters and "A1:B2" takes 5, giving 12, where the "+" stands.
  struct Case {
    const char* text;
    size_t end;
  };
  const Case cases[] = {
      {"Sheet1!A1:B2+1", 12},
      {"'My Sheet'!$A$1 rest", 15},
      {"'[Book1.xls]It''s'!A65536)", 25},
      {"A65536,x", 6},
      {"Rate*2", 4},
      {"R1C1:R2C2)", 9},
      {"R[-1]C*2", 6},
      {"A:A)", 3},
      {"A)", 1},
      {"'unclosed", 0},
      {"+1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindExcelRef(c.text), c.end) << c.text;
}

}  // namespace
}  // namespace vxk::parser
