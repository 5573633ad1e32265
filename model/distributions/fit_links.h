// Links of a fit tab's data to a worksheet range. The link is kept in the workbook that holds the range, on
// a hidden sheet "CorvellFitLinks": A1 "Num Links", B1 the count n, and in rows 2..n+1 one formula each,
// "=FitLink(<range's external address>,<project id>,<tab id>,<link counter>)". The add-in's FitLink tells
// the program when the range's values change; the program finds the range again through these entries and
// copies its values into the tab's grid. Each relink counts the tab's link counter up, so entries of an
// earlier link never match again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "error_codes.h"

namespace vxkmodel {

inline constexpr const char* kLinksSheet = "CorvellFitLinks";

// What the links need of the spreadsheet: its open workbooks and their sheets' cells.
class LinkWorkbook {
 public:
  virtual ~LinkWorkbook() = default;
  virtual std::vector<std::string> Workbooks() = 0;
  virtual bool HasSheet(const std::string& book, const std::string& sheet) = 0;
  // A new hidden sheet, the active sheet left as it was; false when it cannot be made.
  virtual bool AddHiddenSheet(const std::string& book, const std::string& sheet) = 0;
  virtual bool DeleteSheet(const std::string& book, const std::string& sheet) = 0;
  // A cell's formula (or constant as text) and its value; row and column from 1.
  virtual std::string Formula(const std::string& book, const std::string& sheet, int32_t row, int32_t column) = 0;
  virtual void SetFormula(const std::string& book, const std::string& sheet, int32_t row, int32_t column,
                          const std::string& formula) = 0;
  virtual void DeleteRow(const std::string& book, const std::string& sheet, int32_t row) = 0;
  // The range a reference names, evaluated on a sheet: its workbook, its external absolute address
  // ("[Book1.xlsx]Sheet1!$A$1:$A$100") and its cell values as texts row by row; nothing when it names none.
  struct Range {
    std::string book;
    std::string address;
    int32_t rows = 0, columns = 0;
    std::vector<std::string> texts;
  };
  virtual std::optional<Range> Resolve(const std::string& book, const std::string& sheet,
                                       const std::string& reference) = 0;
};

struct LinkIds {
  int32_t projectID = 0;
  int32_t tabID = 0;
};

// The link state of one fit tab's data.
struct ExcelLink {
  bool Active = false;
  int32_t LinkCounter = 0;
  bool NeedsUpdating = false;
  double CRCValue = 0, pendingCRCValue = 0;

  // When the counter is the link's and the checksum differs from the last one read: the data changed.
  bool RecalcEvent(int32_t counter, double checksum);
  ErrorCode InitFromDisk(const std::filesystem::path& folder);
  ErrorCode SaveToDisk(const std::filesystem::path& folder) const;
};

namespace fit_links {

// Links the tab to `range` (a reference the spreadsheet resolves), or unlinks it when it is empty: old
// entries of the tab are removed everywhere first. -4900 without a spreadsheet, -4904 for a reference that
// names no range, -4911 when the links sheet cannot be made.
ErrorCode WriteLink(LinkWorkbook* workbook, ExcelLink& link, const LinkIds& ids, const std::string& range);
// The tab's linked range; -4900 without a spreadsheet, -4401 when no valid entry is found.
ErrorCode FindLinkedRange(LinkWorkbook* workbook, const ExcelLink& link, const LinkIds& ids,
                          LinkWorkbook::Range& range);
ErrorCode RemoveOldLinks(LinkWorkbook* workbook, const LinkIds& ids);
// The entry in row k + 1 of a links sheet: -4002 for k outside 1..n, -4505 for fewer than four arguments.
ErrorCode ReadLinkEntry(LinkWorkbook& workbook, const std::string& book, int32_t k,
                        std::optional<LinkWorkbook::Range>& range, int32_t& projectID, int32_t& tabID,
                        int32_t& counter);
int32_t GetNumLinks(LinkWorkbook& workbook, const std::string& book);

}  // namespace fit_links

}  // namespace vxkmodel
