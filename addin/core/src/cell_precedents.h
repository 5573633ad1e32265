// The precedents of a cell for the what-if workbook: a breadth-first walk from a cell to every cell its
// formula refers to, and on from those, across sheets and open workbooks (xVexaGetCellPrec). In each cell
// it finds the numeric constants of the formula; it then either lists the cells and their constants in
// fixed cells of the what-if workbook (SONDER.XLA, columns AA onwards) or wraps each constant in a
// VexaAutoVary call so that a what-if analysis can vary it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exports.h"

namespace kestra {

// One thing found in a cell's formula text: a reference, or a number that is the cell's whole content
// (kind 1), stands in the formula outside any call (2) or inside a call's arguments (3). start counts from
// the formula text's first character, the "=" included.
struct FormulaItem {
  uint16_t start = 0;
  uint16_t length = 0;
  uint8_t kind = 0;
};
inline constexpr uint8_t kReferenceItem = 0;
inline constexpr std::size_t kMostFormulaItems = 256;

// The items of a formula text as the host gives it (a constant cell gives its constant): reference items
// first, resolved with the sheet prefix "[Book]Sheet!" (empty: no sheet), then the numbers in text order.
std::vector<FormulaItem> FindFormulaItems(const std::string& formula, const std::string& sheetPrefix);

// The formula with every number item of kind 1 to maxKind wrapped as VEXAAUTOVARY(number,low,high);
// unchanged (and `wrapped` 0) when there is none.
std::string WrapNumbersInAutoVary(const std::string& formula, const std::vector<FormulaItem>& items, int16_t maxKind,
                                  double low, double high, int32_t& wrapped);

}  // namespace kestra

// mode -1 lists the precedents, 0 lists them with their numbers, any other value wraps the numbers of kind
// 1 to maxKind in VexaAutoVary calls. 0, or 12 when the list of cells ran out of memory.
KESTRA_API int16_t VexaGetCellPrec(const char* cell, int16_t maxKind, int16_t mode);
