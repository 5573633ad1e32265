// Formulas through the engine's parser as the model program reads and writes them: references split and
// qualified, functions located, distribution and output functions taken apart into their definitions and
// built back, in English syntax and in a syntax whose list separator is ";".
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <vexa/automation/dispatch.h>

#include "engine_link.h"
#include "excel_application.h"
#include "input_definition.h"
#include "internationalization.h"
#include "output_definition.h"
#include "program_fixture.h"
#include "server.h"
#include "vb_util.h"
#include "vxk_lib.h"

namespace vxkmodel {
namespace {

using vexa::automation::Variant;

// Checks the way formulas go from text to definitions and back, mostly by comparing exact strings.
// Rebuilt is the round trip behind the first two tests: it locates the functions, parses each into
// a definition, lets the caller change it, and splices the written text back into the formula. The
// other tests call the single steps directly, and near the end the Server's automation members.
// The list separator is state shared by the engine and Separators(), so the fixture sets it to a
// comma before and after each of its tests. The comparison of whole formulas at the end runs
// without the fixture.
class FormulaTest : public testing::ProgramTest {
 protected:
  // The separator is set after initialised(), so a test starts with comma lists whatever the
  // initialisation left in place.
  void SetUp() override {
    ProgramTest::SetUp();
    initialised();
    UseListSeparator(',');
  }
  // The separators outlive the fixture. A test that ends in the ";" syntax, or stops there at a
  // failed ASSERT, would otherwise hand it on to the next one, so the comma returns before the
  // base class tears down.
  void TearDown() override {
    UseListSeparator(',');
    ProgramTest::TearDown();
  }

  // The spreadsheet's local syntax: "," lists with "." decimals, or ";" lists with "," decimals.
  static void UseListSeparator(char list) {
    const bool semicolon = list == ';';
    // The places in this array matter, and the 6 passed below must match its length. A ';' list
    // gives ; , { } ; . and a ',' list gives , . { } ; , so the list and decimal characters never
    // coincide.
    const int16_t characters[6] = {list, semicolon ? ',' : '.', '{', '}', ';', semicolon ? '.' : ','};
    Engine().SetExcelSpecialCharacters(EngineInstance(), 6, characters);
    // The program's own separators must agree with the engine's; set on one side only, text would
    // be read in one syntax and written in the other.
    Separators().ListSeparator = std::string(1, list);
    Separators().DecimalSeparator = semicolon ? "," : ".";
  }

  // The formula with every function taken apart and built back in the user's syntax.
  static std::string Rebuilt(const std::string& formula, const std::function<void(InputDefinition&)>& change = {}) {
    FormulaFunctionPositions positions;
    EXPECT_EQ(VxkLib::LocateFunctionsInFormula(formula, positions, true), 0) << formula;
    std::string result = formula;
    // From the last function to the first, so that earlier positions stay valid.
    for (int i = positions.DistributionCount() - 1; i >= 0; --i) {
      // A new definition for each function, so no property of one can turn up in the text of
      // another.
      InputDefinition definition;
      const int start = positions.DistributionStart[static_cast<std::size_t>(i)];
      // Parsing reads the original formula while the replacement goes into result. For nested
      // functions the outer one starts first and so is replaced last, over its original range; the
      // inner text must therefore have kept its length, as it does when nothing was changed.
      EXPECT_EQ(definition.ParseVexaFormula(formula, start, true), 0) << formula;
      if (change) change(definition);
      std::string text;
      EXPECT_EQ(definition.GetAtVexaFunctionString(text, true), 0);
      result = ReplaceRange(result, start, positions.DistributionEnd[static_cast<std::size_t>(i)], text);
    }
    // The output function is handled last because it stands in front: replacing the distributions
    // moves only text behind it, so its own positions still hold in result. One that ends behind
    // the last distribution would have moved, and is reported instead. A formula with an output
    // needs at least one distribution here, since back() is called on their ends.
    if (positions.HasOutput && positions.OutputEnd > positions.DistributionEnd.back()) {
      ADD_FAILURE() << "the table puts outputs first";
    } else if (positions.HasOutput) {
      OutputDefinition output;
      EXPECT_EQ(output.ParseVexaFormula(result, positions.OutputStart), 0);
      std::string text;
      EXPECT_EQ(output.GetAtVexaFunctionString(text, true), 0);
      result = ReplaceRange(result, positions.OutputStart, positions.OutputEnd, text);
    }
    return result;
  }
};

// An unchanged definition must give back its source text, including odd spacing such as "( 10 ,2
// ,", and not a tidied version. Otherwise merely reading a cell would alter its formula.
TEST_F(FormulaTest, AFormulaReadAndWrittenBackUnchangedIsByteIdentical) {
  struct Case {
    char list;
    const char* formula;
  };
  const Case cases[] = {
      {',', "=VexaNormal(10,2)"},
      {',', "=VexaNormal( 10 ,2 , VexaName(\"Sales\") ,VexaLock())*A1"},
      {',', "=VexaOutput(\"Profit\",\"Totals\",2)+VexaNormal(1.50,1,VexaStress(0.1,0.9))"},
      {',', "=A1+VexaTriang(1,2,3,VexaCorrmat(M,2))+VexaUniform(0,1,VexaCollect(),VexaShift(2))"},
      {',', "=VexaDiscrete({1,2,3},{0.2,0.3,0.5},VexaName(B5))"},
      {',', "=IF(A1>0,VexaNormal(VexaUniform(1,2),1),0)"},
      {';', "=VexaNormal(10;2)"},
      {';', "=VexaOutput(;\"Summen\";3)+VexaNormal(1,5;2;VexaName(\"Umsatz\");VexaLock())"},
      {';', "=VexaTriang(1;2;3;VexaTruncate(1,5;2,5);VexaCorrmat('[Book 2.xlsx]Matrix'!M;2))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    // Set for each case, because the case before may have left the other syntax.
    UseListSeparator(c.list);
    EXPECT_EQ(Rebuilt(c.formula), c.formula);
    // A property changed and changed back is no change.
    EXPECT_EQ(Rebuilt(c.formula, [](InputDefinition& d) { d.Locked = !d.Locked, d.Locked = !d.Locked; }), c.formula);
  }
}

// After a change the whole function is written anew: arguments are joined by the list separator
// and a space, so "10,1" becomes "10, 1", while the inside of a kept property function such as
// VexaStress(0.1,0.9) stays as it was.
TEST_F(FormulaTest, AChangedDefinitionWritesItsPropertyFunctionsAfterTheParameters) {
  struct Case {
    char list;
    const char* function;
    // Rebuilt applies this to every distribution of the formula; each case has just one.
    std::function<void(InputDefinition&)> change;
    const char* written;
  };
  // Property functions come out in a fixed order, not the source's: Truncate before Shift is
  // written as Shift, Truncate, Collect. A name that is a cell reference stays unquoted, quotes
  // inside a name are doubled, and kNoValue removes the name function. In the last case the
  // missing second argument is written as an empty place, so that VexaLock() does not slip into
  // it.
  const Case cases[] = {
      {',', "=VexaNormal(10, 1, VexaName(\"Sales\"), VexaLock())", [](InputDefinition& d) { d.Collect = true; },
       "=VexaNormal(10, 1, VexaName(\"Sales\"), VexaLock(), VexaCollect())"},
      {';', "=VexaNormal(10;1)", [](InputDefinition& d) { d.Name = "Umsatz"; },
       "=VexaNormal(10; 1; VexaName(\"Umsatz\"))"},
      {',', "=VexaTriang(1,2,3,VexaCorrmat(M,2))", [](InputDefinition& d) { d.Locked = true; },
       "=VexaTriang(1, 2, 3, VexaLock(), VexaCorrmat(M,2))"},
      // The stress argument stays through a rename.
      {',', "=VexaNormal(10,1,VexaStress(0.1,0.9))", [](InputDefinition& d) { d.Name = "X"; },
       "=VexaNormal(10, 1, VexaName(\"X\"), VexaStress(0.1,0.9))"},
      {',', "=VexaNormal(10,1,VexaName(A5))", [](InputDefinition& d) { d.Locked = true; },
       "=VexaNormal(10, 1, VexaName(A5), VexaLock())"},
      {',', "=VexaNormal(10,1,VexaName(\"Old\"))", [](InputDefinition& d) { d.Name = VxkLib::kNoValue; },
       "=VexaNormal(10, 1)"},
      {',', "=VexaNormal(10,1)", [](InputDefinition& d) { d.Name = "Say \"hi\""; },
       "=VexaNormal(10, 1, VexaName(\"Say \"\"hi\"\"\"))"},
      {',', "=VexaUniform(0,1,VexaTruncate(0.2,0.8),VexaShift(3))", [](InputDefinition& d) { d.Collect = true; },
       "=VexaUniform(0, 1, VexaShift(3), VexaTruncate(0.2,0.8), VexaCollect())"},
      {',', "=VexaNormal(10)", [](InputDefinition& d) { d.Locked = true; }, "=VexaNormal(10, , VexaLock())"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    UseListSeparator(c.list);
    EXPECT_EQ(Rebuilt(c.function, c.change), c.written);
  }
}

TEST_F(FormulaTest, ADefinitionReadsTheArgumentsAndPropertiesOfItsFunction) {
  InputDefinition definition;
  // The 2 is where the function starts, counted from 1 with the "=" included.
  ASSERT_EQ(definition.ParseVexaFormula("=VexaNormal(10, 1, VexaName(\"Sales\"), VexaLock())", 2, true), 0);
  EXPECT_EQ(definition.distID(), 25);
  EXPECT_EQ(definition.ArgTexts(), (std::vector<std::string>{"10", "1"}));
  EXPECT_EQ(definition.Name, "Sales");
  EXPECT_TRUE(definition.Locked);
  EXPECT_FALSE(definition.Collect);
  EXPECT_TRUE(definition.CorrelationString.empty());

  // The same definition is parsed again on purpose, to show that Locked is reset. The function
  // starts at 4, behind "=2*".
  ASSERT_EQ(definition.ParseVexaFormula("=2*VexaTriang(1,2,3,VexaCorrmat(M,2),VexaName(A5))", 4, true), 0);
  EXPECT_EQ(definition.CorrelationString, "VexaCorrmat(M,2)");
  // A name taken from a cell is kept with a leading "=", which tells the reference A5 apart from
  // the literal text "A5".
  EXPECT_EQ(definition.Name, "=A5");
  EXPECT_FALSE(definition.Locked) << "nothing of an earlier parse survives";

  // A fit link to a project that is not open keeps its source and writes no tab.
  ASSERT_EQ(definition.ParseVexaFormula("=VexaNormal(1,2,VexaFit(123,45,\"Best K-S\"))", 2, true), 0);
  EXPECT_EQ(definition.SourceType, kSourceFitLink);
  EXPECT_EQ(definition.ReferencedTab, nullptr);

  // The code depends on the function at the given start: an unknown name is an invalid
  // distribution even though a valid one follows, and a missing closing bracket means the text
  // cannot be parsed at all.
  EXPECT_EQ(definition.ParseVexaFormula("=VexaFoo(1)+VexaNormal(1,2)", 2, true), errors::InvalidDistribution);
  EXPECT_EQ(definition.ParseVexaFormula("=VexaNormal(1,2", 2, true), errors::FormulaNotParsed);
}

TEST_F(FormulaTest, ReferencesAreSplitAndQualified) {
  ExcelRefParts parts;
  ASSERT_TRUE(VxkLib::SplitExcelRef("'[Book1.xls]Sheet 1'!$B$7", parts));
  EXPECT_EQ(parts.Workbook, "Book1.xls");
  EXPECT_EQ(parts.Sheet, "Sheet 1");
  // The "$" signs of the reference are dropped: $B$7 gives B7.
  EXPECT_EQ(parts.Cell, "B7");
  EXPECT_FALSE(VxkLib::SplitExcelRef("  ", parts));

  std::string qualified;
  // The workbook and sheet passed in fill only what a reference lacks. A1 takes both, Other!B2
  // keeps its sheet and takes the workbook, and a reference that has both is left alone.
  ASSERT_EQ(VxkLib::QualifyReferences("=A1+Other!B2", qualified, "Book1.xls", "Main"), 0);
  EXPECT_EQ(qualified, "='[Book1.xls]Main'!A1+'[Book1.xls]Other'!B2");
  ASSERT_EQ(VxkLib::QualifyReferences("='[B.xls]S'!A1", qualified, "Book1.xls", "Main"), 0);
  EXPECT_EQ(qualified, "='[B.xls]S'!A1");

  // More references than a fixed buffer of 32 would hold.
  std::string many = "=A1", expected = "='[W]S'!A1";
  for (int row = 2; row <= 40; ++row) {
    many += "+A" + std::to_string(row);
    expected += "+'[W]S'!A" + std::to_string(row);
  }
  ASSERT_EQ(VxkLib::QualifyReferences(many, qualified, "W", "S"), 0);
  EXPECT_EQ(qualified, expected);
}

TEST_F(FormulaTest, FunctionsAreLocatedAndTheirArgumentsSplit) {
  const std::string formula = "=VexaOutput()+VexaNormal(1,2)*VexaUniform(0,1)";
  FormulaFunctionPositions positions;
  ASSERT_EQ(VxkLib::LocateFunctionsInFormula(formula, positions, true), 0);
  // Positions count from 1 and the end is the closing bracket itself. VexaOutput() fills
  // characters 2 to 13 and "+" is 14, so VexaNormal(1,2) with its 15 characters runs from 15 to
  // 29.
  EXPECT_EQ(positions.DistributionStart, (std::vector<int>{15, 31}));
  EXPECT_EQ(positions.DistributionEnd, (std::vector<int>{29, 46}));
  EXPECT_TRUE(positions.HasOutput);
  EXPECT_EQ(positions.OutputStart, 2);
  EXPECT_EQ(positions.OutputEnd, 13);
  // Blank text is no error, and the positions left by the call before are cleared.
  ASSERT_EQ(VxkLib::LocateFunctionsInFormula("  ", positions, true), 0);
  EXPECT_EQ(positions.DistributionCount(), 0);

  // Many distribution functions in one formula are all found.
  std::string many = "=0";
  for (int i = 0; i < 40; ++i) many += "+VexaUniform(0,1)";
  ASSERT_EQ(VxkLib::LocateFunctionsInFormula(many, positions, true), 0);
  EXPECT_EQ(positions.DistributionCount(), 40);

  std::string name;
  std::vector<std::string> arguments;
  // The text must be one whole call and nothing else: spaces around arguments are trimmed, while a
  // missing name or anything behind the closing bracket is refused.
  ASSERT_EQ(VxkLib::SplitFunctionArguments("VexaNormal(10, 2)", false, name, arguments), 0);
  EXPECT_EQ(name, "VexaNormal");
  EXPECT_EQ(arguments, (std::vector<std::string>{"10", "2"}));
  EXPECT_EQ(VxkLib::SplitFunctionArguments("(10, 2)", false, name, arguments), errors::FormulaNotParsed);
  EXPECT_EQ(VxkLib::SplitFunctionArguments("VexaNormal(1,2)+SUM(3)", false, name, arguments), errors::FormulaNotParsed);

  OutputDefinition output;
  ASSERT_EQ(output.ParseVexaFormula("=VexaOutput(\"Profit\",,3)", 2), 0);
  EXPECT_EQ(output.Name, "Profit");
  EXPECT_EQ(output.RangeName, "") << "an empty range argument is no range";
  EXPECT_EQ(output.RangePosition, 3);
  ASSERT_EQ(output.ParseVexaFormula("=VexaOutput(B2)", 2), 0);
  EXPECT_EQ(output.Name, "=B2");
}

// WrapInOutputFunction rewrites the formula in place. A formula loses its "=" and follows " + ",
// an empty cell becomes the output function alone, a number is added as it is, and other text is
// put in quotes.
TEST_F(FormulaTest, AnOutputFunctionIsWrittenAndPutInFrontOfAFormula) {
  struct Case {
    const char* formula;
    const char* name;
    const char* range;
    int32_t position;
    const char* wrapped;
  };
  // An empty range with position -1 writes neither argument. A name of a single tab counts as no
  // name, and its place stays empty so that the range remains the second argument.
  const Case cases[] = {
      {"=A1*2", "Profit", "", -1, "=VexaOutput(\"Profit\") + A1*2"},
      {"", "Profit", "", -1, "=VexaOutput(\"Profit\")"},
      {"5", "Profit", "", -1, "=VexaOutput(\"Profit\") + 5"},
      {"abc", "Profit", "", -1, "=VexaOutput(\"Profit\") + \"abc\""},
      {"=A1", "\t", "Totals", 3, "=VexaOutput(,\"Totals\",3) + A1"},
  };
  for (const Case& c : cases) {
    std::string formula = c.formula;
    EXPECT_EQ(AddOutput::WrapInOutputFunction(formula, c.name, c.range, c.position, false), 0);
    EXPECT_EQ(formula, c.wrapped);
  }
  // A formula that already has an output function is refused and must come back untouched.
  std::string formula = "=VexaOutput()+1";
  EXPECT_EQ(AddOutput::WrapInOutputFunction(formula, "X", "", -1, false), errors::FormulaHasOutput);
  EXPECT_EQ(formula, "=VexaOutput()+1");

  OutputDefinition output;
  output.RangeName = "Totals";
  output.RangePosition = 2;
  std::string text;
  ASSERT_EQ(output.GetAtVexaFunctionString(text, false), 0);
  EXPECT_EQ(text, "VexaOutput(,\"Totals\",2)");
}

TEST_F(FormulaTest, ThePositionOfACharacterFindsTheInnermostDistribution) {
  const std::string formula = "=VexaNormal(VexaUniform(1,2),3)+VexaSimtable({1,2})";
  InputDefinition definition;
  int start = 0, end = 0;
  ASSERT_TRUE(VxkLib::FindDistributionAtPosition(formula, 14, start, end, definition));
  // The start counts from 1 and the end is inclusive, whereas TokenText takes a start from 0 and
  // an end just past the text. Only the start therefore needs the minus one: 13 and 28 become 12
  // and 28, the 16 characters of the inner call.
  EXPECT_EQ(VxkLib::TokenText(formula, start - 1, end), "VexaUniform(1,2)");
  EXPECT_EQ(definition.ArgTexts(), (std::vector<std::string>{"1", "2"}));
  // The inner call ends at character 28, so this position lies behind it but still within
  // VexaNormal.
  ASSERT_TRUE(VxkLib::FindDistributionAtPosition(formula, 29, start, end, definition));
  EXPECT_EQ(start, 2) << "the outer function around its last argument";
  EXPECT_FALSE(VxkLib::FindDistributionAtPosition(formula, 36, start, end, definition)) << "a simulation table";
  EXPECT_FALSE(VxkLib::FindDistributionAtPosition(formula, 0, start, end, definition));
}

// The server's members that work on formulas alone.
TEST_F(FormulaTest, TheServerIdentifiesTheFunctionsOfAFormulaAndWrapsFormulas) {
  Server server(program_);
  // The answers come back in these by-reference arguments; the call itself returns only the error
  // code.
  Variant converted, isOutput, outputName, outputStart, outputFunction, inputCount, inputNames, inputStarts,
      inputFunctions;
  using vexa::automation::byRef;
  const Variant code = vexa::automation::call(
      server, "IdentifyVexaFunctionsInFormula",
      {"=VexaNormal(1,2,VexaName(\"A\"))+VexaUniform(0,1)", byRef(converted), byRef(isOutput), byRef(outputName),
       byRef(outputStart), byRef(outputFunction), byRef(inputCount), byRef(inputNames), byRef(inputStarts),
       byRef(inputFunctions)});
  EXPECT_EQ(code, Variant(int16_t(0)));
  EXPECT_EQ(isOutput, Variant(false));
  EXPECT_EQ(inputCount, Variant(int16_t(2)));
  // Each name ends with a null character and a function without a name gives a tab. The length is
  // passed explicitly, because a string built from the bare literal would stop at the first null.
  EXPECT_EQ(inputNames, Variant(std::string("A\0\t\0", 4)));
  // 29 characters and 16 characters, each followed by a null, make 47.
  EXPECT_EQ(inputFunctions, Variant(std::string("VexaNormal(1,2,VexaName(\"A\"))\0VexaUniform(0,1)\0", 47)));
  // The array of starts is indexed from 1, so this is the first function, right behind the "=".
  EXPECT_EQ(inputStarts.array().at({1}), Variant(int16_t(2)));

  const Variant old = vexa::automation::call(
      server, "IdentifyVexaFunctionsInFormula",
      {"=VexaOutput(\"P\")+VexaTnormal(10,2,0,20)", byRef(converted), byRef(isOutput), byRef(outputName),
       byRef(outputStart), byRef(outputFunction), byRef(inputCount), byRef(inputNames), byRef(inputStarts),
       byRef(inputFunctions)});
  EXPECT_EQ(old, Variant(int16_t(0)));
  // The older function is rewritten in the converted formula: its last two arguments, 0 and 20,
  // become the bounds of a VexaTruncate on a plain VexaNormal.
  EXPECT_EQ(converted, Variant("=VexaOutput(\"P\")+VexaNormal(10,2,VexaTruncate(0,20))"));
  EXPECT_EQ(isOutput, Variant(true));
  EXPECT_EQ(outputName, Variant("P"));
  EXPECT_EQ(outputFunction, Variant("VexaOutput(\"P\")"));

  // The formula is both input and result, so it is passed by reference and replaced by the wrapped
  // text.
  Variant formula("=A1*2");
  EXPECT_EQ(vexa::automation::call(server, "AddVexaOutputToFormula", {byRef(formula), "Profit", "", int32_t(-1)}),
            Variant(int16_t(0)));
  EXPECT_EQ(formula, Variant("=VexaOutput(\"Profit\") + A1*2"));
}

// A cell's formula as the spreadsheet gives it back against the text the model keeps: spaces between tokens and
// the case of names do not make another formula; text in quotes, the intersection's space and any other token do.
TEST(SameFormulaTest, OnlyTheTokensCount) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The vector type is spelled out because a range-for cannot deduce an element type from nested
  // braces. Of the cases with "A1:B2 B1:B3", doubling the space changes nothing, but removing it
  // joins two references and makes another formula.
  for (const Case& c : std::vector<Case>{
           {"=VexaNormal(10,2), VexaLock()", "=VexaNormal(10,2),VexaLock()", true},
           {"=VexaNormal( 10 , 2 )", "=vexanormal(10,2)", true},
           {"= A1 + $B$2", "=a1+$b$2", true},
           {"=A1&\"a b\"", "=A1&\"ab\"", false},
           {"=A1&\"x\"", "=A1&\"X\"", false},
           {"=SUM(A1:B2 B1:B3)", "=SUM(A1:B2B1:B3)", false},
           {"=SUM(A1:B2 B1:B3)", "=SUM(A1:B2  B1:B3)", true},
           {"='My Sheet'!A1", "='MySheet'!A1", false},
           {"=VexaNormal(10,2)", "=VexaNormal(10,3)", false},
       })
    EXPECT_EQ(SameFormula(c.a, c.b), c.same) << c.a << " | " << c.b;
}

}  // namespace
}  // namespace vxkmodel
