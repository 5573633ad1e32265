/*
 * Drives the spreadsheet by automation calls made by name on the Application object held in
 * HostInfo. Commands become macro names that are run in the add-in workbook, while range and
 * formula requests first resolve a "[Book]Sheet" reference to a sheet object and then read from
 * it. Exceptions from these calls end here: the text functions answer with an empty string, and a
 * failed command or launch gives false. OpenGraphWorkbook is the one function that replaces the
 * application object, and the others use whatever it or the caller left there.
 */
#include "host_link.h"

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <exception>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/ui/windows.h>
#include <vexa/win/message_box.h>

#include "text_utilities.h"

namespace vxkrslts {
namespace {

using vexa::automation::AutomationError;
using vexa::automation::Variant;
namespace automation = vexa::automation;

constexpr std::string_view kSuiteAddinWorkbooks[] = {"Vexa.xla"};
constexpr char kExcelProgId[] = "Excel.Application";
// Only looked up among the open workbooks; the file opened when neither form is found is
// kGraphAddin.
constexpr char kGraphWorkbook[] = "CorvGraph.xls";
constexpr char kGraphAddin[] = "CorvGraph.xla";

// "[Book]Sheet" as book and sheet; false when the text has not that form.
bool SplitSheetReference(std::string_view text, std::string& book, std::string& sheet) {
  // Spreadsheets quote references whose names hold blanks: "'[My Book.xls]Sheet 1'" loses its
  // outer quotes here and then splits into "My Book.xls" and "Sheet 1".
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') text = text.substr(1, text.size() - 2);
  const std::size_t close = text.find(']');
  // The last test refuses a reference without a sheet: in "[Book]" the bracket is at 5 and the
  // size is 6, so nothing follows it.
  if (text.empty() || text.front() != '[' || close == std::string_view::npos || close + 1 >= text.size()) return false;
  book = std::string(text.substr(1, close - 1));
  sheet = std::string(text.substr(close + 1));
  return !book.empty();
}

// Null when there is no application, the reference does not split or no workbook object comes
// back. Errors of the automation calls pass through, so callers keep the call inside their try
// block.
std::shared_ptr<automation::Dispatch> SheetOf(const HostInfo& host, std::string_view workbookAndSheet) {
  std::string book, sheet;
  if (!host.application || !SplitSheetReference(workbookAndSheet, book, sheet)) return nullptr;
  const auto workbook = automation::get(*host.application, "Workbooks", {book}).toObject();
  return workbook ? automation::get(*workbook, "Worksheets", {sheet}).toObject() : nullptr;
}

// An error value becomes empty text, so in a range list its cell still takes its place, as a bare
// separator.
std::string ValueText(const Variant& value) {
  std::string text = value.type() == automation::VariantType::Error ? std::string() : value.toString();
  RemoveChar(text, '\n');
  RemoveChar(text, ' ');
  return text;
}

}  // namespace

bool IsSuiteAddinWorkbook(std::string_view name) {
  return std::any_of(std::begin(kSuiteAddinWorkbooks), std::end(kSuiteAddinWorkbooks), [&](std::string_view suite) {
    // The sizes are compared first because strncasecmp looks at name.size() characters only:
    // "Vexa" would otherwise match "Vexa.xla".
    return suite.size() == name.size() && strncasecmp(suite.data(), name.data(), name.size()) == 0;
  });
}

bool RunHostCommand(const HostInfo& host, std::string_view macro, bool showError, std::string_view caption) {
  automation::setCallTimeout(std::chrono::milliseconds(kHostCommandTimeoutMs));
  std::string failure;
  try {
    // Thrown inside the try so that a missing application and a refused workbook name end in the
    // same message and false result as a failed call.
    if (!host.application) throw AutomationError(automation::codes::ObjectUnavailable, "Object required");
    if (!IsSuiteAddinWorkbook(host.addinWorkbookName))
      throw AutomationError(automation::codes::InvalidArgument,
                            "\"" + host.addinWorkbookName + "\" is not the suite's add-in workbook.");
    // Run takes the workbook and macro as one name, such as "Vexa.xla!VexaCommand_Open".
    automation::call(*host.application, "Run", {host.addinWorkbookName + "!" + std::string(macro)});
    return true;
  } catch (const AutomationError& error) {
    failure = error.description();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (showError) vexa::win::messageBox("Error running Excel macro\r\n" + failure, caption, vexa::win::MB_OK);
  return false;
}

std::string_view HostCommandMacro(HostCommand command) {
  switch (command) {
    case HostCommand::New: return "VexaCommand_New";
    case HostCommand::Open: return "VexaCommand_Open";
    case HostCommand::Save: return "VexaCommand_Save";
    case HostCommand::SaveAs: return "VexaCommand_SaveAs";
    case HostCommand::Exit: return "VexaCommand_Exit";
    case HostCommand::SimulationSettings: return "VexaCommand_SimulationSettings";
    case HostCommand::AsyncStartSimulation: return "VexaCommand_AsyncStartSimulation";
    case HostCommand::ListOutputsAndInputs: return "VexaCommand_ListOutputsAndInputs";
    case HostCommand::ShowExcelWindow: return "VexaCommand_ShowExcelWindow";
    case HostCommand::ShowModelWindow: return "VexaCommand_ShowModelWindow";
    case HostCommand::ReportSettings: return "VexaCommand_ReportSettings_Async";
    case HostCommand::GenerateReports: return "VexaModelEvent_GenerateReportsNow";
  }
  // Reached only by a value outside the enumeration. A new enumerator needs its own case above, or
  // its macro name is empty.
  return {};
}

bool RunHostCommand(HostInfo& host, HostCommand command, int16_t& simulationStartRequested, std::string_view caption) {
  switch (command) {
    case HostCommand::Exit:
    case HostCommand::ListOutputsAndInputs:
    case HostCommand::ShowExcelWindow: ActivateHostWindow(host); break;
    case HostCommand::AsyncStartSimulation:
      ActivateHostWindow(host);
      // Set before the macro runs, so the request is already noted while the spreadsheet works on
      // it. Other commands leave the value alone.
      simulationStartRequested = -1;
      break;
    default:
      // The model program may take the foreground by itself here: nothing to allow first.
      break;
  }
  return RunHostCommand(host, HostCommandMacro(command), true, caption);
}

void ActivateHostWindow(const HostInfo& host) {
  if (host.spreadsheetWindow == 0) return;
  if (QWidget* window = vexa::ui::windowOf(host.spreadsheetWindow)) vexa::ui::setForegroundWindow(*window);
}

vexa::win::WindowHandle FindTopWindow(std::string_view className, std::string_view title) {
  // A title that is not empty decides alone, and className is then ignored; "XLMAIN" with an empty
  // title searches by class.
  if (title.empty()) return vexa::win::findWindow(className, std::nullopt);
  return vexa::win::findWindow(std::nullopt, title);
}

bool OpenGraphWorkbook(HostInfo& host, const std::filesystem::path& libraryDirectory, std::string_view caption) {
  try {
    // Dropping the object of a closed window lets the next line attach to a spreadsheet that is
    // already running. If that throws, the application stays null and the second block starts a
    // new one.
    if (!vexa::win::windowExists(host.spreadsheetWindow)) host.application.reset();
    if (!host.application) host.application = automation::getObject(kExcelProgId);
  } catch (const std::exception&) {
  }
  try {
    if (!host.application) {
      host.application = automation::createObject(kExcelProgId);
      automation::put(*host.application, "Visible", Variant(true));
      host.spreadsheetWindow = FindTopWindow("XLMAIN", "");
    }
  } catch (const std::exception&) {
  }
  if (!host.application) {
    vexa::win::messageBox("Can't launch Excel", caption, vexa::win::MB_OK);
    return false;
  }
  try {
    automation::put(*host.application, "Visible", Variant(true));
    const auto books = automation::get(*host.application, "Workbooks").toObject();
    try {
      // An error here means the workbook is not in the collection. It has its own catch so that
      // the search goes on with the add-in instead of leaving the outer block.
      if (automation::get(*books, "Item", {kGraphWorkbook}).toObject()) return true;
    } catch (const AutomationError&) {
    }
    // Limits the question to the add-in to 2 seconds, and must come before the Run call.
    automation::setCallTimeout(std::chrono::milliseconds(kGraphWorkbookTimeoutMs));
    try {
      // Excel does not list a loaded add-in when Workbooks is enumerated, so the add-in is asked
      // through its own macro. An error or a false answer both lead to opening the file.
      if (automation::call(*host.application, "Run", {std::string(kGraphAddin) + "!ConfirmCorvGraphLoaded"}).toBool())
        return true;
    } catch (const AutomationError&) {
    }
    automation::call(*books, "Open", {(libraryDirectory / kGraphAddin).string()});
  } catch (const std::exception&) {
  }
  // True says that an application is held; errors while looking for or opening the graph workbook
  // do not change it.
  return true;
}

std::string RequestRangeText(const HostInfo& host, std::string_view workbookAndSheet, std::string_view range,
                             std::string_view listSeparator) {
  std::string text;
  try {
    const auto sheet = SheetOf(host, workbookAndSheet);
    if (!sheet) return text;
    const auto cells = automation::get(*sheet, "Range", {std::string(range)}).toObject();
    const Variant values = automation::get(*cells, "Value");
    // A single cell gives a plain value, not an array: "A1" holding 5 with separator ";" returns
    // "5;".
    if (values.type() != automation::VariantType::Array) return ValueText(values) + std::string(listSeparator);
    const automation::VariantArray& array = values.array();
    if (array.rank() != 2) return text;
    // The bounds come from the array itself, since Excel's value arrays start at 1 and not 0.
    // "A1:B2" is read as A1, B1, A2, B2.
    for (int32_t row = array.lowerBound(0); row <= array.upperBound(0); ++row)
      for (int32_t column = array.lowerBound(1); column <= array.upperBound(1); ++column)
        text += ValueText(array.at({row, column})) + std::string(listSeparator);
  } catch (const std::exception&) {
    // Cells already gathered are dropped, so a failure midway never returns a shortened list.
    text.clear();
  }
  return text;
}

std::string EvaluateFormulaInHost(const HostInfo& host, std::string_view workbookAndSheet, const std::string& formula) {
  try {
    const auto sheet = SheetOf(host, workbookAndSheet);
    if (!sheet) return {};
    // Evaluated on the sheet and not on the application, so references without a sheet name mean
    // cells of this sheet.
    const Variant value = automation::call(*sheet, "Evaluate", {formula});
    return value.type() == automation::VariantType::Error ? std::string() : value.toString();
  } catch (const std::exception&) {
    return {};
  }
}

std::string ActiveWorkbookFolder(const HostInfo& host) {
  try {
    if (!host.application) return {};
    const Variant book = automation::get(*host.application, "ActiveWorkbook");
    // With no workbook open the property holds no object, so its type is tested before Path is
    // read.
    return book.type() == automation::VariantType::Object ? automation::get(*book.toObject(), "Path").toString()
                                                          : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace vxkrslts
