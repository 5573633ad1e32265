/*
 * Turns cell styles into the text of the styles part and reads that part back into cell styles. On
 * the way out, formatOf gives each distinct style an index, and part() later splits the collected
 * styles into lists of fonts, fills, borders and number formats that the cell formats refer to by
 * number. So the part must be written after the last call of formatOf whose index a sheet uses. On
 * the way in, readXlsxStyles first reads the lists and then resolves each cell format against
 * them, leaving the default wherever a reference is missing or malformed. Styles it returns keep
 * to the limits that styleFault checks before saving.
 */
#include "xlsx_styles.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "number_text.h"
#include "text_encoding.h"
#include "xlsx_text.h"

namespace vexa::files {

namespace {

constexpr size_t kFirstCustomFormat = 164;  // ids below are the built-in formats
// The reader and styleFault both compare with this limit, but the message in styleFault spells the
// number out, so a change here has to be made there too.
constexpr double kMaxFontSize = 409;

// The built-in number formats that files name by id alone.
constexpr std::pair<int, std::string_view> kBuiltInFormats[] = {{1, "0"},
                                                                {2, "0.00"},
                                                                {3, "#,##0"},
                                                                {4, "#,##0.00"},
                                                                {9, "0%"},
                                                                {10, "0.00%"},
                                                                {11, "0.00E+00"},
                                                                {12, "# ?/?"},
                                                                {13, "# ?\?/??"},
                                                                {14, "mm-dd-yy"},
                                                                {15, "d-mmm-yy"},
                                                                {16, "d-mmm"},
                                                                {17, "mmm-yy"},
                                                                {18, "h:mm AM/PM"},
                                                                {19, "h:mm:ss AM/PM"},
                                                                {20, "h:mm"},
                                                                {21, "h:mm:ss"},
                                                                {22, "m/d/yy h:mm"},
                                                                {37, "#,##0 ;(#,##0)"},
                                                                {38, "#,##0 ;[Red](#,##0)"},
                                                                {39, "#,##0.00;(#,##0.00)"},
                                                                {40, "#,##0.00;[Red](#,##0.00)"},
                                                                {45, "mm:ss"},
                                                                {46, "[h]:mm:ss"},
                                                                {47, "mmss.0"},
                                                                {48, "##0.0E+0"},
                                                                {49, "@"}};

// Searched in both directions: readEdge looks for the text, part() for the line. A line that has
// no entry here is written as an edge without a style.
constexpr std::pair<BorderLine, std::string_view> kBorderLines[] = {{BorderLine::Hair, "hair"},
                                                                    {BorderLine::Thin, "thin"},
                                                                    {BorderLine::Medium, "medium"},
                                                                    {BorderLine::Thick, "thick"},
                                                                    {BorderLine::Double, "double"}};

// Opaque alpha, then the six hex digits from the highest to the lowest: 0x00C0FF gives "FF00C0FF".
// Bits above the 24th are dropped, which is why styleFault refuses such colours before saving.
std::string argb(uint32_t rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "FF";
  for (int shift = 20; shift >= 0; shift -= 4) text += kDigits[(rgb >> shift) & 0xF];
  return text;
}

// Empty for the general alignment, so that the caller leaves the attribute out.
std::string_view horizontalText(HorizontalAlignment alignment) {
  switch (alignment) {
    case HorizontalAlignment::Left: return "left";
    case HorizontalAlignment::Center: return "center";
    case HorizontalAlignment::Right: return "right";
    default: return {};
  }
}

// Empty for the bottom alignment, which is what a cell has when the attribute is absent.
std::string_view verticalText(VerticalAlignment alignment) {
  switch (alignment) {
    case VerticalAlignment::Center: return "center";
    case VerticalAlignment::Top: return "top";
    default: return {};
  }
}

bool isTrue(std::string_view text) { return text == "1" || text == "true"; }

// A colour given as ARGB ("FFC0C0C0") or RGB hex, or as the indexed automatic, black or white colour.
std::optional<uint32_t> readColor(const XmlPart& xml, pugi::xml_node color) {
  // A missing element gives no colour, and the callers differ in what they make of that: a fill
  // stays unset, while a border edge becomes black.
  if (!color) return std::nullopt;
  std::string_view rgb = xml.value(color, Ns::None, "rgb");
  // Eight digits begin with the alpha, which a style does not keep: "FFC0C0C0" goes on as
  // "C0C0C0".
  if (rgb.size() == 8) rgb.remove_prefix(2);
  uint32_t value = 0;
  if (rgb.size() == 6) {
    auto [end, ec] = std::from_chars(rgb.data(), rgb.data() + rgb.size(), value, 16);
    // The number must use up all six digits. "12345G" stops at the G and gives no colour, rather
    // than the value of its first five digits.
    if (ec == std::errc() && end == rgb.data() + rgb.size()) return value;
    return std::nullopt;
  }
  // Reached when the rgb text has neither 6 nor 8 characters, most often because it is absent. A
  // colour given in some other way, such as by theme, ends as none.
  const std::string_view indexed = xml.value(color, Ns::None, "indexed");
  if (indexed == "8" || indexed == "64" || isTrue(xml.value(color, Ns::None, "auto"))) return 0x000000;
  if (indexed == "9") return 0xFFFFFF;
  return std::nullopt;
}

std::optional<double> readDouble(std::string_view text) { return text.empty() ? std::nullopt : parseNumber(text); }

// The size stays empty when the font states none or states one that is not a number;
// readXlsxStyles then leaves the style's size unset.
struct FontRecord {
  bool bold = false;
  std::optional<double> size;
};

FontRecord readFont(const XmlPart& xml, pugi::xml_node font) {
  FontRecord record;
  if (auto b = xml.child(font, Ns::Sheet, "b")) {
    // A bold element without a value means bold; only a value other than "1" or "true" turns it
    // off.
    const std::string_view val = xml.value(b, Ns::None, "val");
    record.bold = val.empty() || isTrue(val);
  }
  if (auto sz = xml.child(font, Ns::Sheet, "sz")) record.size = readDouble(xml.value(sz, Ns::None, "val"));
  return record;
}

// A missing edge, or one whose style is empty or "none", gives the default border; its colour is
// not looked at.
Border readEdge(const XmlPart& xml, pugi::xml_node edge) {
  Border border;
  if (!edge) return border;
  const std::string_view style = xml.value(edge, Ns::None, "style");
  if (style.empty() || style == "none") return border;
  // Dashed and dotted lines draw as the plain line of their weight.
  border.line = style.starts_with("medium") || style == "slantDashDot" ? BorderLine::Medium : BorderLine::Thin;
  // The exact names overrule the first guess: "hair" starts as thin and becomes hair here, while
  // "mediumDashed" matches no entry and stays medium.
  for (const auto& [line, text] : kBorderLines)
    if (style == text) border.line = line;
  border.color = readColor(xml, xml.child(edge, Ns::Sheet, "color")).value_or(0);
  return border;
}

// Elements with other names are passed over without taking a place, because cell formats refer to
// these items by their position among elements of the right name.
template <typename T>
std::vector<T> readList(const XmlPart& xml, pugi::xml_node list, std::string_view element,
                        T (*read)(const XmlPart&, pugi::xml_node)) {
  std::vector<T> items;
  // An item that could not be understood is still added, as whatever the read function returns for
  // it; dropping it would shift the index of each one after it.
  for (auto node : list.children())
    if (xml.is(node, Ns::Sheet, element)) items.push_back(read(xml, node));
  return items;
}

std::optional<uint32_t> readFill(const XmlPart& xml, pugi::xml_node fill) {
  const pugi::xml_node pattern = xml.child(fill, Ns::Sheet, "patternFill");
  // Only solid fills are kept. Their colour is the pattern's foreground; the background colour
  // plays no part in a solid fill.
  if (!pattern || xml.value(pattern, Ns::None, "patternType") != "solid") return std::nullopt;
  return readColor(xml, xml.child(pattern, Ns::Sheet, "fgColor"));
}

// The order left, right, top, bottom is relied on by readXlsxStyles when it hands the four edges
// to a style.
std::array<Border, 4> readBorder(const XmlPart& xml, pugi::xml_node border) {
  return {readEdge(xml, xml.child(border, Ns::Sheet, "left")), readEdge(xml, xml.child(border, Ns::Sheet, "right")),
          readEdge(xml, xml.child(border, Ns::Sheet, "top")), readEdge(xml, xml.child(border, Ns::Sheet, "bottom"))};
}

// The whole text must be one number that fits: "12" gives 12, while an empty text, "12a", "-1" and
// a number too large for the type give none.
std::optional<size_t> readIndex(std::string_view text) {
  size_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Null for an index that is missing, malformed or past the end, so that callers simply keep the
// style's default. The pointer leads into the list and holds only as long as the list is not
// changed.
template <typename T>
const T* at(const std::vector<T>& items, std::string_view index) {
  const auto k = readIndex(index);
  return k && *k < items.size() ? &items[*k] : nullptr;
}

}  // namespace

size_t XlsxStyleWriter::formatOf(const CellStyle& style) {
  // Equal styles share one format. The list only grows at its end, so an index once given stays
  // right, and the default style that the constructor put first is found as 0.
  const auto known = std::find(xfs_.begin(), xfs_.end(), style);
  if (known != xfs_.end()) return size_t(known - xfs_.begin());
  xfs_.push_back(style);
  return xfs_.size() - 1;
}

// The cell formats are put together first, in a text of their own, because doing so fills the
// lists of fonts, fills, borders and number formats that have to stand before them in the part.
std::string XlsxStyleWriter::part() const {
  // Each format's pieces, in the order the formats were asked for, so that the same book writes the same part.
  std::vector<std::string> numberFormats;
  // Fonts and borders start with the default entry, so index 0 means nothing special and needs no
  // apply attribute below. The fills start empty, since their two fixed entries are written as
  // literal text.
  std::vector<Font> fonts{Font{}};
  std::vector<uint32_t> fills;
  std::vector<Edges> borders{Edges{}};
  // Gives an item's position, adding it at the end when new. The iterator is taken again from the
  // insertion, which may have moved the list's storage.
  const auto indexOf = [](auto& list, const auto& item) {
    auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end()) found = list.insert(list.end(), item);
    return size_t(found - list.begin());
  };
  std::string xfs;
  for (const CellStyle& style : xfs_) {
    // Two distinct format texts get the ids 164 and 165, in the order they first appear. The
    // number format list below counts up from the same base in the same order, and the two must
    // stay in step.
    const size_t numFmt =
        style.numberFormat.empty() ? 0 : kFirstCustomFormat + indexOf(numberFormats, style.numberFormat);
    const size_t font = indexOf(fonts, Font{style.bold, style.fontSize});
    // Fills 0 and 1 are the fixed entries written below, so the first colour is fill 2 and the
    // second is fill 3.
    const size_t fill = style.fill ? 2 + indexOf(fills, *style.fill) : 0;
    const size_t border = indexOf(borders, Edges{style.left, style.right, style.top, style.bottom});
    const bool aligned = style.horizontal != HorizontalAlignment::General ||
                         style.vertical != VerticalAlignment::Bottom || style.wrapText;
    xfs += "<xf numFmtId=\"" + std::to_string(numFmt) + "\" fontId=\"" + std::to_string(font) + "\" fillId=\"" +
           std::to_string(fill) + "\" borderId=\"" + std::to_string(border) + "\" xfId=\"0\"";
    // The apply attributes tell readers of the part that the format sets this piece itself instead
    // of leaving it to the base style it names.
    if (numFmt != 0) xfs += " applyNumberFormat=\"1\"";
    if (font != 0) xfs += " applyFont=\"1\"";
    if (fill != 0) xfs += " applyFill=\"1\"";
    if (border != 0) xfs += " applyBorder=\"1\"";
    if (aligned) xfs += " applyAlignment=\"1\"";
    if (!style.locked) xfs += " applyProtection=\"1\"";
    // With no child elements to write, the tag is closed at once; otherwise the alignment goes
    // before the protection, the order the format lays down.
    if (!aligned && style.locked) {
      xfs += "/>";
      continue;
    }
    xfs += ">";
    if (aligned) {
      xfs += "<alignment";
      if (const auto text = horizontalText(style.horizontal); !text.empty())
        xfs += " horizontal=\"" + std::string(text) + "\"";
      if (const auto text = verticalText(style.vertical); !text.empty())
        xfs += " vertical=\"" + std::string(text) + "\"";
      if (style.wrapText) xfs += " wrapText=\"1\"";
      xfs += "/>";
    }
    // Cells count as locked unless told otherwise, so only the unlocked state has to be written.
    if (!style.locked) xfs += "<protection locked=\"0\"/>";
    xfs += "</xf>";
  }

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // The list is left out when it would be empty. The order of the lists from here on (number
  // formats, fonts, fills, borders, base formats, cell formats, cell styles) is fixed by the
  // format.
  if (!numberFormats.empty()) {
    out += "<numFmts count=\"" + std::to_string(numberFormats.size()) + "\">";
    for (size_t k = 0; k < numberFormats.size(); ++k)
      out += "<numFmt numFmtId=\"" + std::to_string(kFirstCustomFormat + k) + "\" formatCode=\"" +
             escaped(numberFormats[k]) + "\"/>";
    out += "</numFmts>";
  }
  // A style without a size is written with 11 points. As the first font is always such a one, the
  // reader takes 11 as the standard size and leaves the size of these styles unset again.
  out += "<fonts count=\"" + std::to_string(fonts.size()) + "\">";
  for (const auto& [bold, size] : fonts)
    out += std::string("<font>") + (bold ? "<b/>" : "") + "<sz val=\"" + formatNumber(size.value_or(11)) +
           "\"/><name val=\"Calibri\"/><family val=\"2\"/></font>";
  // The two added to the count are the fixed fills, none and gray125, that applications expect at
  // the first two places.
  out += "</fonts><fills count=\"" + std::to_string(fills.size() + 2) +
         "\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
  for (const uint32_t color : fills)
    out += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + argb(color) +
           "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
  out += "</fills><borders count=\"" + std::to_string(borders.size()) + "\">";
  for (const Edges& edges : borders) {
    out += "<border>";
    const char* names[] = {"left", "right", "top", "bottom"};
    // The names follow the order in which the edges were put into the array above.
    for (size_t e = 0; e < 4; ++e) {
      const auto line = std::find_if(std::begin(kBorderLines), std::end(kBorderLines),
                                     [&](const auto& entry) { return entry.first == edges[e].line; });
      if (line == std::end(kBorderLines)) {
        out += "<" + std::string(names[e]) + "/>";
        continue;
      }
      out += "<" + std::string(names[e]) + " style=\"" + std::string(line->second) + "\"><color rgb=\"" +
             argb(edges[e].color) + "\"/></" + names[e] + ">";
    }
    out += "<diagonal/></border>";
  }
  // The one base format that each cell format names by its xfId of 0.
  out +=
      "</borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
      "borderId=\"0\"/></cellStyleXfs>";
  out += "<cellXfs count=\"" + std::to_string(xfs_.size()) + "\">" + xfs + "</cellXfs>";
  return out +
         "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
}

std::vector<CellStyle> readXlsxStyles(const XmlPart& xml) {
  const pugi::xml_node root = xml.root();
  // Number formats are kept with their ids and searched for by them, since the ids are the file's
  // own numbers and not positions, unlike those of fonts, fills and borders.
  std::vector<std::pair<size_t, std::string>> numberFormats;
  for (auto node : xml.child(root, Ns::Sheet, "numFmts").children())
    if (auto id = readIndex(xml.value(node, Ns::None, "numFmtId")); id && xml.is(node, Ns::Sheet, "numFmt"))
      numberFormats.emplace_back(*id, std::string(xml.value(node, Ns::None, "formatCode")));
  const auto fonts = readList<FontRecord>(xml, xml.child(root, Ns::Sheet, "fonts"), "font", readFont);
  const auto fills = readList<std::optional<uint32_t>>(xml, xml.child(root, Ns::Sheet, "fills"), "fill", readFill);
  const auto borders =
      readList<std::array<Border, 4>>(xml, xml.child(root, Ns::Sheet, "borders"), "border", readBorder);
  // Sizes are kept where they differ from the book's standard font, the first.
  const double standardSize = fonts.empty() ? 0 : fonts.front().size.value_or(0);

  std::vector<CellStyle> styles;
  for (auto xf : xml.child(root, Ns::Sheet, "cellXfs").children()) {
    if (!xml.is(xf, Ns::Sheet, "xf")) continue;
    // The style is added before anything in the format is examined, so its index matches the
    // format's place even if none of its references can be resolved.
    CellStyle& style = styles.emplace_back();
    // Id 0 is the general format, which a style expresses by an empty text.
    if (const auto id = readIndex(xml.value(xf, Ns::None, "numFmtId")); id && *id != 0) {
      const auto custom = std::find_if(numberFormats.begin(), numberFormats.end(),
                                       [&](const auto& format) { return format.first == *id; });
      const auto builtIn = std::find_if(std::begin(kBuiltInFormats), std::end(kBuiltInFormats),
                                        [&](const auto& format) { return size_t(format.first) == *id; });
      // A format the file defines goes before the built-in one with the same id. One spelled
      // "General" becomes the empty text, and an id found in neither list leaves the text empty.
      if (custom != numberFormats.end())
        style.numberFormat = custom->second == "General" ? std::string() : custom->second;
      else if (builtIn != std::end(kBuiltInFormats))
        style.numberFormat = builtIn->second;
    }
    if (const FontRecord* font = at(fonts, xml.value(xf, Ns::None, "fontId"))) {
      style.bold = font->bold;
      // With a standard size of 11, a font of 14 points sets the style's size, while one of 11
      // leaves it unset.
      if (font->size && *font->size != standardSize) style.fontSize = font->size;
    }
    if (const auto* fill = at(fills, xml.value(xf, Ns::None, "fillId"))) style.fill = *fill;
    if (const auto* border = at(borders, xml.value(xf, Ns::None, "borderId")))
      std::tie(style.left, style.right, style.top, style.bottom) =
          std::tie((*border)[0], (*border)[1], (*border)[2], (*border)[3]);
    if (auto alignment = xml.child(xf, Ns::Sheet, "alignment")) {
      const std::string_view horizontal = xml.value(alignment, Ns::None, "horizontal");
      // Alignments that a style cannot express, such as "justify", fall back to general; centring
      // across a selection is read as plain centring.
      style.horizontal = horizontal == "left"                                         ? HorizontalAlignment::Left
                         : horizontal == "center" || horizontal == "centerContinuous" ? HorizontalAlignment::Center
                         : horizontal == "right"                                      ? HorizontalAlignment::Right
                                                                                      : HorizontalAlignment::General;
      const std::string_view vertical = xml.value(alignment, Ns::None, "vertical");
      style.vertical = vertical == "center" ? VerticalAlignment::Center
                       : vertical == "top"  ? VerticalAlignment::Top
                                            : VerticalAlignment::Bottom;
      style.wrapText = isTrue(xml.value(alignment, Ns::None, "wrapText"));
    }
    if (auto protection = xml.child(xf, Ns::Sheet, "protection")) {
      const std::string_view locked = xml.value(protection, Ns::None, "locked");
      // A protection element that says nothing about locking means locked. Without the element the
      // style keeps its default.
      style.locked = locked.empty() || isTrue(locked);
    }
    // What could not be saved again is left at the default.
    if (style.fontSize && !(*style.fontSize >= 1 && *style.fontSize <= kMaxFontSize)) style.fontSize.reset();
    // styleFault would refuse such a text, and one bad format would then keep the whole book from
    // being saved again.
    if (!isValidUtf8(style.numberFormat)) style.numberFormat.clear();
  }
  return styles;
}

std::optional<std::string> styleFault(const CellStyle& style) {
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (style.fontSize && !(*style.fontSize >= 1 && *style.fontSize <= kMaxFontSize))
    return "font size " + formatNumber(*style.fontSize) + " lies outside 1 to 409 points";
  // An unset fill stands in as 0 and passes. Edge colours are checked whether or not the edge has
  // a line.
  for (const uint32_t color :
       {style.fill.value_or(0), style.left.color, style.right.color, style.top.color, style.bottom.color})
    if (color > 0xFFFFFF) return "colour " + std::to_string(color) + " is not an RGB colour";
  if (!isValidUtf8(style.numberFormat)) return "number format is not UTF-8 text";
  return std::nullopt;
}

}  // namespace vexa::files
