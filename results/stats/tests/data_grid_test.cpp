// The data window's columns, headings and the engine's column text.
#include <gtest/gtest.h>

#include "vxkrslts/stats/data_grid.h"

namespace vxkrslts {
namespace {

// Checks the data window's column order and its texts against one small set of results. The lists
// keep their variables from index 1, so sizes 3 and 2 give two outputs and one input, with slot 0
// as a placeholder. The same lists go to DataColumns for the order and to DataColumnHeadings for
// the texts, while the row headings depend on the shape alone. SplitDataText is checked separately
// on literal strings.
ResultLists TwoOutputsOneInput() {
  ResultLists lists;
  lists.outputs.resize(3);
  lists.inputs.resize(2);
  lists.outputs[1].Name = "Profit";
  lists.outputs[1].Cell = "B14";
  lists.outputs[1].SheetName = "Model";
  lists.outputs[1].WorkbookName = "book.xlsx";
  lists.inputs[1].Name = "Demand";
  lists.inputs[1].Cell = "C3  ";
  lists.inputs[1].FunctionText = "VexaNormal(10,2)";
  return lists;
}

TEST(DataGridTest, ColumnsGoByOutputThenInputWithSimulationsInnermostInTheBySimulationLayout) {
  const ResultLists lists = TwoOutputsOneInput();
  struct Case {
    DataGridShape shape;
    std::vector<std::tuple<bool, int32_t, int32_t>> columns;  // input, variable, simulation
  };
  const Case cases[] = {
      {{.simulationCount = 2, .listBySimulation = true, .inputsKept = true},
       {{false, 1, 1}, {false, 1, 2}, {false, 2, 1}, {false, 2, 2}, {true, 1, 1}, {true, 1, 2}}},
      {{.simulationCount = 2, .listBySimulation = false, .inputsKept = true},  // simulation 1 only
       {{false, 1, 1}, {false, 2, 1}, {true, 1, 1}}},
      {{.simulationCount = 1, .inputsKept = false}, {{false, 1, 1}, {false, 2, 1}}},  // no samples kept
  };
  for (const Case& c : cases) {
    std::vector<std::tuple<bool, int32_t, int32_t>> got;
    // The columns are flattened to tuples so that one comparison checks their order as well as
    // their content.
    for (const EntryVariable& v : DataColumns(lists, c.shape)) got.emplace_back(v.isInput, v.variable, v.simulation);
    EXPECT_EQ(got, c.columns);
  }
}

TEST(DataGridTest, HeadingsNameTheVariableAndTheIterations) {
  const ResultLists lists = TwoOutputsOneInput();
  DataGridShape shape{.simulationCount = 2, .iterationCount = 3, .listBySimulation = true, .sheetNames = true};
  EXPECT_EQ(DataColumnHeadings(lists, {false, 1, 2}, shape),
            (std::array<std::string, 4>{" ", "Profit", "Output (Sim#2) ", "Model!B14"}));
  // With workbook names on, the first heading is the record's workbook name, empty here because
  // the input has none. With sheet names off the cell stands alone, without its trailing blanks.
  shape.workbookNames = true;
  shape.sheetNames = false;
  EXPECT_EQ(DataColumnHeadings(lists, {true, 1, 1}, shape),
            (std::array<std::string, 4>{"", "Demand", "VexaNormal(10,2) (Sim#1) ", "C3"}));
  EXPECT_EQ(DataRowHeadings(shape), (std::vector<std::string>{" ", "Name  ", "Description  ", "Iteration#  /  Cell  ",
                                                              "1  ", "2  ", "3  "}));
  // Filtered values no longer line up with the iterations.
  shape.filtered = true;
  // The row for iteration 3 stays, but its number is blanked.
  EXPECT_EQ(DataRowHeadings(shape).back(), "  ");
  EXPECT_STREQ(DataCaption(true), "Simulation Data: Filtered");
  EXPECT_STREQ(DataCaption(false), "Data");
}

TEST(DataGridTest, TheEnginesTextIsOneValuePerCarriageReturn) {
  // A carriage return ends a value, so the last one does not add an empty fifth entry.
  EXPECT_EQ(SplitDataText("3\r2,50000\rError\rFiltered\r"),
            (std::vector<std::string>{"3", "2,50000", "Error", "Filtered"}));
  EXPECT_EQ(SplitDataText("1\r2"), (std::vector<std::string>{"1", "2"})) << "cut short by the engine";
  EXPECT_TRUE(SplitDataText("").empty());
}

}  // namespace
}  // namespace vxkrslts
