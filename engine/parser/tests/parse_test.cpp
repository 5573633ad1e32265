/*
 * Checks the token tree that the parser builds from a formula, and the formulas it refuses with a
 * null result. Trees are compared as compact text in tree order, where each token shows its kind,
 * its byte range and, for some kinds, its value. Each test builds its own character set, because
 * parsing fills in the classes of the set it is given. Further tests cover length limits, local
 * separators, nesting depth, repeated work and the links between tokens.
 */
#include <gtest/gtest.h>

#include <string>

#include "parser_test_support.h"

namespace vxk::parser {
namespace {

using testing::Compact;

struct ParseCase {
  const char* formula;
  const char* tokens;  // Compact() of the tree
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its formula
// instead of by the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.formula; }

class ParsesTo : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParsesTo, EnglishSet) {
  FormulaCharacterSet set = testing::EnglishSet();
  const auto parsed = ParseFormula(set, GetParam().formula);
  // Stops before the null result would be dereferenced.
  ASSERT_NE(parsed, nullptr) << GetParam().formula;
  EXPECT_EQ(Compact(*parsed), GetParam().tokens) << GetParam().formula;
}

// Offsets count from the start of the text, so with a leading "=" the outer Exp starts at 1, and
// ends are exclusive. Each call argument gets an Exp of its own, and a missing one holds an empty
// Nul: in =F(,) these sit at 3-3 and 4-4. A comma between references directly inside a call
// separates arguments, but within further parentheses it forms a union in one Ref. A minus is an
// operator in expressions, but part of the number in an array.
INSTANTIATE_TEST_SUITE_P(
    Formulas, ParsesTo,
    ::testing::Values(
        // numbers, operators, unary signs
        ParseCase{"=5%", "Exp@1-3 Num@1-2:5 Opr@2-3:%"}, ParseCase{"=-5", "Exp@1-3 Opr@1-2:- Num@2-3:5"},
        ParseCase{"=--A1", "Exp@1-5 Opr@1-2:- Opr@2-3:- Ref@3-5:A1"},
        ParseCase{"=2^-1.5E2", "Exp@1-9 Num@1-2:2 Opr@2-3:^ Opr@3-4:- Num@4-9:150"},
        ParseCase{"=A1>=B1", "Exp@1-7 Ref@1-3:A1 Opr@3-5:>= Ref@5-7:B1"},
        ParseCase{"=A1<>.5", "Exp@1-7 Ref@1-3:A1 Opr@3-5:<> Num@5-7:0.5"},
        ParseCase{"= 1 + 2 ", "Exp@1-8 Num@2-3:1 Opr@4-5:+ Num@6-7:2"},
        ParseCase{"1+2", "Exp@0-3 Num@0-1:1 Opr@1-2:+ Num@2-3:2"},
        // a name is not read as a cell with a signed or blank-separated row
        ParseCase{"=X+1", "Exp@1-4 Ref@1-2:X Opr@2-3:+ Num@3-4:1"},
        ParseCase{"=Inflation*2", "Exp@1-12 Ref@1-10:Inflation Opr@10-11:* Num@11-12:2"},
        // strings and constants
        ParseCase{"=\"a\"\"b\"&\"c,d\"", "Exp@1-13 Str@1-7:\"a\"\"b\" Opr@7-8:& Str@8-13:\"c,d\""},
        ParseCase{"=#N/A", "Exp@1-5 Con@1-5:#N/A"}, ParseCase{"=FALSEX", "Exp@1-7 Con@1-6:FALSE Ref@6-7:X"},
        ParseCase{"=IF(TRUE,#DIV/0!,\"\")",
                  "Exp@1-20 Fnc@1-20:IF Exp@4-8 Con@4-8:TRUE Exp@9-16 Con@9-16:#DIV/0! Exp@17-19 Str@17-19:\"\""},
        // calls and arguments
        ParseCase{"=SUM(A1,B1)", "Exp@1-11 Fnc@1-11:SUM Exp@5-7 Ref@5-7:A1 Exp@8-10 Ref@8-10:B1"},
        ParseCase{"=SUM((A1,B1))", "Exp@1-13 Fnc@1-13:SUM Exp@5-12 Par@5-12 Exp@6-11 Ref@6-11:A1,B1"},
        ParseCase{"=F()", "Exp@1-4 Fnc@1-4:F Exp@3-3 Nul@3-3"},
        ParseCase{"=F(,)", "Exp@1-5 Fnc@1-5:F Exp@3-3 Nul@3-3 Exp@4-4 Nul@4-4"},
        ParseCase{"=F( 1 , x )", "Exp@1-11 Fnc@1-11:F Exp@3-6 Num@4-5:1 Exp@7-10 Ref@8-9:x"},
        ParseCase{"=IF(A1>1,VexaNormal(1,2),MAX(1,2))",
                  "Exp@1-34 Fnc@1-34:IF Exp@4-8 Ref@4-6:A1 Opr@6-7:> Num@7-8:1 Exp@9-24 Fnc@9-24:VexaNormal "
                  "Exp@20-21 Num@20-21:1 Exp@22-23 Num@22-23:2 Exp@25-33 Fnc@25-33:MAX Exp@29-30 Num@29-30:1 "
                  "Exp@31-32 Num@31-32:2"},
        ParseCase{"=(1)+(2)", "Exp@1-8 Par@1-4 Exp@2-3 Num@2-3:1 Opr@4-5:+ Par@5-8 Exp@6-7 Num@6-7:2"},
        // references: ranges, unions, intersections, sheets and workbooks
        ParseCase{"=A1,B1", "Exp@1-6 Ref@1-6:A1,B1"}, ParseCase{"=A1 B1", "Exp@1-6 Ref@1-6:A1 B1"},
        ParseCase{"=SUM(A1:B2 B1:C4)", "Exp@1-17 Fnc@1-17:SUM Exp@5-16 Ref@5-16:A1:B2 B1:C4"},
        ParseCase{"=SUM(1:3,A:C)", "Exp@1-13 Fnc@1-13:SUM Exp@5-8 Ref@5-8:1:3 Exp@9-12 Ref@9-12:A:C"},
        ParseCase{"=$IV$65536", "Exp@1-10 Ref@1-10:$IV$65536"}, ParseCase{"=1:65536", "Exp@1-8 Ref@1-8:1:65536"},
        ParseCase{"=Sheet1!A1", "Exp@1-10 Ref@1-10:Sheet1!A1"},
        ParseCase{"=Sheet_1!A1", "Exp@1-11 Ref@1-11:Sheet_1!A1"},
        ParseCase{"='My Sheet'!A1", "Exp@1-14 Ref@1-14:'My Sheet'!A1"},
        ParseCase{"='Bob''s'!A1*2", "Exp@1-14 Ref@1-12:'Bob''s'!A1 Opr@12-13:* Num@13-14:2"},
        ParseCase{"=[Book1.xls]Sheet1!$A$1:$B$2", "Exp@1-28 Ref@1-28:[Book1.xls]Sheet1!$A$1:$B$2"},
        ParseCase{"='[My Book.xls]My Sheet'!A1", "Exp@1-27 Ref@1-27:'[My Book.xls]My Sheet'!A1"},
        ParseCase{"='C:\\Data\\[Book1.xls]Sheet1'!B2", "Exp@1-31 Ref@1-31:'C:\\Data\\[Book1.xls]Sheet1'!B2"},
        ParseCase{"=Book1.xls!Total", "Exp@1-16 Ref@1-16:Book1.xls!Total"},
        ParseCase{"=SUM(Sheet1:Sheet3!A1)", "Exp@1-22 Fnc@1-22:SUM Exp@5-21 Ref@5-21:Sheet1:Sheet3!A1"},
        ParseCase{"=Sheet1!A1:Sheet1!B2", "Exp@1-20 Ref@1-20:Sheet1!A1:Sheet1!B2"},
        ParseCase{"=Sheet1!#REF!", "Exp@1-13 Ref@1-13:Sheet1!#REF!"}, ParseCase{"=IW1!A1", "Exp@1-7 Ref@1-7:IW1!A1"},
        // names and sheets in any script (UTF-8: limits count characters, not bytes); an apostrophe and a
        // double quote in one quoted sheet name
        ParseCase{"=SUM(Größe_ñ)*2", "Exp@1-18 Fnc@1-16:SUM Exp@5-15 Ref@5-15:Größe_ñ Opr@16-17:* Num@17-18:2"},
        ParseCase{"=名前+1", "Exp@1-9 Ref@1-7:名前 Opr@7-8:+ Num@8-9:1"},
        ParseCase{"='O''Brien''s \"Q\"'!B1+1", "Exp@1-23 Ref@1-21:'O''Brien''s \"Q\"'!B1 Opr@21-22:+ Num@22-23:1"},
        // arrays
        ParseCase{"={1,2;3,4}", "Exp@1-10 Ary@1-10 Num@2-3:1 Num@4-5:2 Num@6-7:3 Num@8-9:4"},
        ParseCase{"={}", "Exp@1-3 Ary@1-3"},
        ParseCase{"={-1, \"a\" ;TRUE}", "Exp@1-16 Ary@1-16 Num@2-4:-1 Str@6-9:\"a\" Con@11-15:TRUE"}));

class RefusedWith63 : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedWith63, EnglishSet) {
  FormulaCharacterSet set = testing::EnglishSet();
  EXPECT_EQ(ParseFormula(set, GetParam()), nullptr) << GetParam();
}

// IV65536 is a valid cell and so cannot be an unquoted sheet name, whereas IW1 lies past the last
// column and is accepted as one above. A comma at the outermost level may join references but not
// numbers or calls. An array may be empty, but not hold a blank or end in a separator.
INSTANTIATE_TEST_SUITE_P(Formulas, RefusedWith63,
                         ::testing::Values("", "=", "=A1+", "=*5", "=(1", "=F(1", "=F(1,*)", "=\"abc", "={1,2", "={1,}",
                                           "={ }", "=A1!B2", "=IV65536!A1", "=1:65537", "=SUM(1),2", "=1,2", "=A1 +",
                                           "=(", "=)", "=!", "=1 2!", "=A1)", "='Sheet1!A1", "='My Sheet'A1"));

// A defined name holds up to 255 characters, a sheet name 31, however many bytes of UTF-8 they take.
TEST(FormulaParse, NameLimitsCountCharacters) {
  FormulaCharacterSet set = testing::EnglishSet();
  // Takes a string_view because one character may need several bytes.
  auto repeated = [](std::string_view character, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += character;
    return text;
  };
  // The lengths in bytes are far above the limits: 255 times "ü" is 510 bytes, and 31 times "表" is
  // 93.
  for (const std::string& formula : {"=" + repeated("ü", 255) + "+1", "='" + repeated("Ж", 31) + "'!A1",
                                     "='" + repeated("表", 31) + "'!A1+" + repeated("名", 255)})
    EXPECT_NE(ParseFormula(set, formula), nullptr) << formula;
  // The 256th character begins a second name: the first ends after 255.
  const auto parsed = ParseFormula(set, "=" + repeated("ü", 256));
  ASSERT_NE(parsed, nullptr);
  // Token 0 is the outer Exp and token 1 the first name. It starts at 1 after the "=" and covers
  // 255 characters of two bytes, so it ends at 511.
  EXPECT_EQ(parsed->tokens[1].end, 1 + 2 * 255);
}

TEST(FormulaParse, LocalSeparators) {
  FormulaCharacterSet set = testing::SemicolonSet();
  struct Case {
    const char* formula;
    const char* tokens;
  };
  // The comma is now the decimal separator, so 1,5E2 is 150. In the array "." and ";" both
  // separate items, which makes {1,5.2;3} the three numbers 1.5, 2 and 3.
  const Case cases[] = {
      {"=VexaNormal(1,5;2)", "Exp@1-18 Fnc@1-18:VexaNormal Exp@12-15 Num@12-15:1.5 Exp@16-17 Num@16-17:2"},
      {"=E5+1", "Exp@1-5 Ref@1-3:E5 Opr@3-4:+ Num@4-5:1"},
      {"=1,5E2", "Exp@1-6 Num@1-6:150"},
      {"={1,5.2;3}", "Exp@1-10 Ary@1-10 Num@2-5:1.5 Num@6-7:2 Num@8-9:3"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseFormula(set, c.formula);
    ASSERT_NE(parsed, nullptr) << c.formula;
    EXPECT_EQ(Compact(*parsed), c.tokens) << c.formula;
  }
  EXPECT_EQ(ParseFormula(set, "=SUM(1;2);3"), nullptr);  // an argument separator at the outermost level
}

TEST(FormulaParse, DeepNestingIsRefusedNotOverflowed) {
  FormulaCharacterSet set = testing::EnglishSet();
  // Recursion this deep could exhaust the stack, so the parser must give up at its limit and
  // return null.
  const std::string deep = "=" + std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(ParseFormula(set, deep), nullptr);
  // The outermost expression counts as one level and each parenthesis opens another, so one fewer
  // than the limit reaches it exactly.
  const std::string allowed =
      "=" + std::string(MaxExpressionNesting - 1, '(') + "1" + std::string(MaxExpressionNesting - 1, ')');
  EXPECT_NE(ParseFormula(set, allowed), nullptr);
}

TEST(FormulaParse, NestedCallsWithTrailingArgumentsParseInLinearTime) {
  // Every "(" here fails as a parenthesised expression and succeeds as a call with an empty name: without
  // the memo of expressions this takes 2^depth steps.
  FormulaCharacterSet set = testing::EnglishSet();
  std::string formula = "=";
  for (int i = 0; i < 200; ++i) formula += "(";
  formula += "1";
  // Each closing parenthesis comes with a second argument; two levels would read =((1,1),1). The
  // comma between numbers is what rules out a plain parenthesised expression.
  for (int i = 0; i < 200; ++i) formula += ",1)";
  const auto parsed = ParseFormula(set, formula);
  ASSERT_NE(parsed, nullptr);
  // Token 1 is the outermost "(", kept as a call whose name is empty.
  EXPECT_EQ(parsed->tokens[1].kind, FormulaTokenKind::Fnc);
  EXPECT_EQ(parsed->tokens[1].text, "");
}

TEST(FormulaParse, TreeRecordsParentsAndDepths) {
  FormulaCharacterSet set = testing::EnglishSet();
  const auto parsed = ParseFormula(set, "=F(G(1))");
  ASSERT_NE(parsed, nullptr);
  // Exp F Exp G Exp Num
  ASSERT_EQ(parsed->tokens.size(), 6u);
  // The calls are nested without siblings, so tree order is a single chain: each token's parent is
  // the one before it and its depth equals its index. The root is skipped because it has no
  // parent.
  for (size_t i = 1; i < parsed->tokens.size(); ++i) {
    EXPECT_EQ(parsed->tokens[i].parent, static_cast<int32_t>(i - 1));
    EXPECT_EQ(parsed->tokens[i].depth, static_cast<int32_t>(i));
  }
}

}  // namespace
}  // namespace vxk::parser
