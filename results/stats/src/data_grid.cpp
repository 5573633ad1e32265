/*
 * Works out the headings and columns of the data window and splits a column's text into values.
 * DataColumns fixes the order of the columns, and each entry it returns can be handed to
 * DataColumnHeadings for the texts above that column. DataGridShape steers them all, so one shape
 * has to serve for the columns, the row headings and the column headings of a grid.
 */
#include "vxkrslts/stats/data_grid.h"

namespace vxkrslts {
namespace {

// With a single simulation the listing is the plain one, without "(Sim#1) " in the headings, even
// when listing by simulation is asked for.
bool BySimulation(const DataGridShape& shape) { return shape.listBySimulation && shape.simulationCount > 1; }

std::string SimulationPrefix(const DataGridShape& shape, int32_t simulation) {
  return BySimulation(shape) ? "(Sim#" + std::to_string(simulation) + ") " : "";
}

std::string TrimmedRight(std::string text) {
  // For a text of blanks only, the search gives npos, and npos + 1 wraps to 0, so everything is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::vector<EntryVariable> DataColumns(const ResultLists& lists, const DataGridShape& shape) {
  std::vector<EntryVariable> columns;
  const int32_t simulations = BySimulation(shape) ? shape.simulationCount : 1;
  const auto add = [&](bool isInput, std::size_t count) {
    // Record 0 is skipped, and a variable's simulations stand side by side: two outputs in two
    // simulations give 1/1, 1/2, 2/1, 2/2. An empty list adds nothing.
    for (std::size_t v = 1; v < count; ++v)
      for (int32_t s = 1; s <= simulations; ++s) columns.push_back({isInput, static_cast<int32_t>(v), s});
  };
  add(false, lists.outputs.size());
  if (shape.inputsKept) add(true, lists.inputs.size());
  return columns;
}

std::vector<std::string> DataRowHeadings(const DataGridShape& shape) {
  std::vector<std::string> rows = {" ", "Name  ", "Description  ",
                                   shape.developerKit ? "Iteration#" : "Iteration#  /  Cell  "};
  // Filtered values no longer line up with the iterations.
  for (int32_t i = 1; i <= shape.iterationCount; ++i) rows.push_back(shape.filtered ? "  " : std::to_string(i) + "  ");
  return rows;
}

std::array<std::string, kDataHeadingRows> DataColumnHeadings(const ResultLists& lists, const EntryVariable& variable,
                                                             const DataGridShape& shape) {
  // A variable beyond its list falls through both branches and keeps these texts: a blank first
  // row and empty ones below.
  std::array<std::string, kDataHeadingRows> rows{" "};
  const auto fill = [&](const auto& record, const std::string& description, const std::string& cell) {
    if (shape.workbookNames) rows[0] = record.WorkbookName;
    rows[1] = record.Name;
    rows[2] = description;
    rows[3] = shape.sheetNames ? record.SheetName + "!" + cell : cell;
  };
  const auto at = static_cast<std::size_t>(variable.variable);
  const std::string prefix = SimulationPrefix(shape, variable.simulation);
  if (variable.isInput && at < lists.inputs.size()) {
    const InputResultRecord& input = lists.inputs[at];
    fill(input, input.FunctionText + " " + prefix, TrimmedRight(input.Cell));
  } else if (!variable.isInput && at < lists.outputs.size()) {
    const OutputResultRecord& output = lists.outputs[at];
    fill(output, "Output " + prefix, output.Cell);
  }
  return rows;
}

// A carriage return ends a value: "1\r2\r" gives "1" and "2" with no empty value after them, while
// "1\r\r2" keeps the empty one in the middle. Empty text gives no values.
std::vector<std::string> SplitDataText(std::string_view text) {
  std::vector<std::string> values;
  while (!text.empty()) {
    const std::size_t end = text.find('\r');
    values.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return values;
}

}  // namespace vxkrslts
