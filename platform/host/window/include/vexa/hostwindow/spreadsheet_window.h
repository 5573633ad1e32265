// The host's own window (the spreadsheet's window): its open workbooks, a sheet as a read-only grid of values
// with the selected cell's formula above it, the sheet's charts, sheet tabs, and File > Save, Save As and
// Close. The window is the library vexa_host_window_view.so, loaded by name the first time a window is shown,
// so that the host and its worker processes never load window libraries. Only a process that says it has
// its windows' event loop (vexa open) shows it; elsewhere every call here does nothing and answers false.
#pragma once

#include <cstdint>

#include "vexa/hostwindow/export.h"

namespace vexa::host {
class Host;
class Sheet;
}  // namespace vexa::host

namespace vexa::hostwindow {

// This process runs a QApplication and may show windows.
VEXA_HOST_WINDOW_API void allowWindows();
VEXA_HOST_WINDOW_API bool windowsAllowed();

// Shows the window in front with `sheet` and its workbook (null: the first open workbook), loading the window
// library on first need; a window that shows already comes forward as it is. False where windows are not
// allowed or the library cannot be loaded (said once on standard error).
VEXA_HOST_WINDOW_API bool showWindow(host::Host& host, host::Sheet* sheet);
// Brings the sheet and its workbook into the window when the window is shown (the window stays where it is
// among the windows of the desktop); false when it is not shown.
VEXA_HOST_WINDOW_API bool activateSheet(host::Host& host, host::Sheet& sheet);
// Minimises, maximises or restores the shown window (the object model's xlMinimized, xlMaximized, xlNormal).
VEXA_HOST_WINDOW_API bool setWindowState(int32_t state);
VEXA_HOST_WINDOW_API bool hideWindow();
// Application.Interactive: false while another program works on the spreadsheet's behalf; the window, shown now
// or later, then takes no input from the user until it is true again.
VEXA_HOST_WINDOW_API void setInteractive(bool on);
VEXA_HOST_WINDOW_API bool windowShown();

}  // namespace vexa::hostwindow
