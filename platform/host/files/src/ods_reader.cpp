// OpenDocument spreadsheets (.ods): content.xml holds the tables, their cells and the named ranges.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

#include "bad_file.h"
#include "cell_address.h"
#include "number_text.h"
#include "ods_formula.h"
#include "readers.h"
#include "xml_part.h"

namespace vexa::files {

namespace {

// The whole mimetype part must equal this text once trailing white space is cut, so a longer type
// that merely starts the same way does not match.
constexpr std::string_view kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// One reader serves one call of read(), which moves the finished book out of it. It keeps
// references to the XML part and the stop check, so both must outlive it. Tables are read one
// after another; row_ follows the position in the current table, while book_ and budget_ gather
// over the whole document.
class OdsReader {
 public:
  OdsReader(const XmlPart& xml, Grid grid, const ReadStop& stop) : xml_(xml), grid_(grid), stop_(stop) {}

  WorkbookFile read() {
    // Must run before the tables are read: a table names only its style, and sheet.hidden is
    // decided by looking that name up in hiddenStyles_.
    collectHiddenStyles();
    auto body = xml_.child(xml_.root(), Ns::Office, "body");
    auto spreadsheet = xml_.child(body, Ns::Office, "spreadsheet");
    if (!spreadsheet) throw BadFile("content.xml holds no spreadsheet");
    for (auto table : spreadsheet.children()) {
      if (!xml_.is(table, Ns::Table, "table")) continue;
      SheetRecord& sheet = book_.sheets.emplace_back();
      sheet.name = xml_.value(table, Ns::Table, "name");
      sheet.hidden = hiddenStyles_.contains(std::string(xml_.value(table, Ns::Table, "style-name")));
      // Each table counts its rows from the top again; readRow only ever moves row_ forward.
      row_ = 0;
      readRows(table, sheet);
      readNames(xml_.child(table, Ns::Table, "named-expressions"), sheet.name);
    }
    if (book_.sheets.empty()) throw BadFile("the spreadsheet has no tables");
    // Names listed beside the tables belong to the whole workbook and carry an empty sheet name;
    // those inside a table carry the name of its sheet.
    readNames(xml_.child(spreadsheet, Ns::Table, "named-expressions"), "");
    // readRow adds cells by rising row and column, so this normally finds each sheet in order
    // already and leaves it alone.
    sortCells(book_);
    return std::move(book_);
  }

 private:
  // Tables are hidden through their automatic style: <style:table-properties table:display="false"/>.
  void collectHiddenStyles() {
    // A document without automatic styles gives a null node here, whose list of children is empty,
    // so nothing is hidden.
    for (auto style : xml_.child(xml_.root(), Ns::Office, "automatic-styles").children()) {
      if (!xml_.is(style, Ns::Style, "style") || xml_.value(style, Ns::Style, "family") != "table") continue;
      if (xml_.value(xml_.child(style, Ns::Style, "table-properties"), Ns::Table, "display") == "false")
        hiddenStyles_.insert(std::string(xml_.value(style, Ns::Style, "name")));
    }
  }

  // A missing attribute means once. Anything else must be a whole positive number that fits 32
  // bits: "3" gives 3, while "", "0", "-1" and "3x" throw. The spans of array formulas are read
  // through it too.
  uint32_t repeatCount(pugi::xml_node node, std::string_view attribute) const {
    auto attr = xml_.attribute(node, Ns::Table, attribute);
    if (!attr) return 1;
    std::string_view text = attr.value();
    uint32_t count = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (ec != std::errc() || end != text.data() + text.size() || count == 0)
      throw BadFile("bad repeat count '" + std::string(text) + "'");
    return count;
  }

  // Rows may sit in header-row, row-group and rows containers, nested: walked in document order without
  // recursion, each container's children after it.
  void readRows(pugi::xml_node table, SheetRecord& sheet) {
    // These elements only group rows. Other children of the table, such as column definitions, are
    // passed over by the walk.
    auto isContainer = [&](pugi::xml_node node) {
      return xml_.is(node, Ns::Table, "table-header-rows") || xml_.is(node, Ns::Table, "table-row-group") ||
             xml_.is(node, Ns::Table, "table-rows");
    };
    pugi::xml_node node = table.first_child();
    while (node) {
      if (xml_.is(node, Ns::Table, "table-row"))
        readRow(node, sheet);
      else if (isContainer(node) && node.first_child()) {
        // Go down and look at the first child before stepping on. An empty container never gets
        // here, since it has no child to go to, and is left by the sibling step below.
        node = node.first_child();
        continue;
      }
      while (!node.next_sibling() && node.parent() != table) node = node.parent();
      // The climb above stops below the table itself, so the next sibling is null only when the
      // table's last child is finished, and that ends the loop.
      node = node.next_sibling();
    }
  }

  // Handles repetition in two stages: a cell repeated across columns is copied into `cells` once
  // per column, then that list is written out once per repeated row. All limits are checked and
  // the budget charged before the copies are made.
  void readRow(pugi::xml_node rowNode, SheetRecord& sheet) {
    checkStop(stop_);
    const uint32_t repeat = repeatCount(rowNode, "number-rows-repeated");
    std::vector<std::pair<CellRecord, CellAddress>> cells;  // with the rows and columns of an array formula
    uint32_t column = 0;
    for (auto node : rowNode.children()) {
      // A cell covered by a merged neighbour still takes up its columns and may hold content of
      // its own, so it is read like the others.
      if (!xml_.is(node, Ns::Table, "table-cell") && !xml_.is(node, Ns::Table, "covered-table-cell")) continue;
      const uint32_t columns = repeatCount(node, "number-columns-repeated");
      CellRecord cell;
      CellAddress arraySpan{0, 0};
      if (readCell(node, cell, arraySpan)) {
        // The sums are made in 64 bits because a repeat count may be close to the 32-bit limit and
        // would wrap. Only cells with content are checked; blank ones may run past the edge.
        if (uint64_t(column) + columns > kMaxColumns || uint64_t(row_) + repeat > kMaxRows)
          throw BadFile("table '" + sheet.name + "' has content beyond the last row or column");
        // The message names the first place outside the grid. With row_ 5, a repeat of 10 and a
        // grid of 8 rows, min(14, 8) is 8, the first row index past the grid; if row_ is itself
        // past it, the outer max keeps row_. Columns work the same way.
        if (uint64_t(column) + columns > grid_.columns || uint64_t(row_) + repeat > grid_.rows)
          throw BadFile(outsideGridText(sheet.name, std::max(row_, std::min(row_ + repeat - 1, grid_.rows)),
                                        std::max(column, std::min(column + columns - 1, grid_.columns)), grid_));
        // The copies of a repeated cell share its text, which counts once.
        budget_.addCells(uint64_t(columns) * repeat, cell.formula.size());
        budget_.addText(valueTextBytes(cell.value));
        // An array formula fills every cell of its span when calculated: they count as cells with content.
        if (arraySpan.row > 0)
          budget_.addCells(uint64_t(columns) * repeat * (uint64_t(arraySpan.row) * arraySpan.column - 1), 0);
        for (uint32_t k = 0; k < columns; ++k) {
          // The narrowing loses nothing that matters: the check above has already held column +
          // columns to kMaxColumns.
          cell.column = uint16_t(column + k);
          cells.emplace_back(cell, arraySpan);
        }
      }
      // Blank cells advance the column too, held at kMaxColumns so that the sum cannot grow
      // without end. A cell with content after that point still fails the check above, as even one
      // more column is too many.
      column = uint32_t(std::min<uint64_t>(uint64_t(column) + columns, kMaxColumns));
    }
    // A row without content costs nothing here, even when it repeats a million times.
    for (uint32_t r = 0; r < repeat && !cells.empty(); ++r) {
      // Taken by value on purpose: each repeated row needs its own copy, and the move below
      // empties only that copy, not the one the next row starts from.
      for (auto [cell, span] : cells) {
        cell.row = row_ + r;
        if (span.row > 0) {
          // Tested for each copy, because a lower copy of the same formula reaches further down. A
          // formula at row index 4 that spans 3 rows ends at 4 + 3 - 1 = 6.
          if (uint64_t(cell.row) + span.row > kMaxRows || uint64_t(cell.column) + span.column > kMaxColumns)
            throw BadFile("table '" + sheet.name + "' has an array formula beyond the last row or column");
          cell.arrayRange =
              areaName({{cell.row, cell.column}, {cell.row + span.row - 1, cell.column + span.column - 1}});
        }
        sheet.cells.push_back(std::move(cell));
      }
    }
    // Empty rows may repeat to the end of the grid and beyond; only rows with content must fit.
    row_ = uint32_t(std::min<uint64_t>(uint64_t(row_) + repeat, kMaxRows));
  }

  // Fills `cell` (but for its address) and says whether it holds anything; an array formula also
  // gives the rows and columns it spans.
  bool readCell(pugi::xml_node node, CellRecord& cell, CellAddress& arraySpan) {
    std::string_view formula = xml_.value(node, Ns::Table, "formula");
    std::string_view type = xml_.value(node, Ns::Office, "value-type");
    std::string_view calcType = xml_.value(node, Ns::CalcExt, "value-type");
    // Runs the given parser over an office attribute of this cell and turns an empty result into
    // an error that names the cell's type and the text.
    auto number = [&](std::string_view attribute, auto parse) {
      std::string_view text = xml_.value(node, Ns::Office, attribute);
      auto value = parse(text);
      if (!value) throw BadFile("bad " + std::string(type) + " value '" + std::string(text) + "'");
      return *value;
    };
    // Tested first, so that an error wins over whatever office value type the cell also names. The
    // error is known only by its displayed text; text that names no known error becomes
    // ErrorValue::Value.
    if (calcType == "error") {
      cell.value = parseErrorText(paragraphs(node)).value_or(ErrorValue::Value);
    } else if (type == "float" || type == "percentage" || type == "currency") {
      cell.value = number("value", parseNumber);
    } else if (type == "date") {
      cell.value = number("date-value", isoDateToSerial);
    } else if (type == "time") {
      cell.value = number("time-value", isoDurationToDays);
    } else if (type == "boolean") {
      cell.value = xml_.value(node, Ns::Office, "boolean-value") == "true";
    } else if (type == "string") {
      // The attribute holds the exact string and wins; the paragraphs are used only when it is
      // missing.
      auto attr = xml_.attribute(node, Ns::Office, "string-value");
      cell.value = attr ? std::string(attr.value()) : paragraphs(node);
    } else if (!type.empty()) {
      throw BadFile("unknown cell value type '" + std::string(type) + "'");
    }
    if (!formula.empty()) {
      cell.formula = "=" + odsFormulaToExcel(formula);
      // Either attribute marks an array formula, and repeatCount supplies 1 for the one left out.
      // An ordinary formula leaves the span at 0 rows, which is how readRow tells the two apart.
      auto columns = xml_.attribute(node, Ns::Table, "number-matrix-columns-spanned");
      auto rows = xml_.attribute(node, Ns::Table, "number-matrix-rows-spanned");
      if (columns || rows)
        arraySpan = {repeatCount(node, "number-matrix-rows-spanned"),
                     repeatCount(node, "number-matrix-columns-spanned")};
    }
    // A formula counts as content even when no calculated value is stored with it.
    return !formula.empty() || !std::holds_alternative<Empty>(cell.value);
  }

  // The text of a cell: its paragraphs joined by line breaks, with ODF's space, tab and break elements.
  std::string paragraphs(pugi::xml_node cell) const {
    std::string text;
    // A flag rather than a test for empty text, so that a blank first paragraph still gives its
    // line break: "" and "a" become "\na".
    bool first = true;
    for (auto p : cell.children()) {
      if (!xml_.is(p, Ns::Text, "p")) continue;
      if (!first) text += '\n';
      first = false;
      appendText(p, text);
    }
    return text;
  }

  // The text of a paragraph and the spans in it, in document order without recursion.
  void appendText(pugi::xml_node paragraph, std::string& text) const {
    // The same walk as in readRows. Elements it does not know, such as spans and links, are
    // entered for their text; an annotation is not, or the note's words would end up in the cell.
    pugi::xml_node child = paragraph.first_child();
    while (child) {
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
        text += child.value();
      else if (xml_.is(child, Ns::Text, "s")) {
        // One element adds at most 1024 spaces, whatever count it gives: a count of 5000 adds
        // 1024.
        text.append(std::min<uint32_t>(repeatCountText(child), 1024), ' ');
        ContentBudget::checkText(text.size());  // a few bytes of the file make a thousand spaces
      } else if (xml_.is(child, Ns::Text, "tab"))
        text += '\t';
      else if (xml_.is(child, Ns::Text, "line-break"))
        text += '\n';
      else if (child.type() == pugi::node_element && !xml_.is(child, Ns::Office, "annotation") && child.first_child()) {
        child = child.first_child();
        continue;
      }
      while (!child.next_sibling() && child.parent() != paragraph) child = child.parent();
      child = child.next_sibling();
    }
  }

  // More lenient than repeatCount: a missing, unreadable or too large count leaves 1, since
  // from_chars does not touch its result on failure.
  uint32_t repeatCountText(pugi::xml_node space) const {
    std::string_view text = xml_.value(space, Ns::Text, "c");
    uint32_t count = 1;
    if (!text.empty()) std::from_chars(text.data(), text.data() + text.size(), count);
    return count;
  }

  // A null list, for a table or spreadsheet without names, has no children and adds nothing. Both
  // kinds of name are converted to Excel's notation and stored with a leading "=".
  void readNames(pugi::xml_node list, const std::string& sheet) {
    for (auto node : list.children()) {
      std::string formula;
      if (xml_.is(node, Ns::Table, "named-range"))
        formula = odsRangeAddressToExcel(xml_.value(node, Ns::Table, "cell-range-address"));
      else if (xml_.is(node, Ns::Table, "named-expression"))
        formula = odsFormulaToExcel(xml_.value(node, Ns::Table, "expression"));
      else
        continue;
      book_.names.push_back({std::string(xml_.value(node, Ns::Table, "name")), "=" + formula, sheet, false});
    }
  }

  const XmlPart& xml_;
  Grid grid_;
  const ReadStop& stop_;
  WorkbookFile book_;
  // Names of the table styles that hide their table, filled once by collectHiddenStyles.
  std::set<std::string, std::less<>> hiddenStyles_;
  uint32_t row_ = 0;  // the row being read in the current table
  // Runs over all tables, so many small sheets count together just as one large sheet does.
  ContentBudget budget_;
};

}  // namespace

// An archive without a mimetype part gives false, not an error, so that the caller can go on to
// test for another format.
bool isOdsPackage(const ZipReader& zip) {
  auto mimeType = zip.tryRead("mimetype");
  if (!mimeType) return false;
  while (!mimeType->empty() && std::isspace(static_cast<unsigned char>(mimeType->back()))) mimeType->pop_back();
  return *mimeType == kOdsMimeType;
}

WorkbookFile readOds(const ZipReader& zip, Grid grid, const ReadStop& stop) {
  // The callback ignores the text it is handed and only looks at `stop`, so that a long expansion
  // can be interrupted before any row is read. The part is a local and so outlives the reader that
  // refers to it.
  XmlPart xml(zip.read("content.xml", [&](std::string_view) { checkStop(stop); }), "content.xml");
  return OdsReader(xml, grid, stop).read();
}

}  // namespace vexa::files
