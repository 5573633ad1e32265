// The scan of the open workbooks for the system's functions. It walks every open worksheet and macro sheet
// (the hidden statistics sheets excepted), finds the cells whose formulas call a "Vexa" function, and
// either lists them in the engine's function list (VexaFindFuncs) or records the model's inputs, outputs,
// statistics-function sources and results-graph functions (VexaFindInputsAndOutputs) in an inventory that
// it hands to the engine as model-information set 0 (inspection) or 1 (a run).
//
// For the simulation set-up:
//   VexaFindInputsAndOutputs(1, sampleSavingMode)  scan, number (Collect inputs first with mode 1), write
//                                                  the sampled working formulas, store set 1; 0, 44 or an
//                                                  engine status (the workbook is then as it was);
//   Inventory(1).inputs().size()                   the run's number of inputs;
//   Inventory(1).ListOutputAddresses(list)         the output cells in the engine's order of outputs;
//   CdsCounterCellText()                           the counter cell the set-up advances (correlation_cells.h);
//   EndScan(1)                                     at the clean-up: the user's formulas back in every cell
//                                                  written, the CDS sheet deleted.
// On the older road: VexaFindFuncs() under SetScanForSetup(true) fills the engine's function list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exports.h"

namespace kestra {

inline constexpr const char* kStatisticsSheetName = "VexaStatsDataHiddenSheet";

// The label of a cell: its row label (the cell or the nearest labelled cell to its left), then " / " and
// its column label (the cell or the nearest labelled cell above it). Labels are texts with a letter or a
// digit, or typed years from 1900 to 2100.
std::string FindLabelOfReference(uint32_t sheetId, uint32_t row, uint32_t column);

// A cell whose formula calls one of the system's functions, as a scan finds it.
struct FoundCell {
  uint32_t sheetId;
  uint32_t row;
  uint32_t column;
  std::string sheetName;  // "[Book]Sheet"
  std::string address;    // "'[Book]Sheet'!$B$7"
  std::string formula;
};
using FoundCellHandler = std::function<int16_t(const FoundCell&)>;

// Walks the cells of the open sheets whose full names begin with `scope` (all when it is empty) that call
// one of the system's functions, until the handler answers non-zero; that answer, or 0. The active sheet,
// the reference style and the error checking are as they were afterwards.
int16_t ScanOpenWorkbooks(const std::string& scope, const FoundCellHandler& handler);

// Ends a scan's run state: with runFlag 1 the user's formulas go back into the cells of set 1 that hold
// their working formulas; the CDS sheet of the scan is deleted.
void EndScan(int16_t runFlag);

// The scan's results that the set-up and the statistics functions read.
int32_t FunctionsFound();
bool ScanStopped();
// While true, VexaFindFuncs runs for a simulation set-up: Esc does not stop it, the busy flag is left.
void SetScanForSetup(bool forSetup);
// Worker entries ("Vexa\tformula\taddress\tlabel") kept in an accelerated run, and given to a worker.
std::vector<std::string>& WorkerFunctionEntries();
void SetAcceleratedScan(bool accelerated);

// Every cell of the open sheets whose formula contains `text` (without regard to case), with its address
// ("'[Book]Sheet'!$B$7") and formula, until the callback answers non-zero; that answer, else 0.
int16_t ScanFormulasContaining(
    const char* text, const std::function<int16_t(const std::string& address, std::string& formula)>& callback);

}  // namespace kestra

KESTRA_API int16_t VexaFindFuncs();
KESTRA_API int16_t VexaFindInputsAndOutputs(int16_t runFlag, int16_t sampleSavingMode);
KESTRA_API int16_t VexaFindLabel(XLOPER* reference);
KESTRA_API int16_t Vexa4FindLabel(const char* referenceText, char* label);
