// Open workbooks and their sheets. Cells are reached through their sheet; every change goes through
// the host's calculation engine so that formulas stay compiled and the calculation chain stays current.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexa/files/workbook_file.h"
#include "vexa/host/address.h"
#include "vexa/host/export.h"
#include "vexa/host/value.h"

namespace vexa::host {

class HostCore;
class Host;
class Workbook;

// Formula text that cannot be parsed; what() says where and why.
class VEXA_HOST_API FormulaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SheetKind : uint8_t { Worksheet, MacroSheet };

class VEXA_HOST_API Sheet {
 public:
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  uint32_t id() const { return id_; }
  const std::string& name() const { return name_; }
  SheetKind kind() const { return kind_; }
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }
  Workbook& workbook() const { return workbook_; }

  // The cell's value: a constant, or a formula's last result.
  Value value(uint32_t row, uint16_t column) const;
  // The cell's value into `number` when it is a number (no value made); false for anything else.
  bool number(uint32_t row, uint16_t column, double& number) const;
  bool hasFormula(uint32_t row, uint16_t column) const;
  // The formula with its leading "=" (the array formula for every cell of an array range); empty for a
  // constant or an empty cell.
  std::string formula(uint32_t row, uint16_t column, const FormulaSyntax& syntax = {}) const;
  // The range of the array formula that covers the cell, if any.
  std::optional<RangeRef> arrayRange(uint32_t row, uint16_t column) const;

  // Sets a constant (an empty value clears the cell).
  void setValue(uint32_t row, uint16_t column, const Value& value);
  // Text beginning with "=" becomes a formula; other text is entered as typed (a number, TRUE/FALSE, an
  // error or text). Throws FormulaError for a formula that cannot be parsed.
  void setFormula(uint32_t row, uint16_t column, std::string_view text, const FormulaSyntax& syntax = {});
  // Enters one formula as the array formula of a range (rows and columns of `range`; its sheet is ignored).
  void setArrayFormula(const RangeRef& range, std::string_view text, const FormulaSyntax& syntax = {});
  void clear(uint32_t row, uint16_t column) { setValue(row, column, Value()); }

  // Calls visit for every cell holding a value or a formula, row by row.
  void forEachCell(const std::function<void(uint32_t row, uint16_t column, const Value&)>& visit) const;
  // The smallest range holding every used cell; none for an empty sheet.
  std::optional<RangeRef> usedRange() const;

  // The charts drawn over the sheet's cells. A chart's series read cells by reference; the values cached
  // with it are taken from those cells when the workbook is saved.
  const std::vector<files::ChartRecord>& charts() const { return charts_; }
  void addChart(files::ChartRecord chart) { charts_.push_back(std::move(chart)); }

  // --- protection: a protected sheet refuses changes to its locked cells (CellStyle::locked); its password is
  // kept as its hash (files::sheetPasswordHash), 0 for none.
  bool protectedContents() const { return protected_; }
  uint16_t passwordHash() const { return passwordHash_; }
  // Protects the sheet with a password (empty for none); protecting a protected sheet keeps its password.
  void protect(std::string_view password);
  // False, leaving the sheet protected, when the password is not the sheet's.
  bool unprotect(std::string_view password);
  // Loading a file: the protection as the file keeps it.
  void setProtection(bool on, uint16_t passwordHash) {
    protected_ = on;
    passwordHash_ = on ? passwordHash : 0;
  }

  // --- formatting (drawing only: it never changes a value and starts no calculation)
  // How a cell is drawn: its own style, else its row's, else the default.
  const files::CellStyle& style(uint32_t row, uint16_t column) const;
  // The same as the book's style index.
  uint32_t styleIndexAt(uint32_t row, uint16_t column) const;
  // Changes the style of every cell of `area` (its sheet is ignored). An area of entire rows changes the
  // rows' style as well, which their cells without a style of their own take; entire columns are formatted
  // as far as the sheet's rows reach (cells with content, a style, or a row of their own).
  void format(const RangeRef& area, const std::function<void(files::CellStyle&)>& change);
  // Gives the cells of `area` and, for entire rows, the rows the default style again.
  void clearFormats(const RangeRef& area);
  // Row heights in points and column widths in characters; none for the standard one.
  std::optional<double> rowHeight(uint32_t row) const;
  void setRowHeight(uint32_t row, std::optional<double> points);
  std::optional<double> columnWidth(uint16_t column) const;
  void setColumnWidth(uint16_t column, std::optional<double> characters);
  // The formatting as file records: the cells with a style of their own (with the book's style index), rows
  // with a height or a style, column widths merged into runs.
  void forEachStyledCell(const std::function<void(uint32_t row, uint16_t column, uint32_t style)>& visit) const;
  std::vector<files::RowRecord> rowRecords() const;
  std::vector<files::ColumnRecord> columnRecords() const;
  // The last row with a style or a height of its own, or with a cell that has one; none on a sheet without.
  std::optional<uint32_t> lastFormattedRow() const;
  // Loading a file: a cell's or a row's style by the book's index.
  void setStyleIndex(uint32_t row, uint16_t column, uint32_t style);
  void setRowRecord(const files::RowRecord& record);

 private:
  friend class HostCore;
  friend class Workbook;
  Sheet(HostCore& core, Workbook& workbook, uint32_t id, std::string name, SheetKind kind);

  // The cell slot at a position, 0 when the cell does not exist.
  uint32_t slotAt(uint32_t row, uint16_t column) const {
    if (column >= columns_.size()) return 0;
    const auto& c = columns_[column];
    return row < c.size() ? c[row] : 0;
  }

  HostCore& core_;
  Workbook& workbook_;
  uint32_t id_;
  std::string name_;
  SheetKind kind_;
  bool hidden_ = false;
  std::vector<std::vector<uint32_t>> columns_;  // cell slots by column, then row; 0 = no cell
  std::vector<files::ChartRecord> charts_;
  struct RowFormat {
    std::optional<double> height;
    uint32_t style = 0;
  };
  std::map<std::pair<uint32_t, uint16_t>, uint32_t> cellStyles_;  // (row, column) -> the book's style index
  std::map<uint32_t, RowFormat> rowFormats_;
  std::map<uint16_t, double> columnWidths_;
  bool protected_ = false;
  uint16_t passwordHash_ = 0;
};

struct NameDefinition {
  std::string name;
  std::string formula;  // "=Sheet1!$A$1:$B$3"
  std::string scope;    // empty for a workbook-level name, else the sheet's name
  bool hidden = false;
};

class VEXA_HOST_API Workbook {
 public:
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;
  ~Workbook();

  Host& host() const;
  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }
  bool isAddIn() const { return addIn_; }
  void setAddIn(bool addIn) { addIn_ = addIn; }
  bool hidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }

  // Adds a sheet at the end. Throws std::invalid_argument for an empty, invalid or duplicate name.
  Sheet& addSheet(const std::string& name, SheetKind kind = SheetKind::Worksheet);
  Sheet* sheet(std::string_view name) const;  // case-insensitive
  std::vector<Sheet*> sheets() const;
  // Renames a sheet of this book; formulas that name it by its old name read #REF! from then on. Throws
  // std::invalid_argument for an empty, invalid or duplicate name.
  void renameSheet(Sheet& sheet, const std::string& name);
  // Removes a sheet of this book with its cells; references to it read #REF!.
  void removeSheet(Sheet& sheet);

  // Defines (or redefines) a name; `scope` empty for a workbook-level name, else a sheet of this book.
  // The formula is English A1 text with its "=". Throws FormulaError or std::invalid_argument.
  void defineName(const std::string& name, std::string_view formula, const std::string& scope = {},
                  bool hidden = false);
  bool removeName(std::string_view name, std::string_view scope = {});
  const std::vector<NameDefinition>& names() const { return names_; }
  const NameDefinition* findName(std::string_view name, std::string_view scope = {}) const;

  // The cell styles of the book's sheets: index 0 is the default; a style is added once, when first used.
  const std::vector<files::CellStyle>& styles() const { return styles_; }
  uint32_t styleIndex(const files::CellStyle& style);

 private:
  friend class HostCore;
  friend class Host;
  Workbook(HostCore& core, std::string name, std::filesystem::path path);

  HostCore& core_;
  std::string name_;
  std::filesystem::path path_;
  bool addIn_ = false;
  bool hidden_ = false;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::vector<NameDefinition> names_;
  std::vector<files::CellStyle> styles_{files::CellStyle{}};
  std::unordered_map<files::CellStyle, uint32_t, files::CellStyleHash> styleIndex_{{files::CellStyle{}, 0}};
};

}  // namespace vexa::host
