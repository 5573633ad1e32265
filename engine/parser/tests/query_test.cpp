/*
 * Checks the questions that can be asked of a parsed formula: which tokens of given classes it
 * holds, where a call's arguments lie, and which property call belongs to a distribution call.
 * Calls are identified by the offset at which they start, and positions come back as start,
 * exclusive end and class. The last test fixes the text of the dump, which shows the same tree
 * line by line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser_test_support.h"

// Found by argument-dependent lookup: TokenPosition is a C record in the global namespace.
bool operator==(const TokenPosition& a, const TokenPosition& b) {
  // Lets EXPECT_EQ compare whole positions and vectors of them.
  return a.start == b.start && a.end == b.end && a.tokenClass == b.tokenClass;
}

// Makes a failed comparison show the three numbers instead of raw bytes.
void PrintTo(const TokenPosition& p, std::ostream* os) {
  *os << "{" << p.start << ", " << p.end << ", " << p.tokenClass << "}";
}

namespace vxk::parser {
namespace {

using testing::At;

// The character set ends with this function, and callers often pass a temporary text, so the
// returned tree has to stand without either.
std::unique_ptr<ParsedFormula> Parse(std::string_view formula) {
  FormulaCharacterSet set = testing::EnglishSet();
  auto parsed = ParseFormula(set, formula);
  // ASSERT_NE cannot be used here because it returns without a value.
  EXPECT_NE(parsed, nullptr) << formula;
  return parsed;
}

TEST(TokenClass, FunctionsOfEveryClass) {
  struct Case {
    const char* name;
    uint32_t tokenClass;
  };
  // Names match without regard to case but as a whole: VexaNormal2 and VexaOutputs are not taken
  // for the shorter names they begin with and fall to TokenOtherVexaFunction. That class needs the
  // full prefix, so "Vex" is an ordinary function.
  const Case cases[] = {
      {"SUM", TokenOtherFunction},
      {"Vex", TokenOtherFunction},
      {"VexaNormal", TokenDistributionFunction},
      {"VEXANORMAL", TokenDistributionFunction},
      {"vexaBetaGeneralMulti", TokenDistributionFunction},
      {"VexaSimTable", TokenDistributionFunction},
      {"VexaAutoVary", TokenDistributionFunction},
      {"VexaVaryMultiTable", TokenDistributionFunction},
      {"VexaOutput", TokenOutputFunction},
      {"VEXAOUTPUT", TokenOutputFunction},
      {"VexaName", TokenPropertyFunction},
      {"VexaStress", TokenPropertyFunction},
      {"VexaIndepC", TokenPropertyFunction},
      {"VexaMean", TokenStatisticsFunction},
      {"VexaPercentile", TokenStatisticsFunction},
      {"VexaSDS2", TokenOtherVexaFunction},
      {"Vexa", TokenOtherVexaFunction},
      {"VexaNormal2", TokenOtherVexaFunction},
      {"VexaOutputs", TokenOtherVexaFunction},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse("=" + std::string(c.name) + "(1)");
    // The mask has six bits, one for each class of call, so any function is found whatever its
    // class.
    const auto calls = TokenPositions(*parsed, 0x3F00);
    ASSERT_EQ(calls.size(), 1u) << c.name;
    EXPECT_EQ(calls[0].tokenClass, c.tokenClass) << c.name;
  }
}

TEST(TokenPositions, MasksSelectTokensInTreeOrder) {
  const std::string formula = "=VexaOutput(\"x\")+VexaMean(A1)*VexaNormal(10,VexaName(\"n\"))-SUM({1,2},TRUE)";
  const auto parsed = Parse(formula);
  // 15872 is 0x3E00 and 16128 below is 0x3F00; the extra bit, 256, adds calls of the
  // TokenOtherFunction class, here SUM.
  const auto product = TokenPositions(*parsed, 15872);
  ASSERT_EQ(product.size(), 4u);
  EXPECT_EQ(product[0], (TokenPosition{1, At(formula, "+"), TokenOutputFunction}));
  EXPECT_EQ(product[1].tokenClass, uint32_t(TokenStatisticsFunction));
  // The end is exclusive, so the call ends at the offset of the "-" that follows it. The nested
  // VexaName comes after it because a parent precedes its children.
  EXPECT_EQ(product[2], (TokenPosition{At(formula, "VexaNormal"), At(formula, "-"), TokenDistributionFunction}));
  EXPECT_EQ(product[3].tokenClass, uint32_t(TokenPropertyFunction));
  EXPECT_EQ(TokenPositions(*parsed, 16128).size(), 5u);  // with SUM
  const auto references = TokenPositions(*parsed, TokenReference);
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(references[0], (TokenPosition{At(formula, "A1"), At(formula, "A1") + 2, TokenReference}));
  EXPECT_EQ(TokenPositions(*parsed, TokenArray | TokenConstant).size(), 2u);
  EXPECT_EQ(TokenPositions(*parsed, TokenString).size(), 2u);
  // The 10 and the two array items; numbers inside an array are reported as well as the array
  // itself.
  EXPECT_EQ(TokenPositions(*parsed, TokenNumber).size(), 3u);
  EXPECT_EQ(TokenPositions(*parsed, 0).size(), 0u);
}

TEST(FunctionArguments, PositionsAndClassesOfEachArgument) {
  const auto parsed = Parse("=VexaNormal(10,2)");
  EXPECT_EQ(TokenPositions(*parsed, TokenDistributionFunction),
            (std::vector<TokenPosition>{{1, 17, TokenDistributionFunction}}));
  EXPECT_EQ(FunctionArgumentPositions(*parsed, 1),
            (std::vector<TokenPosition>{{12, 14, TokenNumber}, {15, 16, TokenNumber}}));
  // The offset must be exactly where the call starts: 0 is the "=" and 2 lies inside the name.
  EXPECT_FALSE(FunctionArgumentPositions(*parsed, 0).has_value());
  EXPECT_FALSE(FunctionArgumentPositions(*parsed, 2).has_value());

  const std::string formula = "=F( A1 ,1+2,,{1},G())";
  const auto mixed = Parse(formula);
  // An argument's range includes the blanks around it, so " A1 " is 3 to 7, yet it is still
  // classed as a reference. One made of several tokens, such as 1+2, is a TokenGroup. A missing
  // one has an empty range, 12 to 12.
  EXPECT_EQ(FunctionArgumentPositions(*mixed, 1), (std::vector<TokenPosition>{{3, 7, TokenReference},
                                                                              {8, 11, TokenGroup},
                                                                              {12, 12, TokenEmptyArgument},
                                                                              {13, 16, TokenArray},
                                                                              {17, 20, TokenOtherFunction}}));
  // Empty parentheses mean no arguments, although the tree holds an empty one there; a single
  // comma makes two.
  EXPECT_EQ(FunctionArgumentPositions(*mixed, 17), (std::vector<TokenPosition>{}));  // G() has none
  EXPECT_EQ(FunctionArgumentPositions(*Parse("=F(,)"), 1),
            (std::vector<TokenPosition>{{3, 3, TokenEmptyArgument}, {4, 4, TokenEmptyArgument}}));
}

TEST(SpecialFunctions, PropertyCallInsideDistributionCall) {
  const std::string formula = "=VexaNormal(10,2,VexaName(x))";
  const auto parsed = Parse(formula);
  const auto name = SpecialFunctionPositions(*parsed, 1, 0);
  // The index counts the arguments of the distribution call from 0, while the positions are those
  // of the property call's own arguments.
  EXPECT_EQ(name.argumentIndex, 2);
  EXPECT_EQ(name.arguments,
            (std::vector<TokenPosition>{{At(formula, "(x)") + 1, At(formula, "(x)") + 2, TokenReference}}));
  EXPECT_EQ(SpecialFunctionPositions(*parsed, 1, 1).argumentIndex, -1);   // no VexaCollect
  EXPECT_EQ(SpecialFunctionPositions(*parsed, 0, 0).argumentIndex, -1);   // no call at 0
  EXPECT_EQ(SpecialFunctionPositions(*parsed, 1, 12).argumentIndex, -1);  // no such kind
  EXPECT_EQ(SpecialFunctionPositions(*parsed, 1, -1).argumentIndex, -1);
}

TEST(SpecialFunctions, NearestDistributionCallDecidesAndTheLastPropertyCallWins) {
  // Three calls of the same property compete. The one with "a" counts for the outer call, since IF
  // is no distribution call, but a later one replaces it. The one inside VexaUniform belongs to
  // that call.
  const std::string formula = "=VexaNormal(IF(A1,VexaName(\"a\"),0),VexaUniform(0,1,VexaName()),VexaNAME(\"b\",\"c\"))";
  const auto parsed = Parse(formula);
  const auto outer = SpecialFunctionPositions(*parsed, 1, 0);
  EXPECT_EQ(outer.argumentIndex, 2);  // "b": the last one whose nearest distribution call is at offset 1
  ASSERT_EQ(outer.arguments.size(), 2u);
  EXPECT_EQ(outer.arguments[0], (TokenPosition{At(formula, "\"b\""), At(formula, "\"b\"") + 3, TokenString}));
  const auto inner = SpecialFunctionPositions(*parsed, At(formula, "VexaUniform"), 0);
  EXPECT_EQ(inner.argumentIndex, 2);
  // The index of 2 shows that the call was found, so empty arguments and a missing call can be
  // told apart.
  EXPECT_TRUE(inner.arguments.empty());  // VexaName() has no argument
  // IF is no distribution call, so the property call inside it belongs to none.
  EXPECT_EQ(SpecialFunctionPositions(*Parse("=IF(1,VexaName(1))"), 1, 0).argumentIndex, -1);
}

TEST(FormulaDump, OneLinePerTokenIndentedByDepth) {
  // Each level indents the text by two more blanks. Expressions have no text of their own and show
  // "---".
  EXPECT_EQ(DumpFormula(*Parse("=VexaNormal(10,2.5)&\"s\"")),
            "(  1: 23) (Exp) ---\n"
            "(  1: 19) (Fnc)   VexaNormal\n"
            "( 12: 14) (Exp)     ---\n"
            "( 12: 14) (Num)       10\n"
            "( 15: 18) (Exp)     ---\n"
            "( 15: 18) (Num)       2.5\n"
            "( 19: 20) (Opr)   &\n"
            "( 20: 23) (Str)   \"s\"\n");
  // Array items sit directly below the array, without the Exp that a call argument gets. The empty
  // argument of F() still has its Exp and Nul lines, both at 23.
  EXPECT_EQ(DumpFormula(*Parse("={1E300,1E10}+(#N/A)+F()+A1")),
            "(  1: 27) (Exp) ---\n"
            "(  1: 13) (Ary)   {}\n"
            "(  2:  7) (Num)     1e+300\n"
            "(  8: 12) (Num)     1e+10\n"
            "( 13: 14) (Opr)   +\n"
            "( 14: 20) (Par)   ()\n"
            "( 15: 19) (Exp)     ---\n"
            "( 15: 19) (Con)       #N/A\n"
            "( 20: 21) (Opr)   +\n"
            "( 21: 24) (Fnc)   F\n"
            "( 23: 23) (Exp)     ---\n"
            "( 23: 23) (Nul)       ---\n"
            "( 24: 25) (Opr)   +\n"
            "( 25: 27) (Ref)   A1\n");
}

}  // namespace
}  // namespace vxk::parser
