#include "window_hooks.h"

#include <strings.h>

#include <cstdint>
#include <string>

#include <vexa/win/process.h>
#include <vexa/win/window_registry.h>
#include <vexa/xll/xloper.h>

#include "addin_state.h"
#include "communication_messages.h"
#include "engine_binding.h"
#include "exports.h"
#include "vxk/lifecycle.h"

namespace kestra {
namespace {

// What the suite's programs are told about the spreadsheet's workbook windows.
constexpr uint32_t kWindowTitleChanged = 200;
constexpr uint32_t kWorkbookWindowCreated = 210;
constexpr uint32_t kWindowDestroyed = 220;

uintptr_t callWindowHook = 0;
uintptr_t getMessageHook = 0;

// The title the hook handled last, as the engine's shared file-name buffer receives it.
char windowTitle[2049] = "";
vexa::win::WindowHandle countedWindow = 0;
int windowCount = 0;

std::string TitleOf(vexa::win::WindowHandle window) {
  const auto info = vexa::win::windowInfo(window);
  return info ? info->title : std::string();
}

void SetWindowTitleText(const std::string& title) {
  const std::size_t length = title.copy(windowTitle, sizeof windowTitle - 1);
  windowTitle[length] = '\0';
}

// A second window of a workbook is titled "Book1.xlsx:2": the part before the colon names the workbook.
std::string UpToColon(const std::string& title) { return title.substr(0, title.find(':')); }

bool IsExcelWorkbookWindow(vexa::win::WindowHandle window) {
  const auto info = vexa::win::windowInfo(window);
  if (!info) return false;
  const std::string className = info->className.substr(0, 64);
  return strcasecmp(className.c_str(), "EXCEL9") == 0 || strcasecmp(className.c_str(), "EXCEL5") == 0 ||
         strcasecmp(className.c_str(), "EXCEL7") == 0;
}

// Counts the spreadsheet's windows whose title names the same workbook as `windowTitle`, and
// `countedWindow` whatever its title. The spreadsheet's windows are those of this process.
void CountWindowsWithTitle() {
  const uint32_t self = vexa::win::processId();
  for (const vexa::win::WindowInfo& window : vexa::win::topLevelWindows()) {
    if (window.processId != self) continue;
    const std::string title = UpToColon(window.title.substr(0, 255));
    if (strcasecmp(title.c_str(), windowTitle) == 0 || window.handle == countedWindow) ++windowCount;
  }
}

// Leaves the title, and the window when given, in the engine for the programs that the broadcast wakes.
void StoreTitleAndWindow(const vexa::win::WindowHandle* window) {
  ENGINE(VXK4_123FileName)(1, windowTitle);
  if (window) {
    int32_t stored = static_cast<int32_t>(*window);
    ENGINE(VXK4_ExcelWindowsChangedHwnd)(Addin().engineHandle, 0, &stored);
  }
}

void Broadcast(uint32_t code) { BroadcastCommunicationMessage(code, GetKestraInstanceId()); }

void WindowDestroyed(vexa::win::WindowHandle window) {
  SetWindowTitleText(TitleOf(window));
  StoreTitleAndWindow(&window);
  Broadcast(kWindowDestroyed);
}

void TitleSet(vexa::win::WindowHandle window, const char* newTitle) {
  const AddinState& addin = Addin();
  std::string title = newTitle ? newTitle : "";
  SetWindowTitleText(title);
  if (title.ends_with(" - ")) return;  // a title still being built
  title = UpToColon(title);
  SetWindowTitleText(title);
  if (addin.excelVersion < 9) {
    if (strcasecmp(title.c_str(), UpToColon(TitleOf(window)).c_str()) == 0) return;
  } else {
    int32_t stored = 0;
    ENGINE(VXK4_ExcelWindowsChangedHwnd)(addin.engineHandle, 1, &stored);
    if (static_cast<vexa::win::WindowHandle>(stored) == window) {
      // The window told of last (at its creation or last title) takes a title: a new workbook window unless
      // another window has that title.
      countedWindow = window;
      windowCount = 0;
      CountWindowsWithTitle();
      countedWindow = 0;
      if (windowCount <= 1) {
        StoreTitleAndWindow(nullptr);
        Broadcast(kWorkbookWindowCreated);
      }
      int32_t none = 0;
      ENGINE(VXK4_ExcelWindowsChangedHwnd)(addin.engineHandle, 0, &none);
    }
  }
  StoreTitleAndWindow(&window);
  Broadcast(kWindowTitleChanged);
}

void WindowCreated(vexa::win::WindowHandle window) {
  const AddinState& addin = Addin();
  SetWindowTitleText(TitleOf(window));
  windowCount = 0;
  CountWindowsWithTitle();
  StoreTitleAndWindow(&window);
  if (addin.openingWorkbook == 0 && windowCount <= 1 && addin.excelVersion < 9) Broadcast(kWorkbookWindowCreated);
}

// Follows the spreadsheet's workbook windows as they come, are retitled and go.
intptr_t CallWndProc(int, uintptr_t, intptr_t lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (!sent || !IsExcelWorkbookWindow(sent->hwnd)) return 0;
  switch (sent->message) {
    case WM_DESTROY: WindowDestroyed(sent->hwnd); break;
    case WM_SETTEXT: TitleSet(sent->hwnd, reinterpret_cast<const char*>(sent->lParam)); break;
    case WM_CREATE: WindowCreated(sent->hwnd); break;
    default: break;
  }
  return 0;
}

// Clicks and drags for the decision-tree workbook are not followed yet: every message passes untouched.
intptr_t GetMsgProc(int, uintptr_t, intptr_t) { return 0; }

}  // namespace

void InstallHooks() {
  if (callWindowHook == 0) callWindowHook = VexaSetWindowsHook(WH_CALLWNDPROC, &CallWndProc);
  if (getMessageHook == 0) getMessageHook = VexaSetWindowsHook(WH_GETMESSAGE, &GetMsgProc);
}

void RemoveHooks() {
  if (getMessageHook != 0) VexaUnhookWindowsHook(getMessageHook);
  if (callWindowHook != 0) VexaUnhookWindowsHook(callWindowHook);
  callWindowHook = getMessageHook = 0;
}

bool HooksInstalled() { return callWindowHook != 0 || getMessageHook != 0; }

}  // namespace kestra
