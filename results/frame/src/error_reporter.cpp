#include "error_reporter.h"

#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "host_link.h"
#include "results_program.h"
#include "screen_update_lock.h"

namespace vxkrslts {
namespace {

std::string MessageFor(int32_t errorNumber) {
  switch (errorNumber) {
    case 7:
    case 14:
    case 28:
    case 342: return "Out of memory...Try freeing additional memory\rby shutting down some running applications";
    case 57: return "Internal disk error...Check that current disk is operating properly";
    case 61: return "Disk full...Free some disk space and re-try!";
    case 62:
    case 64:
    case 76: return "Bad path or filename...Please try a different name";
    case 71: return "Disk drive is not ready...Insert a disk and close the door!";
    default: return "An Error Has Occurred.. \rPress any key to continue...";
  }
}

}  // namespace

std::string NumberText(int64_t number) { return (number < 0 ? "" : " ") + std::to_string(number); }

ErrorReport ErrorReportTexts(int16_t code, int32_t errorNumber) {
  ErrorReport report;
  if (errorNumber >= 280 && errorNumber <= 298)
    report.linkText = "Error communicating with Excel " + NumberText(code) + ":" + NumberText(errorNumber) +
                      "   Has Occurred....\rCheck that Excel is Running and in Ready Mode...";
  report.text = MessageFor(errorNumber) + "\rCode: " + NumberText(code) + ":" + std::to_string(errorNumber) + "   ";
  return report;
}

void ReportError(int16_t code, int32_t errorNumber, bool serverGraphingActive, const std::string& programTitle,
                 ScreenUpdateLock& lock) {
  const ErrorReport report = ErrorReportTexts(code, errorNumber);
  if (!report.linkText.empty())
    vexa::win::messageBox(report.linkText, programTitle, vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONWARNING);
  if (!serverGraphingActive)
    vexa::win::messageBox(report.text, programTitle + " Error", vexa::win::MB_SYSTEMMODAL | vexa::win::MB_ICONERROR);
  lock.unlock();
  vexa::ui::setScreenPointer(vexa::ui::Pointer::Default);
}

void ReportError(ResultsProgram& program, int16_t code, int32_t errorNumber) {
  ReportError(code, errorNumber, program.serverGraphingActive != 0, program.ProgramTitle, program.screenLock);
}

SpreadsheetWindow FindExcelWindow() {
  SpreadsheetWindow found;
  found.handle = FindTopWindow("XLMAIN", "");
  if (const auto info = vexa::win::windowInfo(found.handle))
    found.title = info->title.substr(0, 39);
  else
    found.handle = 0;
  return found;
}

}  // namespace vxkrslts
