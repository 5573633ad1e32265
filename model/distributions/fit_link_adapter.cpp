/*
 * Carries out the workbook operations of fit links through late-bound calls on the spreadsheet's
 * automation object. The private helpers Sheet and Cell look objects up and let AutomationError
 * pass; the public operations catch it and return an empty, false or missing result instead. A
 * caller therefore cannot tell a failed read of a formula from an empty cell, and a failed write
 * goes unreported.
 */
#include "fit_link_adapter.h"

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>

#include "number_text.h"
#include "spread_util.h"

namespace vxkmodel {
namespace {

using vexa::automation::AutomationError;
using vexa::automation::call;
using vexa::automation::get;
using vexa::automation::put;
using vexa::automation::Variant;

constexpr int32_t kHidden = 0;
constexpr int32_t kMostCells = 100000;

// An empty cell's text is empty, not the 0 its value converts to.
std::string CellText(const Variant& value) {
  if (value.isEmpty()) return {};
  if (value.isNumeric()) return DoubleToText(value.toDouble(), NumberFormat::GeneralNumber);
  try {
    return value.toString();
  } catch (const AutomationError&) {
    return {};
  }
}

}  // namespace

std::vector<std::string> ExcelLinkWorkbook::Workbooks() {
  std::vector<std::string> names;
  try {
    auto books = get(*application_, "Workbooks").toObject();
    const int32_t count = get(*books, "Count").toInt32();
    // The collection counts from 1. If a call fails midway, the names gathered so far are still
    // returned.
    for (int32_t i = 1; i <= count; ++i) names.push_back(get(*get(*books, "Item", {i}).toObject(), "Name").toString());
  } catch (const AutomationError&) {
  }
  return names;
}

// Throws AutomationError when the book or sheet cannot be found, so call it inside a try block. An
// empty sheet name means the first worksheet.
std::shared_ptr<vexa::automation::Dispatch> ExcelLinkWorkbook::Sheet(const std::string& book, const std::string& sheet) {
  auto workbook = get(*application_, "Workbooks", {book}).toObject();
  if (sheet.empty()) return get(*get(*workbook, "Worksheets").toObject(), "Item", {int32_t(1)}).toObject();
  return get(*workbook, "Worksheets", {sheet}).toObject();
}

std::shared_ptr<vexa::automation::Dispatch> ExcelLinkWorkbook::Cell(const std::string& book, const std::string& sheet,
                                                                   int32_t row, int32_t column) {
  return get(*Sheet(book, sheet), "Cells", {row, column}).toObject();
}

bool ExcelLinkWorkbook::HasSheet(const std::string& book, const std::string& sheet) {
  try {
    return Sheet(book, sheet) != nullptr;
  } catch (const AutomationError&) {
    return false;
  }
}

bool ExcelLinkWorkbook::AddHiddenSheet(const std::string& book, const std::string& sheet) {
  try {
    // Adding a worksheet makes it the active one, so the sheet active before is remembered and
    // activated again at the end. A failure of that last step is ignored, because the new sheet
    // already exists by then.
    auto active = get(*application_, "ActiveSheet").toObject();
    auto added = call(*get(*get(*application_, "Workbooks", {book}).toObject(), "Worksheets").toObject(), "Add").toObject();
    put(*added, "Name", sheet);
    put(*added, "Visible", kHidden);
    try {
      if (active) call(*active, "Activate");
    } catch (const AutomationError&) {
    }
    return true;
  } catch (const AutomationError&) {
    return false;
  }
}

bool ExcelLinkWorkbook::DeleteSheet(const std::string& book, const std::string& sheet) {
  try {
    call(*Sheet(book, sheet), "Delete");
    return true;
  } catch (const AutomationError&) {
    return false;
  }
}

std::string ExcelLinkWorkbook::Formula(const std::string& book, const std::string& sheet, int32_t row, int32_t column) {
  try {
    return get(*Cell(book, sheet, row, column), "Formula").toString();
  } catch (const AutomationError&) {
    return {};
  }
}

void ExcelLinkWorkbook::SetFormula(const std::string& book, const std::string& sheet, int32_t row, int32_t column,
                                   const std::string& formula) {
  try {
    put(*Cell(book, sheet, row, column), "Formula", formula);
  } catch (const AutomationError&) {
  }
}

void ExcelLinkWorkbook::DeleteRow(const std::string& book, const std::string& sheet, int32_t row) {
  // Finds the end of the filled block, which is the last row before one with both columns empty.
  // With rows 3 to 5 filled, deleting row 3 gives last = 5: row 3 takes row 4, row 4 takes row 5,
  // and row 5 is cleared. Copying must run downwards so that each row is read before it is
  // overwritten.
  int32_t last = row;
  while (last < 65536 && (!Formula(book, sheet, last + 1, 1).empty() || !Formula(book, sheet, last + 1, 2).empty())) ++last;
  for (int32_t r = row; r <= last; ++r)
    for (int32_t column : {1, 2})
      SetFormula(book, sheet, r, column, r < last ? Formula(book, sheet, r + 1, column) : std::string());
}

std::optional<LinkWorkbook::Range> ExcelLinkWorkbook::Resolve(const std::string& book, const std::string& sheet,
                                                            const std::string& reference) {
  try {
    auto range = get(*Sheet(book, sheet), "Range", {reference}).toObject();
    if (!range) return std::nullopt;
    Range resolved;
    resolved.address = call(*range, "Address", {true, true, int32_t(1), true}).toString();
    const auto open = resolved.address.find('['), close = resolved.address.find(']');
    // Takes the book name from between the brackets: in "[Book.xlsx]Sheet1!$A$1" they stand at 0
    // and 10, which gives the 9 characters "Book.xlsx". Without brackets the book passed in is
    // used.
    resolved.book = open != std::string::npos && close != std::string::npos ? resolved.address.substr(open + 1, close - open - 1) : book;
    resolved.rows = get(*get(*range, "Rows").toObject(), "Count").toInt32();
    resolved.columns = get(*get(*range, "Columns").toObject(), "Count").toInt32();
    // A larger range is refused whole, not cut short, and before its values are fetched. The
    // product needs 64 bits: a full sheet of 1,048,576 rows by 16,384 columns has over 17 billion
    // cells.
    if (static_cast<int64_t>(resolved.rows) * resolved.columns > kMostCells) return std::nullopt;
    for (const Variant& value : SpreadUtil::RangeValues(*range, resolved.rows, resolved.columns))
      resolved.texts.push_back(CellText(value));
    return resolved;
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

}  // namespace vxkmodel
