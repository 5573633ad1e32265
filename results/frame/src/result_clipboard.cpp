/*
 * Moves cell text and graph pictures between the result windows and the clipboard. A copy empties
 * the clipboard first and then chooses its source by the active subwindow's caption, so a window
 * that no branch recognises puts nothing there. A flag kept in the program decides whether a graph
 * gives statistics text or its picture, and the picture path drops that flag when it ends. A paste
 * ignores captions: it takes the last entry of the activation list and passes each pasted cell to
 * the statistics windows' entry handling.
 */
#include "result_clipboard.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <chrono>
#include <thread>

#include <vexa/ui/clipboard.h>
#include <vexa/ui/grid.h>
#include <vexa/ui/windows.h>

#include "main_window.h"
#include "result_windows.h"
#include "results_program.h"
#include "statistics_windows.h"
#include "text_utilities.h"

namespace vxkrslts {
namespace {

// How long a picture copy holds the thread before the picture flag drops.
constexpr auto kPictureCopyWait = std::chrono::milliseconds(500);

// Goes through QString so that letters beyond ASCII change case too, which a byte-wise conversion
// of UTF-8 would miss.
std::string Upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// The graph whose window shows the active window's caption, or the current graph when none does.
void MakeShownGraphCurrent(GraphWindows& graphs, const std::string& caption) {
  graphs::GraphRegistry& definitions = graphs.definitions();
  for (int32_t index = 0; index <= definitions.graphCount(); ++index) {
    const graphs::ResultGraphRecord& r = definitions.record(index);
    GraphWindow* window = graphs.window(index);
    QMdiSubWindow* frame = window ? ChildFrame(*window) : nullptr;
    // A matching caption is not enough: the record must be open and its frame visible. The first
    // match wins.
    if (r.isClosed == 0 && Upper(r.windowCaption) == Upper(caption) && frame && frame->isVisible()) {
      definitions.setCurrentGraph(index);
      return;
    }
  }
}

void CopyGraphPicture(ResultsProgram& program, const std::string& caption) {
  GraphWindows& graphs = program.graphWindows();
  if (program.serverGraphingActive == 0) MakeShownGraphCurrent(graphs, caption);
  const int32_t current = graphs.definitions().currentGraph();
  // The picture goes to the clipboard from memory: no file in a shared folder for others to replace or read.
  if (GraphWindow* window = graphs.window(current))
    graphs.withMeanMarkersOnTop(current, [&] {
      const std::string svg = window->control().server().svgPicture(window->control().viewId());
      if (!svg.empty()) vexa::ui::setClipboardPicture(svg);
    });
  // The wait blocks the calling thread with the flag still set, even when there was no window to
  // picture.
  std::this_thread::sleep_for(kPictureCopyWait);
  program.copyGraphAsPicture = false;
}

}  // namespace

std::string CopySelectedVisibleCellsOnly(vexa::ui::Grid& grid, bool skipHiddenRows) {
  const vexa::ui::GridBlock block = grid.selectedBlock();
  // A row of -1 marks whole columns, and row2 is then not read: with maxRows() at 50 the rows run
  // from 0 to 50, 51 in all. Columns work the same way.
  const int32_t firstRow = block.row == -1 ? 0 : block.row, lastRow = block.row == -1 ? grid.maxRows() : block.row2;
  const int32_t firstCol = block.col == -1 ? 0 : block.col, lastCol = block.col == -1 ? grid.maxCols() : block.col2;
  std::string text;
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    bool contributed = false;
    for (int32_t col = firstCol; col <= lastCol; ++col) {
      grid.setActiveCell(col, row);
      if (skipHiddenRows ? grid.rowHidden(row) : grid.colHidden(col)) continue;
      text += grid.text(col, row) + '\t';
      contributed = true;
    }
    // Cells "A" and "B" give "A", TAB, "B", TAB, CR. When hidden columns are skipped, a row
    // without visible cells still adds its CR, keeping one line per row.
    if (!skipHiddenRows || contributed) text += '\r';
  }
  // Rows end in CR, so this touches only line feeds from inside cells.
  ReplaceAll(text, "\n", " ");
  return text;
}

void CopyToClipboard(ResultsProgram& program) {
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Hourglass);
  vexa::ui::clearClipboard();
  QMdiArea& area = program.window().childArea();
  QWidget* active = ActiveResultContent(area);
  const std::string caption = area.activeSubWindow() ? area.activeSubWindow()->windowTitle().toStdString() : "";
  if (auto* report = dynamic_cast<ReportWindow*>(active)) {
    if (caption == kSummaryCaption || caption == kDetailedCaption || caption == kDataCaption) {
      report->grid().copy();
    } else if (caption == kSensitivityCaption) {
      vexa::ui::setClipboardText("Rank Inputs for Output " + report->outputListText +
                                 "\tDisplay Significant Inputs Using " + report->displayModeText + "\r" +
                                 CopySelectedVisibleCellsOnly(report->grid(), false));
    } else if (caption == kScenarioCaption) {
      vexa::ui::setClipboardText("Display Groups of Input Values Causing Output Scenarios Using " +
                                 report->displayModeText + "\r" + CopySelectedVisibleCellsOnly(report->grid(), false));
    }
  }
  if (IsGraphCaption(caption) && !program.copyGraphAsPicture) {
    GraphWindows& graphs = program.graphWindows();
    if (GraphWindow* graph = graphs.window(graphs.definitions().currentGraph()))
      vexa::ui::setClipboardText(CopySelectedVisibleCellsOnly(graph->statsGrid(), true));
  }
  // Must stay after the text branch: CopyGraphPicture clears the flag, and the text branch would
  // then run as well and put text over the picture.
  if (program.copyGraphAsPicture) CopyGraphPicture(program, caption);
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
}

void PasteFromClipboard(ResultsProgram& program) {
  const auto& activation = program.windows.activation;
  // Calling back() on an empty list is undefined, hence the test; the null check below covers both
  // an empty list and a null entry.
  ResultWindow* current = activation.empty() ? nullptr : activation.back().data();
  if (!current || (current->kind() != kDetailedWindow && current->kind() != kSummaryWindow)) return;
  current->report()->setFocus();
  // Every pasted cell is an entry as if typed there; cells kept from typing take nothing.
  for (const vexa::ui::GridCell& cell : current->grid().paste())
    EditStatisticsEntry(program, *current, cell.col, cell.row);
}

}  // namespace vxkrslts
