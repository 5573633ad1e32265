/*
 * Holds what the objects of the model share: the active workbook, the active sheet of each
 * workbook, the selections, and one wrapper object per workbook, sheet and window. Workbooks are
 * keyed by address and sheets by id. Because the host can change underneath, activeWorkbook() and
 * activeSheet() check a remembered choice against the host and fall back to another.
 * closeWorkbook() must drop every entry of a workbook before the host closes it.
 */
#include "excel_state.h"

#include <algorithm>

#include "value_conversion.h"
#include "vexa/hostwindow/spreadsheet_window.h"
#include "window_object.h"
#include "workbook_object.h"
#include "worksheet_object.h"

namespace vexa::excelserver {

bool ExcelState::isOpen(const host::Workbook* workbook) const {
  const auto open = host.workbooks();
  // Compares addresses without following the pointer, so it can be asked about a workbook that is
  // already gone.
  return std::find(open.begin(), open.end(), workbook) != open.end();
}

host::Workbook* ExcelState::activeWorkbook() {
  if (active_ && isOpen(active_)) return active_;
  active_ = nullptr;
  const auto open = host.workbooks();
  // Falls back to the last workbook in the host's list that is no add-in, and remembers it.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if (!(*it)->isAddIn()) return active_ = *it;
  }
  return nullptr;
}

host::Sheet* ExcelState::activeSheet(host::Workbook& workbook) {
  if (auto found = activeSheets_.find(&workbook); found != activeSheets_.end()) {
    host::Sheet* sheet = host.sheetById(found->second);
    // The id may belong to a deleted sheet, or to one that now sits in another workbook; neither
    // counts.
    if (sheet && &sheet->workbook() == &workbook) return sheet;
  }
  const auto sheets = workbook.sheets();
  for (host::Sheet* sheet : sheets) {
    if (!sheet->hidden()) return sheet;
  }
  // If all sheets are hidden the first one serves, and a workbook without sheets gives null.
  return sheets.empty() ? nullptr : sheets.front();
}

void ExcelState::activate(host::Sheet& sheet) {
  activeSheets_[&sheet.workbook()] = sheet.id();
  // An add-in's sheet is remembered for its workbook, but doesn't take the active place or reach
  // the window.
  if (sheet.workbook().isAddIn()) return;
  active_ = &sheet.workbook();
  hostwindow::activateSheet(host, sheet);
}

void ExcelState::activate(host::Workbook& workbook) {
  active_ = &workbook;
  if (host::Sheet* sheet = activeSheet(workbook); sheet && !workbook.isAddIn()) hostwindow::activateSheet(host, *sheet);
}

host::Sheet& ExcelState::requireActiveSheet() {
  host::Workbook* workbook = activeWorkbook();
  host::Sheet* sheet = workbook ? activeSheet(*workbook) : nullptr;
  if (!sheet) objectModelError("No workbook is open.");
  return *sheet;
}

host::RangeRef ExcelState::selection(const host::Sheet& sheet) const {
  const auto found = selections_.find(sheet.id());
  // A sheet where nothing was selected yet reports its top left cell.
  return found != selections_.end() ? found->second : host::RangeRef{sheet.id(), 0, 0, 0, 0};
}

void ExcelState::select(host::Sheet& sheet, const host::RangeRef& cells) {
  activate(sheet);
  selections_[sheet.id()] = cells;
}

std::shared_ptr<WorkbookObject> ExcelState::workbookObject(host::Workbook& workbook) {
  // A reference into the map, so that the new object is stored there and later calls return the
  // same one.
  auto& object = workbooks_[&workbook];
  if (!object) object = std::make_shared<WorkbookObject>(weak_from_this(), workbook);
  return object;
}

std::shared_ptr<WorksheetObject> ExcelState::worksheetObject(host::Sheet& sheet) {
  auto& object = sheets_[sheet.id()];
  if (!object) object = std::make_shared<WorksheetObject>(weak_from_this(), sheet.id());
  return object;
}

std::shared_ptr<WindowObject> ExcelState::windowObject(host::Workbook& workbook) {
  auto& object = windows_[&workbook];
  if (!object) object = std::make_shared<WindowObject>(weak_from_this(), workbook);
  return object;
}

void ExcelState::forgetSheet(uint32_t sheetId) {
  sheets_.erase(sheetId);
  selections_.erase(sheetId);
}

void ExcelState::closeWorkbook(host::Workbook& workbook) {
  // The sheets' ids must be read while the workbook still exists. Entries keyed by its address
  // must go as well, or a later workbook at the same address would inherit them.
  for (const host::Sheet* sheet : workbook.sheets()) forgetSheet(sheet->id());
  workbooks_.erase(&workbook);
  windows_.erase(&workbook);
  activeSheets_.erase(&workbook);
  if (active_ == &workbook) active_ = nullptr;
  host.closeWorkbook(workbook);
}

void ExcelState::requireWritable(const host::RangeRef& range) {
  const host::Sheet* sheet = host.sheetById(range.sheet);
  if (!sheet || !sheet->protectedContents()) return;
  // Both ends are inclusive, and one locked cell is enough to refuse the whole range. The column
  // counter is wider than the 16 bits style() takes, so the loop also ends when column2 is 65535.
  for (uint32_t r = range.row1; r <= range.row2; ++r) {
    for (uint32_t c = range.column1; c <= range.column2; ++c) {
      if (sheet->style(r, uint16_t(c)).locked) {
        objectModelError("The cell or chart that you are trying to change is protected and therefore read-only.");
      }
    }
  }
}

}  // namespace vexa::excelserver
