// A worksheet part read from its text as it is expanded, without a parsed tree: the plain XML that
// spreadsheet writers make of a sheet (elements, attributes, text with the five named references) goes
// straight into the sheet's record, a tag at a time. Whatever else the text holds (comments, other
// references, declarations below the root, a cell past the grid, an error of any kind) makes it give up
// where it stands, having changed nothing: the part is then read from its parsed tree, which keeps the
// messages of every fault. So a sheet read here is the sheet that the tree gives.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsx_sheet_builder.h"
#include "xml_part.h"

namespace vexa::files {

class SheetStream {
 public:
  // `partBytes`: the part's expanded size, which bounds the room taken for its cells.
  SheetStream(const std::vector<Text>& sharedStrings, const std::vector<uint32_t>& styles, const std::string& sheetName,
              const ContentBudget& budget, Grid grid, uint64_t partBytes);
  SheetStream(const SheetStream&) = delete;
  SheetStream& operator=(const SheetStream&) = delete;

  // Reads what `text` holds past the last call (a longer prefix of the same part each time); false once it
  // has given up.
  bool feed(std::string_view text);
  // After the whole part: true when it was read whole, its record and budget then in `sheet` (beside its
  // name and visibility) and `budget`.
  bool finish(std::string_view text, SheetRecord& sheet, ContentBudget& budget);

 private:
  enum class Kind : uint8_t { Root, Cols, SheetData, Row, Cell, Value, Formula, InlineText, Text, Other };
  struct Open {
    Kind kind;
    size_t name;  // where its name starts in the text
    size_t length;
  };
  enum class Step { Done, More, Bad };
  Step tag(std::string_view text);
  Step declaration(std::string_view text);
  bool open(std::string_view name, size_t at, bool empty);
  bool close();
  bool characters(std::string_view text);
  bool rootElement();
  std::string_view attribute(std::string_view name) const;
  std::optional<std::string_view> optionalAttribute(std::string_view name) const;
  // Those of `names`, read in one pass (a cell's and a formula's, one look each was a pass each).
  template <size_t N>
  std::array<std::optional<std::string_view>, N> attributes(const std::array<std::string_view, N>& names) const {
    std::array<std::optional<std::string_view>, N> values;
    for (const auto& [name, value] : attributes_)
      for (size_t i = 0; i < N; ++i)
        if (!values[i] && name == names[i]) {
          values[i] = value;
          break;
        }
    return values;
  }
  bool giveUp() { return !(failed_ = true); }

  SheetRecord sheet_;
  ContentBudget budget_;
  SheetBuilder builder_;
  Grid grid_;
  uint64_t partBytes_;
  bool failed_ = false;
  size_t pos_ = 0;         // where the next call goes on: past what was read, or at an unfinished tag or text
  size_t searchedTo_ = 0;  // how far the end of an unfinished text was looked for
  std::vector<Open> open_;
  uint64_t elements_ = 0;
  bool rootSeen_ = false, rootClosed_ = false;
  bool dimensionSeen_ = false, colsSeen_ = false, sheetDataSeen_ = false, protectionSeen_ = false;
  std::map<std::string, Ns, std::less<>> prefixes_;                        // declared on the root
  std::vector<std::pair<std::string_view, std::string_view>> attributes_;  // of the tag being read
  uint64_t reserveHint_ = 0;                                               // the cells the dimension spans
  // The cell being read, its texts held until its end tag.
  CellAddress address_;
  // Its attributes' values as places in the text (which each call gives again, longer), its texts decoded.
  struct Span {
    size_t at = 0, length = 0;
  };
  Span spanOf(std::string_view value) const {
    return value.empty() ? Span() : Span{size_t(value.data() - base_), value.size()};
  }
  std::string_view viewOf(Span span) const { return {base_ + span.at, span.length}; }
  const char* base_ = nullptr;  // the text of the running call
  Span t_, s_, formulaType_, formulaIndex_, formulaRef_;
  std::string value_, formula_, text_, inline_;
  bool hasValue_ = false, hasFormula_ = false, hasInline_ = false, textSeen_ = false;
};

}  // namespace vexa::files
