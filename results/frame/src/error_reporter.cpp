/*
 * Turns the failure of a user's command into a number, a text and a message box.
 * RunReportingErrors runs the command and catches what it throws, ErrorNumberOf maps the exception
 * to a number, and ReportError shows the texts that ErrorReportTexts builds, then releases the
 * screen lock and resets the pointer. A system error thus passes two tables, from errno value to
 * error number and from number to message. FindExcelWindow stands apart from this path.
 */
#include "error_reporter.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "host_link.h"
#include "results_file.h"
#include "results_program.h"
#include "screen_update_lock.h"

namespace vxkrslts {
namespace {

// Not every number that ErrorNumberOf returns has a text here: 5, 9 and 70 end at the general
// message, and the number in the box is what tells them apart.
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

int32_t ErrorNumberOfSystemError(int error) {
  switch (error) {
    case ENOMEM: return 7;
    case EIO: return 57;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 61;
    case EACCES:
    case EPERM:
    case EROFS: return 70;
    case EINVAL:  // the file layer's answer for a name that stands for no regular file (a folder, a device)
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EISDIR: return 76;
    default: return 5;
  }
}

}  // namespace

int32_t ErrorNumberOf(const std::exception& failure, int systemError) {
  if (dynamic_cast<const std::bad_alloc*>(&failure)) return 7;
  // This also takes in std::filesystem failures, which derive from std::system_error. A code of
  // another category becomes 5, because its value is not an errno value and would match the wrong
  // case in the table.
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure))
    return system->code().category() == std::generic_category() || system->code().category() == std::system_category()
               ? ErrorNumberOfSystemError(system->code().value())
               : 5;
  if (dynamic_cast<const ResultsFileError*>(&failure)) return ErrorNumberOfSystemError(systemError);
  if (dynamic_cast<const std::out_of_range*>(&failure)) return 9;  // "Subscript out of range"
  return 5;
}

// Failures not derived from std::exception are not caught and pass on to the caller.
bool RunReportingErrors(ResultsProgram& program, int16_t code, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (const std::exception& failure) {
    // The failing call's system error is still current here, as the runtime's error is in a handler.
    const int systemError = errno;
    ReportError(program, code, ErrorNumberOf(failure, systemError));
  }
  return false;
}

std::string NumberText(int64_t number) { return (number < 0 ? "" : " ") + std::to_string(number); }

ErrorReport ErrorReportTexts(int16_t code, int32_t errorNumber) {
  ErrorReport report;
  if (errorNumber >= 280 && errorNumber <= 298)
    report.linkText = "Error communicating with Excel " + NumberText(code) + ":" + NumberText(errorNumber) +
                      "   Has Occurred....\rCheck that Excel is Running and in Ready Mode...";
  // The code keeps Str's leading blank and the error number does not: code 20046 with error 61
  // ends in "Code:  20046:61", with two blanks after the first colon.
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
  // The title is cut to its first 39 characters. If the window's details cannot be read, the
  // handle goes back to 0, so a nonzero handle means that the title was read too.
  if (const auto info = vexa::win::windowInfo(found.handle))
    found.title = info->title.substr(0, 39);
  else
    found.handle = 0;
  return found;
}

}  // namespace vxkrslts
