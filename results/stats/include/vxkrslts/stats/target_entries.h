// What the user types into the statistics windows: the summary list's target pairs ("x1"/"p1", "x2"/"p2"),
// and the detailed grid's filter bounds and type, scenario definitions and ten targets. Each entry is checked,
// stored in the variable's record and answered by the engine (a value with its cumulative percentage, a
// percentage with its value); the result names the cells whose texts change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "vxkrslts/result_records.h"
#include "vxkrslts/stats/number_text.h"
#include "vxkrslts/stats/summary_statistics.h"

namespace vxkrslts {

// The variable (from 1) and simulation (from 1) that a list row or a grid column stands for.
struct EntryVariable {
  bool isInput = false;
  int32_t variable = 0;
  int32_t simulation = 1;
};

// The summary list's columns that take entries and the two it computes.
inline constexpr int kFirstTargetColumn = 9;   // "x1"; "p1", "x2", "p2" follow
inline constexpr int kLastTargetColumn = 14;   // "p2-p1"
inline constexpr int kFirstEditableColumn = 9, kLastEditableColumn = 12;

// The outcome of an entry: whether it was taken, and the new texts of cells (by column of the list row, or
// by row of the grid column).
struct EntryResult {
  bool valid = true;
  std::map<int, std::string> cells;
  std::string message;  // a message for the user when the entry is refused with one
};

// `text` typed into column `column` of the summary list row of `variable`: a value in "x1"/"x2" is answered
// with its cumulative percentage, a percentage (0 to 100, "%" optional) in "p1"/"p2" with its value, and the
// differences follow. Not valid: the pair is restored from the record. Other columns take nothing.
EntryResult EditListTarget(ResultLists& lists, StatisticsEngine& engine, const NumberTexts& texts,
                           const EntryVariable& variable, int column, const std::string& text);

// The detailed grid's rows that take entries.
inline constexpr int kFilterMinimumRow = 32, kFilterMaximumRow = 33, kFilterTypeRow = 34;
inline constexpr int kFirstScenarioRow = 36, kLastScenarioRow = 38;
inline constexpr int kFirstTargetRow = 39, kLastTargetRow = 58;

// `text` entered in row `row` of the detailed grid's column of `variable`; `cellText` gives the column's
// other cells as they read now. Filter bounds and type are stored (applied later by the filter command);
// a scenario must begin with ">" or "<"; a target row holds a value (odd row) or a percentage (even row) and
// the engine gives the other half. An emptied target cell drops that target.
EntryResult EditDetailedEntry(ResultLists& lists, StatisticsEngine& engine, const NumberTexts& texts,
                              const EntryVariable& variable, int row, const std::string& text,
                              const std::function<std::string(int row)>& cellText);

// The other half of every stored target of the variable in the simulation, from the half the user gave; the
// targets as they stand for that simulation.
std::array<StatisticsTarget, kTargetCount> RecomputeTargets(ResultLists& lists, StatisticsEngine& engine,
                                                            const EntryVariable& variable);

}  // namespace vxkrslts
