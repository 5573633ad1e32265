// Open workbooks of named sheets with cells held as texts, answering the links' questions: enough of a
// spreadsheet to hold links sheets and linked ranges ("Sheet1!A1:A100", "[Book1.xlsx]Sheet1!$A$1:$B$9").
#pragma once

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "fit_links.h"

namespace vxkmodel::testing {

// Keeps workbooks in nested maps, by book name and then sheet name, and answers the LinkWorkbook
// calls from them. A test may fill the maps directly or through SetFormula, and either way the
// caller sees the same cells. Resolve turns a reference into a Range by checking the sheet with
// HasSheet and reading the texts with Formula. Cells are plain texts and nothing is calculated, so
// a formula reads back just as it was written.
class FakeWorkbook : public LinkWorkbook {
 public:
  struct Sheet {
    bool hidden = false;
    // A cell without an entry is an empty one: Formula returns empty text for it.
    std::map<std::pair<int32_t, int32_t>, std::string> cells;  // (row, column) from 1
  };
  std::map<std::string, std::map<std::string, Sheet>> books;
  int activeChanges = 0;

  std::vector<std::string> Workbooks() override {
    std::vector<std::string> names;
    for (const auto& [name, sheets] : books) names.push_back(name);
    return names;
  }
  bool HasSheet(const std::string& book, const std::string& sheet) override {
    return books.count(book) && books[book].count(sheet);
  }
  bool AddHiddenSheet(const std::string& book, const std::string& sheet) override {
    if (!books.count(book)) return false;
    // The index creates the sheet if it is absent; a sheet already there keeps its cells and only
    // becomes hidden.
    books[book][sheet].hidden = true;
    return true;
  }
  bool DeleteSheet(const std::string& book, const std::string& sheet) override { return books[book].erase(sheet) == 1; }
  std::string Formula(const std::string& book, const std::string& sheet, int32_t row, int32_t column) override {
    if (!HasSheet(book, sheet)) return {};
    const auto& cells = books[book][sheet].cells;
    const auto found = cells.find({row, column});
    return found == cells.end() ? std::string() : found->second;
  }
  void SetFormula(const std::string& book, const std::string& sheet, int32_t row, int32_t column,
                  const std::string& formula) override {
    books[book][sheet].cells[{row, column}] = formula;
  }
  void DeleteRow(const std::string& book, const std::string& sheet, int32_t row) override {
    auto& cells = books[book][sheet].cells;
    std::map<std::pair<int32_t, int32_t>, std::string> moved;
    // The position is the map's key and cannot be changed in place, so the cells are rebuilt in a
    // second map. Deleting row 2 drops (2, 1), moves (3, 1) to (2, 1) and leaves (1, 1).
    for (const auto& [at, text] : cells) {
      if (at.first == row) continue;
      moved[{at.first > row ? at.first - 1 : at.first, at.second}] = text;
    }
    cells = std::move(moved);
  }
  std::optional<Range> Resolve(const std::string& book, const std::string&, const std::string& reference) override {
    // Groups: 1 the optional book, 2 the sheet, 3 and 4 the first cell, 5 and 6 the optional last
    // cell. A column is a single capital letter, so ranges reach from A to Z.
    static const std::regex form(R"(^(?:\[([^\]]+)\])?([A-Za-z0-9 ]+)!\$?([A-Z])\$?(\d+)(?::\$?([A-Z])\$?(\d+))?$)");
    std::smatch m;
    if (!std::regex_match(reference, m, form)) return std::nullopt;
    const std::string target = m[1].matched ? m[1].str() : book;
    const std::string sheet = m[2];
    if (!HasSheet(target, sheet)) return std::nullopt;
    const int32_t col1 = m[3].str()[0] - 'A' + 1, row1 = std::stoi(m[4]);
    const int32_t col2 = m[5].matched ? m[5].str()[0] - 'A' + 1 : col1;
    const int32_t row2 = m[6].matched ? std::stoi(m[6]) : row1;
    Range range;
    range.book = target;
    // The address names the book and has dollar signs however the reference was typed:
    // "Sheet1!A1:A100" asked from Book1.xlsx gives "[Book1.xlsx]Sheet1!$A$1:$A$100".
    range.address = "[" + target + "]" + sheet + "!$" + m[3].str() + "$" + m[4].str() +
                    (m[5].matched ? ":$" + m[5].str() + "$" + m[6].str() : std::string());
    range.rows = row2 - row1 + 1;
    range.columns = col2 - col1 + 1;
    // Texts go row by row: A1:B2 gives A1, B1, A2, B2. Empty cells add empty texts, so positions
    // still match the range.
    for (int32_t r = row1; r <= row2; ++r)
      for (int32_t c = col1; c <= col2; ++c) range.texts.push_back(Formula(target, sheet, r, c));
    return range;
  }
};

}  // namespace vxkmodel::testing
