#include "host_automation.h"

#include <cstring>
#include <filesystem>
#include <memory>

#include <vexa/automation/errors.h>
#include <vexa/automation/objects.h>

#include "addin_state.h"
#include "call_excel.h"
#include "dispatch_by_name.h"
#include "exports.h"
#include "value_conversion.h"

namespace kestra {
namespace {

using vexa::automation::AutomationError;
using vexa::automation::CallKind;
using vexa::automation::Variant;

constexpr int32_t kCalculationManual = -4135;
constexpr std::size_t kLongFormula = 1024;
constexpr std::size_t kFormulaBuffer = 2048;

void CopyText(const std::string& text, char* buffer) {
  const std::size_t length = std::min(text.size(), kFormulaBuffer - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

std::vector<ExcelObject> OpenWorkbooks(vexa::automation::Dispatch& application) {
  const ExcelObject workbooks = vexa::automation::get(application, "Workbooks").toObject();
  std::vector<ExcelObject> books;
  const int32_t count = vexa::automation::get(*workbooks, "Count").toInt32();
  for (int32_t i = 1; i <= count; ++i) books.push_back(vexa::automation::get(*workbooks, "Item", {i}).toObject());
  return books;
}

// The Range of an address, by name on the handed-over object.
bool RangeByName(const char* address, Variant& range, int options) {
  ClearDispatchArgs();
  AddStringArg(nullptr, 0, address);
  return InvokeByName(*Host().hostDispatch, "Range", &range, CallKind::PropertyGet, options) && range.toObject();
}

}  // namespace

HostAutomation& Host() {
  static HostAutomation host;
  return host;
}

void ConnectHostExcel() {
  HostAutomation& host = Host();
  if (host.hostApplication || Addin().excelVersion < 8) return;
  XLOPER canRun{};
  CallExcel(xlcAppActivate, &canRun, 0);
  const bool ready = TypeOf(canRun) == xltypeBool && canRun.val.xbool != 0;
  FreeXloper(&canRun);
  if (!ready) return;
  // The host serves its Application from this process; a library inside it takes that one, never the
  // Application of another spreadsheet of the session.
  try {
    host.hostApplication = vexa::automation::getOwnObject("Excel.Application");
  } catch (const AutomationError&) {
    host.hostApplication = nullptr;
  }
  if (!host.hostApplication) return;
  host.hostDispatchSet = true;
  host.hostDispatch = host.hostApplication.get();
}

bool ReadFormulaThroughApplication(const char* referenceText, char* buffer) {
  buffer[0] = '\0';
  ConnectHostExcel();
  HostAutomation& host = Host();
  try {
    if (host.hostDispatchSet && host.hostApplication) {
      const Variant formula = vexa::automation::get(
          *vexa::automation::get(*host.hostApplication, "Range", {referenceText}).toObject(), "FormulaLocal");
      if (formula.type() != vexa::automation::VariantType::String) return false;
      CopyText(formula.toString(), buffer);
      return true;
    }
  } catch (const AutomationError&) {
    return false;
  }
  if (host.hostDispatch == nullptr) return false;
  Variant range;
  if (!RangeByName(referenceText, range, kClearArguments | kSilent)) return false;
  Variant formula;
  if (!InvokeByName(*range.toObject(), "Formula", &formula, CallKind::PropertyGet, kClearArguments | kSilent) ||
      formula.type() != vexa::automation::VariantType::String) {
    return false;
  }
  CopyText(formula.toString(), buffer);
  return true;
}

bool WriteFormulaThroughApplication(const char* referenceText, const char* formula) {
  ConnectHostExcel();
  HostAutomation& host = Host();
  if (host.hostDispatchSet && host.hostApplication && std::strlen(formula) < kLongFormula) {
    try {
      const ExcelObject range = vexa::automation::get(*host.hostApplication, "Range", {referenceText}).toObject();
      vexa::automation::put(*range, "FormulaLocal", Variant(formula));
      return true;
    } catch (const AutomationError& error) {
      ShowDispatchError("FormulaLocal", error.code(), error.description(), error.argumentIndex());
      return true;
    }
  }
  if (host.hostDispatch == nullptr) return false;
  Variant range;
  if (!RangeByName(referenceText, range, kClearArguments)) return true;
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
      std::filesystem::remove(target, error);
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
  if (Host().hostApplication) GetAddinList(*Host().hostApplication, list, ignored);
}

bool Excel4WorkbookOpen() {
  ConnectHostExcel();
  if (!Host().hostApplication) return false;
  try {
    for (const ExcelObject& book : OpenWorkbooks(*Host().hostApplication)) {
      const int32_t format = vexa::automation::get(*book, "FileFormat").toInt32();
      if (format == 33 || format == 35) return true;
    }
  } catch (const AutomationError&) {
  }
  return false;
}

}  // namespace kestra

void* SetExcelIDispatch(vexa::automation::Dispatch** object) {
  kestra::HostAutomation& host = kestra::Host();
  host.hostDispatch = object ? *object : nullptr;
  // The add-in keeps a reference of its own to the application it was handed.
  try {
    host.hostApplication = host.hostDispatch ? host.hostDispatch->shared_from_this() : nullptr;
  } catch (const std::bad_weak_ptr&) {
    host.hostApplication = nullptr;  // an object nobody shares cannot be kept
  }
  host.hostDispatchSet = host.hostDispatch != nullptr;
  return host.hostDispatch;
}
