// Substitution runs: leading arguments inserted into the system's function calls and removed again, the
// numbering of the inputs (Collect first), correlation registration and the run's error statuses.
#include <cstring>

#include "functionlist_fixture.h"

namespace vxk::testing {
namespace {

using functionlist::CorrelationGroup;
using functionlist::CorrelationPair;

// Drives substitution runs through the engine's exports and compares the rewritten formulas,
// counts, correlation tables and statuses. The workbook table serves twice: scanWorkbook() feeds
// its formulas to the function list, which counts the Collect inputs, and the tests then rewrite
// the same formulas in the same order. initChangeString opens a run and restarts the numbering,
// change() rewrites one formula, getStringError reports on that formula and endChangeString on the
// run as a whole. Scan and rewriting must keep the table's order and content, because the expected
// numbers depend on both.
struct Rewrite {
  const char* formula;
  const char* inserted;  // after mode 1
};

// One workbook: plain and Multi forms, nesting, several calls per formula, property and correlation
// functions. Two Collect inputs, so the other inputs are numbered from 2.
const Rewrite kWorkbook[] = {
    {"=VexaCollect()+VexaNormal(10,2)+VexaTriang(1,2,3)", "=VexaCollect()+VexaNormal(0,10,2)+VexaTriang(2,1,2,3)"},
    {"=VexaNormalMulti(A1:A3,2)*2", "=VexaNormalMulti(3,A1:A3,2)*2"},
    {"=VexaUniform(VexaPert(1,2,3),10)", "=VexaUniform(4,VexaPert(5,1,2,3),10)"},
    {"=VexaName(\"cost\")+VexaLognorm(5,1)+SUM(B1:B3)", "=VexaName(\"cost\")+VexaLognorm(6,5,1)+SUM(B1:B3)"},
    {"=VexaCollect()+VexaName(\"x\")+VexaExpon(3)", "=VexaCollect()+VexaName(\"x\")+VexaExpon(1,3)"},
    {"=VexaIndep(\"p\")+VexaNormal(0,1)", "=VexaIndep(7,\"p\")+VexaNormal(7,0,1)"},
    {"=VexaDep(\"p\",0.5)+VexaNormal(0,1)", "=VexaDep(8,\"p\",0.5)+VexaNormal(8,0,1)"},
    {"=VexaCorrmat(C1:D2,1)+VexaGamma(2,1)", "=VexaCorrmat(9,C1:D2,1)+VexaGamma(9,2,1)"},
    {"=VexaVaryMulti(1,2,3)+VexaSimtable({1,2})", "=VexaVaryMulti(10,1,2,3)+VexaSimtable(11,{1,2})"},
    {"=VexaBetaGeneral(2,3,0,1)/VexaBeta(2,3)", "=VexaBetaGeneral(12,2,3,0,1)/VexaBeta(13,2,3)"},
    {"=VexaOutput()+A1*2", "=VexaOutput()+A1*2"},
};

class SubstitutionTest : public FunctionListTest {
 protected:
  void scanWorkbook() {
    ASSERT_EQ(api().funcList(kHandle, FuncListStart, "", "", "", ""), 0);
    for (const Rewrite& r : kWorkbook) ASSERT_EQ(api().funcList(kHandle, FuncListAdd, "Vexa", r.formula, "A1", ""), 0);
    ASSERT_EQ(api().funcList(kHandle, FuncListComplete, "", "", "", ""), 0);
  }
  // The first argument is also the number that mode 3 writes into the formula, so some tests pass
  // 17 there and still read the error through kHandle.
  std::string change(int32_t number, const std::string& formula, int16_t mode) {
    return api().changeString(number, formula.c_str(), mode);
  }
};

// Inputs marked by VexaCollect take 0 and 1, the others 2 to 13 in order of appearance. In the
// first formula VexaNormal follows VexaCollect and gets 0, while VexaTriang gets 2; the second
// Collect input, VexaExpon, gets 1 although 2 to 6 are already given out. A correlation function
// repeats the number of the input after it: VexaIndep and its VexaNormal both get 7. VexaCollect,
// VexaName, VexaOutput and SUM get no number.
TEST_F(SubstitutionTest, InsertsInputNumbersCollectFirstAndRemovesThemByteExact) {
  scanWorkbook();
  ASSERT_EQ(api().getNumVexaCollect(kHandle), 2);

  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
  std::vector<std::string> inserted;
  for (const Rewrite& r : kWorkbook) {
    inserted.push_back(change(kHandle, r.formula, ChangeInsertInput));
    EXPECT_EQ(inserted.back(), r.inserted);
    EXPECT_EQ(api().getStringError(kHandle), 0) << r.formula;
  }
  EXPECT_EQ(api().endChangeString(kHandle), 0);
  int32_t count = 0;
  EXPECT_EQ(api().getNumSubstitutedFunctions(kHandle, &count), 0);
  // The 2 Collect inputs and the 12 others; correlation functions are not counted, as they share
  // the number of their input.
  EXPECT_EQ(count, 14);
  EXPECT_EQ(state_->collectSubstitutedCount, 2);
  EXPECT_EQ(state_->otherSubstitutedCount, 12);
  EXPECT_EQ(api().haveCorrelationFunctions(kHandle), 1);
  EXPECT_EQ(state_->pendingIndepPair, -1);

  // Mode 2 takes the numbers out again.
  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
  for (std::size_t i = 0; i < inserted.size(); ++i)
    EXPECT_EQ(change(kHandle, inserted[i], ChangeRemoveOne), kWorkbook[i].formula);
  // The flag was 1 after the inserting run; the new run cleared it, and removal registers nothing.
  EXPECT_EQ(api().haveCorrelationFunctions(kHandle), 0);

  // Mode 3 puts the given number in front of the input number; mode 4 takes both out.
  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
  // A new run numbers from the start again, so the input numbers are 0 and 2 as in mode 1.
  EXPECT_EQ(change(-2147483647, kWorkbook[0].formula, ChangeInsertNumberAndInput),
            "=VexaCollect()+VexaNormal(-2147483647,0,10,2)+VexaTriang(-2147483647,2,1,2,3)");
  for (std::size_t i = 1; i < std::size(kWorkbook); ++i) {
    // The input numbers differ from the table here, since every pass starts a new run; only the
    // round trip back to the bare formula is compared.
    std::string twice = change(17, kWorkbook[i].formula, ChangeInsertNumberAndInput);
    EXPECT_EQ(api().getStringError(kHandle), 0);
    ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);  // removal numbers nothing
    EXPECT_EQ(change(17, twice, ChangeRemoveTwo), kWorkbook[i].formula) << twice;
  }
}

TEST_F(SubstitutionTest, RegistersTheCorrelationFunctionsWithTheInputTheyPrecede) {
  scanWorkbook();
  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
  for (const Rewrite& r : kWorkbook) change(kHandle, r.formula, ChangeInsertInput);

  auto pairs = correlationRecords<CorrelationPair>(state_->correlationPairTable, state_->correlationPairCount);
  // VexaIndep and VexaDep of "p" share one pair record; 7 is the number of the VexaNormal behind
  // VexaIndep.
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_STREQ(pairs[0].name, "p");
  EXPECT_EQ(pairs[0].indepInputNumber, 7);
  EXPECT_EQ(pairs[0].indepCount, 1);
  auto groups = correlationRecords<CorrelationGroup>(state_->correlationGroupTable, state_->correlationGroupCount);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_STREQ(groups[0].name, "C1:D2");
  EXPECT_EQ(groups[0].size, -1);
  // The group is named by the matrix range as written in the formula, and its member 9 is the
  // VexaGamma behind VexaCorrmat.
  EXPECT_EQ(groupMembers(groups[0]), std::vector<int32_t>{9});

  // VexaIndepC/VexaDepC join a group by name; VXK4_RegisterCorrmat adds a matrix member from its formula.
  change(kHandle, "=VexaIndepc(\"g\")+VexaNormal(1,2)", ChangeInsertInput);
  change(kHandle, "=VexaDepc(\"g\",0.3)+VexaNormal(1,2)", ChangeInsertInput);
  // This formula already holds both inserted numbers, and the second, 4, is the input number that
  // joins the group. The range matches C1:D2 without regard to case.
  EXPECT_EQ(api().registerCorrmat(kHandle, "=VexaCorrmat(17,4,c1:d2,2)+VexaNormal(17,4,0,1)"), 0);
  EXPECT_EQ(api().registerCorrmat(kHandle, "=VexaNormal(1,2)"), -1);
  groups = correlationRecords<CorrelationGroup>(state_->correlationGroupTable, state_->correlationGroupCount);
  ASSERT_EQ(groups.size(), 2u);
  // Members stand in order of registration, not sorted.
  EXPECT_EQ(groupMembers(groups[0]), (std::vector<int32_t>{9, 4}));
  EXPECT_STREQ(groups[1].name, "g");
  EXPECT_EQ(groupMembers(groups[1]), (std::vector<int32_t>{14, 15}));
}

TEST_F(SubstitutionTest, ReportsMisplacedAndUnmatchedCorrelationFunctions) {
  struct Case {
    std::vector<const char*> formulas;
    int16_t lastError;  // of the last formula
    int16_t endStatus;
  };
  const std::string longName = "=VexaIndep(\"" + std::string(257, 'n') + "\")+VexaNormal(1,2)";
  // Errors within one formula show up at once: 40 for a matrix function with no input after it, 16
  // for one placed behind its input, 18 for two in front of one input, 1 for the 257-character
  // name. They do not carry over into the end status. Faults that need the whole run appear only
  // at the end: 17 for a VexaDep without its VexaIndep, 20 for a second VexaIndep of the same
  // name.
  const Case cases[] = {
      {{"=VexaCorrmat(A1:B2,1)"}, 40, 0},
      {{"=VexaNormal(1,2)+VexaIndep(\"a\")"}, 16, 0},
      {{"=VexaNormal(1,2)+VexaDepc(\"a\",0.5)"}, 16, 0},
      {{"=VexaIndep(\"a\")+VexaDep(\"a\",0.5)+VexaNormal(1,2)"}, 18, 0},
      {{"=VexaDep(\"b\",0.3)+VexaNormal(1,2)"}, 0, 17},
      {{"=VexaIndep(\"c\")+VexaNormal(1,2)", "=VexaIndep(\"c\")+VexaUniform(0,1)"}, 0, 20},
      {{"=VexaIndep(\"d\")+VexaNormal(1,2)", "=VexaDep(\"d\",-1)+VexaUniform(0,1)"}, 0, 0},
      {{longName.c_str()}, 1, 0},
  };
  for (const Case& c : cases) {
    // Starts each case with no pairs left from the one before.
    ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
    for (const char* formula : c.formulas) change(kHandle, formula, ChangeInsertInput);
    EXPECT_EQ(api().getStringError(kHandle), c.lastError) << c.formulas.back();
    EXPECT_EQ(api().endChangeString(kHandle), c.endStatus) << c.formulas.back();
  }
}

TEST_F(SubstitutionTest, FollowsTheWorkedExamples) {
  // Stands for a scan that found three Collect inputs: numbers 0 to 2 are reserved, so the first
  // other input gets 3. It must be set before the run starts.
  state_->functionListCollectCount = 3;
  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
  EXPECT_EQ(change(kHandle, "=VexaNormal(10,2)", ChangeInsertInput), "=VexaNormal(3,10,2)");
  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
  EXPECT_EQ(change(17, "=VexaNormal(10,2)", ChangeInsertNumberAndInput), "=VexaNormal(17,3,10,2)");
  EXPECT_EQ(change(17, "=VexaNormal(17,3,10,2)", ChangeRemoveTwo), "=VexaNormal(10,2)");
  EXPECT_EQ(change(17, "=VexaNormal(3,10,2)", ChangeRemoveOne), "=VexaNormal(10,2)");
  // Any other mode changes only the prefix.
  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Qexa"), 0);
  // VexaOutput takes no input number and keeps its prefix as well.
  EXPECT_EQ(change(17, "=VexaNormal(10,2)+VexaOutput()", 0), "=QexaNormal(10,2)+VexaOutput()");
  // A semicolon list separator.
  state_->listSeparator = ';';
  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
  EXPECT_EQ(change(kHandle, "=VexaTriang(1;2;3)", ChangeInsertInput), "=VexaTriang(3;1;2;3)");
}

TEST_F(SubstitutionTest, RemovalLeavesArgumentsThatWereNotInserted) {
  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
  // A cell reference, an empty argument list and a fraction are not inserted numbers, so neither
  // removal mode touches them.
  for (const char* formula : {"=VexaNormal(A1,2)", "=VexaNormal()+SUM(1,2)", "=VexaNormal(1.5,2)"}) {
    EXPECT_EQ(change(kHandle, formula, ChangeRemoveOne), formula);
    EXPECT_EQ(change(kHandle, formula, ChangeRemoveTwo), formula);
  }
  // Removal stops at the first argument that is not a whole number: -4 goes, B2 stays, although
  // mode 4 could take two.
  EXPECT_EQ(change(kHandle, "=VexaNormal(-4,B2,2)", ChangeRemoveTwo), "=VexaNormal(B2,2)");
}

TEST_F(SubstitutionTest, AFormulaThatWouldNotFitIsRefusedUntouched) {
  ASSERT_EQ(api().initChangeString(kHandle, "Vexa", "Vexa"), 0);
  // 2,054 characters: the two insertions would take it past 2,055.
  std::string formula = "=VexaNormal(1,2)+VexaNormal(1,2)+" + std::string(2021, '1');
  ASSERT_EQ(formula.size(), 2054u);
  // Each insertion, "0," and "1,", adds two characters, which would make 2,058. The formula is
  // refused as a whole, with no partial rewrite.
  EXPECT_EQ(change(kHandle, formula, ChangeInsertInput), formula);
  EXPECT_EQ(api().getStringError(kHandle), 1);
  int32_t count = -1;
  api().getNumSubstitutedFunctions(kHandle, &count);
  // The refused formula gives back its numbers, which is why VexaPoisson below still gets 0.
  EXPECT_EQ(count, 0);

  // The in-place form leaves the caller's buffer alone on an error and rewrites it otherwise.
  std::vector<char> buffer(SubstitutionBufferSize);
  std::strcpy(buffer.data(), formula.c_str());
  EXPECT_EQ(api().changeStringVB(kHandle, buffer.data(), ChangeInsertInput), 1);
  EXPECT_EQ(formula, buffer.data());
  std::strcpy(buffer.data(), "=VexaPoisson(4)");
  EXPECT_EQ(api().changeStringVB(kHandle, buffer.data(), ChangeInsertInput), 0);
  EXPECT_STREQ(buffer.data(), "=VexaPoisson(0,4)");

  // A formula longer than the buffer is refused before anything is counted.
  EXPECT_EQ(change(kHandle, "=VexaNormal(1,2)+" + std::string(3000, '1'), ChangeInsertInput), "");
  EXPECT_EQ(api().getStringError(kHandle), 1);
  api().getNumSubstitutedFunctions(kHandle, &count);
  EXPECT_EQ(count, 1);
}

TEST_F(SubstitutionTest, TheOlderCountIsCapped) {
  // 40000 does not fit the older export's int16_t and would wrap to -25536 if merely truncated.
  state_->atFunctionCount = 40000;
  int16_t small = 0;
  EXPECT_EQ(api().oldGetNumSubstitutedFunctions(kHandle, &small), 0);
  EXPECT_EQ(small, 32767);
}

}  // namespace
}  // namespace vxk::testing
