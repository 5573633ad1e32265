#include "xlsx_sheet_stream.h"

#include <algorithm>
#include <array>
#include <new>

#include "xlsx_text.h"

namespace vexa::files {

namespace {

// The characters of names, white space and attribute values, by byte: a look-up per character (the text's
// every byte passes one of them).
enum CharClass : uint8_t { kNameStart = 1, kName = 2, kSpace = 4, kNotInValue = 8 };
constexpr std::array<uint8_t, 256> kClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    if (letter) classes[c] |= kNameStart;
    if (letter || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':') classes[c] |= kName;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') classes[c] |= kSpace;
    // The parse rewrites white space in values and decodes references: such values are left to it.
    if (c == '<' || c == '&' || c == '\0' || c == '\t' || c == '\n' || c == '\r') classes[c] |= kNotInValue;
  }
  return classes;
}();
bool is(char c, CharClass kind) { return kClasses[static_cast<unsigned char>(c)] & kind; }
bool isSpace(char c) { return is(c, kSpace); }
bool isNameStart(char c) { return is(c, kNameStart); }
bool isNameChar(char c) { return is(c, kName); }

// Elements nested deeper are left to the tree (whose own limit lies far beyond).
constexpr size_t kMostDepth = 64;
constexpr size_t kLongestTag = 1 << 16;

// The five named references and what they stand for.
constexpr std::pair<std::string_view, char> kNamedReferences[] = {
    {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};

// The named reference at the start of `text`; none for any other.
const std::pair<std::string_view, char>* namedReference(std::string_view text) {
  for (const auto& reference : kNamedReferences)
    if (text.starts_with(reference.first)) return &reference;
  return nullptr;
}

// Appends `text` with its references decoded as the tree's parse decodes them; false for text left to the
// tree: a reference other than the five named ones, a carriage return (which the parse turns into a line
// feed) or a NUL.
bool appendDecoded(std::string_view text, std::string& out) {
  if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&')) {
    const auto* reference = namedReference(text.substr(at));
    if (!reference) return false;
    out.append(text.substr(0, at));
    out += reference->second;
    text.remove_prefix(at + reference->first.size());
  }
  out.append(text);
  return true;
}

// Text that the tree's parse keeps as it stands but for the five named references (the sheet reads none of
// it): no other reference, no NUL.
bool plainText(std::string_view text) {
  constexpr std::string_view kSpecial("&\0", 2);
  for (size_t at = text.find_first_of(kSpecial); at != std::string_view::npos;
       at = text.find_first_of(kSpecial, at + 1))
    if (text[at] == '\0' || !namedReference(text.substr(at))) return false;
  return true;
}

}  // namespace

SheetStream::SheetStream(const std::vector<Text>& sharedStrings, const std::vector<uint32_t>& styles,
                         const std::string& sheetName, const ContentBudget& budget, Grid grid, uint64_t partBytes)
    : budget_(budget), builder_(sharedStrings, styles, sheet_, budget_, grid), grid_(grid), partBytes_(partBytes) {
  sheet_.name = sheetName;
}

bool SheetStream::feed(std::string_view text) {
  if (failed_) return false;
  base_ = text.data();
  try {
    while (pos_ < text.size()) {
      if (text[pos_] == '<') {
        const Step step = tag(text);
        // An unfinished tag is read again from its start with more text: one longer than this is left to
        // the tree rather than read again and again.
        if (step == Step::More) return text.size() - pos_ <= kLongestTag || giveUp();
        if (step == Step::Bad) return giveUp();
        continue;
      }
      // The text goes on in what is still to come: the next call looks for its end from here on.
      const size_t lt = text.find('<', std::max(pos_, searchedTo_));
      if (lt == std::string_view::npos) {
        searchedTo_ = text.size();
        return true;
      }
      if (!characters(text.substr(pos_, lt - pos_))) return giveUp();
      pos_ = lt;
    }
  } catch (const BadFile&) {
    return giveUp();  // the tree's read says what is wrong, at the place it finds it
  }
  return true;
}

bool SheetStream::finish(std::string_view text, SheetRecord& sheet, ContentBudget& budget) {
  if (!feed(text) || !rootClosed_) return false;
  for (size_t at = pos_; at < text.size(); ++at)
    if (!isSpace(text[at])) return false;
  try {
    builder_.finish();
  } catch (const BadFile&) {
    return false;
  }
  sheet_.name = std::move(sheet.name);
  sheet_.hidden = sheet.hidden;
  sheet_.charts = std::move(sheet.charts);
  sheet = std::move(sheet_);
  budget = budget_;
  return true;
}

SheetStream::Step SheetStream::declaration(std::string_view text) {
  // Only as the text's start; a declaration of another encoding than UTF-8 is left to the tree.
  if (pos_ != 0) return Step::Bad;
  if (text.size() < 6) return Step::More;
  if (!text.starts_with("<?xml")) return Step::Bad;
  if (!isSpace(text[5])) return Step::Bad;
  const size_t end = text.find("?>", 5);
  if (end == std::string_view::npos)
    return text.find_first_of("<>", 5) == std::string_view::npos ? Step::More : Step::Bad;
  const std::string_view inside = text.substr(5, end - 5);
  if (inside.find_first_of("<>&") != std::string_view::npos || inside.find('\0') != std::string_view::npos)
    return Step::Bad;
  if (const size_t encoding = inside.find("encoding"); encoding != std::string_view::npos) {
    std::string_view rest = inside.substr(encoding + 8);
    while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
    if (!rest.starts_with('=')) return Step::Bad;
    rest.remove_prefix(1);
    while (!rest.empty() && isSpace(rest.front())) rest.remove_prefix(1);
    if (rest.size() < 7 || (rest[0] != '"' && rest[0] != '\'') || rest[6] != rest[0]) return Step::Bad;
    const std::string_view name = rest.substr(1, 5);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (!std::equal(name.begin(), name.end(), std::string_view("utf-8").begin(),
                    [&](char a, char b) { return lower(a) == b; }))
      return Step::Bad;
  }
  pos_ = end + 2;
  return Step::Done;
}

SheetStream::Step SheetStream::tag(std::string_view text) {
  const size_t n = text.size();
  size_t p = pos_ + 1;
  if (p >= n) return Step::More;
  if (text[p] == '?') return declaration(text);
  if (text[p] == '/') {
    const size_t name = ++p;
    while (p < n && isNameChar(text[p])) ++p;
    const size_t length = p - name;
    while (p < n && isSpace(text[p])) ++p;
    if (p >= n) return Step::More;
    if (text[p] != '>' || open_.empty()) return Step::Bad;
    const Open& top = open_.back();
    if (text.substr(name, length) != text.substr(top.name, top.length)) return Step::Bad;
    pos_ = p + 1;
    return close() ? Step::Done : Step::Bad;
  }
  if (!isNameStart(text[p])) return Step::Bad;
  const size_t name = p;
  while (p < n && isNameChar(text[p])) ++p;
  const size_t nameLength = p - name;
  attributes_.clear();
  bool empty = false;
  for (;;) {
    const size_t space = p;
    while (p < n && isSpace(text[p])) ++p;
    if (p >= n) return Step::More;
    if (text[p] == '>') {
      ++p;
      break;
    }
    if (text[p] == '/') {
      if (p + 1 >= n) return Step::More;
      if (text[p + 1] != '>') return Step::Bad;
      p += 2;
      empty = true;
      break;
    }
    if (p == space || !isNameStart(text[p])) return Step::Bad;
    const size_t attributeName = p;
    while (p < n && isNameChar(text[p])) ++p;
    const size_t attributeLength = p - attributeName;
    while (p < n && isSpace(text[p])) ++p;
    if (p >= n) return Step::More;
    if (text[p] != '=') return Step::Bad;
    ++p;
    while (p < n && isSpace(text[p])) ++p;
    if (p >= n) return Step::More;
    const char quote = text[p];
    if (quote != '"' && quote != '\'') return Step::Bad;
    const size_t value = ++p;
    for (; p < n && text[p] != quote; ++p)
      if (is(text[p], kNotInValue)) return Step::Bad;
    if (p >= n) return Step::More;
    attributes_.emplace_back(text.substr(attributeName, attributeLength), text.substr(value, p - value));
    ++p;
  }
  pos_ = p;
  return open(text.substr(name, nameLength), name, empty) ? Step::Done : Step::Bad;
}

std::string_view SheetStream::attribute(std::string_view name) const {
  return optionalAttribute(name).value_or(std::string_view());
}

std::optional<std::string_view> SheetStream::optionalAttribute(std::string_view name) const {
  for (const auto& [attributeName, value] : attributes_)
    if (attributeName == name) return value;
  return std::nullopt;
}

bool SheetStream::rootElement() {
  // Names resolve through the root's declarations alone; the sheet's elements are unprefixed, in the
  // sheet's namespace.
  for (const auto& [name, value] : attributes_) {
    if (name == "xmlns")
      prefixes_[""] = namespaceOf(value);
    else if (name.starts_with("xmlns:"))
      prefixes_[std::string(name.substr(6))] = namespaceOf(value);
  }
  const auto found = prefixes_.find(std::string_view());
  return found != prefixes_.end() && found->second == Ns::Sheet;
}

bool SheetStream::open(std::string_view name, size_t at, bool empty) {
  if (++elements_ > kMaxXmlElements || open_.size() >= kMostDepth) return false;
  Kind kind = Kind::Other;
  if (open_.empty()) {
    if (rootSeen_) return false;
    rootSeen_ = true;
    if (!rootElement()) return false;
    kind = Kind::Root;
  } else {
    const Kind parent = open_.back().kind;
    if (parent == Kind::Value || parent == Kind::Formula || parent == Kind::Text) return false;
    for (const auto& attribute : attributes_)
      if (attribute.first.starts_with("xmlns")) return false;
    // The name in the sheet's namespace (none for another namespace's element; one whose prefix names the
    // sheet's is left to the tree).
    std::string_view local = name;
    if (const size_t colon = name.find(':'); colon != std::string_view::npos) {
      const std::string_view prefix = name.substr(0, colon);
      const auto found = prefixes_.find(prefix);
      if (found != prefixes_.end() && found->second == Ns::Sheet && prefix != "xml") return false;
      local = {};
    }
    switch (parent) {
      case Kind::Root:
        if (local == "dimension" && !std::exchange(dimensionSeen_, true)) {
          const std::string_view ref = attribute("ref");
          builder_.dimension(ref);
          if (const auto area = parseArea(ref))
            reserveHint_ =
                uint64_t(area->last.row - area->first.row + 1) * (area->last.column - area->first.column + 1);
        } else if (local == "cols" && !std::exchange(colsSeen_, true)) {
          kind = Kind::Cols;
        } else if (local == "sheetData" && !std::exchange(sheetDataSeen_, true)) {
          kind = Kind::SheetData;
          // Room for the cells the dimension spans, as far as the text could hold them; without it (a
          // dimension far larger than the cells, in a process short of memory) the list grows as it fills.
          try {
            builder_.reserve(std::min(reserveHint_, partBytes_ / 8));
          } catch (const std::bad_alloc&) {
          }
        } else if (local == "sheetProtection" && !std::exchange(protectionSeen_, true)) {
          builder_.protection(attribute("sheet"), attribute("password"));
        }
        break;
      case Kind::Cols:
        if (local == "col")
          builder_.column({attribute("customWidth"), attribute("min"), attribute("max"), attribute("width")});
        break;
      case Kind::SheetData:
        if (local == "row") {
          builder_.row({optionalAttribute("r"), attribute("customFormat"), attribute("s"), attribute("customHeight"),
                        attribute("ht")});
          kind = Kind::Row;
        }
        break;
      case Kind::Row:
        if (local == "c") {
          const auto [r, t, s] = attributes<3>({"r", "t", "s"});
          address_ = builder_.cellAddress(r);
          // A cell past the grid: the look at the expanding text decides what that means.
          if (address_.row >= grid_.rows || address_.column >= grid_.columns) return false;
          t_ = spanOf(t.value_or(std::string_view()));
          s_ = spanOf(s.value_or(std::string_view()));
          hasValue_ = hasFormula_ = hasInline_ = false;
          kind = Kind::Cell;
        }
        break;
      case Kind::Cell:
        if (local == "v" && !hasValue_) {
          hasValue_ = true;
          value_.clear();
          kind = Kind::Value;
        } else if (local == "f" && !hasFormula_) {
          hasFormula_ = true;
          formula_.clear();
          const auto [t, si, ref] = attributes<3>({"t", "si", "ref"});
          formulaType_ = spanOf(t.value_or(std::string_view()));
          formulaIndex_ = spanOf(si.value_or(std::string_view()));
          formulaRef_ = spanOf(ref.value_or(std::string_view()));
          kind = Kind::Formula;
        } else if (local == "is" && !hasInline_) {
          // Plain inline text alone (no runs, no phonetic text): its first <t>.
          hasInline_ = true;
          textSeen_ = false;
          inline_.clear();
          kind = Kind::InlineText;
        }
        break;
      case Kind::InlineText:
        if (local != "t") return false;
        if (!textSeen_) {
          text_.clear();
          kind = Kind::Text;
        }
        break;
      default: break;
    }
  }
  open_.push_back({kind, at, name.size()});
  return !empty || close();
}

bool SheetStream::close() {
  const Kind kind = open_.back().kind;
  open_.pop_back();
  switch (kind) {
    case Kind::Root: rootClosed_ = true; break;
    case Kind::Text:
      textSeen_ = true;
      inline_ = decodeXlsxText(text_);
      break;
    case Kind::Cell: {
      CellXml cell;
      cell.t = viewOf(t_);
      cell.s = viewOf(s_);
      cell.hasValue = hasValue_;
      cell.value = value_;
      cell.hasFormula = hasFormula_;
      cell.formula = formula_;
      cell.formulaType = viewOf(formulaType_);
      cell.formulaIndex = viewOf(formulaIndex_);
      cell.formulaRef = viewOf(formulaRef_);
      if (cell.t == "inlineStr" && hasInline_) cell.inlineText = std::move(inline_);
      builder_.cell(cell, address_);
      break;
    }
    default: break;
  }
  return true;
}

bool SheetStream::characters(std::string_view text) {
  if (open_.empty()) {
    // Before and after the root: white space alone.
    return std::all_of(text.begin(), text.end(), isSpace);
  }
  switch (open_.back().kind) {
    case Kind::Value: return appendDecoded(text, value_);
    case Kind::Formula: return appendDecoded(text, formula_);
    case Kind::Text: return appendDecoded(text, text_);
    default: return plainText(text);
  }
}

}  // namespace vexa::files
