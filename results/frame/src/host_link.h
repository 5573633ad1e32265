// The road back to the spreadsheet: the add-in workbook's command macros ("VexaCommand_...") run through
// the Run method of the spreadsheet's Application object, the spreadsheet brought to the front, windows
// found by class or title, the maker's graph workbook made available, and values the spreadsheet computes
// for a range or a formula of an input's sheet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "vxkrslts/host_info.h"

namespace vxkrslts {

inline constexpr int kHostCommandTimeoutMs = 100000;
inline constexpr int kGraphWorkbookTimeoutMs = 2000;

// The suite's add-in workbook that runs the results program: the only one whose macros the program runs.
bool IsSuiteAddinWorkbook(std::string_view name);

// Runs the add-in workbook's macro; false (after "Error running Excel macro" when `showError`) when the
// call failed or the add-in workbook named by the host information is not the suite's.
bool RunHostCommand(const HostInfo& host, std::string_view macro, bool showError, std::string_view caption);

// The commands of the results program that the add-in workbook carries out.
// clang-format off
enum class HostCommand {
  New, Open, Save, SaveAs, Exit, SimulationSettings, AsyncStartSimulation, ListOutputsAndInputs, ShowExcelWindow,
  ShowModelWindow, ReportSettings, GenerateReports
};
// clang-format on

// The macro of the command ("VexaCommand_Open" ...).
std::string_view HostCommandMacro(HostCommand command);

// Does what goes before the command (the spreadsheet brought to the front, or the model program allowed to
// take it), notes for a simulation start that the main window comes to the front when the run starts, and
// runs the command's macro, showing its failure.
bool RunHostCommand(HostInfo& host, HostCommand command, int16_t& simulationStartRequested, std::string_view caption);

// Brings the spreadsheet's main window to the front; nothing when its handle is 0.
void ActivateHostWindow(const HostInfo& host);

// The first top-level window with the class (title empty) or else the title; 0 when none.
vexa::win::WindowHandle FindTopWindow(std::string_view className, std::string_view title);

// Makes sure the program holds a visible spreadsheet, and that the graph workbook is open in it. The
// application kept in `host` is replaced only when its main window has gone. False ("Can't launch Excel")
// when no spreadsheet could be had.
bool OpenGraphWorkbook(HostInfo& host, const std::filesystem::path& libraryDirectory, std::string_view caption);

// The values of the range (e.g. "A1:B3") on the sheet "[Book]Sheet", in row order, each followed by the
// list separator, line feeds and blanks dropped; empty when the host cannot give them.
std::string RequestRangeText(const HostInfo& host, std::string_view workbookAndSheet, std::string_view range,
                             std::string_view listSeparator);

// The value the spreadsheet computes for the formula on the sheet "[Book]Sheet", as text. The formula is
// handed over as written ("," between arguments, "." in numbers): the object model's Evaluate reads that
// form whatever the user's locale. Empty when the host cannot compute it.
std::string EvaluateFormulaInHost(const HostInfo& host, std::string_view workbookAndSheet, const std::string& formula);

// The folder of the spreadsheet's active workbook, where the user's files of that book are; empty without a
// spreadsheet, without an active workbook or for a book never saved.
std::string ActiveWorkbookFolder(const HostInfo& host);

}  // namespace vxkrslts
