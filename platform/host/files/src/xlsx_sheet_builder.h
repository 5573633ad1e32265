// A worksheet part's content as its elements give it, made into the sheet's record: what the sheet's XML
// holds is read either from a parsed tree or from the text as it streams; both hand the same pieces here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bad_file.h"
#include "cell_address.h"
#include "vexa/files/workbook_file.h"

namespace vexa::files {

// Reads a decimal count or index; nullopt when it is not one.
std::optional<uint32_t> parseIndex(std::string_view text);
bool isTrue(std::string_view text);

// A <row>'s attributes (empty when absent).
struct RowXml {
  std::optional<std::string_view> r;
  std::string_view customFormat, s, customHeight, ht;
};

// A <col>'s attributes (empty when absent).
struct ColumnXml {
  std::string_view customWidth, min, max, width;
};

// A <c>: its attributes (empty when absent), its first <v>'s text, its first <f>'s text and attributes, and
// for an inline string the text of its first <is>.
struct CellXml {
  std::optional<std::string_view> r;
  std::string_view t, s;
  bool hasValue = false;
  std::string_view value;
  bool hasFormula = false;
  std::string_view formula, formulaType, formulaIndex, formulaRef;
  std::optional<std::string> inlineText;  // only where t is "inlineStr"
};

class SheetBuilder {
 public:
  SheetBuilder(const std::vector<Text>& sharedStrings, const std::vector<uint32_t>& styles, SheetRecord& sheet,
               ContentBudget& budget, Grid grid)
      : strings_(sharedStrings), styles_(styles), sheet_(sheet), budget_(budget), grid_(grid) {}

  void dimension(std::string_view ref);
  void column(const ColumnXml& col);
  void protection(std::string_view sheet, std::string_view password);
  // Room for this many more cells.
  void reserve(uint64_t cells);
  void row(const RowXml& row);
  // The place of the next cell of the row, as its "r" (when given) or its order gives it.
  CellAddress cellAddress(std::optional<std::string_view> r);
  void cell(CellXml& cell, CellAddress address);
  // After the last cell: shared formulas expanded, formulas completed, rows in order.
  void finish();

 private:
  [[noreturn]] void fail(const std::string& what) const;
  uint32_t styleOf(std::string_view s) const;

  const std::vector<Text>& strings_;
  const std::vector<uint32_t>& styles_;  // the book's style of each cell format
  SheetRecord& sheet_;
  ContentBudget& budget_;
  Grid grid_;
  uint32_t nextRow_ = 0, row_ = 0, nextColumn_ = 0;
  std::map<uint32_t, size_t> sharedMasters_;                  // shared formula index -> cell holding its text
  std::vector<std::pair<size_t, uint32_t>> sharedFollowers_;  // cell -> shared formula index
};

}  // namespace vexa::files
