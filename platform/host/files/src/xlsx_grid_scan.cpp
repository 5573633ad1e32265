#include "xlsx_grid_scan.h"

#include <charconv>
#include <optional>
#include <utility>

#include "bad_file.h"
#include "cell_address.h"
#include "xml_part.h"

namespace vexa::files {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The element's prefix and local name, from the text inside "<...>" (after any "/").
std::pair<std::string_view, std::string_view> splitName(std::string_view tag) {
  size_t end = 0;
  while (end < tag.size() && !isSpace(tag[end]) && tag[end] != '/') ++end;
  const std::string_view name = tag.substr(0, end);
  const auto colon = name.find(':');
  if (colon == std::string_view::npos) return {{}, name};
  return {name.substr(0, colon), name.substr(colon + 1)};
}

// The value of the attribute named `wanted` in the text inside "<...>"; nothing when absent.
std::optional<std::string_view> findAttribute(std::string_view tag, std::string_view wanted) {
  size_t at = 0;
  while (at < tag.size() && !isSpace(tag[at]) && tag[at] != '/') ++at;
  for (;;) {
    while (at < tag.size() && isSpace(tag[at])) ++at;
    const size_t nameStart = at;
    while (at < tag.size() && !isSpace(tag[at]) && tag[at] != '=' && tag[at] != '/') ++at;
    const std::string_view name = tag.substr(nameStart, at - nameStart);
    while (at < tag.size() && isSpace(tag[at])) ++at;
    if (name.empty() || at >= tag.size() || tag[at] != '=') return std::nullopt;
    ++at;
    while (at < tag.size() && isSpace(tag[at])) ++at;
    if (at >= tag.size() || (tag[at] != '"' && tag[at] != '\'')) return std::nullopt;
    const size_t close = tag.find(tag[at], at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (name == wanted) return tag.substr(at + 1, close - at - 1);
    at = close + 1;
  }
}

// The value of the attribute `wanted`; empty when absent.
std::string_view attribute(std::string_view tag, std::string_view wanted) {
  return findAttribute(tag, wanted).value_or(std::string_view());
}

// A cell's "r" and "t" in one walk over its attributes, as findAttribute gives each (a cell asks both).
void cellAttributes(std::string_view tag, std::string_view& r, std::string_view& t) {
  bool haveR = false, haveT = false;
  size_t at = 0;
  while (at < tag.size() && !isSpace(tag[at]) && tag[at] != '/') ++at;
  while (!(haveR && haveT)) {
    while (at < tag.size() && isSpace(tag[at])) ++at;
    const size_t nameStart = at;
    while (at < tag.size() && !isSpace(tag[at]) && tag[at] != '=' && tag[at] != '/') ++at;
    const std::string_view name = tag.substr(nameStart, at - nameStart);
    while (at < tag.size() && isSpace(tag[at])) ++at;
    if (name.empty() || at >= tag.size() || tag[at] != '=') return;
    ++at;
    while (at < tag.size() && isSpace(tag[at])) ++at;
    if (at >= tag.size() || (tag[at] != '"' && tag[at] != '\'')) return;
    const size_t close = tag.find(tag[at], at + 1);
    if (close == std::string_view::npos) return;
    if (name == "r" && !std::exchange(haveR, true)) r = tag.substr(at + 1, close - at - 1);
    if (name == "t" && !std::exchange(haveT, true)) t = tag.substr(at + 1, close - at - 1);
    at = close + 1;
  }
}

// The attribute that declares the namespace of `prefix`.
std::string declarationOf(std::string_view prefix) {
  return prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
}

}  // namespace

void SheetGridScan::scan(std::string_view text) {
  for (;;) {
    const size_t lt = text.find('<', at_);
    if (valueOpen_ && (lt == std::string_view::npos ? text.size() : lt) > at_) content();
    if (lt == std::string_view::npos) {
      at_ = text.size();
      return;
    }
    valueOpen_ = false;
    at_ = lt;
    const std::string_view rest = text.substr(lt);
    // Comments and character data may hold "<" freely: skip them whole.
    std::string_view end;
    if (rest.starts_with("<!--"))
      end = "-->";
    else if (rest.starts_with("<![CDATA["))
      end = "]]>";
    else if (rest.size() < 9 &&
             (std::string_view("<!--").starts_with(rest) || std::string_view("<![CDATA[").starts_with(rest)))
      return;  // which of them it is shows when more is expanded
    if (!end.empty()) {
      const size_t from = std::max(lt + 4, searchFrom_ > 2 ? searchFrom_ - 2 : 0);
      const size_t close = text.find(end, from);
      if (close == std::string_view::npos) {
        searchFrom_ = text.size();
        return;
      }
      at_ = close + end.size();
      searchFrom_ = 0;
      continue;
    }
    // The tag ends at the first ">" outside a quoted attribute value.
    size_t gt = std::string_view::npos;
    size_t i = std::max(lt + 1, searchFrom_);
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (quote_ != 0) {
        if (c == quote_) quote_ = 0;
      } else if (c == '"' || c == '\'') {
        quote_ = c;
      } else if (c == '>') {
        gt = i;
        break;
      }
    }
    if (gt == std::string_view::npos) {
      searchFrom_ = i;
      return;
    }
    const std::string_view tag = text.substr(lt + 1, gt - lt - 1);
    at_ = gt + 1;
    searchFrom_ = 0;
    quote_ = 0;
    if (tag.starts_with('/'))
      endTag(tag.substr(1));
    else if (!tag.starts_with('?') && !tag.starts_with('!'))
      startTag(tag);
  }
}

void SheetGridScan::startTag(std::string_view tag) {
  const bool empty = tag.ends_with('/');
  const size_t depth = depth_;  // the root's children are at depth 1
  if (!empty) ++depth_;
  if (depth == 0) rootTag_ = tag;
  if (!inSheetData_) {
    // Only the root's first sheetData of the sheet's namespace holds the sheet's cells; a declaration this
    // look cannot read leaves the element to the parse.
    if (depth != 1 || sheetDataSeen_) return;
    const auto [prefix, name] = splitName(tag);
    if (name == "sheetData") {
      const std::string declaration = declarationOf(prefix);
      const std::string_view uri = findAttribute(tag, declaration).value_or(attribute(rootTag_, declaration));
      if (namespaceOf(uri) != Ns::Sheet) return;
      sheetDataSeen_ = true;
      inSheetData_ = !empty;
      prefix_ = prefix;
    }
    return;
  }
  // An element inside that declares the prefix anew is read by the parse alone, as is the rest of the sheet.
  // (Most tags hold no declaration at all: a search for the word passes them without reading attributes.)
  if (tag.find("xmlns") != std::string_view::npos && findAttribute(tag, declarationOf(prefix_))) {
    inSheetData_ = inCell_ = valueOpen_ = false;
    return;
  }
  // Only rows, their cells and the cells' values and formulas matter here.
  if (depth < 2 || depth > 4 || (depth == 4 && !inCell_)) return;
  const auto [prefix, name] = splitName(tag);
  if (prefix != prefix_) return;
  if (depth == 2 && name == "row") {
    inCell_ = false;
    const std::string_view r = attribute(tag, "r");
    if (r.empty()) {
      row_ = nextRow_;
    } else {
      uint32_t number = 0;
      auto [end, ec] = std::from_chars(r.data(), r.data() + r.size(), number);
      rowKnown_ = ec == std::errc() && end == r.data() + r.size() && number >= 1 && number <= kMaxRows;
      row_ = number - 1;
    }
    nextRow_ = row_ + 1;
    nextColumn_ = 0;
    columnKnown_ = true;
  } else if (depth == 3 && name == "c") {
    std::string_view r, type;
    cellAttributes(tag, r, type);
    const std::optional<CellAddress> address = r.empty() ? std::optional(CellAddress{row_, nextColumn_}) : parseCell(r);
    // A cell whose place this look cannot tell is left to the parse.
    const bool known = r.empty() ? rowKnown_ && columnKnown_ : address.has_value();
    columnKnown_ = address.has_value();
    if (address) {
      cell_ = *address;
      nextColumn_ = cell_.column + 1;
    }
    inCell_ = known && !empty;
    cellType_ = type;
    seenFormula_ = seenValue_ = seenInlineText_ = false;
  } else if (depth == 4) {
    // What the parse keeps of a cell: its first formula (but a data table's), its first inline text in a cell
    // of that type, its first value in a cell of another type (a plain number's when it has text).
    if (name == "f" && !std::exchange(seenFormula_, true)) {
      if (attribute(tag, "t") != "dataTable") content();
    } else if (name == "is" && !std::exchange(seenInlineText_, true)) {
      if (cellType_ == "inlineStr") content();
    } else if (name == "v" && !std::exchange(seenValue_, true) && cellType_ != "inlineStr") {
      if (!cellType_.empty() && cellType_ != "n")
        content();
      else
        valueOpen_ = !empty;
    }
  }
}

void SheetGridScan::endTag(std::string_view tag) {
  if (depth_ > 0) --depth_;
  if (inSheetData_ && depth_ == 1) inSheetData_ = false;
  if (inSheetData_ && depth_ == 3) {
    const auto [prefix, name] = splitName(tag);
    if (prefix == prefix_ && name == "c") inCell_ = false;
  }
}

void SheetGridScan::content() const {
  if (cell_.row >= grid_.rows || cell_.column >= grid_.columns)
    throw BadFile(outsideGridText(sheetName_, cell_.row, cell_.column, grid_));
}

}  // namespace vexa::files
