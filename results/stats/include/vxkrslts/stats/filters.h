// Filters of outputs and inputs: what reaches the engine when they are applied, the filter dialog's list,
// texts and store rules, and which distribution graphs a change redraws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vxkrslts/result_records.h"
#include "vxkrslts/stats/number_text.h"

namespace vxkrslts {

// The "none" bounds of a filter.
inline constexpr float kNoFilterBound = 1e38F;

// The engine's filter calls.
class FilterEngine {
 public:
  virtual ~FilterEngine() = default;
  // action 1 adds a filter; 0 with kind 0 removes every standard filter.
  virtual void setFilter(int32_t simulation, int32_t variable, int16_t kind, float minimum, float maximum,
                         int16_t action) = 0;
  virtual void enableFilters(int16_t mode) = 0;  // 0 off, 1 standard filters, 2 the iteration filter
};

struct FilterState {
  int16_t filtersOn = 0;              // -1 after filters were applied, 0 after they were switched off
  int16_t iterationFilterActive = 0;  // 1 while an iteration filter is in the engine
};

// Which simulations a filter is set for: all of them in the by-simulation layout with several, else the
// current one (from 1).
struct FilterSimulations {
  bool listBySimulation = false;
  int32_t simulationCount = 1;
  int32_t currentSimulation = 1;
};

// Sends every stored setting (enable) or switches filtering off. An iteration filter, the first found
// (outputs before inputs), is sent alone; without one every standard filter is sent.
void ApplyFilters(const ResultLists& lists, FilterEngine& engine, bool enable, const FilterSimulations& simulations,
                  FilterState& state);

// The dialog's list: outputs as "cell/ name", then inputs as "(Input) cell/ name".
std::vector<std::string> FilterListEntries(const ResultLists& lists);

// The dialog's texts for one variable.
struct FilterTexts {
  std::string minimum = "-infinity", maximum = "infinity";
  std::string standardNote, iterationNote;
  bool iterationFilter = false;
};
FilterTexts ShowFilterSetting(const ResultLists& lists, int32_t entry, const NumberTexts& texts);

// "Apply All Filters" needs a picked variable: without one (entry -1) it is disabled.
inline bool CanApplyFilter(int32_t entry) { return entry >= 0; }

// Stores the dialog's entry into the picked variable's filter: empty or "-infinity"/"infinity" texts are
// the "none" bounds, a text that is no number keeps its bound. False (nothing stored) without a variable.
bool StoreFilterSetting(ResultLists& lists, int32_t entry, const std::string& minimum, const std::string& maximum,
                        bool iterationFilter, const NumberTexts& texts);

// A graph window as a filter change sees it.
struct FilteredGraph {
  bool closed = false, visible = false, isInput = false;
  int32_t variable = 0;   // output or input number, from 1
  int16_t graphType = 0;  // 3 and up are no distribution graphs
};

// Whether the change redraws the graph: filters switched off (newFilterType -1) redraws the visible ones,
// an iteration filter every one, another change the visible graph of the changed variable.
bool GraphRedrawnOnFilterChange(const ResultLists& lists, const FilteredGraph& graph, int16_t newFilterType,
                                int32_t changedVariable, bool changedIsInput);

}  // namespace vxkrslts
