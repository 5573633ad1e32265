// readWorkbookFile: picks the reader by content, then by extension, and names the file in every error.
#include "vexa/files/workbook_file.h"

#include <algorithm>
#include <fstream>
#include <unordered_set>

#include <vexa/win/windows1252.h>

#include "bad_file.h"
#include "cell_address.h"
#include "formula_text.h"
#include "readers.h"
#include "text_encoding.h"

namespace vexa::files {

namespace {

// Lowers ASCII letters only, whatever the locale, so ".XLSX" compares equal to ".xlsx".
std::string lowerExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return extension;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error) throw BadFile("cannot read the file (" + error.message() + ")");
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxPartBytes) throw BadFile("the file is too large (" + std::to_string(size) + " bytes)");
  std::ifstream in(path, std::ios::binary);
  std::string content(size_t(size), '\0');
  // Reading fewer bytes than the size promised sets the stream's fail state, so a file that shrank
  // in between is an error and not a text padded with zeros.
  if (!in || !in.read(content.data(), std::streamsize(content.size()))) throw BadFile("cannot read the file");
  return content;
}

// Excel names a sheet read from text after the file; keep what a sheet name may hold.
std::string sheetNameFor(const std::filesystem::path& path) {
  std::string name = path.stem().string();
  // A stem that is not UTF-8 is taken as Windows-1252. This comes before the cut below, which
  // relies on UTF-8 to find where characters start.
  if (!isValidUtf8(name)) name = vexa::win::windows1252ToUtf8(name);
  // Control characters too: a tab or a line break in a sheet's name would break every line that names a cell.
  for (char& c : name)
    if (std::string_view(":\\/?*[]").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20 ||
        c == 0x7F)
      c = '_';
  // Counts characters by their first bytes and marks where the 32nd begins, so at most 31 are kept
  // and none is split. A name of 40 ASCII letters is cut at index 31.
  size_t points = 0, cut = name.size();
  for (size_t i = 0; i < name.size(); ++i)
    if ((name[i] & 0xC0) != 0x80 && ++points == 32) cut = std::min(cut, i);
  // The apostrophes at the ends go after the cut, because the cut itself may leave one at the end.
  name.resize(cut);
  while (!name.empty() && name.front() == '\'') name.erase(0, 1);
  while (!name.empty() && name.back() == '\'') name.pop_back();
  // A stem made only of apostrophes is empty by now and gets the fallback name.
  return name.empty() ? "Sheet1" : name;
}

// The first bytes decide before the extension does, so a workbook saved under a .csv name is still
// read as a workbook. Text has no signature, which is why .csv is settled last and by extension
// alone.
WorkbookFile readByContent(const std::filesystem::path& path, Grid grid, const ReadStop& stop) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error))
    throw BadFile(std::filesystem::exists(path, error) ? "not a regular file" : "no such file");
  // Zero-filled, so a file shorter than eight bytes leaves zeros behind that match none of the
  // signatures.
  char magic[8] = {};
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BadFile("cannot open the file");
    in.read(magic, sizeof magic);
  }
  const std::string_view head(magic, sizeof magic);
  const std::string extension = lowerExtension(path);
  // The second signature is that of an archive without entries, which begins directly with its end
  // record. It is handled as an archive here and not reported below as no zip file.
  if (head.starts_with("PK\x03\x04") || head.starts_with(std::string_view("PK\x05\x06", 4))) {
    ZipReader zip(path);
    if (isOdsPackage(zip)) return readOds(zip, grid, stop);
    if (isXlsxPackage(zip)) return readXlsx(zip, grid, true, stop);
    throw BadFile("zip archive that is neither an .xlsx workbook nor an .ods spreadsheet");
  }
  if (head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
    throw BadFile("binary (.xls) or password-protected workbooks are not supported");
  // Only the wording depends on the extension here: the signature has already ruled out a zip
  // archive.
  if (extension == ".xlsx" || extension == ".xlsm" || extension == ".ods")
    throw BadFile("not a zip archive: the file is damaged or not a " + extension + " file");
  if (extension == ".csv") return readCsv(readWholeFile(path), sheetNameFor(path), grid, stop);
  throw BadFile("unsupported file type (expected .xlsx, .ods or .csv)");
}

}  // namespace

// Equal styles must give equal hashes, so a field that the comparison of styles ignores must not
// be mixed in. A field left out would only cause more collisions.
size_t CellStyleHash::operator()(const CellStyle& style) const noexcept {
  size_t hash = std::hash<std::string>()(style.numberFormat);
  // Multiplying before each xor makes the order count, so a left border and the same border on the
  // right hash differently.
  const auto mix = [&](uint64_t value) { hash = hash * 1099511628211u ^ std::hash<uint64_t>()(value); };
  // No fill takes a value just above the 24-bit colours, which keeps it apart from a black fill of
  // 0.
  mix(style.fill ? *style.fill : 1u << 24);
  mix(style.bold);
  mix(std::hash<double>()(style.fontSize.value_or(0)));
  for (const Border& border : {style.left, style.right, style.top, style.bottom})
    mix(uint64_t(border.line) << 32 | border.color);
  // Each property has its own bits, with locked in bit 0 and wrapText in bit 1, so that one cannot
  // cancel another.
  mix(uint64_t(style.horizontal) << 16 | uint64_t(style.vertical) << 8 | uint64_t(style.wrapText) << 1 |
      uint64_t(style.locked));
  return hash;
}

// Excel's legacy 16-bit hash for sheet protection, with 0 for no password. Characters are taken
// from last to first, and the length counts bytes. For "a" the loop gives 0x61, the last rotation
// 0xC2, the length 0xC3 and the constant 0xCE88.
uint16_t sheetPasswordHash(std::string_view password) {
  if (password.empty()) return 0;
  // Rotates within 15 bits: bit 14 comes back as bit 0, so 0x4000 becomes 0x0001.
  const auto rotate = [](uint16_t hash) { return uint16_t((hash >> 14 & 0x01) | (hash << 1 & 0x7FFF)); };
  uint16_t hash = 0;
  for (auto c = password.rbegin(); c != password.rend(); ++c) hash = rotate(hash) ^ static_cast<unsigned char>(*c);
  return uint16_t(rotate(hash) ^ uint16_t(password.size()) ^ 0xCE4B);
}

void sortCells(WorkbookFile& book) {
  for (auto& sheet : book.sheets) {
    auto& cells = sheet.cells;
    auto before = [](const CellRecord& a, const CellRecord& b) {
      return std::pair(a.row, a.column) < std::pair(b.row, b.column);
    };
    // A sheet already in strictly rising order is left as it is, which spares the sort and the
    // second vector.
    if (std::is_sorted(cells.begin(), cells.end(), before) &&
        std::adjacent_find(cells.begin(), cells.end(), [](const CellRecord& a, const CellRecord& b) {
          return a.row == b.row && a.column == b.column;
        }) == cells.end())
      continue;
    // Must be stable: cells at one address keep their reading order, and the loop below relies on
    // that to find the later one.
    std::stable_sort(cells.begin(), cells.end(), before);
    std::vector<CellRecord> unique;
    unique.reserve(cells.size());
    // A cell is kept only if the next one lies at another address, so of three cells at one
    // address the third stays. The comparison looks ahead, at a cell that has not been moved yet.
    for (size_t i = 0; i < cells.size(); ++i)
      if (i + 1 == cells.size() || before(cells[i], cells[i + 1])) unique.push_back(std::move(cells[i]));
    cells = std::move(unique);
  }
}

namespace {

// What the readers pass through but the workbook cannot hold: text that is not UTF-8 (the book could not
// be saved again), formulas past Excel's limits.
void checkContent(const WorkbookFile& book) {
  // Keyed by the address of the shared block; the book keeps the blocks alive while this runs, so
  // an address cannot come to mean another text.
  std::unordered_set<const void*> checkedTexts;  // shared texts are checked once
  for (const auto& sheet : book.sheets) {
    if (!isValidUtf8(sheet.name)) throw BadFile("a sheet name is not valid UTF-8 text");
    for (const auto& cell : sheet.cells) {
      auto fail = [&](const std::string& what) {
        throw BadFile("sheet '" + sheet.name + "' cell " + cellName(cell.row, cell.column) + ": " + what);
      };
      const auto* text = std::get_if<Text>(&cell.value);
      // insert reports true only the first time it sees a block. Text that is not shared is
      // checked at each cell.
      const bool checkText = text && (!text->isShared() || checkedTexts.insert(text->block()).second);
      if ((checkText && !isValidUtf8(*text)) || !isValidUtf8(cell.formula)) fail("text that is not valid UTF-8");
      if (cell.formula.empty()) continue;
      if (isLongerThanFormulaLimit(cell.formula))
        fail("formula longer than " + std::to_string(kMaxFormulaLength) + " characters");
      // Deeper nesting takes more parentheses than a shorter formula holds.
      if (cell.formula.size() > size_t(kMaxFormulaNesting) && formulaNesting(cell.formula) > kMaxFormulaNesting)
        fail("formula nested deeper than " + std::to_string(kMaxFormulaNesting) + " levels");
    }
  }
  for (const auto& name : book.names)
    if (!isValidUtf8(name.name) || !isValidUtf8(name.formula)) throw BadFile("a defined name is not valid UTF-8 text");
}

}  // namespace

// Adds the path to every error. An interruption keeps its own type, so the caller can tell a
// stopped read from a bad file; the rest become FileError. The order of the handlers matters:
// bad_alloc is itself a std::exception and would lose its message if the general handler came
// first.
WorkbookFile readWorkbookFile(const std::filesystem::path& path, Grid grid, const ReadStop& stop) {
  try {
    WorkbookFile book = readByContent(path, grid, stop);
    checkContent(book);
    return book;
  } catch (const ReadInterrupted& e) {
    throw ReadInterrupted(path.string() + ": " + e.what());
  } catch (const BadFile& e) {
    throw FileError(path.string() + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw FileError(path.string() + ": out of memory (the file is too large to read into the memory there is)");
  } catch (const std::exception& e) {
    throw FileError(path.string() + ": cannot be read (" + e.what() + ")");
  }
}

}  // namespace vexa::files
