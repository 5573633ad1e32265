// Evaluate and Range, shared by Application and Worksheet: text evaluated as a formula in a sheet, and
// the cells that a Range call names.
#pragma once

#include <memory>
#include <string>

#include "excel_state.h"
#include "vexa/automation/member_table.h"

namespace vexa::excelserver {

class RangeObject;

// A value handed to a client: a reference as a Range (its first area), anything else as toVariant does.
automation::Variant resultVariant(ExcelState& state, const host::Value& value);

// Evaluates formula text (with or without "=") in the sheet: a reference comes back as a Range, an array
// as a 2-D array; text that is no formula as #VALUE!.
automation::Variant evaluateIn(ExcelState& state, const std::string& text, const host::Sheet& sheet);

// Range(Cell1[, Cell2]): each an address or name (relative to the sheet) or a Range; with two, the range
// from one to the other. 1004 when a text names no cells.
std::shared_ptr<RangeObject> rangeOf(ExcelState& state, automation::Arguments& args, const host::Sheet& sheet);

}  // namespace vexa::excelserver
