// The common error reporter of the result windows, graphs and file commands, and the lookup of the
// spreadsheet's main window.
#pragma once

#include <cstdint>
#include <string>

#include <vexa/win/window_registry.h>

namespace vxkrslts {

class ScreenUpdateLock;
struct ResultsProgram;

// The texts shown for an error: the spreadsheet-link text (empty unless the error is one of a link to the
// spreadsheet, 280 to 298) and the full text of the error box.
struct ErrorReport {
  std::string linkText;
  std::string text;
};
ErrorReport ErrorReportTexts(int16_t code, int32_t errorNumber);

// Shows the boxes (none while the graph server draws), then closes one screen-update bracket and sets the
// pointer back to the default.
void ReportError(int16_t code, int32_t errorNumber, bool serverGraphingActive, const std::string& programTitle,
                 ScreenUpdateLock& lock);

// The reporter of the program's commands: quiet while the graph server draws.
void ReportError(ResultsProgram& program, int16_t code, int32_t errorNumber);

// A number as the runtime's Str gives it: a leading blank unless it is negative.
std::string NumberText(int64_t number);

struct SpreadsheetWindow {
  vexa::win::WindowHandle handle = 0;
  std::string title;  // at most 39 characters
};
SpreadsheetWindow FindExcelWindow();

}  // namespace vxkrslts
