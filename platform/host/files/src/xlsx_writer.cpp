// Saves a WorkbookFile as an .xlsx package: workbook, one part per sheet, shared strings, styles (the number
// formats of chart categories).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "bad_file.h"
#include "cell_address.h"
#include "file_output.h"
#include "formula_text.h"
#include "number_text.h"
#include "text_encoding.h"
#include "xlsx_charts.h"
#include "xlsx_text.h"
#include "zip_archive.h"

namespace vexa::files {

namespace {

constexpr std::string_view kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A <t> element; xml:space keeps leading and trailing blanks that readers would otherwise drop.
void appendTextElement(std::string& out, std::string_view text) {
  bool keepSpace = !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                                     std::isspace(static_cast<unsigned char>(text.back())));
  out += keepSpace ? "<t xml:space=\"preserve\">" : "<t>";
  appendEscaped(out, encodeXlsxText(text));
  out += "</t>";
}

std::string formulaBody(std::string_view formula) {
  if (formula.starts_with('=')) formula.remove_prefix(1);
  return addFunctionPrefixes(formula);
}

std::string upperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return result;
}

size_t codePoints(std::string_view text) {
  return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Excel refuses a package whose sheets or texts break its rules: check before writing anything.
void checkBook(const WorkbookFile& book) {
  if (book.sheets.empty()) throw BadFile("a workbook needs at least one sheet");
  if (std::all_of(book.sheets.begin(), book.sheets.end(), [](const SheetRecord& s) { return s.hidden; }))
    throw BadFile("a workbook needs at least one visible sheet");
  std::vector<std::string> seen;
  for (const auto& sheet : book.sheets) {
    const std::string& name = sheet.name;
    if (name.empty() || codePoints(name) > 31 || name.find_first_of(":\\/?*[]") != std::string::npos ||
        name.front() == '\'' || name.back() == '\'' || !isValidUtf8(name))
      throw BadFile("'" + name + "' is not a valid sheet name");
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
      if (!cell.arrayRange.empty()) {
        auto area = parseArea(cell.arrayRange);
        if (cell.formula.empty() || !area || area->first.row != cell.row || area->first.column != cell.column)
          throw BadFile(where + ": bad array formula range '" + cell.arrayRange + "'");
      }
    }
    for (const auto& chart : sheet.charts) checkChart(chart, "sheet '" + name + "'");
  }
  for (const auto& name : book.names) {
    if (name.name.empty() || !isValidUtf8(name.name) || !isValidUtf8(name.formula))
      throw BadFile("'" + name.name + "' is not a valid name");
    if (!name.sheet.empty() && std::none_of(book.sheets.begin(), book.sheets.end(),
                                            [&](const SheetRecord& s) { return s.name == name.sheet; }))
      throw BadFile("name '" + name.name + "' belongs to sheet '" + name.sheet + "', which does not exist");
  }
}

class SharedStrings {
 public:
  size_t indexOf(const std::string& text) {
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
  if (auto text = std::get_if<Text>(&value))
    return cached ? ValueXml{"str", encodeXlsxText(*text)}
                  : ValueXml{"s", std::to_string(strings.indexOf(text->str()))};
  if (auto truth = std::get_if<bool>(&value)) return {"b", *truth ? "1" : "0"};
  if (auto error = std::get_if<ErrorValue>(&value)) return {"e", std::string(errorText(*error))};
  return {"", ""};
}

// The number formats that cells take from the charts whose categories they hold, so that the cells show
// what the chart's labels show. Each format is a cell style of its own; style 0 is the general one.
class CellFormats {
 public:
  explicit CellFormats(const WorkbookFile& book) : areas_(book.sheets.size()) {
    for (const SheetRecord& sheet : book.sheets)
      for (const ChartRecord& chart : sheet.charts)
        for (const ChartSeries& series : chart.series)
          if (!series.categoryFormat.empty()) add(book, sheet.name, series.categories, series.categoryFormat);
  }

  // The style of a cell of sheet `s`.
  size_t styleOf(size_t s, uint32_t row, uint32_t column) const {
    for (const auto& [area, style] : areas_[s])
      if (row >= area.first.row && row <= area.last.row && column >= area.first.column && column <= area.last.column)
        return style;
    return 0;
  }

  std::string part() const {
    std::string numFmts, xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    for (size_t k = 0; k < formats_.size(); ++k) {
      const std::string id = std::to_string(kFirstCustomFormat + k);
      numFmts += "<numFmt numFmtId=\"" + id + "\" formatCode=\"" + escaped(formats_[k]) + "\"/>";
      xfs += "<xf numFmtId=\"" + id + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    std::string out(kXmlHeader);
    out += "<styleSheet xmlns=\"" + std::string(kMainNs) + "\">";
    if (!formats_.empty()) out += "<numFmts count=\"" + std::to_string(formats_.size()) + "\">" + numFmts + "</numFmts>";
    out +=
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    out += "<cellXfs count=\"" + std::to_string(formats_.size() + 1) + "\">" + xfs + "</cellXfs>";
    return out + "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
  }

 private:
  static constexpr size_t kFirstCustomFormat = 164;  // ids below are the built-in formats

  // The area of a reference ("'Chart 1'!$A$2:$A$9", or without a sheet the chart's own) takes the format.
  void add(const WorkbookFile& book, const std::string& chartSheet, const std::string& reference,
           const std::string& format) {
    std::string sheetName = chartSheet, areaText = reference;
    if (const size_t bang = reference.rfind('!'); bang != std::string::npos) {
      sheetName = reference.substr(0, bang);
      areaText = reference.substr(bang + 1);
      if (sheetName.size() >= 2 && sheetName.front() == '\'' && sheetName.back() == '\'') {
        sheetName = sheetName.substr(1, sheetName.size() - 2);
        for (size_t at = sheetName.find("''"); at != std::string::npos; at = sheetName.find("''", at + 1))
          sheetName.erase(at, 1);
      }
    }
    std::erase(areaText, '$');
    const auto area = parseArea(areaText);
    const auto sheet = std::find_if(book.sheets.begin(), book.sheets.end(),
                                    [&](const SheetRecord& s) { return s.name == sheetName; });
    if (!area || sheet == book.sheets.end()) return;
    auto known = std::find(formats_.begin(), formats_.end(), format);
    if (known == formats_.end()) known = formats_.insert(formats_.end(), format);
    areas_[size_t(sheet - book.sheets.begin())].emplace_back(*area, size_t(known - formats_.begin()) + 1);
  }

  std::vector<std::string> formats_;
  std::vector<std::vector<std::pair<CellArea, size_t>>> areas_;  // by sheet
};

std::string sheetPart(const SheetRecord& sheet, size_t sheetIndex, bool selected, SharedStrings& strings,
                      const CellFormats& formats) {
  // Rows must come in order, and cells in order within a row; keep the last of two cells at one address.
  std::vector<size_t> order(sheet.cells.size());
  std::iota(order.begin(), order.end(), 0);
  auto key = [&](size_t i) { return std::pair(sheet.cells[i].row, sheet.cells[i].column); };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });

  std::string out(kXmlHeader);
  out += "<worksheet xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + std::string(kRelNs) + "\">";
  if (!order.empty()) {
    CellArea used{{UINT32_MAX, UINT32_MAX}, {0, 0}};
    for (const auto& cell : sheet.cells) {
      used.first = {std::min(used.first.row, cell.row), std::min(used.first.column, uint32_t(cell.column))};
      used.last = {std::max(used.last.row, cell.row), std::max(used.last.column, uint32_t(cell.column))};
    }
    out += "<dimension ref=\"" + areaName(used) + "\"/>";
  }
  out += selected ? "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
                  : "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
  out += "<sheetData>";
  uint32_t openRow = UINT32_MAX;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k + 1 < order.size() && key(order[k]) == key(order[k + 1])) continue;
    const CellRecord& cell = sheet.cells[order[k]];
    if (std::holds_alternative<Empty>(cell.value) && cell.formula.empty()) continue;
    if (cell.row != openRow) {
      if (openRow != UINT32_MAX) out += "</row>";
      out += "<row r=\"" + std::to_string(cell.row + 1) + "\">";
      openRow = cell.row;
    }
    out += "<c r=\"" + cellName(cell.row, cell.column) + "\"";
    if (const size_t style = formats.styleOf(sheetIndex, cell.row, cell.column); style != 0)
      out += " s=\"" + std::to_string(style) + "\"";
    const bool formula = !cell.formula.empty();
    const ValueXml value = valueXml(cell.value, formula, strings);
    if (!value.type.empty()) out += " t=\"" + std::string(value.type) + "\"";
    out += ">";
    if (formula) {
      out += cell.arrayRange.empty() ? "<f>" : "<f t=\"array\" ref=\"" + cell.arrayRange + "\">";
      appendEscaped(out, formulaBody(cell.formula));
      out += "</f>";
    }
    if (!value.text.empty() || value.type == "str") {
      out += "<v>";
      appendEscaped(out, value.text);
      out += "</v>";
    }
    out += "</c>";
  }
  if (openRow != UINT32_MAX) out += "</row>";
  out += "</sheetData>";
  // The sheet's only relationship is its drawing.
  if (!sheet.charts.empty()) out += "<drawing r:id=\"rId1\"/>";
  return out + "</worksheet>";
}

std::string relationshipsPart(const std::vector<std::pair<std::string, std::string>>& targets) {
  std::string out(kXmlHeader);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t k = 0; k < targets.size(); ++k)
    out += "<Relationship Id=\"rId" + std::to_string(k + 1) + "\" Type=\"" + std::string(kRelTypes) +
           targets[k].first + "\" Target=\"" + targets[k].second + "\"/>";
  return out + "</Relationships>";
}

// The drawing of sheet n ("drawing<n>.xml") and its charts ("chart<n>_<k>.xml"), with their relationships
// and content types.
void addChartParts(const std::vector<ChartRecord>& charts, const std::string& n, std::string& types,
                   std::vector<std::pair<std::string, std::string>>& parts) {
  const std::string drawing = "xl/drawings/drawing" + n + ".xml";
  types += "<Override PartName=\"/" + drawing + "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
  parts.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels",
                     relationshipsPart({{"drawing", "../drawings/drawing" + n + ".xml"}}));
  parts.emplace_back(drawing, drawingPart(charts));
  std::vector<std::pair<std::string, std::string>> chartTargets;
  for (size_t k = 0; k < charts.size(); ++k) {
    const std::string name = "chart" + n + "_" + std::to_string(k + 1) + ".xml";
    types += "<Override PartName=\"/xl/charts/" + name +
             "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>";
    chartTargets.emplace_back("chart", "../charts/" + name);
    parts.emplace_back("xl/charts/" + name, chartPart(charts[k]));
  }
  parts.emplace_back("xl/drawings/_rels/drawing" + n + ".xml.rels", relationshipsPart(chartTargets));
}

std::string xlsxBytes(const WorkbookFile& book) {
  checkBook(book);
  const size_t activeSheet =
      size_t(std::find_if(book.sheets.begin(), book.sheets.end(), [](const SheetRecord& s) { return !s.hidden; }) -
             book.sheets.begin());
  SharedStrings strings;
  const CellFormats formats(book);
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
    workbook += "<sheet name=\"" + escaped(sheet.name) + "\" sheetId=\"" + n + "\"" +
                (sheet.hidden ? " state=\"hidden\"" : "") + " r:id=\"rId" + n + "\"/>";
    workbookRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(kRelTypes) +
                    "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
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
        workbook += " localSheetId=\"" + std::to_string(sheet - book.sheets.begin()) + "\"";
      }
      if (name.hidden) workbook += " hidden=\"1\"";
      workbook += ">" + escaped(formulaBody(name.formula)) + "</definedName>";
    }
    workbook += "</definedNames>";
  }
  workbook += "</workbook>";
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
  parts.emplace_back("xl/styles.xml", formats.part());
  for (auto& part : sheetParts) parts.push_back(std::move(part));
  parts.emplace_back("xl/sharedStrings.xml", strings.part());
  return buildZip(parts);
}

}  // namespace

void writeXlsx(const WorkbookFile& book, const std::filesystem::path& path) {
  try {
    replaceFile(path, xlsxBytes(book));
  } catch (const BadFile& e) {
    throw FileError(path.string() + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw FileError(path.string() + ": out of memory while saving");
  }
}

}  // namespace vexa::files
