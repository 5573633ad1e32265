/*
 * Works out from the host, at the time of the call, what the window shows, and decides whether a
 * save has anything to write. The chosen workbook, the shown and known sheets per workbook and the
 * selected cell are the state the methods share. Reading the view goes through sheet(), which
 * calls sheets() and that workbook(), so closed workbooks are dropped before a stored pointer is
 * used. Saving compares the workbook's content with its file read back, not a flag of changes.
 */
#include "vexa/hostwindow/window_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "vexa/host/host.h"
#include "vexa/host/workbook_conversion.h"

namespace vexa::hostwindow {
namespace {

constexpr uint32_t kMarginRows = 10;
constexpr uint16_t kMarginColumns = 4;

bool isXlsx(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension == ".xlsx";
}

// The values of the cells a chart's reference names, row by row; none when it names no cells.
std::vector<host::Value> cellsOf(host::Host& host, const std::string& reference, const host::Sheet& context) {
  std::vector<host::Value> values;
  if (reference.empty()) return values;
  const host::Value cells = host.parseReference(reference, host::CellAddress{context.id(), 0, 0});
  if (!cells.isReference()) return values;
  for (const host::RangeRef& area : cells.areas()) {
    const host::Sheet* sheet = host.sheetById(area.sheet);
    // An area on a sheet the host does not have adds nothing, so the list may be shorter than the
    // reference.
    if (!sheet) continue;
    // A2:B3 gives A2, B2, A3, B3. The column is counted in 32 bits and narrowed only for the call,
    // so the loop also ends at the highest 16-bit column.
    for (uint32_t row = area.row1; row <= area.row2; ++row)
      for (uint32_t column = area.column1; column <= area.column2; ++column)
        values.push_back(sheet->value(row, uint16_t(column)));
  }
  return values;
}

// Anything but a number becomes NaN instead of being dropped, so the point at index k still
// belongs to the k-th cell read.
double numberOf(const host::Value& value) { return value.isNumber() ? value.number() : std::nan(""); }

// A category as the chart labels it: a number in the series' category format (the host's TEXT), else as shown.
std::string categoryText(host::Host& host, const host::Value& value, const std::string& format,
                         const host::Sheet& context) {
  if (!value.isNumber() || format.empty()) return host::displayText(value);
  // For 12.34 and the format 0.0 the host evaluates TEXT(12.34,"0.0") and the label is 12.3. A
  // result that is not text, such as an error, falls back to the plain display.
  const host::Value text = host.evaluate("TEXT(" + host::displayText(value) + "," + host::textLiteral(format) + ")",
                                         host::CellAddress{context.id(), 0, 0});
  return text.isText() ? std::string(text.text()) : host::displayText(value);
}

bool sameChart(const files::ChartRecord& a, const files::ChartRecord& b) {
  // The series counts are compared here so that the loop below can index both lists with the same
  // k.
  if (a.kind != b.kind || a.title != b.title || a.xAxisTitle != b.xAxisTitle || a.yAxisTitle != b.yAxisTitle ||
      a.anchor != b.anchor || a.categoriesReversed != b.categoriesReversed || a.series.size() != b.series.size())
    return false;
  for (std::size_t k = 0; k < a.series.size(); ++k) {
    const files::ChartSeries &s = a.series[k], &t = b.series[k];
    if (s.name != t.name || s.categories != t.categories || s.values != t.values ||
        s.categoryFormat != t.categoryFormat || s.marker != t.marker)
      return false;
  }
  return true;
}

// A formula's cached result is no change of the workbook: only what the user enters counts.
bool sameCell(const files::CellRecord& a, const files::CellRecord& b) {
  if (a.row != b.row || a.column != b.column || a.formula != b.formula || a.arrayRange != b.arrayRange) return false;
  // A cell =A1*2 stored with 8 and now showing 10 is the same cell; a constant 8 changed to 10 is
  // not.
  return !a.formula.empty() || a.value == b.value;
}

}  // namespace

std::vector<host::Workbook*> WindowModel::workbooks() const {
  std::vector<host::Workbook*> listed;
  for (host::Workbook* book : host_.workbooks())
    if (!book->isAddIn() && !book->hidden()) listed.push_back(book);
  return listed;
}

host::Workbook* WindowModel::workbook() {
  const auto listed = workbooks();
  // What is kept of workbooks that have closed goes: another may open at the same place.
  const auto closed = [&](const host::Workbook* book) {
    // Compares addresses only: the workbook behind a stored pointer may be gone and must not be
    // read here.
    return std::find(listed.begin(), listed.end(), book) == listed.end();
  };
  std::erase_if(shownSheets_, [&](const auto& entry) { return closed(entry.first); });
  std::erase_if(knownSheets_, [&](const auto& entry) { return closed(entry.first); });
  // The choice stands while its workbook is listed. Once that one closes or is hidden, the first
  // listed takes its place, or null when none is left.
  if (!workbook_ || closed(workbook_)) workbook_ = listed.empty() ? nullptr : listed.front();
  return workbook_;
}

std::vector<host::Sheet*> WindowModel::sheets() {
  std::vector<host::Sheet*> tabs;
  host::Workbook* book = workbook();
  if (!book) return tabs;
  for (host::Sheet* sheet : book->sheets())
    if (sheet->kind() == host::SheetKind::Worksheet && !sheet->hidden()) tabs.push_back(sheet);
  return tabs;
}

host::Sheet* WindowModel::sheet() {
  const auto tabs = sheets();
  if (tabs.empty()) return nullptr;
  // Up to date, because sheets() has just run workbook(), which replaces a closed choice. It is
  // not null here, since there are tabs.
  const host::Workbook* book = workbook_;
  std::set<uint32_t>& known = knownSheets_[book];
  // On the first look all tabs are new, so none counts as added. With tabs 1 and 2 known, a later
  // tab 3 is new and gets shown; if several appear at once, the last in tab order wins. A sheet
  // that was hidden at the first look counts as added when it becomes visible.
  const bool firstLook = known.empty();
  host::Sheet* added = nullptr;
  for (host::Sheet* tab : tabs)
    if (known.insert(tab->id()).second && !firstLook) added = tab;
  if (added) {
    shownSheets_[book] = added->id();
    row_ = 0;
    column_ = 0;
    return added;
  }
  // The remembered id may belong to a sheet since deleted or hidden. Then no tab matches and the
  // first tab is shown and remembered instead.
  if (auto found = shownSheets_.find(book); found != shownSheets_.end())
    for (host::Sheet* tab : tabs)
      if (tab->id() == found->second) return tab;
  shownSheets_[book] = tabs.front()->id();
  return tabs.front();
}

int WindowModel::sheetIndex() {
  const host::Sheet* shown = sheet();
  const auto tabs = sheets();
  const auto at = std::find(tabs.begin(), tabs.end(), shown);
  // -1 when no sheet is shown.
  return at == tabs.end() ? -1 : int(at - tabs.begin());
}

bool WindowModel::show(host::Workbook& book) {
  const auto listed = workbooks();
  if (std::find(listed.begin(), listed.end(), &book) == listed.end()) return false;
  // The selection returns to A1 only for a different workbook; showing the current one again keeps
  // the selected cell.
  if (workbook_ != &book) {
    row_ = 0;
    column_ = 0;
  }
  workbook_ = &book;
  sheet();  // the workbook's sheets are known from now on
  return true;
}

bool WindowModel::show(host::Sheet& shown) {
  // The workbook has to be switched first, because sheets() lists the tabs of the current one. If
  // the sheet then proves hidden or not a worksheet, the result is false but the workbook stays
  // switched.
  if (!show(shown.workbook())) return false;
  const auto tabs = sheets();
  if (std::find(tabs.begin(), tabs.end(), &shown) == tabs.end()) return false;
  if (shownSheets_[workbook_] != shown.id()) {
    row_ = 0;
    column_ = 0;
  }
  shownSheets_[workbook_] = shown.id();
  return true;
}

bool WindowModel::showSheet(int index) {
  const auto tabs = sheets();
  // The sign is tested before the cast, which would turn -1 into a huge index.
  return index >= 0 && std::size_t(index) < tabs.size() && show(*tabs[std::size_t(index)]);
}

void WindowModel::select(uint32_t row, uint16_t column) {
  row_ = row;
  column_ = column;
}

std::string WindowModel::columnHeading(uint16_t column) { return host::columnLetters(column); }

// Rows and columns count from 0: row 1, column 0 reads A2.
std::string WindowModel::selectedReference() const { return columnHeading(column_) + std::to_string(row_ + 1); }

std::string WindowModel::formulaBar() {
  const host::Sheet* shown = sheet();
  if (!shown) return {};
  if (shown->hasFormula(row_, column_)) return shown->formula(row_, column_);
  return host::displayText(shown->value(row_, column_));
}

GridExtent WindowModel::extent() {
  const host::Sheet* shown = sheet();
  if (!shown) return {};
  // A sheet with no used range keeps this minimum size.
  GridExtent extent{kMinimumRows, kMinimumColumns};
  if (const auto used = shown->usedRange()) {
    // row2 is the last used row counted from 0: with 49 there are 50 rows in use and 60 with the
    // margin, before the limits apply. The columns follow the same rule and are clamped in 32 bits
    // before they are narrowed.
    extent.rows = std::clamp(used->row2 + 1 + kMarginRows, kMinimumRows, kMaximumRows);
    extent.columns =
        uint16_t(std::clamp<uint32_t>(used->column2 + 1u + kMarginColumns, kMinimumColumns, kMaximumColumns));
  }
  return extent;
}

std::string WindowModel::cellText(uint32_t row, uint16_t column) {
  const host::Sheet* shown = sheet();
  // Looks up the shown sheet on each call; a loop over many cells can call sheet() once and use
  // the overload that takes it.
  return shown ? cellText(*shown, row, column) : std::string();
}

std::string WindowModel::cellText(const host::Sheet& sheet, uint32_t row, uint16_t column) {
  return host::displayText(sheet.value(row, column));
}

std::vector<ChartPicture> WindowModel::charts() {
  std::vector<ChartPicture> pictures;
  const host::Sheet* shown = sheet();
  if (!shown) return pictures;
  for (const files::ChartRecord& chart : shown->charts()) {
    // The reference holds only until the next emplace_back, which may move the pictures, so one
    // chart is filled completely before the next is added.
    ChartPicture& picture = pictures.emplace_back();
    picture.kind = chart.kind;
    picture.title = chart.title;
    picture.xAxisTitle = chart.xAxisTitle;
    picture.yAxisTitle = chart.yAxisTitle;
    picture.categoriesReversed = chart.categoriesReversed;
    for (const files::ChartSeries& series : chart.series) {
      SeriesPoints& points = picture.series.emplace_back();
      points.name = series.name;
      points.marker = series.marker;
      for (const host::Value& value : cellsOf(host_, series.values, *shown)) points.y.push_back(numberOf(value));
      for (const host::Value& value : cellsOf(host_, series.categories, *shown)) {
        // A scatter chart places its points by number, so its category cells become x values; the
        // other kinds use them as labels.
        if (chart.kind == files::ChartKind::Scatter)
          points.x.push_back(numberOf(value));
        else
          points.categories.push_back(categoryText(host_, value, series.categoryFormat, *shown));
      }
    }
  }
  return pictures;
}

std::string WindowModel::caption() {
  const host::Workbook* book = workbook();
  if (!book) return "Vexa";
  return "Vexa - " + book->name();
}

std::string WindowModel::statusText() const { return host_.statusBar().value_or("Ready"); }

std::filesystem::path WindowModel::saveTarget(const host::Workbook& book) const {
  // The extension test ignores case, so Book.XLSX is its own target. An empty path means there is
  // no .xlsx file to write back to, as for a new workbook or one at data.csv.
  return isXlsx(book.path()) ? book.path() : std::filesystem::path();
}

SaveOutcome WindowModel::save(host::Workbook& book, const std::filesystem::path& path) {
  // Saved under another name, the book is that file from then on, for the host and the suite alike.
  if (path != book.path()) {
    // Paths are compared as written, so another spelling of the same file also takes this branch.
    host_.saveWorkbookAs(book, path);
    return SaveOutcome::Written;
  }
  // The file is read back and compared; when it already holds the workbook it is left untouched.
  if (fileHoldsWorkbook(path, book)) return SaveOutcome::Unchanged;
  host_.saveWorkbook(book, path);
  return SaveOutcome::Written;
}

bool fileHoldsWorkbook(const std::filesystem::path& path, const host::Workbook& workbook) {
  // Unlike fileReadsAsWorkbook, this also requires the extension: another format with the same
  // content does not count as holding the workbook.
  return isXlsx(path) && fileReadsAsWorkbook(path, workbook);
}

bool workbookHasChanges(const host::Workbook& workbook) {
  // A file that is missing or cannot be read counts as a change too, since it no longer holds the
  // workbook.
  if (!workbook.path().empty()) return !fileReadsAsWorkbook(workbook.path(), workbook);
  // A new workbook that nothing was written into has nothing to lose.
  const files::WorkbookFile held = host::toWorkbookFile(workbook);
  // A name, a chart, a formula or a value counts as content; empty sheets and styled blank cells
  // do not.
  return !held.names.empty() || std::any_of(held.sheets.begin(), held.sheets.end(), [](const files::SheetRecord& sheet) {
           return !sheet.charts.empty() || std::any_of(sheet.cells.begin(), sheet.cells.end(), [](const auto& cell) {
             return !cell.formula.empty() || !std::holds_alternative<files::Empty>(cell.value);
           });
         });
}

bool fileReadsAsWorkbook(const std::filesystem::path& path, const host::Workbook& workbook) {
  std::error_code error;
  // With the error code, a path that cannot be examined gives false instead of an exception.
  if (!std::filesystem::is_regular_file(path, error)) return false;
  files::WorkbookFile file;
  try {
    file = files::readWorkbookFile(path);
  } catch (const std::exception&) {
    // An unreadable file counts as different, so a save goes on to write it.
    return false;
  }
  files::WorkbookFile held = host::toWorkbookFile(workbook);
  // Equal counts are required first: the loops below index both sheet lists together, and the
  // comparison of names at the end takes its length from the file's list alone.
  if (file.sheets.size() != held.sheets.size() || file.names.size() != held.names.size()) return false;
  // A cell with neither a formula nor a value (a styled blank) holds nothing either way.
  const auto blank = [](const files::CellRecord& cell) {
    return cell.formula.empty() && std::holds_alternative<files::Empty>(cell.value);
  };
  // Blanks must go from both sides before the cell counts are compared, or a styled blank kept by
  // just one of them would look like a change.
  for (files::WorkbookFile* book : {&file, &held})
    for (files::SheetRecord& sheet : book->sheets) std::erase_if(sheet.cells, blank);
  // The cells of an array formula other than its first hold its values, which the formula gives (as a formula's
  // own value): a file that left them out holds the same book.
  const std::vector<host::Sheet*> sheets = workbook.sheets();
  for (std::size_t k = 0; k < held.sheets.size() && k < file.sheets.size() && k < sheets.size(); ++k) {
    const auto inArray = [&](const files::CellRecord& cell) {
      // For an array formula over A1:A3, A1 has the formula and stays, while A2 and A3 are
      // dropped. The ranges come from the open workbook for both sides; a range that differs in
      // the file still shows up when sameCell compares A1.
      return cell.formula.empty() && sheets[k]->arrayRange(cell.row, cell.column).has_value();
    };
    std::erase_if(held.sheets[k].cells, inArray);
    std::erase_if(file.sheets[k].cells, inArray);
  }
  for (std::size_t k = 0; k < held.sheets.size(); ++k) {
    const files::SheetRecord &a = file.sheets[k], &b = held.sheets[k];
    // Cells and charts are matched by position, so the order counts. Their counts are checked
    // before std::equal, which would otherwise read past the end of a shorter second list.
    if (a.name != b.name || a.hidden != b.hidden || a.cells.size() != b.cells.size() ||
        a.charts.size() != b.charts.size() || !std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(), sameCell) ||
        !std::equal(a.charts.begin(), a.charts.end(), b.charts.begin(), sameChart))
      return false;
  }
  return std::equal(file.names.begin(), file.names.end(), held.names.begin(), [](const auto& a, const auto& b) {
    return a.name == b.name && a.formula == b.formula && a.sheet == b.sheet && a.hidden == b.hidden;
  });
}

}  // namespace vexa::hostwindow
