// Workbook files as plain data: what a .xlsx, .ods or .csv file holds, independent of the host's
// in-memory workbook. Readers fill a WorkbookFile; the writer saves one as .xlsx.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexa::files {

// Excel's error values, in the order of their codes (#NULL! = 0 ... #N/A = 7).
enum class ErrorValue : uint8_t { Null, Div0, Value, Ref, Name, Num, NA };

// Excel's limits on a formula: its length in characters, the leading "=" included, and the levels of
// parentheses and function calls nested in it. Longer or deeper formulas are refused.
inline constexpr size_t kMaxFormulaLength = 8192;
inline constexpr int kMaxFormulaNesting = 64;

// The length of UTF-8 text in characters as Excel counts them: a code point past the first 65,536 counts
// twice, as in UTF-16.
inline size_t utf16Length(std::string_view text) {
  size_t length = 0;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    length += (byte & 0xC0) != 0x80 ? 1 : 0;
    length += byte >= 0xF0 ? 1 : 0;
  }
  return length;
}

// True for a formula past kMaxFormulaLength UTF-16 units. No byte makes more than two units, so a text of
// at most half the limit in bytes passes without the count (which was a pass over every formula's text).
inline bool isLongerThanFormulaLimit(std::string_view text) {
  return text.size() > kMaxFormulaLength / 2 && utf16Length(text) > kMaxFormulaLength;
}

struct Empty {
  bool operator==(const Empty&) const = default;
};

// Cell text (UTF-8), held once for every cell that shows the same text from one place in its file: each
// cell of a shared string, each copy of a repeated cell, shares one block instead of a copy. Empty text takes
// no block (a file may hold millions of empty strings).
class Text {
 public:
  Text() = default;
  Text(std::string text) {
    if (!text.empty()) text_ = std::make_shared<const std::string>(std::move(text));
  }
  Text(std::string_view text) : Text(std::string(text)) {}
  Text(const char* text) : Text(std::string(text)) {}

  const std::string& str() const { return text_ ? *text_ : emptyText(); }
  operator std::string_view() const { return str(); }
  // What identifies the block: the same for every cell that shares it.
  const void* block() const { return text_.get(); }
  // True when other texts share this one's block.
  bool isShared() const { return text_.use_count() > 1; }
  bool operator==(const Text& other) const { return str() == other.str(); }

 private:
  static const std::string& emptyText() {
    static const std::string empty;
    return empty;
  }
  std::shared_ptr<const std::string> text_;
};

// A constant or a formula's cached result.
using CellValue = std::variant<Empty, double, Text, bool, ErrorValue>;

// One edge of a cell's border: its line and its colour (0xRRGGBB).
enum class BorderLine : uint8_t { None, Hair, Thin, Medium, Thick, Double };
struct Border {
  BorderLine line = BorderLine::None;
  uint32_t color = 0;
  bool operator==(const Border&) const = default;
};

enum class HorizontalAlignment : uint8_t { General, Left, Center, Right };
enum class VerticalAlignment : uint8_t { Bottom, Center, Top };

// How a cell is drawn, as far as the programs format cells: the default style draws nothing special.
struct CellStyle {
  std::optional<uint32_t> fill;  // solid interior colour (0xRRGGBB); none: no interior
  bool bold = false;
  std::optional<double> fontSize;  // points; none: the workbook's standard font size
  Border left, right, top, bottom;
  HorizontalAlignment horizontal = HorizontalAlignment::General;
  VerticalAlignment vertical = VerticalAlignment::Bottom;
  bool wrapText = false;
  std::string numberFormat;  // the format code ("@", "0.00"); empty for General
  bool locked = true;        // refuses changes while its sheet is protected
  bool operator==(const CellStyle&) const = default;
};

// For tables of styles: equal styles hash alike.
struct CellStyleHash {
  size_t operator()(const CellStyle& style) const noexcept;
};

struct CellRecord {
  uint32_t row = 0;     // 0-based
  uint16_t column = 0;  // 0-based
  // Formula as Excel's English A1 form with the leading "=", e.g. "=SUM(A1:B2)*2"; empty for a constant.
  // Shared formulas are already expanded into every cell they cover.
  std::string formula;
  // For the top-left cell of an array formula: its range in A1 form ("A1:C3"); empty otherwise.
  std::string arrayRange;
  CellValue value;  // the constant, or the formula's cached result (Empty when the file has none)
  // Index into the workbook's styles; 0 is the default. A cell with a style of its own and nothing else is
  // kept as an Empty value without a formula. A row's style reaches only the cells that the file leaves out.
  uint32_t style = 0;
};

// A row's own height and the style of its cells that have none of their own (a formatted entire row).
struct RowRecord {
  uint32_t row = 0;              // 0-based
  std::optional<double> height;  // points; none: the standard height
  uint32_t style = 0;
  bool operator==(const RowRecord&) const = default;
};

// The width of columns first..last (0-based), in characters of the standard font.
struct ColumnRecord {
  uint16_t first = 0, last = 0;
  double width = 0;
  bool operator==(const ColumnRecord&) const = default;
};

struct DefinedName {
  std::string name;
  std::string formula;  // "=Sheet1!$A$1:$B$3" (English A1 form, leading "=")
  std::string sheet;    // empty for a workbook-level name, else the sheet it is local to
  bool hidden = false;
};

// How a chart draws its series: columns or horizontal bars over categories, lines over categories, or lines
// through (X, Y) points.
enum class ChartKind : uint8_t { Column, Bar, Line, Scatter };

// One series of a chart: the cells it reads, as references with their sheet ("'Chart Data'!$B$2:$B$21"),
// and the values those cells held when the file was written (what a reader shows before it recalculates).
struct ChartSeries {
  std::string name;
  std::string categories;  // categories (Column, Bar, Line) or X values (Scatter); empty for none
  std::string values;
  std::vector<CellValue> categoryCache, valueCache;
  // The number format of the category (or X) cells ("#,##0.00"), which the chart's labels show; empty for
  // the cells' own format.
  std::string categoryFormat = {};
  // A marker line over the chart (a delimiter) rather than a series of the graph: drawn dashed, as a
  // vertical line through its points on X/Y charts and as a drop from its point over categories.
  bool marker = false;
};

// A chart drawn over the cells of its sheet's area `anchor` ("H2:P22").
struct ChartRecord {
  ChartKind kind = ChartKind::Column;
  std::string title, xAxisTitle, yAxisTitle;
  std::string anchor;
  std::vector<ChartSeries> series;
  // The first category at the top of horizontal bars (or at the right of columns), as a ranked list reads;
  // by default the first lies next to the value axis's origin.
  bool categoriesReversed = false;
};

struct SheetRecord {
  std::string name;
  bool hidden = false;
  std::vector<CellRecord> cells;  // in row-major order
  std::vector<ChartRecord> charts;
  std::vector<RowRecord> rows = {};        // rows with a height or a style of their own, in order
  std::vector<ColumnRecord> columns = {};  // in order, not overlapping
  // A protected sheet refuses changes to its locked cells; a password is kept only as the format's 16-bit
  // hash of it (0 for none).
  bool protectedContents = false;
  uint16_t passwordHash = 0;
};

// The 16-bit hash under which a sheet's protection keeps its password in a file; 0 for no password.
uint16_t sheetPasswordHash(std::string_view password);

struct WorkbookFile {
  std::vector<SheetRecord> sheets;
  std::vector<DefinedName> names;
  // The styles that cells and rows refer to by index; styles[0], when present, is the default style. A
  // book without formatting may leave the list empty.
  std::vector<CellStyle> styles = {};
  // Cells as typed text (a comma-separated file): a formula that cannot be read is the cell's text, as a
  // spreadsheet refuses it as a formula. Read from a workbook file it stays a formula (saved back as read).
  bool typed = false;
};

// A file that cannot be read or written; what() names the file and says what is wrong.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A read that its stop ended before the end of the file.
class ReadInterrupted : public FileError {
 public:
  using FileError::FileError;
};

// Asked between steps of a read (a row, a megabyte of a part expanded) whether to end it there: a read of a very
// large file lasts long enough for a program to be asked to end meanwhile.
using ReadStop = std::function<bool()>;

// The rows and columns a workbook's cells may fill: Excel's by default, a program's own when smaller.
struct Grid {
  uint32_t rows = 1048576;
  uint32_t columns = 16384;
};

// "sheet 'S' cell A65537 lies outside the grid of 256 columns and 65536 rows"
std::string outsideGridText(std::string_view sheet, uint32_t row, uint32_t column, Grid grid);

// Reads .xlsx, .ods or .csv (chosen by content, then by extension). Throws FileError, also for a workbook
// past what can be read (cells, text, size of its parts), a formula past Excel's limits or text that is not
// UTF-8, before the memory such a file would ask for is taken. A cell with content outside `grid` stops the
// read where it stands: a sheet part of an .xlsx file is not even expanded past it. Throws ReadInterrupted once
// `stop` says so.
WorkbookFile readWorkbookFile(const std::filesystem::path& path, Grid grid = {}, const ReadStop& stop = {});

// Saves as .xlsx: values, formulas (with cached values), array formulas, names, hidden flags, cell styles, row
// heights and column widths, charts (their category cells in the categories' number format).
// Writes a temporary file beside the target and renames it over the target only when complete.
// Throws FileError.
void writeXlsx(const WorkbookFile& book, const std::filesystem::path& path);

}  // namespace vexa::files
