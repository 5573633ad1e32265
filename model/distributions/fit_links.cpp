/*
 * Ties a fit tab to a worksheet range through entry rows on a hidden sheet, and notes when the
 * range has new values. WriteLink clears the tab's earlier entries, raises the link counter and
 * adds a row; FindLinkedRange later searches the open workbooks for the row with the same project,
 * tab and counter. Both depend on ReadLinkEntry, which trusts the count in B1 to tell which rows
 * are in use, so a row and the count have to change together. ExcelLink holds the tab's side of
 * the link, part of which is kept on disk.
 */
#include "fit_links.h"

#include <cctype>
#include <cstdlib>

#include "binary_record.h"
#include "error_codes.h"
#include "fit_function_update.h"

namespace vxkmodel {
namespace {

constexpr const char* kLinkFile = "ExcelLink.bff";

// The arguments of "=FitLink(a,b,c,d)".
bool SplitFitLink(const std::string& formula, std::vector<std::string>& arguments) {
  std::string name;
  if (formula.empty() || formula[0] != '=' || !SplitCallArguments(formula.substr(1), name, arguments)) return false;
  // Upper case lets "=fitlink(...)" match too; the cast to unsigned char is needed because toupper
  // is undefined for negative char values.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "FITLINK";
}

// Takes the text only when all of it is a number in int32 range: "12abc" stops at 'a' and
// 3000000000 exceeds INT32_MAX, so both are refused. On failure `value` keeps what the caller put
// there.
bool ParseInt32(const std::string& text, int32_t& value) {
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
  value = static_cast<int32_t>(parsed);
  return true;
}

void SetNumLinks(LinkWorkbook& workbook, const std::string& book, int32_t n) {
  workbook.SetFormula(book, kLinksSheet, 1, 2, std::to_string(n));
}

ErrorCode DeleteLinkEntry(LinkWorkbook& workbook, const std::string& book, int32_t k) {
  const int32_t n = fit_links::GetNumLinks(workbook, book);
  if (k < 1 || k > n) return errors::IndexOutOfRange;
  // Entry k is in row k + 1, below the count. Deleting the row moves the later entries up, so the
  // used rows stay without gaps.
  workbook.DeleteRow(book, kLinksSheet, k + 1);
  SetNumLinks(workbook, book, n - 1);
  if (n == 1 && !workbook.DeleteSheet(book, kLinksSheet)) return errors::UnknownError;
  return 0;
}

}  // namespace

bool ExcelLink::RecalcEvent(int32_t counter, double checksum) {
  if (counter != LinkCounter || checksum == CRCValue) return false;
  // The new checksum is only held as pending. CRCValue stays as it was, so a repeated event with
  // this checksum still reports a change.
  pendingCRCValue = checksum;
  NeedsUpdating = true;
  return true;
}

ErrorCode ExcelLink::InitFromDisk(const std::filesystem::path& folder) {
  *this = ExcelLink{};
  // With no folder the link stays at its defaults. NeedsUpdating and the pending checksum are not
  // stored, so they start cleared after a load as well.
  if (folder.empty()) return 0;
  RecordReader file = RecordReader::Open(folder / kLinkFile);
  if (!file.opened()) return errors::CouldNotOpenFile;
  Active = file.Bool();
  LinkCounter = file.I32();
  CRCValue = file.FiniteF64();
  return file.failed() ? errors::ReadError : 0;
}

ErrorCode ExcelLink::SaveToDisk(const std::filesystem::path& folder) const {
  RecordWriter file;
  file.Bool(Active);
  file.I32(LinkCounter);
  file.F64(CRCValue);
  return file.Save(folder / kLinkFile) ? 0 : errors::WriteError;
}

namespace fit_links {

int32_t GetNumLinks(LinkWorkbook& workbook, const std::string& book) {
  int32_t n = 0;
  // A missing, non-numeric or negative count gives 0, so loops from n down to 1 do not run.
  return ParseInt32(workbook.Formula(book, kLinksSheet, 1, 2), n) && n > 0 ? n : 0;
}

ErrorCode ReadLinkEntry(LinkWorkbook& workbook, const std::string& book, int32_t k,
                        std::optional<LinkWorkbook::Range>& range, int32_t& projectID, int32_t& tabID,
                        int32_t& counter) {
  if (k < 1 || k > GetNumLinks(workbook, book)) return errors::IndexOutOfRange;
  std::vector<std::string> arguments;
  if (!SplitFitLink(workbook.Formula(book, kLinksSheet, k + 1, 1), arguments) || arguments.size() < 4)
    return errors::WrongNumberOfArguments;
  // A reference that no longer resolves leaves `range` empty but is not an error here; callers
  // test for it themselves.
  range = workbook.Resolve(book, kLinksSheet, arguments[0]);
  projectID = tabID = counter = 0;
  ParseInt32(arguments[1], projectID);
  ParseInt32(arguments[2], tabID);
  ParseInt32(arguments[3], counter);
  return 0;
}

ErrorCode RemoveOldLinks(LinkWorkbook* workbook, const LinkIds& ids) {
  if (!workbook) return errors::NoSpreadsheet;
  for (const std::string& book : workbook->Workbooks()) {
    if (!workbook->HasSheet(book, kLinksSheet)) continue;
    // Counting down matters: deleting entry k shifts only the entries after it, which have already
    // been visited.
    for (int32_t k = GetNumLinks(*workbook, book); k >= 1; --k) {
      std::optional<LinkWorkbook::Range> range;
      int32_t project = 0, tab = 0, counter = 0;
      if (ReadLinkEntry(*workbook, book, k, range, project, tab, counter) != 0) continue;
      // An entry whose range is gone is removed whichever tab it belongs to.
      if (!range || (project == ids.projectID && tab == ids.tabID))
        if (const ErrorCode code = DeleteLinkEntry(*workbook, book, k); code != 0) return code;
    }
  }
  return 0;
}

ErrorCode WriteLink(LinkWorkbook* workbook, ExcelLink& link, const LinkIds& ids, const std::string& range) {
  if (const ErrorCode code = RemoveOldLinks(workbook, ids); code != 0) return code;
  if (!range.empty()) {
    // The range is resolved on the active workbook's terms: the first open workbook stands for it.
    std::optional<LinkWorkbook::Range> target;
    for (const std::string& book : workbook->Workbooks())
      if ((target = workbook->Resolve(book, "", range))) break;
    if (!target) return errors::InvalidReference;
    ++link.LinkCounter;
    // Tested after the removal above, since deleting a workbook's last entry deletes its links
    // sheet too.
    if (!workbook->HasSheet(target->book, kLinksSheet)) {
      if (!workbook->AddHiddenSheet(target->book, kLinksSheet)) return errors::SheetNotCreated;
      workbook->SetFormula(target->book, kLinksSheet, 1, 1, "Num Links");
      SetNumLinks(*workbook, target->book, 0);
    }
    const int32_t n = GetNumLinks(*workbook, target->book);
    // With n = 2 the entries fill rows 2 and 3, so the new one goes into row 4 and the count
    // becomes 3.
    workbook->SetFormula(target->book, kLinksSheet, n + 2, 1,
                         "=FitLink(" + target->address + "," + std::to_string(ids.projectID) + "," +
                             std::to_string(ids.tabID) + "," + std::to_string(link.LinkCounter) + ")");
    SetNumLinks(*workbook, target->book, n + 1);
  }
  link.Active = !range.empty();
  return 0;
}

ErrorCode FindLinkedRange(LinkWorkbook* workbook, const ExcelLink& link, const LinkIds& ids,
                          LinkWorkbook::Range& range) {
  if (!workbook) return errors::NoSpreadsheet;
  bool found = false;
  for (const std::string& book : workbook->Workbooks()) {
    if (!workbook->HasSheet(book, kLinksSheet)) continue;
    for (int32_t k = GetNumLinks(*workbook, book); k >= 1; --k) {
      std::optional<LinkWorkbook::Range> entry;
      int32_t project = 0, tab = 0, counter = 0;
      if (ReadLinkEntry(*workbook, book, k, entry, project, tab, counter) != 0) continue;
      if (project == ids.projectID && tab == ids.tabID && counter == link.LinkCounter && entry) {
        range = *entry;
        found = true;
        // Leaves only the search of this workbook, so a match in a later workbook replaces this
        // one.
        break;
      }
    }
  }
  return found ? 0 : errors::LinkNotFound;
}

}  // namespace fit_links
}  // namespace vxkmodel
