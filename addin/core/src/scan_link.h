// What a run needs of the workbook scan: finding the model's inputs and outputs for the run (model
// information set 1 in the engine) and putting the cells back afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestra {

// Scans the open workbooks for a run; 0 or the scan's status.
int16_t ScanModelForRun(int16_t sampleSavingMode);
// The scan's counts and the names of its output ranges.
int32_t ScannedInputCount();
std::vector<std::string> ScannedOutputRangeNames();
// Writes the plain formulas back into the cells the scan rewrote for the run and removes its CDS sheet.
void EndScanOfRun();

}  // namespace kestra
