// The add-in's process-wide values: set at load and at xlAutoOpen, read by every other part of the add-in.
#pragma once

#include <cstdint>
#include <string>

namespace kestra {

struct AddinState {
  uint32_t jobId = 0;  // from the job/slave block at load; 0 when this is no accelerator worker
  uint32_t slaveNumber = 0;
  bool workerMode = false;  // jobId != 0: no window hooks; the add-in drives its own spreadsheet
  uint32_t communicationMessageIds[3] = {};
  uint8_t productIndex = 0;  // 0 main product, 1 what-if product, 2 simulation optimizer
  uint16_t openingWorkbook = 0;
  std::string errorCaption;  // "KESTRA32.XLL - Error" in English
  std::string warningCaption;
  std::string cancelText;
  int32_t engineHandle = 0;
  bool addinOpened = false;
  int16_t excelVersion = 0;
  // The spreadsheet's local special characters (zero until the first open reads them).
  char listSeparator = 0;
  char decimalSeparator = 0;
  char arrayOpenBrace = 0;
  char arrayCloseBrace = 0;
  char arrayRowSeparator = 0;
  char arrayColumnSeparator = 0;
};

AddinState& Addin();

// What the load does (the DLL entry at process attach); run once when the library is loaded.
void AddinProcessAttach();
void AddinProcessDetach();

}  // namespace kestra
