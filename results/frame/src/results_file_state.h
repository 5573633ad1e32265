// What results files carry beyond the result records and run settings: the what-if and display values the
// program keeps only to write them back, the window state of the result windows and the sheet tabs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vxkrslts {

// One window of a sheet tab: its kind, flags, four-byte placement values and caption.
struct SheetWindowSlot {
  int16_t kind = 0, flags = 0;
  std::array<uint32_t, 6> values{};
  std::string caption;
};

struct StoredSheetTab {
  std::string caption;
  int32_t value = 0;
  std::array<SheetWindowSlot, 50> windows;
};

struct StoredResultsState {
  int16_t fileVersion = 0;  // of the last file read that was not a what-if results file
  float varyRangeHigh = 0.1F, varyRangeLow = 0.1F;
  int16_t varySteps = 2, varyStepMode = 2;
  std::array<int16_t, 2> whatIfInts{};
  std::array<uint32_t, 6> whatIfValues{};  // four-byte values kept as their bits
  std::array<int16_t, 7> whatIfSwitches = {0, 0, 0, 1, 0, 1, 1};
  int16_t displayInt1 = -1, displayInt2 = 100;
  std::string runTimeText;
  std::array<int16_t, 4> runInts{};
  int16_t listBySimulation = 0;
  uint32_t headValue = 0;
  int16_t stateInt1 = 0, stateInt2 = 0;
  std::array<uint32_t, 2> stateValues{};
  std::array<int16_t, 200> inputSelection{};  // input numbers, 0 none
  std::vector<int16_t> graphFlags;            // per graph record 0 to graphCount
  std::string graphBlock;                     // the graph definitions as read, written back as they are
  std::string runStartTime, runEndTime;       // as the run's times of day were written
  int16_t currentTab = 0;
  std::vector<StoredSheetTab> sheetTabs;
};

}  // namespace vxkrslts
