// .xlsx packages as written by Excel, LibreOffice and openpyxl.
#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>
#include <vector>

#include "bad_file.h"
#include "cell_address.h"
#include "formula_text.h"
#include "number_text.h"
#include "readers.h"
#include "xlsx_charts.h"
#include "xlsx_grid_scan.h"
#include "xlsx_styles.h"
#include "xlsx_text.h"
#include "xml_part.h"

namespace vexa::files {

namespace {

struct Relationship {
  std::string type;  // the full type URI
  std::string part;  // the target's part name
};
using Relationships = std::map<std::string, Relationship, std::less<>>;

bool hasType(const Relationship& rel, std::string_view kind) {
  return rel.type.size() > kind.size() && rel.type.ends_with(kind) &&
         rel.type[rel.type.size() - kind.size() - 1] == '/';
}

// Resolves a relationship target against the folder of its source part.
std::string resolveTarget(std::string_view folder, std::string_view target) {
  std::string joined =
      target.starts_with('/') ? std::string(target.substr(1)) : std::string(folder) + std::string(target);
  std::vector<std::string> segments;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t slash = std::min(joined.find('/', start), joined.size());
    std::string segment = joined.substr(start, slash - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string part;
  for (const auto& segment : segments) part += (part.empty() ? "" : "/") + segment;
  return part;
}

std::string folderOf(std::string_view part) {
  auto slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

Relationships readRelationships(const ZipReader& zip, std::string_view part) {
  const std::string folder = folderOf(part);
  const std::string relsName = folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
  Relationships rels;
  auto content = zip.tryRead(relsName);
  if (!content) return rels;
  XmlPart xml(std::move(*content), relsName);
  for (auto node : xml.root().children()) {
    if (!xml.is(node, Ns::PackageRels, "Relationship") || xml.value(node, Ns::None, "TargetMode") == "External")
      continue;
    rels[std::string(xml.value(node, Ns::None, "Id"))] = {std::string(xml.value(node, Ns::None, "Type")),
                                                          resolveTarget(folder, xml.value(node, Ns::None, "Target"))};
  }
  return rels;
}

const Relationship* findType(const Relationships& rels, std::string_view kind) {
  for (const auto& [id, rel] : rels)
    if (hasType(rel, kind)) return &rel;
  return nullptr;
}

// Reads a decimal count or index; nullopt when it is not one.
std::optional<uint32_t> parseIndex(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isTrue(std::string_view text) { return text == "1" || text == "true"; }

// The text of a shared or inline string: one <t>, or the <t> of every rich-text run (phonetic runs left out).
std::string stringItem(const XmlPart& xml, pugi::xml_node item) {
  if (auto t = xml.child(item, Ns::Sheet, "t")) return decodeXlsxText(t.child_value());
  std::string text;
  for (auto run : item.children())
    if (xml.is(run, Ns::Sheet, "r")) text += decodeXlsxText(xml.child(run, Ns::Sheet, "t").child_value());
  return text;
}

// Each string counts once against the budget here; the cells that show it share it.
std::vector<Text> readSharedStrings(const ZipReader& zip, const std::string& part, ContentBudget& budget) {
  XmlPart xml(zip.read(part), part);
  std::vector<Text> strings;
  for (auto item : xml.root().children()) {
    if (!xml.is(item, Ns::Sheet, "si")) continue;
    std::string text = stringItem(xml, item);
    budget.addText(text.size());
    strings.emplace_back(std::move(text));
  }
  return strings;
}

// The book's styles from the package's cell formats: each distinct style once, the default first; the
// book's style of each cell format by its index.
std::vector<uint32_t> readStyles(const ZipReader& zip, const Relationships& rels, WorkbookFile& book) {
  const auto* part = findType(rels, "styles");
  std::vector<CellStyle> formats;
  try {
    auto content = part ? zip.tryRead(part->part) : std::nullopt;
    if (!content) return {};
    formats = readXlsxStyles(XmlPart(std::move(*content), part->part));
  } catch (const BadFile&) {
    return {};  // a styles part that cannot be read costs the cells their look, not the book
  }
  std::unordered_map<CellStyle, uint32_t, CellStyleHash> known{{CellStyle{}, 0}};
  book.styles = {CellStyle{}};
  std::vector<uint32_t> styleOf;
  styleOf.reserve(formats.size());
  for (const CellStyle& style : formats) {
    auto [at, added] = known.try_emplace(style, uint32_t(book.styles.size()));
    if (added) book.styles.push_back(style);
    styleOf.push_back(at->second);
  }
  if (book.styles.size() == 1) book.styles.clear();
  return styleOf;
}

class SheetReader {
 public:
  SheetReader(const XmlPart& xml, const std::vector<Text>& sharedStrings, const std::vector<uint32_t>& styles,
              SheetRecord& sheet, ContentBudget& budget, Grid grid)
      : xml_(xml), strings_(sharedStrings), styles_(styles), sheet_(sheet), budget_(budget), grid_(grid) {}

  void read() {
    auto root = xml_.root();
    if (auto dimension = xml_.child(root, Ns::Sheet, "dimension")) {
      std::string_view ref = xml_.value(dimension, Ns::None, "ref");
      if (!ref.empty() && !parseArea(ref)) fail("dimension " + std::string(ref) + " lies outside the grid");
    }
    readColumns(xml_.child(root, Ns::Sheet, "cols"));
    const pugi::xml_node sheetData = xml_.child(root, Ns::Sheet, "sheetData");
    reserveCells(sheetData);
    uint32_t nextRow = 0;
    for (auto row : sheetData.children()) {
      if (!xml_.is(row, Ns::Sheet, "row")) continue;
      uint32_t rowIndex = nextRow;
      if (auto r = xml_.attribute(row, Ns::None, "r")) {
        auto number = parseIndex(r.value());
        if (!number || *number < 1 || *number > kMaxRows) fail("row number " + std::string(r.value()) + " is invalid");
        rowIndex = *number - 1;
      }
      if (rowIndex >= kMaxRows) fail("more rows than a sheet holds");
      nextRow = rowIndex + 1;
      readRow(row, rowIndex);
      uint32_t nextColumn = 0;
      for (auto cell : row.children()) {
        if (!xml_.is(cell, Ns::Sheet, "c")) continue;
        CellAddress address{rowIndex, nextColumn};
        if (auto r = xml_.attribute(cell, Ns::None, "r")) {
          auto parsed = parseCell(r.value());
          if (!parsed) fail("cell reference " + std::string(r.value()) + " is invalid");
          address = *parsed;
        }
        if (address.column >= kMaxColumns) fail("more columns than a sheet holds");
        nextColumn = address.column + 1;
        readCell(cell, address);
      }
    }
    for (const auto& [cellIndex, id] : sharedFollowers_) {
      auto master = sharedMasters_.find(id);
      if (master == sharedMasters_.end())
        fail("shared formula " + std::to_string(id) + " in " + name(cellIndex) + " has no first cell");
      CellRecord& cell = sheet_.cells[cellIndex];
      const CellRecord& first = sheet_.cells[master->second];
      budget_.addText(first.formula.size());
      cell.formula = shiftFormula(first.formula, int64_t(cell.row) - first.row, int64_t(cell.column) - first.column);
    }
    for (auto& cell : sheet_.cells)
      if (!cell.formula.empty()) makeCellFormula(cell.formula);
    if (auto protection = xml_.child(root, Ns::Sheet, "sheetProtection")) {
      sheet_.protectedContents = isTrue(xml_.value(protection, Ns::None, "sheet"));
      const std::string_view hash = xml_.value(protection, Ns::None, "password");
      uint16_t value = 0;
      if (auto [end, ec] = std::from_chars(hash.data(), hash.data() + hash.size(), value, 16);
          ec == std::errc() && end == hash.data() + hash.size())
        sheet_.passwordHash = value;
    }
    auto& rows = sheet_.rows;
    const auto before = [](const RowRecord& a, const RowRecord& b) { return a.row < b.row; };
    std::stable_sort(rows.begin(), rows.end(), before);
    rows.erase(
        std::unique(rows.begin(), rows.end(), [](const RowRecord& a, const RowRecord& b) { return a.row == b.row; }),
        rows.end());
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { throw BadFile("sheet '" + sheet_.name + "': " + what); }
  std::string name(size_t cellIndex) const {
    return cellName(sheet_.cells[cellIndex].row, sheet_.cells[cellIndex].column);
  }

  // Room at once for every cell element with content (a value or a formula; at most as many as the budget
  // lets through): growing the list of a large sheet by doubling moved every cell read so far each time,
  // into fresh memory, and was a sixth of the load of a 100,000-cell book.
  void reserveCells(pugi::xml_node sheetData) {
    uint64_t elements = 0;
    for (auto row = sheetData.first_child(); row && elements < kMaxCells; row = row.next_sibling())
      for (auto cell = row.first_child(); cell; cell = cell.next_sibling()) elements += cell.first_child() ? 1 : 0;
    sheet_.cells.reserve(sheet_.cells.size() + size_t(std::min<uint64_t>(elements, kMaxCells)));
  }

  uint32_t styleOf(pugi::xml_node node) const {
    const auto index = parseIndex(xml_.value(node, Ns::None, "s"));
    return index && *index < styles_.size() ? styles_[*index] : 0;
  }

  // A row's own height and style; formatting past the grid or past Excel's limits is left out.
  void readRow(pugi::xml_node row, uint32_t rowIndex) {
    RowRecord record;
    record.row = rowIndex;
    if (isTrue(xml_.value(row, Ns::None, "customFormat"))) record.style = styleOf(row);
    if (isTrue(xml_.value(row, Ns::None, "customHeight")))
      if (auto height = parseNumber(xml_.value(row, Ns::None, "ht")); height && *height >= 0 && *height <= 409)
        record.height = height;
    if ((record.style != 0 || record.height) && rowIndex < grid_.rows) sheet_.rows.push_back(record);
  }

  // The widths of columns set apart from the standard width, in order and without overlaps.
  void readColumns(pugi::xml_node cols) {
    for (auto col : cols.children()) {
      if (!xml_.is(col, Ns::Sheet, "col") || !isTrue(xml_.value(col, Ns::None, "customWidth"))) continue;
      const auto min = parseIndex(xml_.value(col, Ns::None, "min"));
      const auto max = parseIndex(xml_.value(col, Ns::None, "max"));
      const auto width = parseNumber(xml_.value(col, Ns::None, "width"));
      if (!min || !max || !width || *min < 1 || *max < *min || !(*width >= 0 && *width <= 255)) continue;
      const uint32_t first = *min - 1, last = std::min(*max, std::min(kMaxColumns, grid_.columns)) - 1;
      if (first > last || (!sheet_.columns.empty() && first <= sheet_.columns.back().last)) continue;
      sheet_.columns.push_back({uint16_t(first), uint16_t(last), *width});
    }
  }

  void readCell(pugi::xml_node node, CellAddress address) {
    CellRecord cell;
    cell.row = address.row;
    cell.column = uint16_t(address.column);
    // The cell's name only for a message: made for every cell, it was an allocation each.
    const auto where = [&] { return cellName(address.row, address.column); };
    std::string_view type = xml_.value(node, Ns::None, "t");
    auto v = xml_.child(node, Ns::Sheet, "v");
    std::string_view text = v.child_value();
    if (type == "inlineStr") {
      if (auto is = xml_.child(node, Ns::Sheet, "is")) cell.value = stringItem(xml_, is);
    } else if (!v) {
      // no value
    } else if (type == "s") {
      auto index = parseIndex(text);
      if (!index || *index >= strings_.size())
        fail("cell " + where() + " refers to shared string " + std::string(text) + ", which does not exist");
      cell.value = strings_[*index];
    } else if (type == "str") {
      cell.value = decodeXlsxText(text);
    } else if (type == "b") {
      cell.value = isTrue(text);
    } else if (type == "e") {
      // Errors newer than the classic seven (#SPILL!, #CALC!, ...) read as #VALUE!.
      cell.value = parseErrorText(text).value_or(ErrorValue::Value);
    } else if (type == "d") {
      auto serial = isoDateToSerial(text);
      if (!serial) fail("cell " + where() + " holds a bad date '" + std::string(text) + "'");
      cell.value = *serial;
    } else if (type.empty() || type == "n") {
      if (!text.empty()) {
        auto number = parseNumber(text);
        if (!number) fail("cell " + where() + " holds a bad number '" + std::string(text) + "'");
        cell.value = *number;
      }
    } else {
      fail("cell " + where() + " has an unknown type '" + std::string(type) + "'");
    }

    bool hasFormula = false;
    if (auto f = xml_.child(node, Ns::Sheet, "f")) {
      hasFormula = true;
      std::string_view formulaType = xml_.value(f, Ns::None, "t");
      const std::string_view formula = f.child_value();
      cell.formula.reserve(formula.size() + 1);  // room for the "=" put in front at the end
      cell.formula = formula;
      if (formulaType == "shared") {
        auto id = parseIndex(xml_.value(f, Ns::None, "si"));
        if (!id) fail("cell " + where() + " has a shared formula without a valid index");
        if (cell.formula.empty())
          sharedFollowers_.emplace_back(sheet_.cells.size(), *id);
        else
          sharedMasters_.try_emplace(*id, sheet_.cells.size());
      } else if (formulaType == "array") {
        std::string_view ref = xml_.value(f, Ns::None, "ref");
        auto area = parseArea(ref.empty() ? std::string_view(where()) : ref);
        if (!area || !(area->first == address))
          fail("cell " + where() + " has a bad array range '" + std::string(ref) + "'");
        cell.arrayRange = areaName(*area);
        // The formula fills every cell of its range when calculated: they count as cells with content.
        budget_.addCells(
            uint64_t(area->last.row - area->first.row + 1) * (area->last.column - area->first.column + 1) - 1, 0);
      } else if (formulaType == "dataTable") {
        cell.formula.clear();  // what-if tables keep their values only
        hasFormula = false;
      }
    }
    cell.style = styleOf(node);
    if (!hasFormula && std::holds_alternative<Empty>(cell.value)) {
      // A cell with nothing but its style is kept where it lies on the grid.
      if (cell.style == 0 || address.row >= grid_.rows || address.column >= grid_.columns) return;
      budget_.addCells(1, 0);
      sheet_.cells.push_back(std::move(cell));
      return;
    }
    if (address.row >= grid_.rows || address.column >= grid_.columns)
      throw BadFile(outsideGridText(sheet_.name, address.row, address.column, grid_));
    const bool shared = type == "s";  // its text counted once with the shared strings
    budget_.addCells(1, shared ? cell.formula.size() : cellTextBytes(cell));
    sheet_.cells.push_back(std::move(cell));
  }

  const XmlPart& xml_;
  const std::vector<Text>& strings_;
  const std::vector<uint32_t>& styles_;  // the book's style of each cell format
  SheetRecord& sheet_;
  ContentBudget& budget_;
  Grid grid_;
  std::map<uint32_t, size_t> sharedMasters_;                  // shared formula index -> cell holding its text
  std::vector<std::pair<size_t, uint32_t>> sharedFollowers_;  // cell -> shared formula index
};

// The charts that the sheet's drawing places over its cells; pictures and shapes are not kept.
void readSheetCharts(const ZipReader& zip, const std::string& sheetPart, SheetRecord& sheet, ContentBudget& budget) {
  const Relationships sheetRels = readRelationships(zip, sheetPart);
  for (const auto& [id, drawing] : sheetRels) {
    if (!hasType(drawing, "drawing")) continue;
    auto drawingContent = zip.tryRead(drawing.part);
    if (!drawingContent) continue;
    XmlPart drawingXml(std::move(*drawingContent), drawing.part);
    const Relationships drawingRels = readRelationships(zip, drawing.part);
    for (auto& [anchor, chartId] : readDrawingAnchors(drawingXml)) {
      auto chart = drawingRels.find(chartId);
      if (chart == drawingRels.end() || !hasType(chart->second, "chart")) continue;
      XmlPart chartXml(zip.read(chart->second.part), chart->second.part);
      sheet.charts.push_back(readChartPart(chartXml, std::move(anchor), budget));
    }
  }
}

}  // namespace

bool isXlsxPackage(const ZipReader& zip) {
  auto content = zip.tryRead("[Content_Types].xml");
  if (!content) return false;
  XmlPart xml(std::move(*content), "[Content_Types].xml");
  for (auto node : xml.root().children()) {
    std::string_view type = xml.value(node, Ns::None, "ContentType");
    if (type.starts_with("application/vnd.openxmlformats-officedocument.spreadsheetml.") ||
        type.starts_with("application/vnd.ms-excel."))
      return true;
  }
  return false;
}

WorkbookFile readXlsx(const ZipReader& zip, Grid grid) {
  std::string workbookPart = "xl/workbook.xml";
  const Relationships packageRels = readRelationships(zip, "");
  if (const auto* office = findType(packageRels, "officeDocument")) workbookPart = office->part;
  XmlPart xml(zip.read(workbookPart), workbookPart);
  const Relationships rels = readRelationships(zip, workbookPart);
  WorkbookFile book;
  ContentBudget budget;
  std::vector<Text> sharedStrings;
  if (const auto* strings = findType(rels, "sharedStrings"))
    sharedStrings = readSharedStrings(zip, strings->part, budget);
  const std::vector<uint32_t> styles = readStyles(zip, rels, book);
  for (auto node : xml.child(xml.root(), Ns::Sheet, "sheets").children()) {
    if (!xml.is(node, Ns::Sheet, "sheet")) continue;
    SheetRecord& sheet = book.sheets.emplace_back();
    sheet.name = xml.value(node, Ns::None, "name");
    std::string_view state = xml.value(node, Ns::None, "state");
    sheet.hidden = state == "hidden" || state == "veryHidden";
    auto rel = rels.find(xml.value(node, Ns::Relationships, "id"));
    if (rel == rels.end()) throw BadFile("sheet '" + sheet.name + "' has no part in the package");
    SheetGridScan gridScan(sheet.name, grid);
    XmlPart sheetXml(zip.read(rel->second.part, [&](std::string_view text) { gridScan.scan(text); }), rel->second.part);
    SheetReader(sheetXml, sharedStrings, styles, sheet, budget, grid).read();
    readSheetCharts(zip, rel->second.part, sheet, budget);
  }
  if (book.sheets.empty()) throw BadFile("the workbook has no sheets");

  for (auto node : xml.child(xml.root(), Ns::Sheet, "definedNames").children()) {
    if (!xml.is(node, Ns::Sheet, "definedName")) continue;
    DefinedName& name = book.names.emplace_back();
    name.name = xml.value(node, Ns::None, "name");
    name.formula = "=" + stripFunctionPrefixes(node.child_value());
    name.hidden = isTrue(xml.value(node, Ns::None, "hidden"));
    if (auto local = xml.attribute(node, Ns::None, "localSheetId")) {
      auto index = parseIndex(local.value());
      if (!index || *index >= book.sheets.size())
        throw BadFile("name '" + name.name + "' belongs to sheet number " + local.value() + ", which does not exist");
      name.sheet = book.sheets[*index].name;
    }
  }
  sortCells(book);
  return book;
}

}  // namespace vexa::files
