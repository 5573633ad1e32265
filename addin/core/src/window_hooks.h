// The hooks on the spreadsheet's window thread through which the add-in follows its workbook windows.
#pragma once

#include <vexa/win/window_registry.h>

namespace kestra {

// Installs the hooks when the spreadsheet's main window is there; returns the distribution viewer's window.
vexa::win::WindowHandle InstallHooks();
void RemoveHooks();
bool HooksInstalled();

}  // namespace kestra
