#include "window_hooks.h"

#include <strings.h>

#include <cstdint>
#include <string>

#include <vexa/win/atoms.h>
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

// The distribution viewer, kept above the spreadsheet while the spreadsheet has the focus.
vexa::win::WindowHandle viewerWindow = 0;

// A left-button message as recorded for replay.
struct ButtonMessage {
  vexa::win::WindowHandle window = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  bool operator==(const ButtonMessage&) const = default;
};

// Clicks and drags followed for the decision-tree workbook.
constexpr uint8_t kRecordClicks = 0;
constexpr uint8_t kReportClicks = 1;
uint8_t clickMode = kRecordClicks;
int16_t trackObjectMoves = 0;
vexa::win::WindowHandle trackedWindow = 0;
struct {
  int32_t x = 0;
  int32_t y = 0;
} dragStart;
ButtonMessage savedButtonDown;
ButtonMessage savedButtonUp;

constexpr char kDendEventAtom[] = "Dend event occurred";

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

bool IsCommandBarWindow(vexa::win::WindowHandle window) {
  const auto info = vexa::win::windowInfo(window);
  if (!info) return false;
  const std::string className = info->className.substr(0, 64);
  for (const char* bar : {"MsoCommandBar", "EXCEL4", "EXCEL>", "XLDESK"}) {
    if (strcasecmp(className.c_str(), bar) == 0) return true;
  }
  return false;
}

vexa::win::WindowHandle FindViewerWindow() {
  if (const auto viewer = vexa::win::findWindow("ThunderForm", "VEXAview")) return viewer;
  return vexa::win::findWindow("ThunderForm", "VEXAview Pro");
}

// The spreadsheet's windows (workbook windows, command bars) are the children of its main window: the
// windows of this process.
bool UnderExcelMainWindow(vexa::win::WindowHandle window) {
  const auto info = vexa::win::windowInfo(window);
  return info && GetExcelHwnd() != 0 && info->processId == vexa::win::processId();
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

// Keeps the viewer above the spreadsheet while the spreadsheet has the focus, and below otherwise.
void FocusChanged(vexa::win::WindowHandle window, bool gained) {
  if (UnderExcelMainWindow(window) && viewerWindow != 0 && vexa::win::windowExists(viewerWindow)) {
    vexa::win::setWindowTopmost(viewerWindow, gained);
  }
  trackedWindow = 0;
}

// Follows the spreadsheet's workbook windows as they come, are retitled and go.
intptr_t CallWndProc(int, uintptr_t, intptr_t lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (!sent) return 0;
  if (sent->message == WM_SETFOCUS || sent->message == WM_KILLFOCUS) {
    FocusChanged(sent->hwnd, sent->message == WM_SETFOCUS);
    return 0;
  }
  if (!IsExcelWorkbookWindow(sent->hwnd)) return 0;
  switch (sent->message) {
    case WM_DESTROY: WindowDestroyed(sent->hwnd); break;
    case WM_SETTEXT: TitleSet(sent->hwnd, reinterpret_cast<const char*>(sent->lParam)); break;
    case WM_CREATE: WindowCreated(sent->hwnd); break;
    default: break;
  }
  return 0;
}

// Tells the decision-tree workbook that the engine's save point holds a new event.
void PostDendEvent() {
  while (const vexa::win::Atom atom = vexa::win::globalFindAtom(kDendEventAtom)) vexa::win::globalDeleteAtom(atom);
  vexa::win::globalAddAtom(kDendEventAtom);
}

void SavePoint(int32_t kind, int32_t dx, int32_t dy) {
  ENGINE(VXK4_SavePoint)(1, &kind, &dx, &dy);
  PostDendEvent();
}

// Records left clicks for replay, reports clicks on command bars and drags in workbook windows.
intptr_t GetMsgProc(int, uintptr_t, intptr_t lParam) {
  const auto* taken = reinterpret_cast<const MSG*>(lParam);
  if (!taken || (taken->message != WM_LBUTTONDOWN && taken->message != WM_LBUTTONUP)) return 0;
  const bool down = taken->message == WM_LBUTTONDOWN;
  const bool onBar = IsCommandBarWindow(taken->hwnd);
  const ButtonMessage message{taken->hwnd, taken->wParam, taken->lParam};
  if (clickMode == kRecordClicks) {
    if (down && onBar && message == savedButtonDown) return 0;  // the replayed click coming back
    (down ? savedButtonDown : savedButtonUp) = message;
  } else if (down && onBar) {
    SavePoint(1, 1, 1);  // a click on a command bar
  }
  if (trackObjectMoves == 0) return 0;
  if (!IsExcelWorkbookWindow(taken->hwnd)) {
    trackedWindow = 0;
    return 0;
  }
  if (down) {
    trackedWindow = taken->hwnd;
    dragStart = {taken->pt.x, taken->pt.y};
    return 0;
  }
  if (taken->hwnd != trackedWindow) {
    trackedWindow = 0;
    return 0;
  }
  const int32_t dx = taken->pt.x - dragStart.x;
  const int32_t dy = taken->pt.y - dragStart.y;
  if (clickMode == kRecordClicks && dx == 0 && dy == 0) return 0;  // a click without a move
  SavePoint(0, dx, dy);
  return 0;
}

// Posts the recorded click again and lets the spreadsheet's queue run until it has come back.
int16_t ReplayRecordedClick() {
  VexaPostMessage(savedButtonDown.window, WM_LBUTTONDOWN, savedButtonDown.wParam, savedButtonDown.lParam);
  VexaPostMessage(savedButtonUp.window, WM_LBUTTONUP, savedButtonUp.wParam, savedButtonUp.lParam);
  // The host takes a posted message off its queue at once: the replayed click has passed the hooks when the
  // posts return, so there is nothing to wait for.
  clickMode = kReportClicks;
  return 1;
}

}  // namespace

vexa::win::WindowHandle InstallHooks() {
  if (GetExcelHwnd() != 0) {
    if (callWindowHook == 0) callWindowHook = VexaSetWindowsHook(WH_CALLWNDPROC, &CallWndProc);
    if (getMessageHook == 0) getMessageHook = VexaSetWindowsHook(WH_GETMESSAGE, &GetMsgProc);
  }
  viewerWindow = FindViewerWindow();
  return viewerWindow;
}

void RemoveHooks() {
  if (getMessageHook != 0) VexaUnhookWindowsHook(getMessageHook);
  if (callWindowHook != 0) VexaUnhookWindowsHook(callWindowHook);
  callWindowHook = getMessageHook = 0;
}

bool HooksInstalled() { return callWindowHook != 0 || getMessageHook != 0; }

}  // namespace kestra

int16_t TrackObjectMoves(int16_t flag) {
  const int16_t previous = kestra::trackObjectMoves;
  kestra::trackObjectMoves = flag;
  return previous;
}

int16_t RepostButtonMessages(int16_t mode) {
  switch (mode) {
    case 0: kestra::clickMode = kestra::kRecordClicks; return 0;
    case 2: kestra::clickMode = kestra::kReportClicks; return 2;
    case 1: return kestra::ReplayRecordedClick();
    default: return mode;
  }
}
