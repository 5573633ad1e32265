// The data window's grid: one column per output, then one per input when their samples were kept (one per
// simulation in the by-simulation layout with several simulations), at least ten; four heading rows and one
// row per iteration, whose values the engine gives as one text per column.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vxkrslts/result_records.h"
#include "vxkrslts/stats/target_entries.h"

namespace vxkrslts {

inline constexpr int kDataHeadingRows = 4;  // rows 0 to 3
inline constexpr int kMinimumDataColumns = 10;

struct DataGridShape {
  int32_t simulationCount = 1;
  int32_t iterationCount = 0;  // per simulation
  bool listBySimulation = false;
  bool inputsKept = false;
  bool workbookNames = false;  // the frame shows workbook names
  bool sheetNames = false;     // the frame shows sheet names
  bool filtered = false;       // filters are active
  bool developerKit = false;
};

// The variable of each data column, in column order.
std::vector<EntryVariable> DataColumns(const ResultLists& lists, const DataGridShape& shape);

// Column 0 of rows 0 to 3 and the iteration labels of rows 4 on.
std::vector<std::string> DataRowHeadings(const DataGridShape& shape);

// Rows 0 to 3 of a variable's column: workbook, name, description, cell.
std::array<std::string, kDataHeadingRows> DataColumnHeadings(const ResultLists& lists, const EntryVariable& variable,
                                                             const DataGridShape& shape);

// The values of the engine's column text: each ended by a carriage return; an unended rest counts too.
std::vector<std::string> SplitDataText(std::string_view text);

// The data window's caption.
inline const char* DataCaption(bool filtered) { return filtered ? "Simulation Data: Filtered" : "Data"; }

}  // namespace vxkrslts
