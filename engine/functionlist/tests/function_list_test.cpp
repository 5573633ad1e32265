// The function list: one entry per call, Collect inputs first, the formula's fields on every entry and one
// representative per formula; its statuses; a list written by one process and read by another.
#include "function_list.h"

#include "functionlist_fixture.h"

namespace vxk::testing {
namespace {

using functionlist::FunctionListRecord;
using vexa::win::testing::ChildProcess;

// Yields one Collect input, the Normal, and one other input, the Triang, because a Collect call
// marks just the next distribution.
const std::string kCollectFormula = "=VexaCollect()+VexaNormal(10,2)+VexaTriang(1,2,3)";

TEST_F(FunctionListTest, NumbersCollectInputsFirstAndMarksOneEntryPerFormula) {
  // The cases are a plain call, a Collect followed by two distributions, a correlation call before
  // a nested distribution, and a Collect separated from its distribution by a correlation call.
  scan({{"=VexaUniform(0,1)", "[Book1]Sheet1!$B$2", "Price"},
        {kCollectFormula.c_str(), "[Book1]Sheet1!$A$1", "Cost"},
        {"=VexaIndep(\"p\")+VexaNormal(VexaUniform(1,2),1)", "[Book1]Sheet1!$C$3", ""},
        {"=VexaCollect()+VexaIndepc(\"q\")+VexaGamma(1,2)", "[Book1]Sheet2!$A$1", "Rate / 1999"}});
  // The Normal of the second formula and the Gamma of the fourth; the Indepc between Collect and
  // Gamma does not use up the mark.
  EXPECT_EQ(api().getNumVexaCollect(kHandle), 2);
  // Cell, formula and label are the same on the entries of one formula; the call before them and
  // the Y or N after them differ.
  const std::string third = "|[Book1]Sheet1!$C$3|=VexaIndep(\"p\")+VexaNormal(VexaUniform(1,2),1)||";
  const std::string fourth = "|[Book1]Sheet2!$A$1|=VexaCollect()+VexaIndepc(\"q\")+VexaGamma(1,2)|Rate / 1999|";
  // Collect entries come first, then the rest, both in the order found. The Y goes to a formula's
  // first entry in this output order, so the Gamma has it although the Indepc stands earlier in
  // the formula.
  EXPECT_EQ(entries(), (std::vector<std::string>{
                           "VexaNormal(10,2)|[Book1]Sheet1!$A$1|" + kCollectFormula + "|Cost|Y",
                           "VexaGamma(1,2)" + fourth + "Y",
                           "VexaUniform(0,1)|[Book1]Sheet1!$B$2|=VexaUniform(0,1)|Price|Y",
                           "VexaTriang(1,2,3)|[Book1]Sheet1!$A$1|" + kCollectFormula + "|Cost|N",
                           "VexaIndep(\"p\")" + third + "Y",
                           "VexaNormal(VexaUniform(1,2),1)" + third + "N",
                           "VexaUniform(1,2)" + third + "N",
                           "VexaIndepc(\"q\")" + fourth + "N",
                       }));

  // The records in the shared block, in the order the calls were found.
  ASSERT_EQ(state_->functionListCount, 8);
  EXPECT_EQ(state_->functionListCapacity, 1000);
  auto list = correlationRecords<FunctionListRecord>(state_->functionListTable, 8);
  std::vector<int> collect, formula;
  for (const auto& r : list) collect.push_back(r.collect), formula.push_back(r.formulaNumber);
  // Found in the order Uniform, Normal, Triang, Indep, Normal, nested Uniform, Indepc, Gamma: the
  // two ones are the Collect inputs, at positions 1 and 7.
  EXPECT_EQ(collect, (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1}));
  // Formulas are numbered from 0 in the order they were added, and the records of one formula
  // share its number.
  EXPECT_EQ(formula, (std::vector<int>{0, 1, 1, 2, 2, 2, 3, 3}));
}

TEST_F(FunctionListTest, AnswersWithItsStatuses) {
  // getFuncStr is given no length, so the buffer has the full FunctionStringSize.
  std::string buffer(FunctionStringSize, '\0');
  EXPECT_EQ(api().getFuncStr(kHandle, 0, buffer.data()), -3);  // no list
  ASSERT_EQ(api().funcList(kHandle, FuncListStart, "", "", "", ""), 0);
  ASSERT_EQ(api().funcList(kHandle, FuncListComplete, "", "", "", ""), 0);
  EXPECT_EQ(api().getFuncStr(kHandle, 0, buffer.data()), -4);  // complete, but nothing found

  ASSERT_EQ(api().funcList(kHandle, FuncListStart, "", "", "", ""), 0);
  ASSERT_EQ(api().funcList(kHandle, FuncListAdd, "Vexa", kCollectFormula.c_str(), "A1", "Cost"), 0);
  EXPECT_EQ(api().getFuncStr(kHandle, 0, buffer.data()), -2);  // not complete yet
  ASSERT_EQ(api().funcList(kHandle, FuncListComplete, "", "", "", ""), 0);
  // The formula has two entries, so index 1 is the last valid one; 2 and -1 both lie outside the
  // list.
  EXPECT_EQ(api().getFuncStr(kHandle, 1, buffer.data()), 0);
  EXPECT_EQ(api().getFuncStr(kHandle, 2, buffer.data()), -1);
  EXPECT_EQ(api().getFuncStr(kHandle, -1, buffer.data()), -1);

  // Unbalanced parentheses end the formula's scan without an error.
  ASSERT_EQ(api().funcList(kHandle, FuncListAdd, "Vexa", "=VexaPert(1,2,3)+VexaNormal(1,", "A2", ""), 0);
  // Two records from the first formula and the Pert; the Normal that is never closed adds none.
  // The add is accepted although the list was already complete.
  EXPECT_EQ(state_->functionListCount, 3);
  // A formula whose entries would not fit a caller's buffer is refused whole.
  std::string huge = "=VexaNormal(1,2)+" + std::string(FunctionStringSize / 2, '1');
  EXPECT_EQ(api().funcList(kHandle, FuncListAdd, "Vexa", huge.c_str(), "A3", ""), 1);
  // The refused formula leaves no record behind, even though its single call is short and closed.
  EXPECT_EQ(state_->functionListCount, 3);

  ASSERT_EQ(api().funcList(kHandle, FuncListFree, "", "", "", ""), 0);
  EXPECT_EQ(state_->functionListTable, 0u);
  EXPECT_EQ(state_->functionListComplete, 0);
  EXPECT_EQ(api().getNumVexaCollect(kHandle), 0);
  // Back to the status from before the first start, unlike the -4 of a list that exists but is
  // empty.
  EXPECT_EQ(api().getFuncStr(kHandle, 0, buffer.data()), -3);
}

TEST_F(FunctionListTest, GrowsByAThousandRecords) {
  ASSERT_EQ(api().funcList(kHandle, FuncListStart, "", "", "", ""), 0);
  // One formula more than the first block of 1,000 records can hold.
  for (int i = 0; i < 1001; ++i) {
    std::string formula = "=VexaPoisson(" + std::to_string(i) + ")";
    ASSERT_EQ(api().funcList(kHandle, FuncListAdd, "Vexa", formula.c_str(), "A1", ""), 0);
  }
  ASSERT_EQ(api().funcList(kHandle, FuncListComplete, "", "", "", ""), 0);
  EXPECT_EQ(state_->functionListCapacity, 2000);
  std::string buffer(FunctionStringSize, '\0');
  // Index 1000 is the 1,001st record, the one that needed the second thousand.
  ASSERT_EQ(api().getFuncStr(kHandle, 1000, buffer.data()), 0);
  EXPECT_STREQ(buffer.c_str(), "VexaPoisson(1000)|A1|=VexaPoisson(1000)||Y");
}

// The scan in one process, the reading and the substitution in another, through the shared instance.
TEST_F(EngineTest, AListWrittenInOneProcessIsReadInAnother) {
  // Both processes pass this number to init and must get it back; that is how they reach the same
  // instance.
  constexpr int32_t kShared = static_cast<int32_t>(0x80000007u);
  prepareSystemFolder();
  // Each step of the child returns its own exit code, so a failing wait() at the end tells which
  // step went wrong.
  ChildProcess writer([&](ChildProcess::Channel& channel) {
    EngineApi childEngine(systemFolder_);
    FunctionListApi api(childEngine);
    if (childEngine.init(kShared) != kShared) return 1;
    if (api.funcList(kShared, FuncListStart, "", "", "", "") != 0) return 2;
    for (const char* formula : {"=VexaWeibull(2,3)", "=VexaCollect()+VexaLogistic(0,1)+VexaPareto2Multi(1,2)"})
      if (api.funcList(kShared, FuncListAdd, "Vexa", formula, "Sheet1!A1", "Label") != 0) return 3;
    if (api.funcList(kShared, FuncListComplete, "", "", "", "") != 0) return 4;
    // Signals once the list is complete, then holds the instance until the parent has finished
    // reading; freeing it earlier could take the list away.
    channel.notifyParent();
    if (!channel.awaitParent()) return 5;
    return childEngine.free(kShared) == 0 ? 0 : 6;
  });
  ASSERT_TRUE(writer.awaitChild());

  ASSERT_EQ(engine().init(kShared), kShared);
  FunctionListApi api(engine());
  EXPECT_EQ(api.getNumVexaCollect(kShared), 1);
  std::string buffer(FunctionStringSize, '\0');
  std::vector<std::string> read;
  // The loop stops at the first non-zero status, so comparing the whole vector also checks the
  // number of entries.
  for (int32_t i = 0; api.getFuncStr(kShared, i, buffer.data()) == 0; ++i) read.emplace_back(buffer.c_str());
  const std::string second = "|Sheet1!A1|=VexaCollect()+VexaLogistic(0,1)+VexaPareto2Multi(1,2)|Label|";
  // The Logistic was found second but is the Collect input, so it precedes the Weibull of the
  // first formula.
  EXPECT_EQ(read, (std::vector<std::string>{"VexaLogistic(0,1)" + second + "Y",
                                            "VexaWeibull(2,3)|Sheet1!A1|=VexaWeibull(2,3)|Label|Y",
                                            "VexaPareto2Multi(1,2)" + second + "N"}));
  // The reader's substitution numbers by the writer's Collect count.
  api.initChangeString(kShared, "Vexa", "Vexa");
  // The writer's single Collect input holds number 0, so the first other input gets 1, inserted
  // before the arguments 2 and 3.
  EXPECT_STREQ(api.changeString(kShared, "=VexaWeibull(2,3)", ChangeInsertInput), "=VexaWeibull(1,2,3)");

  writer.notifyChild();
  EXPECT_EQ(writer.wait(), 0);
  EXPECT_EQ(engine().free(kShared), 0);
}

}  // namespace
}  // namespace vxk::testing
