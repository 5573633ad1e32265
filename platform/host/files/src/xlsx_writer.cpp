// Saves a WorkbookFile as an .xlsx package: workbook, one part per sheet, shared strings, styles (the cells'
// and rows' styles and the number formats of chart categories).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unordered_map>

#include "bad_file.h"
#include "cell_address.h"
#include "file_output.h"
#include "formula_text.h"
#include "number_text.h"
#include "text_encoding.h"
#include "xlsx_charts.h"
#include "xlsx_styles.h"
#include "xlsx_text.h"
#include "zip_archive.h"

namespace vexa::files {

namespace {

constexpr std::string_view kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Ends in a slash, so that a short type such as "worksheet" or "drawing" is simply appended.
constexpr std::string_view kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A <t> element; xml:space keeps leading and trailing blanks that readers would otherwise drop.
void appendTextElement(std::string& out, std::string_view text) {
  // The cast matters: isspace is undefined for negative values, which bytes of non-ASCII text have
  // where char is signed.
  bool keepSpace = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                     std::isspace(static_cast<unsigned char>(text.back())));
  out += keepSpace ? "<t xml:space=\"preserve\">" : "<t>";
  // Control characters are encoded first, then the XML characters are escaped. The encoding adds
  // only underscores, an x and hex digits, which the escaping leaves alone.
  appendEscaped(out, encodeXlsxText(text));
  out += "</t>";
}

// The formula element holds the formula without its equals sign, which a record may or may not
// carry; only one is removed.
std::string formulaBody(std::string_view formula) {
  if (formula.starts_with('=')) formula.remove_prefix(1);
  return addFunctionPrefixes(formula);
}

// Only ASCII letters are changed, so sheet names that differ in the case of other letters count as
// different in checkBook.
std::string upperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return result;
}

// Counts the bytes that do not continue a UTF-8 sequence, so "é", two bytes long, counts as one.
size_t codePoints(std::string_view text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Style 0 is accepted even when the book has no list of styles; any other number must be an index
// into that list.
bool knownStyle(const WorkbookFile& book, uint32_t style) { return style == 0 || style < book.styles.size(); }

// Row heights of 0 to 409 points and column widths of 0 to 255 characters, in order, on the grid.
void checkLayout(const WorkbookFile& book, const SheetRecord& sheet) {
  // checkBook calls this after its own pass over the sheet's cells, so cells outside the grid have
  // been refused by then.
  const std::string where = "sheet '" + sheet.name + "': ";
  for (const auto& cell : sheet.cells)
    if (!knownStyle(book, cell.style))
      throw BadFile(where + "cell " + cellName(cell.row, cell.column) + " has no style " + std::to_string(cell.style));
  for (size_t k = 0; k < sheet.rows.size(); ++k) {
    const RowRecord& row = sheet.rows[k];
    // Rows must rise strictly, so two records for one row are refused too. sheetPart depends on
    // this: it walks the records alongside the cells and searches the styled rows by halving.
    if (row.row >= kMaxRows || (k > 0 && row.row <= sheet.rows[k - 1].row))
      throw BadFile(where + "rows are not in order on the grid");
    // The negated form also refuses NaN, which would pass a test for being below 0 or above 409.
    // The column width below is tested the same way.
    if (row.height && !(*row.height >= 0 && *row.height <= 409))
      throw BadFile(where + "row " + std::to_string(row.row + 1) + " is not 0 to 409 points high");
    if (!knownStyle(book, row.style))
      throw BadFile(where + "row " + std::to_string(row.row + 1) + " has no such style");
  }
  for (size_t k = 0; k < sheet.columns.size(); ++k) {
    const ColumnRecord& column = sheet.columns[k];
    // Both ends of a span are included and spans may not touch the same column: after columns 2 to
    // 4 the next span has to start at 5 or later.
    if (column.first > column.last || column.last >= kMaxColumns ||
        (k > 0 && column.first <= sheet.columns[k - 1].last))
      throw BadFile(where + "column widths are not in order on the grid");
    if (!(column.width >= 0 && column.width <= 255))
      throw BadFile(where + "column " + columnLetters(column.first) + " is not 0 to 255 characters wide");
  }
}

// Excel refuses a package whose sheets or texts break its rules: check before writing anything.
void checkBook(const WorkbookFile& book) {
  if (book.sheets.empty()) throw BadFile("a workbook needs at least one sheet");
  // xlsxBytes makes the first visible sheet the active one and counts on there being one.
  if (std::all_of(book.sheets.begin(), book.sheets.end(), [](const SheetRecord& s) { return s.hidden; }))
    throw BadFile("a workbook needs at least one visible sheet");
  std::vector<std::string> seen;
  for (const auto& sheet : book.sheets) {
    const std::string& name = sheet.name;
    // The test for an empty name has to come first, as front() and back() need at least one
    // character. The limit of 31 is counted in characters rather than bytes.
    if (name.empty() || codePoints(name) > 31 || name.find_first_of(":\\/?*[]") != std::string::npos ||
        name.front() == '\'' || name.back() == '\'' || !isValidUtf8(name))
      throw BadFile("'" + name + "' is not a valid sheet name");
    // Names are compared without regard to ASCII case, so "Data" and "DATA" cannot stand in one
    // book.
    std::string key = upperAscii(name);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) throw BadFile("two sheets are named '" + name + "'");
    seen.push_back(key);
    for (const auto& cell : sheet.cells) {
      const std::string where = "sheet '" + name + "' cell " + cellName(cell.row, cell.column);
      if (cell.row >= kMaxRows || cell.column >= kMaxColumns)
        throw BadFile("a cell of sheet '" + name + "' lies outside the grid");
      if (!isValidUtf8(cell.formula)) throw BadFile(where + ": formula is not UTF-8 text");
      if (auto text = std::get_if<Text>(&cell.value); text && !isValidUtf8(*text))
        throw BadFile(where + ": text is not UTF-8");
      // An array formula belongs to the top left cell of its range: in B2 the range "B2:B5" is
      // accepted, while "A1:B5" is refused, as is a range on a cell without a formula.
      if (!cell.arrayRange.empty()) {
        auto area = parseArea(cell.arrayRange);
        if (cell.formula.empty() || !area || area->first.row != cell.row || area->first.column != cell.column)
          throw BadFile(where + ": bad array formula range '" + cell.arrayRange + "'");
      }
    }
    for (const auto& chart : sheet.charts) checkChart(chart, "sheet '" + name + "'");
    checkLayout(book, sheet);
  }
  for (const CellStyle& style : book.styles)
    if (auto fault = styleFault(style)) throw BadFile("a cell style's " + *fault);
  for (const auto& name : book.names) {
    if (name.name.empty() || !isValidUtf8(name.name) || !isValidUtf8(name.formula))
      throw BadFile("'" + name.name + "' is not a valid name");
    // An empty sheet name means that the name holds for the whole book. Any other must match a
    // sheet exactly, since xlsxBytes writes that sheet's position.
    if (!name.sheet.empty() && std::none_of(book.sheets.begin(), book.sheets.end(),
                                            [&](const SheetRecord& s) { return s.name == name.sheet; }))
      throw BadFile("name '" + name.name + "' belongs to sheet '" + name.sheet + "', which does not exist");
  }
}

// Numbers the distinct texts in the order they are first asked for. The list points at the keys
// inside the map, whose addresses survive rehashing, so each text is stored once. A copy of the
// object would still point into the first one's map, which is why it is handed around by
// reference.
class SharedStrings {
 public:
  size_t indexOf(const std::string& text) {
    // The next free index is offered with the text; if the text is already known, the map keeps
    // its old index and the list does not grow.
    auto [it, added] = index_.try_emplace(text, strings_.size());
    if (added) strings_.push_back(&it->first);
    return it->second;
  }
  std::string part() const {
    std::string out(kXmlHeader);
    out += "<sst xmlns=\"" + std::string(kMainNs) + "\" count=\"" + std::to_string(strings_.size()) +
           "\" uniqueCount=\"" + std::to_string(strings_.size()) + "\">";
    for (const std::string* text : strings_) {
      out += "<si>";
      appendTextElement(out, *text);
      out += "</si>";
    }
    return out + "</sst>";
  }

 private:
  std::unordered_map<std::string, size_t> index_;
  std::vector<const std::string*> strings_;
};

// A cell value as the type attribute and the text of <v>; no text for an empty value.
struct ValueXml {
  std::string_view type;
  std::string text;
};

ValueXml valueXml(const CellValue& value, bool cached, SharedStrings& strings) {
  if (auto number = std::get_if<double>(&value)) {
    // Files cannot hold infinities or NaN; they stand for a failed calculation.
    if (!std::isfinite(*number)) return {"e", std::string(errorText(ErrorValue::Num))};
    return {"", formatNumber(*number)};
  }
  // The result of a formula is written in the cell itself as "str", encoded like other text. A
  // text typed into a cell goes to the shared strings instead, and the cell holds only its index.
  if (auto text = std::get_if<Text>(&value))
    return cached ? ValueXml{"str", encodeXlsxText(*text)}
                  : ValueXml{"s", std::to_string(strings.indexOf(text->str()))};
  if (auto truth = std::get_if<bool>(&value)) return {"b", *truth ? "1" : "0"};
  if (auto error = std::get_if<ErrorValue>(&value)) return {"e", std::string(errorText(*error))};
  return {"", ""};
}

// The number formats that cells take from the charts whose categories they hold, so that the cells show
// what the chart's labels show (where the cell has no number format of its own).
class ChartCellFormats {
 public:
  // The areas get one list per sheet up front, because a chart may take its categories from a
  // sheet other than its own. All entries are made here, so the pointers that formatOf returns
  // stay good for the object's lifetime.
  explicit ChartCellFormats(const WorkbookFile& book) : areas_(book.sheets.size()) {
    for (const SheetRecord& sheet : book.sheets)
      for (const ChartRecord& chart : sheet.charts)
        for (const ChartSeries& series : chart.series)
          if (!series.categoryFormat.empty()) add(book, sheet.name, series.categories, series.categoryFormat);
  }

  // The formats in the order the charts name them.
  const std::vector<std::string>& formats() const { return formats_; }

  // The chart format of a cell of sheet `s`; null for none.
  const std::string* formatOf(size_t s, uint32_t row, uint32_t column) const {
    // Where areas overlap, the first one added decides: sheets in order, then their charts, then
    // the series of each.
    for (const auto& [area, format] : areas_[s])
      if (row >= area.first.row && row <= area.last.row && column >= area.first.column && column <= area.last.column)
        return &formats_[format];
    return nullptr;
  }

 private:
  // The area of a reference ("'Chart 1'!$A$2:$A$9", or without a sheet the chart's own) takes the format.
  void add(const WorkbookFile& book, const std::string& chartSheet, const std::string& reference,
           const std::string& format) {
    std::string sheetName = chartSheet, areaText = reference;
    // The last exclamation mark is the separator, since a quoted sheet name may contain one
    // itself. "'It''s'!$A$2:$A$9" comes apart into the sheet "It's" and, once the dollar signs are
    // gone, the area "A2:A9".
    if (const size_t bang = reference.rfind('!'); bang != std::string::npos) {
      sheetName = reference.substr(0, bang);
      areaText = reference.substr(bang + 1);
      if (sheetName.size() >= 2 && sheetName.front() == '\'' && sheetName.back() == '\'') {
        sheetName = sheetName.substr(1, sheetName.size() - 2);
        // A doubled quote stands for one. After one of the pair is erased the search goes on
        // behind the other, so four quotes in a row become two and not one.
        for (size_t at = sheetName.find("''"); at != std::string::npos; at = sheetName.find("''", at + 1))
          sheetName.erase(at, 1);
      }
    }
    std::erase(areaText, '$');
    const auto area = parseArea(areaText);
    const auto sheet =
        std::find_if(book.sheets.begin(), book.sheets.end(), [&](const SheetRecord& s) { return s.name == sheetName; });
    // A reference that is not a single area, or that names no sheet of this book, gives no format
    // and is no error.
    if (!area || sheet == book.sheets.end()) return;
    auto known = std::find(formats_.begin(), formats_.end(), format);
    if (known == formats_.end()) known = formats_.insert(formats_.end(), format);
    // The format is kept as an index, since the list of formats may move its storage while it
    // grows.
    areas_[size_t(sheet - book.sheets.begin())].emplace_back(*area, size_t(known - formats_.begin()));
  }

  std::vector<std::string> formats_;
  std::vector<std::vector<std::pair<CellArea, size_t>>> areas_;  // by sheet
};

// The cell formats of a package: the book's styles, with the charts' formats on the cells they read.
class CellFormats {
 public:
  // Holds a reference to the book, which therefore has to outlive this object.
  explicit CellFormats(const WorkbookFile& book) : book_(book), charts_(book) {
    // The charts' formats first, in their order: a book without styles of its own writes the part it always did.
    for (const std::string& format : charts_.formats()) {
      CellStyle style;
      style.numberFormat = format;
      writer_.formatOf(style);
    }
  }

  // The cell format of a cell of sheet `s` with the book's style `style`.
  size_t formatOf(size_t s, uint32_t row, uint32_t column, uint32_t style) {
    const std::string* chartFormat = charts_.formatOf(s, row, column);
    // An unstyled cell outside the charts' areas is the common case and needs no search through
    // the formats.
    if (style == 0 && !chartFormat) return 0;
    CellStyle cellStyle = style < book_.styles.size() ? book_.styles[style] : CellStyle{};
    // The cell's own number format wins. The chart's format is added to a copy, so the book's
    // style stays as it is and other cells with that style are not affected.
    if (chartFormat && cellStyle.numberFormat.empty()) cellStyle.numberFormat = *chartFormat;
    return writer_.formatOf(cellStyle);
  }
  // The cell format of a row's style.
  size_t formatOf(uint32_t style) { return style == 0 ? 0 : writer_.formatOf(book_.styles[style]); }

  // Complete only after the last sheet is written, because writing cells and rows is what adds
  // their formats.
  std::string part() const { return writer_.part(); }

 private:
  const WorkbookFile& book_;
  ChartCellFormats charts_;
  XlsxStyleWriter writer_;
};

// The widths of columns as <cols>; empty for none.
std::string columnsXml(const std::vector<ColumnRecord>& columns) {
  // A list element without entries is not allowed in a sheet, so no columns means no text. Columns
  // count from 0 in the record and from 1 in the file: first 0 and last 2 become min 1 and max 3.
  if (columns.empty()) return {};
  std::string out = "<cols>";
  for (const ColumnRecord& column : columns)
    out += "<col min=\"" + std::to_string(column.first + 1) + "\" max=\"" + std::to_string(column.last + 1) +
           "\" width=\"" + formatNumber(column.width) + "\" customWidth=\"1\"/>";
  return out + "</cols>";
}

// A row's start tag with its height and style.
std::string rowStart(uint32_t row, const RowRecord* record, CellFormats& formats) {
  std::string out = "<row r=\"" + std::to_string(row + 1) + "\"";
  // The customFormat attribute has to go with the style; without it the row's style number is not
  // applied.
  if (record && record->style != 0)
    out += " s=\"" + std::to_string(formats.formatOf(record->style)) + "\" customFormat=\"1\"";
  if (record && record->height) out += " ht=\"" + formatNumber(*record->height) + "\" customHeight=\"1\"";
  return out + ">";
}

// Writes the sheet's elements in the order the format demands: dimension, views, columns, rows,
// protection, drawing. Along the way it adds to the shared strings and cell formats, so both of
// those parts can be written only after the last sheet.
std::string sheetPart(const SheetRecord& sheet, size_t sheetIndex, bool selected, SharedStrings& strings,
                      CellFormats& formats) {
  // Rows must come in order, and cells in order within a row; keep the last of two cells at one address.
  std::vector<size_t> order(sheet.cells.size());
  // The indexes are sorted rather than the cells, which leaves the caller's sheet untouched and
  // copies no texts.
  std::iota(order.begin(), order.end(), 0);
  auto key = [&](size_t i) { return std::pair(sheet.cells[i].row, sheet.cells[i].column); };
  // The sort has to be stable: cells at one address must keep their order, since the loop below
  // takes the last of them as the valid one.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });

  std::string out(kXmlHeader);
  out += "<worksheet xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) + "\">";
  if (!order.empty()) {
    // The corners start the wrong way round, so the first cell sets them both. Each cell record
    // counts, even one that the loop below leaves out.
    CellArea used{{UINT32_MAX, UINT32_MAX}, {0, 0}};
    for (const auto& cell : sheet.cells) {
      used.first = {std::min(used.first.row, cell.row), std::min(used.first.column, uint32_t(cell.column))};
      used.last = {std::max(used.last.row, cell.row), std::max(used.last.column, uint32_t(cell.column))};
    }
    out += "<dimension ref=\"" + areaName(used) + "\"/>";
  }
  out += selected ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                  : "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
  out += columnsXml(sheet.columns);
  out += "<sheetData>";
  // In rising order because the records are, which the binary search below needs.
  std::vector<uint32_t> styledRows;
  for (const RowRecord& row : sheet.rows)
    if (row.style != 0) styledRows.push_back(row.row);
  // Rows with a record of their own come in order with the rows of cells.
  auto record = sheet.rows.begin();
  // Writes rows that have a record but no cell to show, up to the given row. With records for rows
  // 1 and 4 and cells only in row 4, row 1 is written here as an empty row before row 4 is opened.
  const auto closeRowsBefore = [&](uint32_t row) {
    for (; record != sheet.rows.end() && record->row < row; ++record)
      out += rowStart(record->row, &*record, formats) + "</row>";
  };
  // The largest number means that no row is open; checkBook refuses rows past the grid, so no cell
  // can have it as its row.
  uint32_t openRow = UINT32_MAX;
  for (size_t k = 0; k < order.size(); ++k) {
    // Of cells 3 and 7 at the same address, 3 comes first in the order and is skipped because the
    // next key is equal; 7 is written.
    if (k + 1 < order.size() && key(order[k]) == key(order[k + 1])) continue;
    const CellRecord& cell = sheet.cells[order[k]];
    // A cell with neither content nor style is left out, unless it stands in a formatted row, whose style it
    // would take.
    if (std::holds_alternative<Empty>(cell.value) && cell.formula.empty() && cell.style == 0 &&
        !std::binary_search(styledRows.begin(), styledRows.end(), cell.row))
      continue;
    if (cell.row != openRow) {
      // The open row is closed before any empty rows are written, which would otherwise land
      // inside it.
      if (openRow != UINT32_MAX) out += "</row>";
      closeRowsBefore(cell.row);
      const bool own = record != sheet.rows.end() && record->row == cell.row;
      out += rowStart(cell.row, own ? &*record : nullptr, formats);
      // Moves past the record just used; otherwise closeRowsBefore would write the same row a
      // second time when the next row begins.
      if (own) ++record;
      openRow = cell.row;
    }
    out += "<c r=\"" + cellName(cell.row, cell.column) + "\"";
    if (const size_t style = formats.formatOf(sheetIndex, cell.row, cell.column, cell.style); style != 0)
      out += " s=\"" + std::to_string(style) + "\"";
    const bool formula = !cell.formula.empty();
    // For a formula the value is its last result, and that decides how a text is written.
    const ValueXml value = valueXml(cell.value, formula, strings);
    if (!value.type.empty()) out += " t=\"" + std::string(value.type) + "\"";
    out += ">";
    if (formula) {
      // The range goes out as given; checkBook has seen to it that it parses and begins at this
      // cell.
      out += cell.arrayRange.empty() ? "<f>" : "<f t=\"array\" ref=\"" + cell.arrayRange + "\">";
      appendEscaped(out, formulaBody(cell.formula));
      out += "</f>";
    }
    // A formula whose result is the empty text still gets its value element, which tells it from a
    // formula without a result. An empty value has no text and gets none.
    if (!value.text.empty() || value.type == "str") {
      out += "<v>";
      appendEscaped(out, value.text);
      out += "</v>";
    }
    out += "</c>";
  }
  if (openRow != UINT32_MAX) out += "</row>";
  // The highest possible limit lets out the records left over after the last row of cells, or all
  // of them in a sheet without cells.
  closeRowsBefore(UINT32_MAX);
  out += "</sheetData>";
  if (sheet.protectedContents) {
    out += "<sheetProtection";
    // A hash of 0 stands for protection without a password. Others are written with at least four
    // hex digits, so 0x1A becomes "001A".
    if (sheet.passwordHash != 0) {
      char hash[8];
      std::snprintf(hash, sizeof hash, "%04X", unsigned(sheet.passwordHash));
      out += " password=\"" + std::string(hash) + "\"";
    }
    out += " sheet=\"1\" objects=\"1\" scenarios=\"1\"/>";
  }
  // The sheet's only relationship is its drawing.
  if (!sheet.charts.empty()) out += "<drawing r:id=\"rId1\"/>";
  return out + "</worksheet>";
}

// Each target is a pair of short type and path. Its id follows from its place, rId1 for the first,
// so the order of the list is part of the meaning for whoever refers to these ids.
std::string relationshipsPart(const std::vector<std::pair<std::string, std::string>>& targets) {
  std::string out(kXmlHeader);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t k = 0; k < targets.size(); ++k)
    out += "<Relationship Id=\"rId" + std::to_string(k + 1) + "\" Type=\"" + std::string(kRelTypes) + targets[k].first +
           "\" Target=\"" + targets[k].second + "\"/>";
  return out + "</Relationships>";
}

// The drawing of sheet n ("drawing<n>.xml") and its charts ("chart<n>_<k>.xml"), with their relationships
// and content types.
void addChartParts(const std::vector<ChartRecord>& charts, const std::string& n, std::string& types,
                   std::vector<std::pair<std::string, std::string>>& parts) {
  const std::string drawing = "xl/drawings/drawing" + n + ".xml";
  types += "<Override PartName=\"/" + drawing +
           "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
  // Targets are relative to the folder of the part that owns them, hence the step up from the
  // worksheets folder.
  parts.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                     relationshipsPart({{"drawing", "../drawings/drawing" + n + ".xml"}}));
  parts.emplace_back(drawing, drawingPart(charts));
  std::vector<std::pair<std::string, std::string>> chartTargets;
  for (size_t k = 0; k < charts.size(); ++k) {
    // The sheet's number is part of the name so that charts of different sheets never collide: the
    // first chart of sheet 2 is "chart2_1.xml".
    const std::string name = "chart" + n + "_" + std::to_string(k + 1) + ".xml";
    types += "<Override PartName=\"/xl/charts/" + name +
             "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>";
    chartTargets.emplace_back("chart", "../charts/" + name);
    parts.emplace_back("xl/charts/" + name, chartPart(charts[k]));
  }
  // Written after the loop, once all charts of the sheet have their targets: chart k, counted from
  // 0, has the id rId(k+1).
  parts.emplace_back("xl/drawings/_rels/drawing" + n + ".xml.rels", relationshipsPart(chartTargets));
}

// Checks the book, builds each sheet with its charts, and only then takes the styles and shared
// strings, which the sheets have filled by that time. The content types and the workbook's
// relationships grow in the same loop, so that every part is declared and linked under the same
// number.
std::string xlsxBytes(const WorkbookFile& book) {
  checkBook(book);
  // Hidden sheets are passed over, since the active sheet has to be one that can be shown.
  // checkBook has made sure that the search finds one.
  const size_t activeSheet =
      size_t(std::find_if(book.sheets.begin(), book.sheets.end(), [](const SheetRecord& s) { return !s.hidden; }) -
             book.sheets.begin());
  SharedStrings strings;
  CellFormats formats(book);
  std::vector<std::pair<std::string, std::string>> parts;
  std::string types(kXmlHeader);
  types +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  std::string workbook(kXmlHeader);
  workbook += "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) + "\">";
  workbook += "<bookViews><workbookView firstSheet=\"" + std::to_string(activeSheet) + "\" activeTab=\"" +
              std::to_string(activeSheet) + "\"/></bookViews><sheets>";
  std::string workbookRels(kXmlHeader);
  workbookRels += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  std::vector<std::pair<std::string, std::string>> sheetParts;
  for (size_t i = 0; i < book.sheets.size(); ++i) {
    const SheetRecord& sheet = book.sheets[i];
    const std::string n = std::to_string(i + 1);
    const std::string part = "xl/worksheets/sheet" + n + ".xml";
    types += "<Override PartName=\"/" + part +
             "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    // The sheet's number serves as its sheetId, its relationship id and its file name at once; the
    // relationship added next has to use the same one.
    workbook += "<sheet name=\"" + escaped(sheet.name) + "\" sheetId=\"" + n + "\"" +
                (sheet.hidden ? " state=\"hidden\"" : "") + " r:id=\"rId" + n + "\"/>";
    workbookRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(kRelTypes) +
                    "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    // The parts of sheets and charts are held back in a list of their own, as the package starts
    // with parts that are finished only after this loop.
    sheetParts.emplace_back(part, sheetPart(sheet, i, i == activeSheet, strings, formats));
    if (!sheet.charts.empty()) addChartParts(sheet.charts, n, types, sheetParts);
  }
  workbook += "</sheets>";
  if (!book.names.empty()) {
    workbook += "<definedNames>";
    for (const auto& name : book.names) {
      workbook += "<definedName name=\"" + escaped(name.name) + "\"";
      if (!name.sheet.empty()) {
        auto sheet = std::find_if(book.sheets.begin(), book.sheets.end(),
                                  [&](const SheetRecord& s) { return s.name == name.sheet; });
        // This is the sheet's position counted from 0, unlike the sheetId, which starts at 1. The
        // search succeeds because checkBook refuses names of unknown sheets.
        workbook += " localSheetId=\"" + std::to_string(sheet - book.sheets.begin()) + "\"";
      }
      if (name.hidden) workbook += " hidden=\"1\"";
      workbook += ">" + escaped(formulaBody(name.formula)) + "</definedName>";
    }
    workbook += "</definedNames>";
  }
  workbook += "</workbook>";
  // The ids go on after those of the sheets: with three sheets the styles are rId4 and the shared
  // strings rId5.
  const std::string next = std::to_string(book.sheets.size() + 1);
  const std::string after = std::to_string(book.sheets.size() + 2);
  workbookRels += "<Relationship Id=\"rId" + next + "\" Type=\"" + std::string(kRelTypes) +
                  "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId" + after + "\" Type=\"" +
                  std::string(kRelTypes) + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  types += "</Types>";

  parts.emplace_back("[Content_Types].xml", std::move(types));
  parts.emplace_back("_rels/.rels", std::string(kXmlHeader) +
                                        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                        "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                                        std::string(kRelTypes) +
                                        "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  parts.emplace_back("xl/workbook.xml", std::move(workbook));
  parts.emplace_back("xl/_rels/workbook.xml.rels", std::move(workbookRels));
  // Must stay behind the loop over the sheets: taken earlier, the part would lack formats that
  // cells already refer to. The same holds for the shared strings below.
  parts.emplace_back("xl/styles.xml", formats.part());
  for (auto& part : sheetParts) parts.push_back(std::move(part));
  parts.emplace_back("xl/sharedStrings.xml", strings.part());
  return buildZip(parts);
}

}  // namespace

void writeXlsx(const WorkbookFile& book, const std::filesystem::path& path) {
  try {
    // The whole package is built in memory before the file is replaced, so a book that fails a
    // check, or runs out of memory while being built, leaves an existing file as it was.
    replaceFile(path, xlsxBytes(book));
  } catch (const BadFile& e) {
    // The checks do not know the path, so it is put in front of their message here.
    throw FileError(path.string() + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw FileError(path.string() + ": out of memory while saving");
  }
}

}  // namespace vexa::files
