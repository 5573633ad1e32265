// The click and graph-options proxies of the tree add-in workbook's drawings, registered on its demand, and
// the lookup of that workbook's window.
#include <strings.h>
#include <unistd.h>
#include <cstring>

#include "call_excel.h"
#include "exports.h"
#include "value_conversion.h"

#include <vexa/win/window_registry.h>

namespace kestra {
namespace {

bool templateOpen = false;  // the tree workbook found is the template "newdd.xls"
double proxyIds[2] = {};
constexpr const char* kProxies[2] = {"objClick", "graphOptions"};

// Only the beginning is compared, ignoring case, so a title that continues after the workbook name
// still matches.
bool TitleBegins(const std::string& title, const char* name) {
  return strncasecmp(title.c_str(), name, std::strlen(name)) == 0;
}

// Whether the tree add-in workbook or its template has a window of this spreadsheet process.
bool FindDendWorkbookWindow() {
  // Reset on every search, because the template may have been closed since the last one. If both
  // workbooks have windows, the first one listed decides.
  templateOpen = false;
  const uint32_t self = uint32_t(getpid());
  for (const vexa::win::WindowInfo& window : vexa::win::topLevelWindows()) {
    if (window.processId != self) continue;
    if (TitleBegins(window.title, "newdd.xls")) {
      templateOpen = true;
      return true;
    }
    if (TitleBegins(window.title, "dend.xla")) return true;
  }
  return false;
}

void RunTreeMacro(const char* macro, XLOPER* argument) {
  // The result is not needed: when neither window is found, templateOpen is false and the macro is
  // looked for in DEND.XLA.
  FindDendWorkbookWindow();
  const std::string name = std::string(templateOpen ? "=[NEWDD.XLS]ddPub!" : "=[DEND.XLA]ddPub!") + macro;
  XLOPER result{};
  if (argument != nullptr)
    CallExcel(xlUDF, &result, 2, MakeTempString(name.c_str()), argument);
  else
    CallExcel(xlUDF, &result, 1, MakeTempString(name.c_str()));
  FreeXloper(&result);
}

}  // namespace
}  // namespace kestra

using namespace kestra;

KESTRA_API int16_t objClick() {
  XLOPER caller{};
  CallExcel(xlfCaller, &caller, 0);
  char text[256];
  XloperToText(&caller, text, sizeof text);
  FreeXloper(&caller);
  // The macro receives the caller as text, so the caller's own value can be freed before the call.
  RunTreeMacro("objClick2", MakeTempString(text));
  return 0;
}

KESTRA_API int16_t graphOptions() {
  RunTreeMacro("graphOptions2", nullptr);
  return 0;
}

KESTRA_API void DendRegisterProxies() {
  for (int p = 0; p < 2; ++p) {
    XLOPER* arguments[30];
    arguments[0] = MakeTempString("KESTRA32.XLL");
    arguments[1] = MakeTempString(kProxies[p]);
    // "I" matches the int16_t the proxies return, and "#" registers them with the rights of a
    // macro sheet function.
    arguments[2] = MakeTempString("I#");
    arguments[3] = MakeTempString(kProxies[p]);
    arguments[4] = MakeTempString("");
    // Macro type 0 registers a function that the function wizard does not list.
    arguments[5] = MakeTempNumber(0);
    arguments[6] = MakeTempString("Dendara");
    arguments[7] = MakeTempString("");
    arguments[8] = MakeTempMissing();
    for (int k = 9; k < 30; ++k) arguments[k] = MakeTempString("");
    XLOPER id{};
    CallExcelV(xlfRegister, &id, 30, arguments);
    // The id is kept for DendUnregisterProxies; a registration that gives no number leaves 0.
    proxyIds[p] = TypeOf(id) == xltypeNum ? id.val.num : 0;
    FreeXloper(&id);
  }
}

KESTRA_API void DendUnregisterProxies() {
  for (int p = 0; p < 2; ++p) {
    XLOPER ignored{};
    // Setting a name without a value deletes it. Unregistering alone would leave the function's
    // name defined in the spreadsheet.
    CallExcel(xlfSetName, &ignored, 1, MakeTempString(kProxies[p]));
    FreeXloper(&ignored);
    CallExcel(xlfUnregister, &ignored, 1, MakeTempNumber(proxyIds[p]));
    FreeXloper(&ignored);
  }
}
