// The hooks on the spreadsheet's window thread through which the add-in follows its workbook windows.
#pragma once

namespace kestra {

void InstallHooks();
void RemoveHooks();
bool HooksInstalled();

}  // namespace kestra
