// The core of the host's window, apart from any window system: which workbook and sheet it shows, the
// selected cell and the formula bar's text, the texts of the grid, the sheet's charts with the values their
// series read, and where Save writes. The window shows values and never changes a cell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vexa/files/workbook_file.h"
#include "vexa/hostwindow/export.h"

namespace vexa::host {
class Host;
class Sheet;
class Workbook;
}  // namespace vexa::host

namespace vexa::hostwindow {

// The rows and columns the grid shows: the used ones and a margin, at least a screenful.
struct GridExtent {
  uint32_t rows = 0;
  uint16_t columns = 0;
  bool operator==(const GridExtent&) const = default;
};

// One series of a chart as it is drawn: its points read from the cells its references name.
struct SeriesPoints {
  std::string name;
  bool marker = false;
  std::vector<std::string> categories;  // the category texts (column, bar and line charts)
  std::vector<double> x;                // the X values (scatter charts)
  std::vector<double> y;                // NaN where a cell holds no number
};

struct ChartPicture {
  files::ChartKind kind = files::ChartKind::Column;
  std::string title, xAxisTitle, yAxisTitle;
  bool categoriesReversed = false;
  std::vector<SeriesPoints> series;
};

enum class SaveOutcome { Written, Unchanged };

class VEXA_HOST_WINDOW_API WindowModel {
 public:
  static constexpr uint32_t kMinimumRows = 40;
  static constexpr uint16_t kMinimumColumns = 16;
  static constexpr uint32_t kMaximumRows = 2000;
  static constexpr uint16_t kMaximumColumns = 100;

  explicit WindowModel(host::Host& host) : host_(host) {}

  host::Host& host() const { return host_; }
  // The open workbooks a user works in (add-in and hidden workbooks are not listed), in the order opened.
  std::vector<host::Workbook*> workbooks() const;
  // The workbook shown: the one last shown while it is open, else the first listed; null when none is.
  host::Workbook* workbook();
  // The sheets of the shown workbook that have tabs (its visible worksheets).
  std::vector<host::Sheet*> sheets();
  // The sheet shown (null without a workbook). A sheet added to the shown workbook since the last look is
  // shown at once, as the newest sheet of a workbook becomes its active one.
  host::Sheet* sheet();
  int sheetIndex();
  // Shows the sheet and its workbook; false for a sheet of no listed workbook or without a tab.
  bool show(host::Sheet& sheet);
  bool show(host::Workbook& workbook);
  bool showSheet(int index);

  // The selected cell (0-based), A1 on a sheet first shown.
  void select(uint32_t row, uint16_t column);
  uint32_t selectedRow() const { return row_; }
  uint16_t selectedColumn() const { return column_; }
  // "B3"
  std::string selectedReference() const;
  // The selected cell's formula, or its constant as the host shows it.
  std::string formulaBar();

  GridExtent extent();
  // The value of a cell of the shown sheet (or of `sheet`) as the host shows it.
  std::string cellText(uint32_t row, uint16_t column);
  static std::string cellText(const host::Sheet& sheet, uint32_t row, uint16_t column);
  // "A", "B" ... the heading of a column.
  static std::string columnHeading(uint16_t column);
  // The shown sheet's charts, with the values their series read now.
  std::vector<ChartPicture> charts();

  // The window's title: "Vexa - Book.xlsx".
  std::string caption();
  // The status bar's text: a program's message, else "Ready".
  std::string statusText() const;

  // The file Save writes the workbook to: its own file when that is a workbook file the host writes (.xlsx);
  // empty when Save has to ask (Save As).
  std::filesystem::path saveTarget(const host::Workbook& workbook) const;
  // Saves the workbook as .xlsx to `path` (a temporary file renamed over it): Save and Save As. Its own file,
  // when it holds the workbook unchanged already, is left as it is. Saved as another file, the workbook is that
  // file from then on (name and path, Host::saveWorkbookAs). Throws files::FileError when the file cannot be
  // written, std::invalid_argument when another open workbook has the file's name.
  SaveOutcome save(host::Workbook& workbook, const std::filesystem::path& path);

 private:
  host::Host& host_;
  host::Workbook* workbook_ = nullptr;
  std::map<const host::Workbook*, uint32_t> shownSheets_;            // sheet ids
  std::map<const host::Workbook*, std::set<uint32_t>> knownSheets_;  // the sheets seen in each workbook
  uint32_t row_ = 0;
  uint16_t column_ = 0;
};

// Whether the workbook file at `path` holds what `workbook` holds (sheets, cells' formulas and constants,
// charts, names); false when it cannot be read.
VEXA_HOST_WINDOW_API bool fileHoldsWorkbook(const std::filesystem::path& path, const host::Workbook& workbook);
// The same for a file of any format the host reads (.xlsx, .ods, .csv).
VEXA_HOST_WINDOW_API bool fileReadsAsWorkbook(const std::filesystem::path& path, const host::Workbook& workbook);
// Whether closing the workbook would lose something: it differs from its file, or, never saved, it holds
// anything at all.
VEXA_HOST_WINDOW_API bool workbookHasChanges(const host::Workbook& workbook);

}  // namespace vexa::hostwindow
