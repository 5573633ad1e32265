#include <gtest/gtest.h>

#include <string>

#include "parser/formula_reformat.h"
#include "parser_test_support.h"

namespace vxk::parser {
namespace {

struct RewriteCase {
  const char* formula;
  const char* result;  // equal to the formula when nothing is rewritten
};

TEST(ReformatToCurrentForm, RewritesOlderForms) {
  const RewriteCase cases[] = {
      {"=VexaName(x)+VexaNormal(10,2)", "=VexaNormal(10,2,VexaName(x))"},
      {"=VexaTnormal(10,2,0,20)", "=VexaNormal(10,2,VexaTruncate(0,20))"},
      {"=VexaTnormal(10,2,0,20,VexaTruncate(1,15))", "=VexaNormal(10,2,VexaTruncate(MAX(0,1),MIN(20,15)))"},
      {"=vexatexpon(5,1)", "=VexaExpon(5,VexaTruncate(1,))"},
      {"=VexaTlognorm(10,2,,9)", "=VexaLognorm(10,2,VexaTruncate(,9))"},
      {"=VexaTpareto2(1,2,3,4,VexaName(\"p\"))", "=VexaPareto2(1,2,VexaName(\"p\"),VexaTruncate(3,4))"},
      // both passes: the property joins first, then the truncated form expands
      {"=VexaName(x)+VexaTnormal(10,2,0,20)", "=VexaNormal(10,2,VexaName(x),VexaTruncate(0,20))"},
      // two joins in one cycle, the text between them copied
      {"=VexaName(a)+VexaNormal(1,2)*VexaCollect()+VexaUniform(0,1)",
       "=VexaNormal(1,2,VexaName(a))*VexaUniform(0,1,VexaCollect())"},
      // a property joined to another property waits for the next cycle
      {"=VexaName(x)+VexaCollect()+VexaNormal(1,2)", "=VexaNormal(1,2,VexaName(x),VexaCollect())"},
      // a call inside a rewritten call waits for the next cycle
      {"=VexaTnormal(VexaTexpon(5,1,9),2,0,20)", "=VexaNormal(VexaExpon(5,VexaTruncate(1,9)),2,VexaTruncate(0,20))"},
      // nothing to do: already current, no system function, not a formula that parses
      {"=VexaNormal(10,2,VexaName(x))", "=VexaNormal(10,2,VexaName(x))"},
      {"=VexaNormal(10,2,VexaTruncate(0,20))", "=VexaNormal(10,2,VexaTruncate(0,20))"},
      {"=SUM(A1:A3)", "=SUM(A1:A3)"},
      {"=VexaName(x)+", "=VexaName(x)+"},
      {"=VexaName(x)+A1", "=VexaName(x)+A1"},
      {"=VexaName(x) +VexaNormal(1,2)", "=VexaName(x) +VexaNormal(1,2)"},
  };
  FormulaCharacterSet set = testing::EnglishSet();
  for (const RewriteCase& c : cases) {
    std::string out = "stale";
    const bool rewritten = ReformatToCurrentForm(set, c.formula, out);
    EXPECT_EQ(out, c.result) << c.formula;
    EXPECT_EQ(rewritten, std::string(c.formula) != c.result) << c.formula;
    std::string again;
    EXPECT_FALSE(ReformatToCurrentForm(set, out, again)) << "not stable: " << out;
  }
}

TEST(ReformatToCurrentForm, WritesTheSetsListSeparator) {
  FormulaCharacterSet set = testing::SemicolonSet();
  std::string out;
  EXPECT_TRUE(ReformatToCurrentForm(set, "=VexaTnormal(10;2;0,5;20;VexaTruncate(1;15))", out));
  EXPECT_EQ(out, "=VexaNormal(10;2;VexaTruncate(MAX(0,5;1);MIN(20;15)))");
  EXPECT_TRUE(ReformatToCurrentForm(set, "=VexaName(x)+VexaNormal(1,5;2)", out));
  EXPECT_EQ(out, "=VexaNormal(1,5;2;VexaName(x))");
}

TEST(ReformatToCurrentForm, LongFormulasAreLeftAlone) {
  FormulaCharacterSet set = testing::EnglishSet();
  const std::string tooLong = "=VexaTnormal(10,2,0,20)+" + std::string(MaxReformatLength, '1');
  std::string out;
  EXPECT_FALSE(ReformatToCurrentForm(set, tooLong, out));
  EXPECT_EQ(out, tooLong);
  // a rewrite that would pass the limit is not made
  std::string nearLimit = "=VexaTexpon(5,1)+";
  nearLimit += std::string(MaxReformatLength - nearLimit.size(), '1');
  EXPECT_FALSE(ReformatToCurrentForm(set, nearLimit, out));
  EXPECT_EQ(out, nearLimit);
}

TEST(ReformatToOldForm, TakesCollectAndCorrmatOutOfTheirCalls) {
  const RewriteCase cases[] = {
      {"=VexaNormal(10,2,VexaCollect())", "=(VexaCollect()+VexaNormal(10,2))"},
      {"=VexaNormal(10,2, VexaCollect())", "=(VexaCollect()+VexaNormal(10,2))"},
      {"=VexaNormal(VexaCorrmat(M,1),10,2)", "=(VexaCorrmat(M,1)+VexaNormal(10,2))"},
      {"=VexaNormal(VexaCollect())", "=(VexaCollect()+VexaNormal())"},
      {"=1+VexaNormal(10,2,VexaCollect(),VexaCorrmat(M,1))*2",
       "=1+(VexaCollect()+(VexaCorrmat(M,1)+VexaNormal(10,2)))*2"},
      {"=VexaNormal(10,VexaUniform(0,1,VexaCollect()))", "=VexaNormal(10,(VexaCollect()+VexaUniform(0,1)))"},
  };
  FormulaCharacterSet set = testing::EnglishSet();
  for (const RewriteCase& c : cases) {
    std::string out;
    EXPECT_TRUE(ReformatToOldForm(set, c.formula, out)) << c.formula;
    EXPECT_EQ(out, c.result) << c.formula;
  }
}

TEST(ReformatToOldForm, LeavesTheOutputAloneWhenNothingChanges) {
  const char* unchanged[] = {
      "=VexaNormal(10,2,VexaName(x))",      // not Collect or Corrmat
      "=VexaCollect()+VexaNormal(10,2)",    // no enclosing distribution call
      "=VexaNormal(10,2,VexaCollect()+0)",  // not a whole argument: no older form
      "=VexaNormal(10,2,VexaCollect(",      // does not parse
  };
  FormulaCharacterSet set = testing::EnglishSet();
  for (const char* formula : unchanged) {
    std::string out = "untouched";
    EXPECT_FALSE(ReformatToOldForm(set, formula, out)) << formula;
    EXPECT_EQ(out, "untouched");
  }
}

}  // namespace
}  // namespace vxk::parser
