/*
 * Keeps a hidden grid of the outputs on the summary window, whose current row says which output
 * and simulation is chosen. OutputList creates it on first use, FillResultsList writes its rows,
 * and the functions after it turn a row into an output and simulation, or back. A new current row
 * recalculates the open results, so code that only refills or resets the list blocks its signals.
 */
#include "output_list.h"

#include <QSignalBlocker>

#include <algorithm>
#include <string>
#include <vector>

#include <vexa/ui/grid.h>

#include "analysis_windows.h"
#include "result_views.h"
#include "result_windows.h"
#include "results_program.h"
#include "vxkrslts/stats/grid_layouts.h"

namespace vxkrslts {
namespace {

constexpr char kOutputListName[] = "ResultList";

// Rows per output: one per simulation when the results are listed by simulation, else one.
int32_t RowsPerOutput(const ResultsProgram& program) {
  const int32_t simulations = std::max(1, program.SimulationCount);
  return program.stored.listBySimulation == 1 && simulations > 1 ? simulations : 1;
}

bool Listed(ResultsProgram& program) { return !Views(program).statistics.empty(); }

// Callers block the list's signals first, because moving the active cell would otherwise run the
// row handler set in OutputList.
void MarkRow(vexa::ui::Grid& list, int32_t row) {
  list.selectBlock(-1, row, -1, row);
  list.setActiveCell(1, row);
}

}  // namespace

vexa::ui::Grid& OutputList(ResultsProgram& program) {
  // The summary report window must exist before the first call; as the Qt parent it owns the list
  // and deletes it.
  ReportWindow& summary = *program.windows.reports[kSummaryWindow]->report();
  if (auto* list = summary.findChild<vexa::ui::Grid*>(kOutputListName)) return *list;
  auto* list = new vexa::ui::Grid(&summary);
  list->setObjectName(kOutputListName);
  list->hide();
  list->setEditable(false);
  // A new current row: the open sensitivity or scenario view follows its output.
  QObject::connect(list, &vexa::ui::Grid::activeCellChanged, list,
                   [&program, list](int, int row, int, int previousRow) {
                     // Moves within a row, or to the heading row, choose no other output. The
                     // blocker lasts until the recalculation ends, so MarkRow cannot start this
                     // handler again.
                     if (row == previousRow || row < 1) return;
                     const QSignalBlocker quiet(list);
                     MarkRow(*list, row);
                     RecalcAllOpenResults(program);
                   });
  return *list;
}

void FillResultsList(ResultsProgram& program) {
  vexa::ui::Grid& list = OutputList(program);
  if (!Listed(program)) return;
  const bool developerKit = Views(program).developerKit;
  const ResultLists& lists = program.lists;
  const int32_t perOutput = RowsPerOutput(program);
  const bool tagged = std::max(1, program.SimulationCount) > 1;
  // Entry 0 of each column is its heading, so an index here is also the grid row, and `rows` is
  // one less than the size.
  std::vector<std::vector<std::string>> columns(3);
  columns[0].push_back(developerKit ? "" : "Cell");
  columns[1].push_back("Name");
  columns[2].push_back(developerKit ? "" : "Current");
  for (int32_t o = 1; o <= lists.OutputCount; ++o)
    for (int32_t s = 1; s <= perOutput; ++s) {
      const OutputResultRecord& output = lists.outputs[static_cast<std::size_t>(o)];
      columns[0].push_back(output.Cell);
      columns[1].push_back((tagged ? "(Sim#" + std::to_string(s) + ") " : "") + output.Name);
      columns[2].push_back(output.Description);
    }
  const QSignalBlocker quiet(&list);
  list.setRedraw(false);
  list.setMaxRows(0);
  list.setMaxCols(2);
  const auto rows = static_cast<int32_t>(columns[0].size()) - 1;
  list.setMaxRows(rows);
  for (int32_t col = 0; col <= 2; ++col)
    for (int32_t row = 0; row <= rows; ++row)
      list.setText(col, row, columns[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)]);
  const OutputListLayout layout = LayoutOutputList(columns, developerKit);
  for (std::size_t col = 0; col < layout.widths.size() && col <= 2; ++col)
    list.setColWidth(static_cast<int32_t>(col), layout.widths[col]);
  list.setText(0, 0, layout.corner);
  list.setRedraw(true);
  if (rows >= 1) MarkRow(list, 1);
}

bool OutputListSelection(ResultsProgram& program, int32_t& output, int32_t& simulation) {
  const vexa::ui::Grid& list = OutputList(program);
  const int32_t row = list.activeRow();
  // Without a current row both arguments are left untouched.
  if (row < 1 || row > list.maxRows()) return false;
  const int32_t perOutput = RowsPerOutput(program);
  // With 3 rows per output, row 5 gives output (5 - 1) / 3 + 1 = 2 and simulation 5 - 3 = 2. This
  // holds only while the listing mode and simulation count are those the list was filled with.
  output = (row - 1) / perOutput + 1;
  simulation = perOutput > 1 ? row - (output - 1) * perOutput : 1;
  return true;
}

void ChooseOutputListRow(ResultsProgram& program, int32_t output, int32_t simulation) {
  vexa::ui::Grid& list = OutputList(program);
  if (list.maxRows() == 0) FillResultsList(program);
  const int32_t perOutput = RowsPerOutput(program);
  // The reverse of OutputListSelection: output 2, simulation 2 at 3 rows per output is row 5.
  const int32_t row = (output - 1) * perOutput + (perOutput > 1 ? std::clamp(simulation, 1, perOutput) : 1);
  if (row < 1 || row > list.maxRows()) return;
  // Signals stay on here, so a new row also recalculates the open results.
  list.setActiveCell(1, row);
}

void ResetOutputListRow(ResultsProgram& program) {
  vexa::ui::Grid& list = OutputList(program);
  if (list.maxRows() < 1) return;
  // Goes back to the first row without a recalculation.
  const QSignalBlocker quiet(&list);
  MarkRow(list, 1);
}

}  // namespace vxkrslts
