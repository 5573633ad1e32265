/*
 * Talks to the host spreadsheet through automation objects and hands back plain strings, flags and
 * XLOPERs. Functions that need the application call ConnectHostExcel first, which fills the one
 * record behind Host(); SetExcelIDispatch fills the same record from a macro's object. Two routes
 * lead to a formula: hostApplication with exceptions as the sign of failure, or, when only
 * hostDispatch is known, InvokeByName with its separate argument list. Settings and window state
 * that are changed on the way are read beforehand, so the order of the steps matters.
 */
#include "host_automation.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>
#include <vexa/win/ini.h>

#include "addin_state.h"
#include "call_excel.h"
#include "dispatch_by_name.h"
#include "exports.h"
#include "spreadsheet_calls.h"
#include "value_conversion.h"

namespace kestra {
namespace {

using vexa::automation::AutomationError;
using vexa::automation::CallKind;
using vexa::automation::Variant;

constexpr int32_t kCalculationManual = -4135;
constexpr std::size_t kLongFormula = 1024;
constexpr int kWindowStateInfo = 23;  // GET.WINDOW's type number of the window's state
constexpr int32_t kWindowMaximized = -4137;
// Where the host keeps the user's settings (WIN.INI stands for the user's part of the system's settings).
constexpr char kUserSettingsFile[] = "WIN.INI";
constexpr char kExcelSettingsKey[] = "Software\\Microsoft\\Office\\8.0\\Excel\\Microsoft Excel";

// Automation collections count from 1. An AutomationError passes through to the caller, which is
// why both callers run this inside a try block.
std::vector<ExcelObject> OpenWorkbooks(vexa::automation::Dispatch& application) {
  const ExcelObject workbooks = vexa::automation::get(application, "Workbooks").toObject();
  std::vector<ExcelObject> books;
  const int32_t count = vexa::automation::get(*workbooks, "Count").toInt32();
  for (int32_t i = 1; i <= count; ++i) books.push_back(vexa::automation::get(*workbooks, "Item", {i}).toObject());
  return books;
}

// The Range of an address, by name on the handed-over object.
bool RangeByName(const char* address, Variant& range, int options) {
  // The arguments of a call by name collect in one list, so leftovers are cleared before the
  // address goes in. A true result also means that the object is not null, and callers dereference
  // it on that ground.
  ClearDispatchArgs();
  AddStringArg(nullptr, 0, address);
  return InvokeByName(*Host().hostDispatch, "Range", &range, CallKind::PropertyGet, options) && range.toObject();
}

// APP.ACTIVATE's answer: a logical value when the command can run now (true when it ran), none while the host
// is busy (editing a cell, showing a dialog).
std::optional<bool> AppActivate() {
  XLOPER answer{};
  CallExcel(xlcAppActivate, &answer, 0);
  std::optional<bool> ran;
  if (TypeOf(answer) == xltypeBool) ran = answer.val.xbool != 0;
  FreeXloper(&answer);
  return ran;
}

}  // namespace

// Built at the first call and kept for the life of the process; every caller changes the same
// record.
HostAutomation& Host() {
  static HostAutomation host;
  return host;
}

// Cheap to call before each use: it returns at once when connected. An attempt that fails leaves
// hostApplication null, so the next call tries again.
void ConnectHostExcel() {
  HostAutomation& host = Host();
  if (host.hostApplication || Addin().excelVersion < 8) return;
  if (AppActivate() != true) return;
  // The state is read before the connection is made, because the last step puts back what was read
  // here.
  XLOPER window{};
  CallExcel(xlfGetWindow, &window, 1, MakeTempInt(kWindowStateInfo));
  const int16_t windowState = XloperToShort(&window);  // 1 restored, 2 minimised, 3 maximised, 0 unknown
  FreeXloper(&window);
  // The host serves its Application from this process; a library inside it takes that one, never the
  // Application of another spreadsheet of the session. (No worksheet object is made to reach it, so there is
  // none to close afterwards.)
  try {
    host.hostApplication = vexa::automation::getOwnObject("Excel.Application");
  } catch (const AutomationError&) {
    host.hostApplication = nullptr;
  }
  if (host.hostApplication) {
    // The setting counts only when the state came back as 0. One bit is tested: a setting of 3
    // maximises the window, 1 does not. A failure here is ignored, since the connection stands
    // without it.
    if (windowState == 0 && (ReadExcelMaximized() & 2) != 0) {
      try {
        vexa::automation::put(*vexa::automation::get(*host.hostApplication, "ActiveWindow").toObject(), "WindowState",
                              Variant(kWindowMaximized));
      } catch (const AutomationError&) {
      }
    }
    host.hostDispatchSet = true;
    // A borrowed pointer: it stays valid only while hostApplication holds the object, so the two
    // are changed together.
    host.hostDispatch = host.hostApplication.get();
  }
  // The host's window ends as it was.
  constexpr int kStateCommands[] = {0, xlcAppRestore, xlcAppMinimize, xlcAppMaximize};
  // The window state is the index, so entry 0 is a filler that the range check keeps from being
  // used; state 2 runs xlcAppMinimize.
  if (windowState >= 1 && windowState <= 3) CallExcel(kStateCommands[windowState], nullptr, 0);
}

uint32_t ReadExcelMaximized() {
  const std::string value = vexa::win::getProfileString(kExcelSettingsKey, "Maximized", "", kUserSettingsFile);
  // A DWORD value: digits only; anything else is a value of another type.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return 0;
  // Reached by digits alone: "3" gives 3, while "0x3" or "-1" has already returned 0.
  return static_cast<uint32_t>(vexa::win::parseWindowsInteger(value));
}

bool ReadCellValue(const XLOPER* reference, XLOPER* result) {
  XLOPER full{};
  // Coercing to xltypeRef gives a reference that carries its sheet, whatever kind came in. The
  // null test has to stand before the tests that look into lpmref. Two areas, or one area of two
  // cells, end here with `result` untouched.
  if (CallExcel(xlCoerce, &full, 2, const_cast<XLOPER*>(reference), MakeTempInt(xltypeRef)) != xlretSuccess ||
      TypeOf(full) != xltypeRef || full.val.mref.lpmref == nullptr || full.val.mref.lpmref->count != 1 ||
      full.val.mref.lpmref->reftbl[0].rwFirst != full.val.mref.lpmref->reftbl[0].rwLast ||
      full.val.mref.lpmref->reftbl[0].colFirst != full.val.mref.lpmref->reftbl[0].colLast) {
    FreeXloper(&full);
    return false;
  }
  bool read = false;
  bool throughApplication = false;
  if (Addin().excelVersion == 8) {
    XLOPER isText{};
    CallExcel(xlfIstext, &isText, 1, &full);
    // The order of the tests counts: AppActivate acts on the host, so it runs only for a text cell
    // in version 8. An empty answer means busy; a plain false still takes the direct way.
    throughApplication = TypeOf(isText) == xltypeBool && isText.val.xbool != 0 && !AppActivate().has_value();
    FreeXloper(&isText);
  }
  if (throughApplication) {
    // While the host stays busy no new connection can be made, as ConnectHostExcel needs a true
    // answer from AppActivate; the text then comes through one made earlier, or `read` stays
    // false.
    ConnectHostExcel();
    try {
      const ExcelObject application = Host().hostApplication;
      const Variant value =
          application
              ? vexa::automation::get(
                    *vexa::automation::get(*application, "Range", {FormatReferenceText(&full)}).toObject(), "Value")
              : Variant();
      // The text goes through xlCoerce so that `result` is filled by the host, as on the direct
      // way, and the caller can free both alike.
      if (value.type() == vexa::automation::VariantType::String)
        read = CallExcel(xlCoerce, result, 2, MakeTempString(value.toString().c_str()), MakeTempInt(xltypeStr)) ==
               xlretSuccess;
    } catch (const AutomationError&) {
    }
  } else {
    read = CallExcel(xlCoerce, result, 1, &full) == xlretSuccess;
  }
  FreeXloper(&full);
  return read;
}

bool ApplicationConnected() {
  ConnectHostExcel();
  // Tests hostDispatch and not hostApplication, so that a handed-over object without a reference
  // of the add-in's own counts too.
  return Host().hostDispatch != nullptr;
}

bool GetCellFormulaByAutomation(const char* referenceText, std::string& formula) {
  const std::string address = AddressForAutomation(referenceText);
  // Cleared before anything can fail, so each false return leaves an empty formula.
  formula.clear();
  ConnectHostExcel();
  HostAutomation& host = Host();
  try {
    // Once this route is taken its outcome is final; the calls by name below serve only an object
    // that could not be kept in hostApplication.
    if (host.hostDispatchSet && host.hostApplication) {
      const Variant text = vexa::automation::get(
          *vexa::automation::get(*host.hostApplication, "Range", {address}).toObject(), "FormulaLocal");
      if (text.type() != vexa::automation::VariantType::String) return false;
      formula = text.toString();
      return true;
    }
  } catch (const AutomationError&) {
    return false;
  }
  if (host.hostDispatch == nullptr) return false;
  Variant range;
  if (!RangeByName(address.c_str(), range, kClearArguments | kSilent)) return false;
  Variant text;
  if (!InvokeByName(*range.toObject(), "Formula", &text, CallKind::PropertyGet, kClearArguments | kSilent) ||
      text.type() != vexa::automation::VariantType::String) {
    return false;
  }
  formula = text.toString();
  return true;
}

// True says that a connection was there and the write was tried, not that the cell took the
// formula: failed writes return true as well, so a caller cannot read success from it.
bool SetCellFormulaByAutomation(const char* referenceText, const char* formula) {
  const std::string address = AddressForAutomation(referenceText);
  ConnectHostExcel();
  HostAutomation& host = Host();
  // 1023 characters still go through FormulaLocal, 1024 go by name.
  if (host.hostDispatchSet && host.hostApplication && std::strlen(formula) < kLongFormula) {
    try {
      const ExcelObject range = vexa::automation::get(*host.hostApplication, "Range", {address}).toObject();
      vexa::automation::put(*range, "FormulaLocal", Variant(formula));
      return true;
    } catch (const AutomationError& error) {
      ShowDispatchError("FormulaLocal", error.code(), error.description(), error.argumentIndex());
      return true;
    }
  }
  if (host.hostDispatch == nullptr) return false;
  Variant range;
  if (!RangeByName(address.c_str(), range, kClearArguments)) return true;
  // The list is emptied again because the property put takes the formula from it as its value.
  ClearDispatchArgs();
  AddStringArg(nullptr, 0, formula);
  InvokeByName(*range.toObject(), "Formula", nullptr, CallKind::PropertyPut, kClearArguments);
  return true;
}

bool SaveWorkbookCopies(const std::string& directory, std::vector<std::string>& list) {
  ConnectHostExcel();
  const ExcelObject application = Host().hostApplication;
  if (!application) return false;
  try {
    // Both settings are remembered before they are changed, and only those that differ are
    // written, here and when they are put back.
    const int32_t calculation = vexa::automation::get(*application, "Calculation").toInt32();
    if (calculation != kCalculationManual)
      vexa::automation::put(*application, "Calculation", Variant(kCalculationManual));
    const bool calculateBeforeSave = vexa::automation::get(*application, "CalculateBeforeSave").toBool();
    if (calculateBeforeSave) vexa::automation::put(*application, "CalculateBeforeSave", Variant(false));
    list.clear();
    bool saved = true;
    for (const ExcelObject& book : OpenWorkbooks(*application)) {
      const std::string target = directory + vexa::automation::get(*book, "Name").toString();
      std::error_code error;
      // With an error code the removal does not throw when there is no old copy.
      std::filesystem::remove(target, error);
      // Listed before the save is tried, so the list also names a copy that failed; only the
      // return value tells of the failure, and the other books are still saved.
      list.push_back(target);
      try {
        vexa::automation::call(*book, "SaveCopyAs", {target});
      } catch (const AutomationError&) {
        saved = false;
      }
    }
    if (calculateBeforeSave) vexa::automation::put(*application, "CalculateBeforeSave", Variant(true));
    if (calculation != kCalculationManual) vexa::automation::put(*application, "Calculation", Variant(calculation));
    return saved;
  } catch (const AutomationError&) {
    return false;
  }
}

void GetHostAddinList(std::vector<std::string>& list) {
  ConnectHostExcel();
  std::string ignored;
  // Without a connection the list stays as the caller passed it.
  if (Host().hostApplication) GetAddinList(*Host().hostApplication, list, ignored);
}

bool Excel4WorkbookOpen() {
  ConnectHostExcel();
  if (!Host().hostApplication) return false;
  try {
    // An automation error ends the search and counts as no such workbook.
    for (const ExcelObject& book : OpenWorkbooks(*Host().hostApplication)) {
      const int32_t format = vexa::automation::get(*book, "FileFormat").toInt32();
      if (format == 33 || format == 35) return true;
    }
  } catch (const AutomationError&) {
  }
  return false;
}

}  // namespace kestra

// A null argument disconnects: pointer, reference and flag are all reset.
void* SetExcelIDispatch(vexa::automation::Dispatch** object) {
  kestra::HostAutomation& host = kestra::Host();
  host.hostDispatch = object ? *object : nullptr;
  // The add-in keeps a reference of its own to the application it was handed.
  try {
    host.hostApplication = host.hostDispatch ? host.hostDispatch->shared_from_this() : nullptr;
  } catch (const std::bad_weak_ptr&) {
    host.hostApplication = nullptr;  // an object nobody shares cannot be kept
  }
  // Set even when hostApplication is null. Then the object is reached by name only, and its owner
  // must keep it alive as long as the add-in may use it.
  host.hostDispatchSet = host.hostDispatch != nullptr;
  return host.hostDispatch;
}
