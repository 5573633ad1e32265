// .xlsx packages as written by Excel, LibreOffice and openpyxl.
#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "bad_file.h"
#include "cell_address.h"
#include "formula_text.h"
#include "number_text.h"
#include "readers.h"
#include "xlsx_charts.h"
#include "xlsx_grid_scan.h"
#include "xlsx_sheet_builder.h"
#include "xlsx_sheet_stream.h"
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

// The text of a shared or inline string: one <t>, or the <t> of every rich-text run (phonetic runs left out).
std::string stringItem(const XmlPart& xml, pugi::xml_node item) {
  if (auto t = xml.child(item, Ns::Sheet, "t")) return decodeXlsxText(t.child_value());
  std::string text;
  for (auto run : item.children())
    if (xml.is(run, Ns::Sheet, "r")) text += decodeXlsxText(xml.child(run, Ns::Sheet, "t").child_value());
  return text;
}

// The strings of a parsed part (or batch) of shared strings, added to `strings`.
void addSharedStrings(const XmlPart& xml, std::vector<Text>& strings, ContentBudget& budget, const ReadStop& stop) {
  for (auto item : xml.root().children()) {
    if (!xml.is(item, Ns::Sheet, "si")) continue;
    checkStop(stop);
    std::string text = stringItem(xml, item);
    budget.addText(text.size());
    strings.emplace_back(std::move(text));
  }
}

// Each string counts once against the budget here; the cells that show it share it. The part is parsed a batch
// of strings at a time where it can be: the tree of the whole part took some two hundred bytes a string.
std::vector<Text> readSharedStrings(const ZipReader& zip, const std::string& part, ContentBudget& budget,
                                    const ReadStop& stop) {
  constexpr size_t kStringsPerBatch = 65536;
  std::string content = zip.read(part, [&](std::string_view) { checkStop(stop); });
  std::vector<Text> strings;
  if (const auto cuts = childBatches(content, part, kStringsPerBatch)) {
    const std::string_view text = content;
    const std::string_view rootStart = text.substr(0, cuts->front());
    // The root's name, to close each batch but the last, which runs to the part's own end.
    const size_t nameAt = rootStart.rfind('<') + 1;
    const std::string rootEnd =
        "</" + std::string(rootStart.substr(nameAt, rootStart.find_first_of(" \t\r\n/>", nameAt) - nameAt)) + ">";
    const ContentBudget before = budget;
    strings.reserve(cuts->size() * kStringsPerBatch);  // grown by doubling, it would be held twice for a moment
    for (size_t i = 0; i < cuts->size(); ++i) {
      const size_t from = (*cuts)[i], to = i + 1 < cuts->size() ? (*cuts)[i + 1] : text.size();
      std::string batch(rootStart);
      batch += text.substr(from, to - from);
      if (i + 1 < cuts->size()) batch += rootEnd;
      std::optional<XmlPart> xml;
      try {
        xml.emplace(std::move(batch), part);
      } catch (const BadFile&) {
        break;  // a fault is told as the whole part's parse tells it
      }
      addSharedStrings(*xml, strings, budget, stop);
      if (i + 1 == cuts->size()) return strings;
    }
    strings.clear();
    budget = before;
  }
  addSharedStrings(XmlPart(std::move(content), part), strings, budget, stop);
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

// A worksheet part read from its parsed tree.
class SheetReader {
 public:
  SheetReader(const XmlPart& xml, SheetBuilder& builder, const ReadStop& stop)
      : xml_(xml), builder_(builder), stop_(stop) {}

  void read() {
    auto root = xml_.root();
    if (auto dimension = xml_.child(root, Ns::Sheet, "dimension")) builder_.dimension(value(dimension, "ref"));
    for (auto col : xml_.child(root, Ns::Sheet, "cols").children())
      if (xml_.is(col, Ns::Sheet, "col"))
        builder_.column({value(col, "customWidth"), value(col, "min"), value(col, "max"), value(col, "width")});
    const pugi::xml_node sheetData = xml_.child(root, Ns::Sheet, "sheetData");
    reserveCells(sheetData);
    for (auto row : sheetData.children()) {
      if (!xml_.is(row, Ns::Sheet, "row")) continue;
      checkStop(stop_);
      builder_.row({optional(row, "r"), value(row, "customFormat"), value(row, "s"), value(row, "customHeight"),
                    value(row, "ht")});
      for (auto cell : row.children()) {
        if (!xml_.is(cell, Ns::Sheet, "c")) continue;
        const CellAddress address = builder_.cellAddress(optional(cell, "r"));
        readCell(cell, address);
      }
    }
    if (auto protection = xml_.child(root, Ns::Sheet, "sheetProtection"))
      builder_.protection(value(protection, "sheet"), value(protection, "password"));
    builder_.finish();
  }

 private:
  std::string_view value(pugi::xml_node node, std::string_view name) const { return xml_.value(node, Ns::None, name); }
  std::optional<std::string_view> optional(pugi::xml_node node, std::string_view name) const {
    if (auto attribute = xml_.attribute(node, Ns::None, name)) return std::string_view(attribute.value());
    return std::nullopt;
  }

  // Room at once for every cell element with content (a value or a formula; at most as many as the budget
  // lets through): growing the list of a large sheet by doubling moved every cell read so far each time,
  // into fresh memory, and was a sixth of the load of a 100,000-cell book.
  void reserveCells(pugi::xml_node sheetData) {
    uint64_t elements = 0;
    for (auto row = sheetData.first_child(); row && elements < kMaxCells; row = row.next_sibling())
      for (auto cell = row.first_child(); cell; cell = cell.next_sibling()) elements += cell.first_child() ? 1 : 0;
    builder_.reserve(elements);
  }

  void readCell(pugi::xml_node node, CellAddress address) {
    CellXml cell;
    cell.t = value(node, "t");
    cell.s = value(node, "s");
    if (auto v = xml_.child(node, Ns::Sheet, "v")) {
      cell.hasValue = true;
      cell.value = v.child_value();
    }
    if (auto f = xml_.child(node, Ns::Sheet, "f")) {
      cell.hasFormula = true;
      cell.formula = f.child_value();
      cell.formulaType = value(f, "t");
      cell.formulaIndex = value(f, "si");
      cell.formulaRef = value(f, "ref");
    }
    if (cell.t == "inlineStr")
      if (auto is = xml_.child(node, Ns::Sheet, "is")) cell.inlineText = stringItem(xml_, is);
    builder_.cell(cell, address);
  }

  const XmlPart& xml_;
  SheetBuilder& builder_;
  const ReadStop& stop_;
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

WorkbookFile readXlsx(const ZipReader& zip, Grid grid, bool streamSheets, const ReadStop& stop) {
  std::string workbookPart = "xl/workbook.xml";
  const Relationships packageRels = readRelationships(zip, "");
  if (const auto* office = findType(packageRels, "officeDocument")) workbookPart = office->part;
  XmlPart xml(zip.read(workbookPart), workbookPart);
  const Relationships rels = readRelationships(zip, workbookPart);
  WorkbookFile book;
  ContentBudget budget;
  std::vector<Text> sharedStrings;
  if (const auto* strings = findType(rels, "sharedStrings"))
    sharedStrings = readSharedStrings(zip, strings->part, budget, stop);
  const std::vector<uint32_t> styles = readStyles(zip, rels, book);
  for (auto node : xml.child(xml.root(), Ns::Sheet, "sheets").children()) {
    if (!xml.is(node, Ns::Sheet, "sheet")) continue;
    SheetRecord& sheet = book.sheets.emplace_back();
    sheet.name = xml.value(node, Ns::None, "name");
    std::string_view state = xml.value(node, Ns::None, "state");
    sheet.hidden = state == "hidden" || state == "veryHidden";
    auto rel = rels.find(xml.value(node, Ns::Relationships, "id"));
    if (rel == rels.end()) throw BadFile("sheet '" + sheet.name + "' has no part in the package");
    // The part is read as it expands, and from its parsed tree only where that read gives up; the look at
    // the expanding text for cells past the grid then goes over what expanded so far, and on.
    const std::string& part = rel->second.part;
    SheetStream stream(sharedStrings, styles, sheet.name, budget, grid, zip.recordedSize(part));
    SheetGridScan gridScan(sheet.name, grid);
    bool streaming = streamSheets;
    std::string content = zip.read(part, [&](std::string_view text) {
      checkStop(stop);
      if (streaming && stream.feed(text)) return;
      streaming = false;
      gridScan.scan(text);
    });
    if (!streaming || !stream.finish(content, sheet, budget)) {
      if (streaming) gridScan.scan(content);
      XmlPart sheetXml(std::move(content), part);
      SheetBuilder builder(sharedStrings, styles, sheet, budget, grid);
      SheetReader(sheetXml, builder, stop).read();
    }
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
