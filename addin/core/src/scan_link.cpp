/*
 * Ties the workbook scan to the one inventory set a run uses: the scan fills that set, the count
 * and output addresses are read from it, and ending the scan names it again.
 */
#include "scan_link.h"

#include "model_inventory.h"
#include "workbook_scan.h"

namespace kestra {

namespace {
constexpr int16_t kRunSet = 1;
}

int16_t ScanModelForRun(int16_t sampleSavingMode) { return VexaFindInputsAndOutputs(kRunSet, sampleSavingMode); }

int32_t ScannedInputCount() { return static_cast<int32_t>(Inventory(kRunSet).inputs().size()); }

std::vector<std::string> ScannedOutputRangeNames() {
  std::vector<std::string> addresses;
  Inventory(kRunSet).ListOutputAddresses(addresses);
  return addresses;
}

void EndScanOfRun() { EndScan(kRunSet); }

}  // namespace kestra
