// The common error reporter of the result windows, graphs and file commands, and the lookup of the
// spreadsheet's main window.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "vxkrslts/host_info.h"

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

// The places whose failures the reporter names (the code before the error number in its box).
enum ErrorPlace : int16_t {
  kRecalcOpenResultsPlace = 20030,
  kScenariosPlace = 20033,
  kShowResultsPlace = 20034,
  kSaveResultsPlace = 20046,
  kGraphCommandPlace = 20207,
  kSummaryGraphPlace = 29207,
};

// The runtime's error number of a failure: 7 out of memory, 57 a device error, 61 a full disk (or a file grown
// past the size the system allows), 70 no permission, 76 a path that names no folder, 5 any other. The system's
// error (errno) counts only for failures of the system: a std::system_error's own code, else `systemError`
// for a results file that could not be read or written.
int32_t ErrorNumberOf(const std::exception& failure, int systemError);

// Runs a user's command under the common error handler: a failure that it throws is reported with the
// command's place and ends the command. False when it failed.
bool RunReportingErrors(ResultsProgram& program, int16_t code, const std::function<void()>& command);

// A number as the runtime's Str gives it: a leading blank unless it is negative.
std::string NumberText(int64_t number);

// The first desktop window of the spreadsheet's class, or none.
SpreadsheetWindow FindExcelWindow();

}  // namespace vxkrslts
