// What the format readers and the writer throw: a description of the fault without the file name,
// which readWorkbookFile and writeXlsx add when they turn it into a FileError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "vexa/files/workbook_file.h"

namespace vexa::files {

class BadFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends the read here when its stop says so.
inline void checkStop(const ReadStop& stop) {
  if (stop && stop()) throw ReadInterrupted("the read was interrupted");
}

// Bounds on what a file may ask for: Excel's grid, and caps on what is kept of a workbook and on the parts
// read to get there, so that a small file cannot make us allocate without limit. Each is checked before the
// memory it guards is taken.
inline constexpr uint32_t kMaxRows = Grid{}.rows;
inline constexpr uint32_t kMaxColumns = Grid{}.columns;
inline constexpr uint64_t kMaxCells = 4'194'304;         // cells with content, in the whole workbook
inline constexpr uint64_t kMaxTextBytes = 256ull << 20;  // text of every cell (value and formula), in all
inline constexpr uint64_t kMaxPartBytes = 256ull << 20;  // one part of a package expanded, or a .csv file
inline constexpr uint64_t kMaxXmlElements = 16'777'216;  // elements of one XML part
inline constexpr uint32_t kMaxXmlDepth = 256;            // elements nested in one another in an XML part

// Counts the cells and text a reader keeps of a workbook and refuses it past kMaxCells or kMaxTextBytes.
// A cell repeated by its file counts as often as it is repeated.
class ContentBudget {
 public:
  void addCells(uint64_t count, uint64_t textBytesEach) {
    cells_ += count;
    if (cells_ > kMaxCells)
      throw BadFile("more cells than can be read (the limit is " + std::to_string(kMaxCells) + " cells)");
    addText(count * textBytesEach);
  }
  void addText(uint64_t bytes) {
    textBytes_ += bytes;
    checkText(textBytes_);
  }
  // For text that grows as it is read (one cell's).
  static void checkText(uint64_t bytes) {
    if (bytes > kMaxTextBytes)
      throw BadFile("more cell text than can be read (the limit is " + std::to_string(kMaxTextBytes >> 20) + " MB)");
  }

 private:
  uint64_t cells_ = 0;
  uint64_t textBytes_ = 0;
};

}  // namespace vexa::files
