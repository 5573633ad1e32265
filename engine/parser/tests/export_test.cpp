// The exported entry points as the add-in and the programs call them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "parser_test_support.h"
#include "vxk/formula_parser.h"

namespace vxk::parser {
namespace {

// Stands in for the engine instance record that holds the two character sets.
class AttachedInstance : public ::testing::Test {
 protected:
  // Only the English set is filled; the local one stays zeroed until a test passes host
  // characters.
  void SetUp() override {
    WriteEnglishFormulaCharacters(english_);
    AttachFormulaCharacterSets(&english_, &local_);
  }
  // The entry points work on the fixture's own sets, which end with each test, so they must be
  // detached before that.
  void TearDown() override { AttachFormulaCharacterSets(nullptr, nullptr); }

  FormulaCharacterSet english_{};
  FormulaCharacterSet local_{};
};

TEST_F(AttachedInstance, ParseQueryDumpAndFree) {
  ParsedFormula* parsed = nullptr;
  ASSERT_EQ(VXK4_ParseExcelFormula(0, 0, "=VexaNormal(10,2,VexaName(x))", &parsed), FormulaParsed);
  ASSERT_NE(parsed, nullptr);
  // Parsing computed the classes in the attached set itself, not in a copy.
  EXPECT_EQ(english_.classesBuilt, 1);

  // A null output array asks for the count alone. Mask 512 selects the VexaNormal call, and adding
  // 2048 brings in the nested VexaName call.
  EXPECT_EQ(VXK4_GetParsedExcelFormulaTokenPositions(parsed, 512, nullptr), 1);
  TokenPosition calls[2] = {};
  EXPECT_EQ(VXK4_GetParsedExcelFormulaTokenPositions(parsed, 512 | 2048, calls), 2);
  EXPECT_EQ(calls[0].start, 1);
  EXPECT_EQ(calls[1].tokenClass, uint32_t(TokenPropertyFunction));

  TokenPosition arguments[MaxFormulaCallArguments] = {};
  // The second parameter is the offset at which the call starts, 1 for the character after "=".
  // The mask then filters by argument class: the arguments are 10, 2 and a call, so TokenNumber
  // leaves two.
  EXPECT_EQ(VXK4_GetParsedExcelFormulaFunctionArgumentPositions(parsed, 1, ~0u, arguments), 3);
  EXPECT_EQ(arguments[1].start, 15);
  EXPECT_EQ(VXK4_GetParsedExcelFormulaFunctionArgumentPositions(parsed, 1, TokenNumber, arguments), 2);
  // Offset 0 holds "=", where no call starts. The -1 keeps this apart from a call with no matching
  // arguments.
  EXPECT_EQ(VXK4_GetParsedExcelFormulaFunctionArgumentPositions(parsed, 0, ~0u, arguments), -1);

  int32_t index = 99;
  TokenPosition property[MaxFormulaCallArguments] = {};
  // Returns the argument count of the property call found, and writes the zero-based position of
  // that call among the outer arguments to index. VexaName(x) is the third argument, hence 2, and
  // its x lies at offset 26.
  EXPECT_EQ(VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions(parsed, 1, 0, &index, property), 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(property[0].start, 26);
  EXPECT_EQ(property[0].tokenClass, uint32_t(TokenReference));
  // A count of 0 could also mean a property call without arguments, so index is overwritten with
  // -1 to report that none was found.
  EXPECT_EQ(VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions(parsed, 1, 1, &index, nullptr), 0);
  EXPECT_EQ(index, -1);

  char small[20];
  // The result is the full length even when the text is cut, here to 19 characters and a
  // terminator. A caller can therefore size a second buffer as length + 1.
  const int32_t length = VXK4_GetParsedExcelFormulaAsString(parsed, small, sizeof small);
  EXPECT_GT(length, 100);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  std::vector<char> whole(static_cast<size_t>(length) + 1);
  EXPECT_EQ(VXK4_GetParsedExcelFormulaAsString(parsed, whole.data(), length + 1), length);
  EXPECT_EQ(std::string(whole.data()), DumpFormula(*parsed));
  VXK4_FreeParsedExcelFormula(parsed);
}

TEST_F(AttachedInstance, InvalidFormulaLeavesTheOutArgumentAlone) {
  // A marker address that is compared but never dereferenced; it shows that a failed parse does
  // not write to the out argument.
  ParsedFormula* parsed = reinterpret_cast<ParsedFormula*>(0x1);
  EXPECT_EQ(VXK4_ParseExcelFormula(0, 0, "=A1+", &parsed), FormulaInvalid);
  EXPECT_EQ(parsed, reinterpret_cast<ParsedFormula*>(0x1));
  EXPECT_EQ(VXK4_ParseExcelFormula(0, 0, nullptr, &parsed), FormulaInvalid);
  // The query and free functions accept a null formula: no tokens, no such call, and nothing to
  // free.
  EXPECT_EQ(VXK4_GetParsedExcelFormulaTokenPositions(nullptr, ~0u, nullptr), 0);
  EXPECT_EQ(VXK4_GetParsedExcelFormulaFunctionArgumentPositions(nullptr, 1, ~0u, nullptr), -1);
  VXK4_FreeParsedExcelFormula(nullptr);
}

TEST_F(AttachedInstance, LocalCharactersFromTheHost) {
  ParsedFormula* parsed = nullptr;
  // Before the host's characters arrive the local set parses as English.
  ASSERT_EQ(VXK4_ParseExcelFormula(0, 1, "=SUM(1,2)", &parsed), FormulaParsed);
  VXK4_FreeParsedExcelFormula(parsed);

  // The list separator comes first and the decimal separator second, so "1,5;2" reads as the two
  // arguments 1.5 and 2.
  const int16_t host[] = {';', ',', '{', '}', '.', ';'};
  VXK4_SetExcelSpecialCharacters(0, 6, host);
  EXPECT_EQ(local_.listSeparator, ';');
  ASSERT_EQ(VXK4_ParseExcelFormula(0, 1, "=VexaNormal(1,5;2)", &parsed), FormulaParsed);
  TokenPosition arguments[MaxFormulaCallArguments] = {};
  EXPECT_EQ(VXK4_GetParsedExcelFormulaFunctionArgumentPositions(parsed, 1, ~0u, arguments), 2);
  VXK4_FreeParsedExcelFormula(parsed);
  // The English set is unaffected by the host's characters, and there ";" does not separate
  // arguments.
  EXPECT_EQ(VXK4_ParseExcelFormula(0, 0, "=VexaNormal(1,5;2)", &parsed), FormulaInvalid);
}

TEST_F(AttachedInstance, CallsWithMoreArgumentsThanCallersHoldAreNotReported) {
  // VexaName gets 1 + 32 = 33 arguments, and the outer call gets VexaName, a 1 and 32 more, 34 in
  // all. The parse accepts both; it is the position queries that refuse them, so that the caller's
  // fixed array is not overrun.
  std::string formula = "=VexaNormal(VexaName(1";
  for (int i = 1; i < 33; ++i) formula += ",1";
  formula += "),1";
  for (int i = 1; i < 33; ++i) formula += ",1";
  formula += ")";
  ParsedFormula* parsed = nullptr;
  ASSERT_EQ(VXK4_ParseExcelFormula(0, 0, formula.c_str(), &parsed), FormulaParsed);
  TokenPosition arguments[MaxFormulaCallArguments] = {};
  EXPECT_EQ(VXK4_GetParsedExcelFormulaFunctionArgumentPositions(parsed, 1, ~0u, arguments), -1);
  int32_t index = 0;
  EXPECT_EQ(VXK4_GetParsedExcelFormulaSpecialVexaFunctionPositions(parsed, 1, 0, &index, arguments), 0);
  EXPECT_EQ(index, -1);
  VXK4_FreeParsedExcelFormula(parsed);
}

TEST_F(AttachedInstance, Reformats) {
  char out[2052] = "stale";
  EXPECT_EQ(VXK4_ReformatSpecialFunctionFormula(0, 0, "=VexaTnormal(10,2,0,20)", out), 1);
  EXPECT_STREQ(out, "=VexaNormal(10,2,VexaTruncate(0,20))");
  // With nothing to rewrite the result is 0, yet the formula is still copied to the output.
  EXPECT_EQ(VXK4_ReformatSpecialFunctionFormula(0, 0, "=SUM(A1)", out), 0);
  EXPECT_STREQ(out, "=SUM(A1)");

  char inPlace[2052] = "=VexaName(x)+VexaNormal(10,2)";
  // Input and output may be the same buffer, so the input must be fully read before the result is
  // written.
  EXPECT_EQ(VXK4_ReformatSpecialFunctionFormula(0, 0, inPlace, inPlace), 1);
  EXPECT_STREQ(inPlace, "=VexaNormal(10,2,VexaName(x))");

  std::strcpy(out, "untouched");
  // Unlike the function above, this one leaves the output alone when it returns 0.
  EXPECT_EQ(VXK4_ReformatSpecialFunctionFormulaToOldStyle(0, 0, "=VexaNormal(1,2)", out), 0);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(VXK4_ReformatSpecialFunctionFormulaToOldStyle(0, 0, "=VexaNormal(1,2,VexaCollect())", out), 1);
  EXPECT_STREQ(out, "=(VexaCollect()+VexaNormal(1,2))");
}

TEST(ReferenceExports, SplitAndFind) {
  char workbook[256] = "x", sheet[256] = "x", cell[256] = "x";
  EXPECT_EQ(VXK4_SplitExcelRef("'[Book1.xls]My Sheet'!$B$2", workbook, sheet, cell), 1);
  EXPECT_STREQ(workbook, "[Book1.xls]");
  EXPECT_STREQ(sheet, "My Sheet");
  EXPECT_STREQ(cell, "$B$2");
  // Parts the caller does not want may be passed as null.
  EXPECT_EQ(VXK_SplitExcelRef("Sheet1!A1", nullptr, nullptr, cell), 1);
  EXPECT_STREQ(cell, "A1");
  std::strcpy(cell, "kept");
  EXPECT_EQ(VXK4_SplitExcelRef("Sheet1!Foo Bar", workbook, sheet, cell), 0);
  EXPECT_STREQ(cell, "kept");
  // The buffers hold 255 characters and a terminator, so this part is refused as a whole rather
  // than cut, and nothing is written to cell.
  const std::string longName = "Sheet1!N" + std::string(255, 'x');  // a part of 256 characters
  EXPECT_EQ(VXK4_SplitExcelRef(longName.c_str(), workbook, sheet, cell), 0);
  EXPECT_STREQ(cell, "kept");

  const char* text = "Sheet1!A1:B2+1";
  // The result points into the caller's own text, just past the reference.
  EXPECT_EQ(VXK4_FindExcelRef(text), text + 12);
  EXPECT_EQ(VXK_FindExcelRef(text), text + 12);
}

}  // namespace
}  // namespace vxk::parser
