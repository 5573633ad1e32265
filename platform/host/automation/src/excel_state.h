// What the objects of one Application share: the host, the add-in services, the settings that the object
// model adds to the host (visibility, alerts, status bar, window states) and the one
// object per workbook, sheet and window, so that a client gets the same object each time it asks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "excel_constants.h"
#include "vexa/excelserver/addin_services.h"
#include "vexa/host/host.h"

namespace vexa::excelserver {

class AddInObject;
class ApplicationObject;
class WindowObject;
class WorkbookObject;
class WorksheetObject;

class ExcelState : public std::enable_shared_from_this<ExcelState> {
 public:
  ExcelState(host::Host& host, AddinServices& addins, std::function<void()> quit)
      : host(host), addins(addins), quit(std::move(quit)) {}

  host::Host& host;
  AddinServices& addins;
  std::function<void()> quit;
  std::weak_ptr<ApplicationObject> application;

  bool visible = false;
  bool displayAlerts = true;
  bool screenUpdating = true;
  // False while a program works on the host's behalf: the host's window takes no input then.
  bool interactive = true;
  bool calculateBeforeSave = true;
  int32_t windowState = xlNormal;
  int newWorkbooks = 0;  // Book1, Book2 ... as Workbooks.Add names them

  bool isOpen(const host::Workbook* workbook) const;
  // The workbook the user works in: the last one opened, added or activated that is still open (add-in
  // workbooks never), else the last open one; null when none is.
  host::Workbook* activeWorkbook();
  // Activating a workbook or a sheet brings it into the host's window when that shows.
  void activate(host::Workbook& workbook);
  void activate(host::Sheet& sheet);
  // The active sheet of a workbook: the one last activated, else its first visible sheet.
  host::Sheet* activeSheet(host::Workbook& workbook);
  // The active sheet of the active workbook; 1004 when no workbook is open.
  host::Sheet& requireActiveSheet();
  // The cells selected on a sheet: those of the last Select there, else A1 as on a sheet never worked in.
  host::RangeRef selection(const host::Sheet& sheet) const;
  // Selects the cells and activates their sheet, as selecting them in the sheet's window does.
  void select(host::Sheet& sheet, const host::RangeRef& cells);

  std::shared_ptr<WorkbookObject> workbookObject(host::Workbook& workbook);
  std::shared_ptr<WorksheetObject> worksheetObject(host::Sheet& sheet);
  std::shared_ptr<WindowObject> windowObject(host::Workbook& workbook);
  // Forgets the object and the selection of a sheet that is being deleted.
  void forgetSheet(uint32_t sheetId);
  // Closes the workbook in the host and forgets its objects.
  void closeWorkbook(host::Workbook& workbook);

  // 1004 when the sheet is protected and a cell of the range is locked.
  void requireWritable(const host::RangeRef& range);

  std::vector<std::shared_ptr<AddInObject>>& addinList() { return addinList_; }

 private:
  host::Workbook* active_ = nullptr;
  std::map<const host::Workbook*, uint32_t> activeSheets_;
  std::map<const host::Workbook*, std::shared_ptr<WorkbookObject>> workbooks_;
  std::map<uint32_t, std::shared_ptr<WorksheetObject>> sheets_;
  std::map<const host::Workbook*, std::shared_ptr<WindowObject>> windows_;
  std::map<uint32_t, host::RangeRef> selections_;
  std::vector<std::shared_ptr<AddInObject>> addinList_;
};

}  // namespace vexa::excelserver
