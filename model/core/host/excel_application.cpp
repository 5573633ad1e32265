/*
 * Turns requests of the model program into late-bound calls on the spreadsheet's Application
 * object and turns their failures into error codes, empty results or false. Attach stores the
 * object and reads its settings, and Detach lets it go. The other members test the stored pointer
 * before using it, so they can be called in either state. Cell access runs from a qualified
 * address through SplitExcelRef and GetRange to a range object, whose formula is then written or
 * compared by SameFormula. Process keeps a stack of saved settings, so its beginnings and ends
 * have to come in pairs.
 */
#include "excel_application.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include <vexa/automation/errors.h>
#include <vexa/win/window_registry.h>
#include <vxk/formula_parser.h>

#include "sheet_context.h"
#include "internationalization.h"
#include "messages.h"
#include "vb_util.h"
#include "vxk_lib.h"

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
constexpr int32_t kWindowMinimized = -4140, kWindowNormal = -4143;
constexpr int32_t kCalculationManual = -4135;
// A calculation mode that was not kept, as no workbook was open.
constexpr int32_t kNotSaved = 12345;

// A name the spreadsheet takes as a defined name: of at most 255 characters, a letter of any script, "_" or "\"
// first, then letters, digits and "_" . ? \, and nothing that reads as a cell (A1, R1C1).
bool LegalDefinedName(std::string_view name) {
  // Tests for ASCII digits only, so digits of other scripts do not count towards a cell reference.
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Counts characters, not bytes: the continuation bytes of UTF-8 (binary 10xxxxxx) are skipped,
  // so a two-byte letter such as "é" counts once towards the 255.
  const auto characters =
      std::count_if(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  if (name.empty() || characters > 255) return false;
  if (!StartsFormulaName(name.front()) && name.front() != '\\') return false;
  if (!std::all_of(name.begin(), name.end(), [](char c) { return ContinuesFormulaName(c) && c != '@'; })) return false;
  // One to three letters followed only by digits read as an A1 cell. "AB12" gives letters = 2 with
  // digits after and is refused, and so is "Tax2024"; "ABCD12" has four letters and "AB1x" does
  // not end in digits, so both pass this test.
  std::size_t letters = 0;
  while (letters < name.size() && std::isalpha(static_cast<unsigned char>(name[letters]))) ++letters;
  const bool digitsAfter =
      letters < name.size() && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(letters), name.end(), digit);
  if (letters >= 1 && letters <= 3 && digitsAfter) return false;
  const std::string upper = UpperCase(name);
  // The R1C1 forms: "R" and "C" alone mean a whole row or column, and "r2d2" is refused because a
  // digit follows its R. "Rate" passes, as its second character is a letter.
  return upper != "R" && upper != "C" && !(upper.size() > 1 && (upper[0] == 'R' || upper[0] == 'C') && digit(upper[1]));
}

// A character of a name, a number or a reference.
bool InName(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '_' || c == '.'; }

// The formula with the spaces that separate nothing dropped and everything outside quotes in upper case.
std::string FormulaTokens(std::string_view formula) {
  // Works as a small scanner: `quote` is 0 outside quotes and otherwise holds the character that
  // closes the current quoted text. For example "=sum( a1 , b2 )" becomes "=SUM(A1,B2)", while
  // "=a1:b2  b1:c3" keeps one space and becomes "=A1:B2 B1:C3".
  std::string tokens;
  char quote = 0;
  for (std::size_t k = 0; k < formula.size(); ++k) {
    const char c = formula[k];
    // Quoted text is copied unchanged, case and spaces included. A doubled quote inside it closes
    // the text and opens it again at once, so both characters are still copied and no separate
    // case is needed.
    if (quote) {
      tokens += c;
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      tokens += quote = c;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      // Finds the end of the whole run of white space, so that a run counts as one space or none.
      // At the end of the formula `next` equals the size and the run is dropped.
      std::size_t next = k;
      while (next < formula.size() && std::isspace(static_cast<unsigned char>(formula[next]))) ++next;
      // Between two references a space is the intersection operator.
      if (!tokens.empty() && next < formula.size() && (InName(tokens.back()) || tokens.back() == ')') &&
          (InName(formula[next]) || formula[next] == '(' || formula[next] == '\''))
        tokens += ' ';
      // Stops one short of the next token because the loop's own ++k moves onto it.
      k = next - 1;
    } else {
      tokens += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return tokens;
}

}  // namespace

// Identical texts are settled without building the token strings.
bool SameFormula(std::string_view a, std::string_view b) { return a == b || FormulaTokens(a) == FormulaTokens(b); }

// The four values are stored before anything is asked of the spreadsheet, so they stay in place
// even when an error code is returned. A null object is accepted and gives 0, which leaves the
// wrapper without a spreadsheet.
ErrorCode ExcelApplication::Attach(std::shared_ptr<vexa::automation::Dispatch> xlApp, int32_t processId, uint32_t hWnd,
                                   std::string xlaName) {
  application_ = std::move(xlApp);
  processId_ = processId;
  window_ = hWnd;
  xlaName_ = std::move(xlaName);
  if (!application_) return 0;
  // Held for the questions below: a call that comes in while one waits may detach the wrapper.
  const auto application = application_;
  try {
    auto& excel = *application;
    const std::string version = get(excel, "Version").toString();
    // Only the part before the first dot is kept as a number: "16.0" gives 16. A text that
    // std::stoi cannot read throws and ends in the handler below as UnknownError.
    const auto dot = version.find('.');
    if (dot == std::string::npos || dot == 0) return errors::UnknownError;
    version_ = std::stoi(version.substr(0, dot));
    if (const ErrorCode code = ReadExcelArraySeparators(excel); code != 0) return code;
    auto item = [&excel](int32_t index) { return get(excel, "International", {index}); };
    // A single difference from the English settings is enough to mark the spreadsheet as
    // international.
    if (item(kListSeparator).toString() != "," || item(kDecimalSeparator).toString() != "." ||
        item(kLeftBrace).toString() != "{" || item(kRightBrace).toString() != "}" ||
        item(kArrayColumnSeparator).toString() != "," || item(kNonEnglishFunctions).toBool())
      international_ = true;
    return 0;
  } catch (const std::exception&) {
    return errors::UnknownError;
  }
}

// The stack of Process is left alone, so an end that arrives after detaching still finds its entry
// and gives the explorer's redraw back.
void ExcelApplication::Detach() {
  application_.reset();
  processId_ = 0;
  window_ = 0;
  xlaName_.clear();
}

// A window of 0 means none was recorded, as before Attach or after Detach, and does not count as a
// dead spreadsheet.
bool ExcelApplication::ExcelHasDied() const { return window_ != 0 && !vexa::win::windowExists(window_); }

void ExcelApplication::StatusBar(const vexa::automation::Variant& text) {
  if (!application_) return;
  try {
    vexa::automation::put(*application_, "StatusBar", text);
  } catch (const vexa::automation::AutomationError&) {
  }
}

// Walks from the workbook to the sheet to the cell. A missing step may show as a null object or as
// an automation error, and both end as null, so callers have one case to test.
std::shared_ptr<vexa::automation::Dispatch> ExcelApplication::GetRange(const std::string& workbook,
                                                                    const std::string& sheet,
                                                                    const std::string& cell) const {
  if (!application_) return nullptr;
  try {
    auto book = get(*application_, "Workbooks", {workbook}).toObject();
    auto worksheet = book ? get(*book, "Worksheets", {sheet}).toObject() : nullptr;
    return worksheet ? get(*worksheet, "Range", {cell}).toObject() : nullptr;
  } catch (const vexa::automation::AutomationError&) {
    return nullptr;
  }
}

std::optional<std::string> ExcelApplication::WorkbookFullName(const std::string& name) const {
  if (!application_) return std::nullopt;
  try {
    const auto book = get(*application_, "Workbooks", {name}).toObject();
    if (book) return get(*book, "FullName").toString();
  } catch (const vexa::automation::AutomationError&) {
  }
  return std::nullopt;
}

// The text is read back through the same property it was written with, because the spreadsheet may
// rewrite a formula on entry. `formula` changes only when both calls succeed. With localSyntax the
// caller gets the form that CheckCell later compares, since that reads FormulaLocal.
ErrorCode ExcelApplication::SetCellFormula(const std::string& qualifiedAddress, std::string& formula,
                                           bool localSyntax) {
  if (!application_) return errors::NoSpreadsheet;
  ExcelRefParts parts;
  if (!VxkLib::SplitExcelRef(qualifiedAddress, parts)) return errors::InvalidReference;
  const auto range = GetRange(parts.Workbook, parts.Sheet, parts.Cell);
  if (!range) return errors::InvalidReference;
  const char* member = localSyntax ? "FormulaLocal" : "Formula";
  try {
    vexa::automation::put(*range, member, formula);
    formula = get(*range, member).toString();
    return 0;
  } catch (const vexa::automation::AutomationError&) {
    return errors::FormulaNotWritten;
  }
}

ErrorCode ExcelApplication::CheckCell(const std::string& qualifiedAddress, const std::string& storedFormula) const {
  if (!application_) return errors::NoSpreadsheet;
  ExcelRefParts parts;
  if (!VxkLib::SplitExcelRef(qualifiedAddress, parts)) return errors::InvalidReference;
  const auto range = GetRange(parts.Workbook, parts.Sheet, parts.Cell);
  if (!range) return errors::InvalidReference;
  try {
    const auto sheet = get(*range, "Worksheet").toObject();
    // Cells are marked Locked by default, and the mark has effect only on a protected sheet, so
    // both are needed. This test comes before the comparison: a locked cell is reported as such
    // even if its formula has changed too.
    if (sheet && get(*sheet, "ProtectContents").toBool() && get(*range, "Locked").toBool())
      return errors::CellLocked;
    return SameFormula(get(*range, "FormulaLocal").toString(), storedFormula) ? 0 : errors::FormulaChanged;
  } catch (const vexa::automation::AutomationError&) {
    return errors::InvalidReference;
  }
}

bool ExcelApplication::RunMacro(const std::string& macro, bool showErrors) {
  try {
    // Being detached is raised as an automation error so that it takes the same path as a failed
    // call, including the message when showErrors is set.
    if (!application_) throw vexa::automation::AutomationError(vexa::automation::codes::MemberNotFound);
    vexa::automation::call(*application_, "Run", {xlaName_ + "!" + macro});
    return true;
  } catch (const vexa::automation::AutomationError& problem) {
    if (showErrors) ShowMessage("Error running Excel macro\r\n" + problem.description());
    return false;
  }
}

bool ExcelApplication::Calculate() {
  if (!application_) return false;
  try {
    vexa::automation::call(*application_, "Calculate");
    return true;
  } catch (const vexa::automation::AutomationError&) {
    return false;
  }
}

std::optional<std::string> ExcelApplication::Evaluate(const std::string& workbook, const std::string& sheet,
                                                      const std::string& expression) const {
  if (!application_) return std::nullopt;
  try {
    auto book = get(*application_, "Workbooks", {workbook}).toObject();
    auto worksheet = book ? get(*book, "Worksheets", {sheet}).toObject() : nullptr;
    if (!worksheet) return std::nullopt;
    // The sheet's own Evaluate is used, so that a reference without a sheet name, such as A1, is
    // taken from this sheet and not from the active one.
    const vexa::automation::Variant value =
        vexa::automation::call(*worksheet, "Evaluate", {StripLeadingEquals(expression)});
    // A formula that evaluates to an error such as #N/A comes back as a value of type Error, not
    // as a failed call, so it needs its own test.
    if (value.type() == vexa::automation::VariantType::Error) return std::nullopt;
    return value.toString();
  } catch (const vexa::automation::AutomationError&) {
    return std::nullopt;
  }
}

// Unlike Evaluate, this asks the application and not a sheet, so references in the formula should
// name their workbook or sheet. The value keeps its type.
std::optional<vexa::automation::Variant> ExcelApplication::EvaluateValue(const std::string& formula) const {
  if (!application_) return std::nullopt;
  try {
    vexa::automation::Variant value = vexa::automation::call(*application_, "Evaluate", {formula});
    if (value.type() == vexa::automation::VariantType::Error) return std::nullopt;
    return value;
  } catch (const vexa::automation::AutomationError&) {
    return std::nullopt;
  }
}

bool ExcelApplication::WorkbookHasSettings(const std::string& workbook) const {
  // A workbook without the name gives no value here, which then counts as false. The handler below
  // covers a value that cannot be read as a Boolean.
  const auto value = EvaluateValue("'" + workbook + "'!VexaHasSettings");
  try {
    return value && value->toBool();
  } catch (const std::exception&) {
    return false;
  }
}

bool ExcelApplication::WorkbookIsOpen(const std::string& name) const {
  if (!application_) return false;
  try {
    return get(*application_, "Workbooks", {name}).toObject() != nullptr;
  } catch (const vexa::automation::AutomationError&) {
    return false;
  }
}

std::string ExcelApplication::ActiveWorkbookName() const {
  if (!application_) return {};
  try {
    const auto book = get(*application_, "ActiveWorkbook").toObject();
    return book ? get(*book, "Name").toString() : std::string();
  } catch (const vexa::automation::AutomationError&) {
    return {};
  }
}

ErrorCode ExcelApplication::OpenWorkbook(const std::string& fileName) {
  if (!application_) return errors::NoSpreadsheet;
  const std::filesystem::path file(fileName);
  // A bare "Book.xlsx" has no folder and is refused before the open workbooks are looked at.
  if (!file.has_parent_path() || !file.has_filename()) return errors::IllegalFileName;
  // Only the file name is compared, since the spreadsheet does not hold two open workbooks of the
  // same name, even from different folders.
  if (WorkbookIsOpen(file.filename().string())) return 0;
  try {
    const auto books = get(*application_, "Workbooks").toObject();
    if (!books) return errors::WorkbookNotOpened;
    vexa::automation::call(*books, "Open", {fileName});
    return 0;
  } catch (const vexa::automation::AutomationError&) {
    return errors::WorkbookNotOpened;
  }
}

std::string ExcelApplication::GetDefaultXLSFileName() const {
  if (!application_) return {};
  try {
    const auto book = get(*application_, "ActiveWorkbook").toObject();
    if (!book) return {};
    const std::string path = get(*book, "Path").toString(), name = get(*book, "Name").toString();
    // A workbook that has not been saved yet has an empty Path, so its name is returned alone.
    return path.empty() ? name : (std::filesystem::path(path) / name).string();
  } catch (const vexa::automation::AutomationError&) {
    return {};
  }
}

// The tests run from the outside in: spreadsheet, workbook, legal form, then existing names. An
// illegal name therefore gives 3 without being looked up.
int ExcelApplication::CheckWorkbookDefinedName(const std::string& workbook, const std::string& name) const {
  if (!application_) return 5;
  std::shared_ptr<vexa::automation::Dispatch> book;
  try {
    book = get(*application_, "Workbooks", {workbook}).toObject();
  } catch (const vexa::automation::AutomationError&) {
    return 4;
  }
  if (!book) return 4;
  if (!LegalDefinedName(name)) return 3;
  // Here the failed lookup is the good outcome: fetching an existing name succeeds and gives 2,
  // while the error raised for an absent one means the name is free.
  try {
    get(*book, "Names", {name});
    return 2;
  } catch (const vexa::automation::AutomationError&) {
    return 0;
  }
}

// The window is raised through its handle, which works without an application object; only the
// second step needs one. The state is changed only from minimised, so a maximised window keeps its
// size.
void ExcelApplication::BringToForeground(bool unMinimize) {
  if (window_ != 0) (void)vexa::win::bringWindowToTop(window_);
  if (!unMinimize || !application_) return;
  const auto application = application_;  // held across both calls: one that comes in between may detach
  try {
    if (get(*application, "WindowState").toInt32() == kWindowMinimized)
      vexa::automation::put(*application, "WindowState", kWindowNormal);
  } catch (const vexa::automation::AutomationError&) {
  }
}

ErrorCode ExcelApplication::Enable(bool enabled) {
  if (!application_) return 0;
  try {
    vexa::automation::put(*application_, "Interactive", enabled);
  } catch (const vexa::automation::AutomationError&) {
  }
  return 0;
}

ErrorCode ExcelApplication::DeleteSheet(const std::string& workbookName, const std::string& sheetName) {
  if (!application_) return errors::SheetNotDeleted;
  try {
    const vexa::automation::Variant deleted = vexa::automation::call(
        *application_, "Run", {xlaName_ + "!VexaModelEvent_DeleteSheet", workbookName, sheetName});
    // The macro has to answer with a Boolean TRUE. Any other type counts as not deleted, even if
    // the call itself went through.
    return deleted.type() == vexa::automation::VariantType::Boolean && deleted.toBool() ? 0 : errors::SheetNotDeleted;
  } catch (const vexa::automation::AutomationError&) {
    return errors::SheetNotDeleted;
  }
}

// Either function may be empty: Process then takes the redraw as on and leaves the tree alone.
void ExcelApplication::SetExplorerRedraw(std::function<bool()> get, std::function<void(bool)> set) {
  getTreeRedraw_ = std::move(get);
  setTreeRedraw_ = std::move(set);
}

void ExcelApplication::Process(bool ending) {
  // Held for all the calls below: a call that comes in while one waits may detach the wrapper.
  const auto application = application_;
  // Needs a non-null application, which both callers test first. The calculation mode can be read
  // and set only while a workbook is open, hence this question before each use.
  const auto workbookOpen = [&application] {
    try {
      return get(*get(*application, "Workbooks").toObject(), "Count").toInt32() > 0;
    } catch (const vexa::automation::AutomationError&) {
      return false;
    }
  };
  // Each setting is written with its own handler, so that one refused by the spreadsheet does not
  // keep the following ones from being written.
  const auto put = [&application](const char* member, vexa::automation::Variant value) {
    try {
      vexa::automation::put(*application, member, std::move(value));
    } catch (const vexa::automation::AutomationError&) {
    }
  };
  if (!ending) {
    // These starting values stand for whatever cannot be read: no calculation mode to give back,
    // and screen updating and redraw on.
    SavedState state{kNotSaved, true, getTreeRedraw_ ? getTreeRedraw_() : true};
    const bool open = application && workbookOpen();
    if (application) {
      try {
        if (open) state.calculation = get(*application, "Calculation").toInt32();
        state.screenUpdating = get(*application, "ScreenUpdating").toBool();
      } catch (const vexa::automation::AutomationError&) {
      }
      put("ScreenUpdating", false);
      if (open) put("Calculation", kCalculationManual);
    }
    if (setTreeRedraw_) setTreeRedraw_(false);
    // An entry is pushed even without a spreadsheet, so that every end finds its own beginning.
    // When nested, the inner beginning saves the already reduced state (manual, no updating) and
    // its end puts that back; only the outermost end restores the user's settings.
    processStack_.push_back(state);
    return;
  }
  if (processStack_.empty()) return;
  // Copied and popped before any call goes out, so a Process call that comes in while one waits
  // works on the entries below and not on this one.
  const SavedState state = processStack_.back();
  processStack_.pop_back();
  if (application) {
    // Asked again because the workbooks may have been closed since the beginning. The mode goes
    // back before screen updating, so a recalculation set off by automatic mode runs with the
    // screen still off.
    if (state.calculation != kNotSaved && workbookOpen()) put("Calculation", state.calculation);
    put("ScreenUpdating", state.screenUpdating);
  }
  if (setTreeRedraw_) setTreeRedraw_(state.treeRedraw);
}

// Text without a leading "=" is its own value and needs no spreadsheet; an empty text comes back
// empty. None is returned only for a formula that could not be evaluated, so callers can tell it
// from an empty result.
std::optional<std::string> ResolveArg(const SheetContext& context, const std::string& text) {
  if (text.empty() || text.front() != '=') return text;
  if (!context.excel) return std::nullopt;
  return context.excel->Evaluate(context.workbook, context.sheet, text);
}

}  // namespace vxkmodel
