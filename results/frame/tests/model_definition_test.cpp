/*
 * Checks how ReadModelDefinition turns a model description into result lists and settings. A fake
 * source answers its queries from two vectors that each test fills, and a small holder runs the
 * read and keeps the lists, the settings and the returned change flag. Because the holder keeps
 * its lists, a second read through it is compared with the first, while a new holder starts with
 * no model before it.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "model_definition.h"

namespace vxkrslts {
namespace {

struct FakeOutput {
  std::string name, rangeName, sheet = "Sheet1", book = "Model.xlsx";
};
// The bounds start and end are offsets into the formula, counted from 0 with end exclusive: 1 and
// 17 in "=VexaNormal(10,2)*3" cut out the 16 characters "VexaNormal(10,2)".
struct FakeInput {
  std::string name, formula;
  int32_t start = 0, end = 0;
  int16_t collect = 1;
  std::string sheet = "Sheet1", book = "Model.xlsx";
};

// A model description: outputs in cells $B$1, $B$2 ..., inputs in $A$1, $A$2 ...
class FakeModel : public ModelSource {
 public:
  std::vector<FakeOutput> outputs;
  std::vector<FakeInput> inputs;
  int32_t mode = 2;
  // Numbers count from 1, as the reader asks for them. Only outputInfo fails for these;
  // cellPosition still answers.
  std::vector<int32_t> failingOutputs;

  Counts counts() override { return {static_cast<int32_t>(inputs.size()), static_cast<int32_t>(outputs.size())}; }
  std::optional<OutputInfo> outputInfo(int32_t n) override {
    if (std::find(failingOutputs.begin(), failingOutputs.end(), n) != failingOutputs.end()) return std::nullopt;
    const FakeOutput& o = outputs.at(n - 1);
    return OutputInfo{{1, 1, n}, !o.rangeName.empty(), o.name, o.rangeName};
  }
  std::optional<InputInfo> inputInfo(int32_t n) override {
    const FakeInput& in = inputs.at(n - 1);
    return InputInfo{{1, 1, -n}, in.start, in.end, in.name, in.collect};
  }
  // The sign of the cell tells the two kinds apart, as outputInfo hands out n and inputInfo -n: 2
  // is the second output, $B$2, and -2 the second input, $A$2. Zero belongs to neither and would
  // make at() throw.
  std::optional<CellPosition> cellPosition(const Position& p) override {
    if (p.cell > 0) {
      const FakeOutput& o = outputs.at(p.cell - 1);
      return CellPosition{"$B$" + std::to_string(p.cell), "=1", o.book, o.sheet};
    }
    const FakeInput& in = inputs.at(-p.cell - 1);
    return CellPosition{"$A$" + std::to_string(-p.cell), in.formula, in.book, in.sheet};
  }
  int32_t saveInputSamplesMode() override { return mode; }
};

struct Read {
  ResultLists lists;
  RunSettings settings;
  bool changed = false;
  // Passes the simulation count already in the settings, so a change reported here comes from the
  // model's variables and not from the simulations.
  void from(FakeModel& model) { changed = ReadModelDefinition(model, lists, settings, settings.Simulations); }
};

TEST(ModelDefinition, OneOutputWithARangeNameIsAPlainOutput) {
  FakeModel model;
  model.outputs = {{"Profit", "Results"}};
  Read read;
  read.from(model);
  ASSERT_EQ(read.lists.OutputCount, 1);
  const OutputResultRecord& o = read.lists.outputs[1];
  EXPECT_EQ(o.RangeName, "");
  EXPECT_EQ(o.RangeNumber, 0);
  EXPECT_EQ(o.Cell, "B1");
  EXPECT_EQ(read.lists.OutputRangeCount, 0);
}

TEST(ModelDefinition, AnOutputAloneInItsRangeBecomesPlainWhenTheNextIsRead) {
  struct Case {
    std::vector<FakeOutput> outputs;
    std::vector<std::string> names;
    std::vector<int16_t> ranges;
    std::vector<int32_t> positions;
    int16_t rangeCount;
    std::vector<std::string> members;
  };
  // A range left by its only output keeps its number and its member list: in the first case S is
  // still range 2, the count stays 2 and "1#" remains, though A now has range number 0 and carries
  // the range in its name, "R/ A". Each member is an output number followed by "#".
  const Case cases[] = {
      // A in R, B and C in S.
      {{{"A", "R"}, {"B", "S"}, {"C", "S"}}, {"R/ A", "B", "C"}, {0, 2, 2}, {1, 1, 2}, 2, {"1#", "2#3#"}},
      // A in R, B in no range, C in S: C is the last output and stays in its range.
      {{{"A", "R"}, {"B", ""}, {"C", "S"}}, {"R/ A", "B", "C"}, {0, 0, 2}, {1, 1, 1}, 2, {"1#", "3#"}},
      // Two ranges of two.
      {{{"A", "R"}, {"B", "R"}, {"C", "S"}, {"D", "S"}},
       {"A", "B", "C", "D"},
       {1, 1, 2, 2},
       {1, 2, 1, 2},
       2,
       {"1#2#", "3#4#"}},
  };
  for (const Case& c : cases) {
    FakeModel model;
    model.outputs = c.outputs;
    Read read;
    read.from(model);
    for (std::size_t i = 0; i < c.outputs.size(); ++i) {
      const OutputResultRecord& o = read.lists.outputs[i + 1];
      EXPECT_EQ(o.Name, c.names[i]) << c.names[0] << " output " << i + 1;
      EXPECT_EQ(o.RangeNumber, c.ranges[i]) << c.names[0] << " output " << i + 1;
      EXPECT_EQ(o.PositionInRange, c.positions[i]) << c.names[0] << " output " << i + 1;
      // A range name and a range number go together: the name is empty exactly when the number is
      // 0.
      EXPECT_EQ(o.RangeName.empty(), c.ranges[i] == 0) << c.names[0] << " output " << i + 1;
    }
    EXPECT_EQ(read.lists.OutputRangeCount, c.rangeCount);
    // Entry 0 is skipped because ranges are numbered from 1.
    EXPECT_EQ(std::vector<std::string>(read.lists.RangeMemberLists.begin() + 1, read.lists.RangeMemberLists.end()),
              c.members);
  }
}

TEST(ModelDefinition, InputsFollowTheEnginesSampleMode) {
  FakeModel model;
  model.outputs = {{"Out", ""}};
  model.inputs = {{"Sales", "=VexaNormal(10,2)*3", 1, 17, 1},
                  {"Cost", "=5+VexaUniform(1,2)", 3, 20, 1},
                  {"Tax", "=VexaTriang(1,2,3)", 1, 18, 0}};
  Read all;
  model.mode = 2;
  all.from(model);
  EXPECT_EQ(all.lists.InputCount, 3);
  EXPECT_EQ(all.settings.CollectInputSamples, 1);
  EXPECT_EQ(all.lists.inputs[1].FunctionText, "VexaNormal(10,2)");
  EXPECT_EQ(all.lists.inputs[2].FunctionText, "VexaUniform(1,2)");
  EXPECT_EQ(all.lists.inputs[2].Cell, "A2");

  // Mode 1 leaves out Tax, whose collect flag is 0; mode 2 above listed it all the same.
  Read collected;
  model.mode = 1;
  collected.from(model);
  EXPECT_EQ(collected.lists.InputCount, 2);

  Read none;
  model.mode = 0;
  none.from(model);
  EXPECT_EQ(none.lists.InputCount, 0);
  EXPECT_EQ(none.settings.CollectInputSamples, 0);
}

// A run's results hold no input function: each input is listed once, as an input, and the functions of a
// results file loaded before the run are gone.
TEST(ModelDefinition, ARunMakesNoInputFunction) {
  FakeModel model;
  model.outputs = {{"Out", ""}};
  model.inputs = {{"Sales", "=VexaNormal(10,2)*3", 1, 17, 1}, {"Cost", "=5+VexaUniform(1,2)", 3, 20, 0}};
  model.mode = 2;
  Read read;
  read.lists.inputFunctions.resize(3);  // as a results file left them
  read.from(model);
  EXPECT_EQ(read.lists.InputCount, 2);
  // Emptied means one entry, not none, in keeping with outputs and inputs, whose first record is
  // at index 1.
  EXPECT_EQ(read.lists.inputFunctions.size(), 1u);
}

TEST(ModelDefinition, SheetsAndWorkbooksOfTheModel) {
  FakeModel model;
  model.outputs = {{"A", ""}, {"B", ""}};
  Read one;
  one.from(model);
  EXPECT_EQ(one.lists.SeveralSheets, 0);
  EXPECT_EQ(one.lists.ResultsDocumentName, "Model.xlsx");

  // The outputs alone share one sheet and workbook, so this single input sets both flags; -1
  // stands for true.
  model.inputs = {{"In", "=VexaNormal(1,1)", 1, 16, 1, "Inputs", "Other.xlsx"}};
  Read mixed;
  mixed.from(model);
  EXPECT_EQ(mixed.lists.SeveralSheets, -1);
  EXPECT_EQ(mixed.lists.SeveralWorkbooks, -1);
}

TEST(ModelDefinition, AFailingReadKeepsThePreviousTexts) {
  FakeModel model;
  model.outputs = {{"A", ""}, {"B", ""}};
  model.failingOutputs = {2};
  Read read;
  read.from(model);
  // The read starts with empty lists, so the "A" can only come from output 1, read just before the
  // failing one.
  EXPECT_EQ(read.lists.outputs[2].Name, "A");
}

TEST(ModelDefinition, TheModelChangesWhenItsVariablesOrSimulationsDo) {
  FakeModel model;
  model.outputs = {{"A", ""}, {"B", ""}};
  Read read;
  read.from(model);
  EXPECT_FALSE(read.changed);  // no model before
  read.from(model);
  EXPECT_FALSE(read.changed);
  model.outputs.push_back({"C", ""});
  read.from(model);
  EXPECT_TRUE(read.changed);
  // The number of variables stays at three here: moving one output to another sheet is enough to
  // count as a change.
  model.outputs[0].sheet = "Other";
  read.from(model);
  EXPECT_TRUE(read.changed);
  read.from(model);
  EXPECT_FALSE(read.changed);
  // The model is the same as in the read before, so only the differing simulation count can cause
  // this change.
  EXPECT_TRUE(ReadModelDefinition(model, read.lists, read.settings, read.settings.Simulations + 1));
}

}  // namespace
}  // namespace vxkrslts
