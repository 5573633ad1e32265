/*
 * Swaps the formulas of cells with inputs for their working formulas before a run and puts the
 * user's back afterwards. InitialiseAllCellFormulas first numbers the index markers, then walks
 * the cells with InitialiseCellStep; RestoreAllCellFormulas walks them again with RestoreCellStep.
 * Each cell's formulaWritten flag tells the restore which cells to touch, so a set-up broken off
 * halfway can be undone the same way. The inventory's cellsWritten count links the two walks and
 * feeds their progress messages.
 */
#include "cell_formulas.h"

#include <cctype>
#include <string>

#include <vexa/win/clock.h>
#include <vexa/win/message_box.h>

#include "call_excel.h"
#include "spreadsheet_calls.h"

namespace kestra {

bool ManualCalculationFlag = false;
bool CorrelationErrorFlag = false;

namespace {

// Tick counts of the last messages, which hold the status bar to about one update a second.
uint32_t lastInitialiseMessage = 0;
int32_t restoredCells = 0;
uint32_t lastRestoreMessage = 0;

// xlAbort with FALSE: whether Esc was pressed, clearing the pending break.
bool EscPressed() {
  XLOPER result{};
  CallExcel(xlAbort, &result, 1, MakeTempBool(0));
  const bool pressed = TypeOf(result) == xltypeBool && result.val.xbool != 0;
  FreeXloper(&result);
  return pressed;
}

// The mode is set once and the flag then spares the call for each further cell. Whoever restores
// the mode must clear the flag too, or the next run would not switch to manual.
void EnsureManualCalculation() {
  if (ManualCalculationFlag) return;
  SetCalculationMode(3);
  ManualCalculationFlag = true;
}

int16_t InitialiseCellStep(ModelInventory& inventory, InventoryCell& cell) {
  const uint32_t now = vexa::win::tickCount();
  // Cleared before the write, so that afterwards it speaks for this cell alone.
  CorrelationErrorFlag = false;
  bool written = false;
  const int16_t result = InitialiseCellFormula(cell, written);
  if (result == 0 && written) ++inventory.cellsWritten;
  // Within a second of the last message, both the message and the Esc test are skipped, except
  // when the count reaches its total, so the final figure is shown. Unsigned subtraction stays
  // right when the tick count wraps.
  if (now - lastInitialiseMessage < 1000 && inventory.cellsWritten != inventory.cellsWithInputs)
    return CorrelationErrorFlag ? int16_t{44} : result;
  const std::string text = std::to_string(inventory.cellsWritten) + " of " + std::to_string(inventory.cellsWithInputs) +
                           " cells with inputs initialized.  Press Esc to cancel.";
  ShowStatusMessage(text.c_str());
  lastInitialiseMessage = now;
  if (EscPressed() || CorrelationErrorFlag) return 44;
  return result;
}

int16_t RestoreCellStep(ModelInventory& inventory, InventoryCell& cell) {
  const uint32_t now = vexa::win::tickCount();
  if (cell.formulaWritten) {
    RestoreCellFormula(cell);
    ++restoredCells;
  }
  if (now - lastRestoreMessage >= 1000) {
    const std::string text =
        std::to_string(restoredCells) + " of " + std::to_string(inventory.cellsWritten) + " cells with inputs reset.";
    ShowStatusMessage(text.c_str());
    lastRestoreMessage = now;
    // The answer is not looked at: Esc must not stop a restore, or working formulas would stay in
    // the user's cells. RestoreAllCellFormulas clears the pending break at the end.
    CallExcel(xlAbort, nullptr, 0);
  }
  return 0;
}

}  // namespace

void ReplaceIndexMarker(InventoryCell& cell, int32_t creationIndex, int32_t finalIndex) {
  const std::string marker = kIndexMarker + std::to_string(creationIndex);
  const std::string replacement = std::to_string(finalIndex);
  std::string& formula = cell.workingFormula;
  auto find = [&] {
    for (std::size_t at = formula.find(marker); at != std::string::npos; at = formula.find(marker, at + 1)) {
      const std::size_t after = at + marker.size();
      // A digit after the match means a longer index: the marker for 1 must not be found inside
      // the marker for 12.
      if (after >= formula.size() || !std::isdigit(static_cast<unsigned char>(formula[after]))) return at;
    }
    return std::string::npos;
  };
  // The marker's opening character goes with it, so a replaced marker is never found again.
  for (std::size_t at = find(); at != std::string::npos; at = find()) formula.replace(at, marker.size(), replacement);
}

int16_t InitialiseAllCellFormulas(ModelInventory& inventory) {
  const auto& inputs = inventory.inputs();
  // An input's final index is its place in the inventory's list. Markers are replaced for the
  // whole list before any cell is written, as one formula may hold several inputs.
  for (std::size_t i = 0; i < inputs.size(); ++i)
    ReplaceIndexMarker(*inputs[i]->cell, inputs[i]->creationIndex, static_cast<int32_t>(i));
  inventory.cellsWritten = 0;
  return inventory.ForEachCell(InitialiseCellStep);
}

int16_t InitialiseCellFormula(InventoryCell& cell, bool& written) {
  written = false;
  // Without a sampled form (no rewriting installed) the user's formula stays: writing the empty text would
  // wipe the input.
  if (cell.inputs.empty() || cell.workingFormula.empty()) return 0;
  const std::string address = CellFullAddress(cell);
  // The user's formula is measured as well, because it has to be written back later. A working
  // formula of 1,025 characters is refused, one of 1,024 passes.
  if (cell.workingFormula.size() > kMaxWorkingFormula || cell.workingFormula.size() > kMaxCarriedFormula ||
      cell.userFormula.size() > kMaxCarriedFormula) {
    const std::string text = "The formula in cell " + address + " is too long to simulate.";
    vexa::win::messageBox(text, "KESTRA32.XLL", vexa::win::MB_OK);
    return 44;
  }
  EnsureManualCalculation();
  SetCellFormulaAt(cell.sheet->sheetId, cell.row, cell.column, address.c_str(), cell.workingFormula.c_str());
  cell.formulaWritten = true;
  written = true;
  return 0;
}

void RestoreAllCellFormulas(ModelInventory& inventory) {
  // After a set-up that wrote nothing there is nothing to walk, but the break and the status
  // message are still cleared.
  if (inventory.cellsWritten > 0) {
    restoredCells = 0;
    inventory.ForEachCell(RestoreCellStep);
    inventory.cellsWritten = 0;
  }
  EscPressed();
  ShowStatusMessage(nullptr);
}

void RestoreCellFormula(InventoryCell& cell) {
  if (!cell.formulaWritten) return;
  EnsureManualCalculation();
  SetCellFormulaAt(cell.sheet->sheetId, cell.row, cell.column, CellFullAddress(cell).c_str(), cell.userFormula.c_str());
  // Makes a second restore of the same cell do nothing.
  cell.formulaWritten = false;
}

}  // namespace kestra
