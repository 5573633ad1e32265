// The workbook scan is not part of this add-in yet: a run cannot find its model and is refused.
#include "scan_link.h"

namespace kestra {

namespace {
constexpr int16_t kNoScan = 1;  // "Parameter error"
}

int16_t ScanModelForRun(int16_t) { return kNoScan; }
int32_t ScannedInputCount() { return 0; }
std::vector<std::string> ScannedOutputRangeNames() { return {}; }
void EndScanOfRun() {}

}  // namespace kestra
