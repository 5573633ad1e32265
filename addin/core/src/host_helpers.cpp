/*
 * Answers small questions about the host process: which titled windows are on the desktop, whether
 * a sheet id belongs to an open document, and which main window is this process's own. The window
 * answers come from topLevelWindows, the sheet answer from walking the document lists, where each
 * name depends on the item selected just before.
 */
#include "host_helpers.h"

#include <strings.h>

#include <vexa/win/process.h>
#include <vexa/win/window_registry.h>

#include "addin_state.h"
#include "call_excel.h"
#include "exports.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"

namespace kestra {
namespace {

uint32_t excelHwnd = 0;

// A desktop window of exactly this title: the registry's search ignores case, and the host's own main
// window is called "Vexa".
bool IsWindowTitled(std::string_view title) {
  for (const vexa::win::WindowInfo& window : vexa::win::topLevelWindows())
    if (window.title == title) return true;
  return false;
}

}  // namespace

bool IsResultWindowPresent() { return IsWindowTitled("VEXA"); }

bool IsWhatIfWindowPresent() { return IsWindowTitled("Quillon"); }

bool IsSheetIdOpen(uint32_t sheetId) {
  bool found = false;
  // Item -1 gives a list's length, an index selects the entry that DocumentListName then returns,
  // and -2 finishes with the list. List 0 holds the documents, list 1 the sheets of the workbook
  // selected in list 0.
  const int32_t documents = DocumentListItem(-1, 0);
  for (int16_t i = 0; i < documents && !found; ++i) {
    DocumentListItem(i, 0);
    const char* name = DocumentListName(0);
    if (GetDocumentType(name) == 5) {
      const int32_t sheets = DocumentListItem(-1, 1);
      for (int16_t k = 0; k < sheets && !found; ++k) {
        DocumentListItem(k, 1);
        found = GetSheetId(DocumentListName(1)) == sheetId;
      }
      DocumentListItem(-2, 1);
    } else {
      found = GetSheetId(name) == sheetId;
    }
  }
  DocumentListItem(-2, 0);
  return found;
}

}  // namespace kestra

using namespace kestra;

int32_t GetExcelHwnd() {
  if (excelHwnd == 0) {
    // xlGetHwnd yields only the low 16 bits of the handle, so the full one is looked up among this
    // process's XLMAIN windows. A find is kept; 0 is looked up again next time.
    XLOPER low{};
    CallExcel(xlGetHwnd, &low, 0);
    const auto lowBits = static_cast<uint16_t>(XloperToLong(&low));
    FreeXloper(&low);
    for (const vexa::win::WindowInfo& window : vexa::win::topLevelWindows()) {
      if (strcasecmp(window.className.c_str(), "XLMAIN") == 0 && (window.handle & 0xFFFF) == lowBits &&
          window.processId == vexa::win::processId()) {
        excelHwnd = window.handle;
        break;
      }
    }
  }
  return static_cast<int32_t>(excelHwnd);
}

int32_t GetExcelProcessId() { return static_cast<int32_t>(vexa::win::processId()); }

int32_t GetKestraInstanceId() { return Addin().engineHandle; }

int16_t VexaSetApp(int16_t productIndex) {
  // An index outside 0 to 2 leaves the product as it is; the return value is 0 either way.
  if (productIndex >= 0 && productIndex <= 2) Addin().productIndex = static_cast<uint8_t>(productIndex);
  return 0;
}

void VexaParseCleanup() {}

const char* VexaReturnFullyQualifiedCellAddr(XLOPER* reference) {
  // The returned pointer holds only until the next call, which overwrites the text.
  static std::string text;
  text = FormatReferenceText(reference);
  return text.c_str();
}
