#include "excel_application.h"

#include <vexa/automation/errors.h>
#include <vexa/win/window_registry.h>

#include "internationalization.h"

namespace vxkmodel {
namespace {

using vexa::automation::get;

// xlInternational indexes of the separators and of the non-English function names.
constexpr int32_t kDecimalSeparator = 3;
constexpr int32_t kListSeparator = 5;
constexpr int32_t kLeftBrace = 12;
constexpr int32_t kRightBrace = 13;
constexpr int32_t kArrayColumnSeparator = 14;
constexpr int32_t kNonEnglishFunctions = 34;

}  // namespace

ErrorCode ExcelApplication::Attach(std::shared_ptr<vexa::automation::Dispatch> xlApp, int32_t processId, uint32_t hWnd,
                                   std::string xlaName) {
  application_ = std::move(xlApp);
  processId_ = processId;
  window_ = hWnd;
  xlaName_ = std::move(xlaName);
  if (!application_) return 0;
  try {
    auto& excel = *application_;
    const std::string version = get(excel, "Version").toString();
    const auto dot = version.find('.');
    if (dot == std::string::npos || dot == 0) return errors::UnknownError;
    version_ = std::stoi(version.substr(0, dot));
    if (const ErrorCode code = ReadExcelArraySeparators(excel); code != 0) return code;
    auto item = [&excel](int32_t index) { return get(excel, "International", {index}); };
    if (item(kListSeparator).toString() != "," || item(kDecimalSeparator).toString() != "." ||
        item(kLeftBrace).toString() != "{" || item(kRightBrace).toString() != "}" ||
        item(kArrayColumnSeparator).toString() != "," || item(kNonEnglishFunctions).toBool())
      international_ = true;
    return 0;
  } catch (const std::exception&) {
    return errors::UnknownError;
  }
}

void ExcelApplication::Detach() {
  application_.reset();
  processId_ = 0;
  window_ = 0;
  xlaName_.clear();
}

bool ExcelApplication::ExcelHasDied() const { return window_ != 0 && !vexa::win::windowExists(window_); }

void ExcelApplication::StatusBar(const vexa::automation::Variant& text) {
  if (!application_) return;
  try {
    vexa::automation::put(*application_, "StatusBar", text);
  } catch (const vexa::automation::AutomationError&) {
  }
}

}  // namespace vxkmodel
