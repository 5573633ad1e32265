// A look at a worksheet part's text as it is expanded, before it is parsed: the first cell with content outside
// the grid stops the read there, so a sheet of a million rows costs what its rows up to the grid's edge cost,
// not its whole text and parsed tree. The parse that follows checks every cell again: this look may miss a
// cell of odd markup (entities in its reference, comments before its value), but refuses only cells that the
// parse would keep, at the place the parse gives them, where the sheet's elements share one prefix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cell_address.h"
#include "vexa/files/workbook_file.h"

namespace vexa::files {

class SheetGridScan {
 public:
  SheetGridScan(std::string sheetName, Grid grid) : sheetName_(std::move(sheetName)), grid_(grid) {}

  // Scans what `text` holds past the last call (a longer prefix of the same part each time); throws BadFile
  // at the first cell with content outside the grid.
  void scan(std::string_view text);

 private:
  void startTag(std::string_view tag);
  void endTag(std::string_view tag);
  void content() const;

  std::string sheetName_;
  Grid grid_;
  size_t at_ = 0;          // where the next call goes on: past what was scanned, or at an unfinished "<..."
  size_t searchFrom_ = 0;  // how far the end of that unfinished "<..." was looked for
  char quote_ = 0;         // the quote of an attribute value open there
  size_t depth_ = 0;        // of the elements open there
  std::string rootTag_;     // the root element's start tag, which declares the namespaces
  bool sheetDataSeen_ = false;
  bool inSheetData_ = false;
  std::string prefix_;      // of the sheetData element
  uint32_t nextRow_ = 0;    // for rows and cells that do not give their place
  uint32_t row_ = 0;
  bool rowKnown_ = true;    // false after a row reference this look cannot read
  uint32_t nextColumn_ = 0;
  bool columnKnown_ = true;
  bool inCell_ = false;
  CellAddress cell_;
  std::string cellType_;
  bool seenFormula_ = false, seenValue_ = false, seenInlineText_ = false;
  bool valueOpen_ = false;  // a number's <v> just began: text after it is content
};

}  // namespace vexa::files
