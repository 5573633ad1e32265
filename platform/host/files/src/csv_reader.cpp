// Comma-separated text: quoted fields may hold commas, quotes ("") and line breaks.
#include <algorithm>
#include <string>

#include <vexa/win/windows1252.h>

#include "bad_file.h"
#include "number_text.h"
#include "readers.h"
#include "text_encoding.h"

namespace vexa::files {

namespace {

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if ((text[i] >= 'a' && text[i] <= 'z' ? char(text[i] - 'a' + 'A') : text[i]) != upper[i]) return false;
  return true;
}

// What a field means, as a spreadsheet reads typed input: formula, number, truth value, error or text.
void interpret(std::string field, CellRecord& cell) {
  if (field.size() > 1 && field[0] == '=') {
    cell.formula = std::move(field);
    return;
  }
  std::string_view trimmed = trimSpaces(field);
  if (trimmed.starts_with('+') && trimmed.size() > 1 && trimmed[1] != '-') trimmed.remove_prefix(1);
  if (auto number = parseNumber(trimmed))
    cell.value = *number;
  else if (equalsIgnoringCase(trimSpaces(field), "TRUE"))
    cell.value = true;
  else if (equalsIgnoringCase(trimSpaces(field), "FALSE"))
    cell.value = false;
  else if (auto error = parseErrorText(trimSpaces(field)))
    cell.value = *error;
  else
    cell.value = std::move(field);
}

}  // namespace

WorkbookFile readCsv(std::string_view content, const std::string& sheetName, Grid grid, const ReadStop& stop) {
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  // UTF-16 (its byte order mark, or the zero bytes of its ASCII) is not a code page's text: read byte by byte it
  // would give every other character a NUL.
  if (content.starts_with("\xFF\xFE") || content.starts_with("\xFE\xFF"))
    throw BadFile("text that is not UTF-8 (UTF-16): save the file as UTF-8");
  if (const size_t nul = content.find('\0'); nul != std::string_view::npos)
    throw BadFile("text that is not UTF-8: a NUL byte on line " +
                  std::to_string(1 + std::count(content.begin(), content.begin() + nul, '\n')));
  // Text that is not UTF-8 comes from a Windows program: read it as Windows-1252.
  std::string converted;
  if (!isValidUtf8(content)) {
    converted = vexa::win::windows1252ToUtf8(content);
    content = converted;
  }
  WorkbookFile book;
  book.typed = true;
  SheetRecord& sheet = book.sheets.emplace_back();
  sheet.name = sheetName;
  uint32_t row = 0, column = 0, line = 1;
  std::string field;
  ContentBudget budget;
  auto endField = [&] {
    if (column >= kMaxColumns)
      throw BadFile("line " + std::to_string(line) + " has more fields than a sheet has columns");
    if (!field.empty()) {
      if (row >= grid.rows || column >= grid.columns) throw BadFile(outsideGridText(sheetName, row, column, grid));
      CellRecord cell;
      cell.row = row;
      cell.column = uint16_t(column);
      interpret(std::move(field), cell);
      budget.addCells(1, cellTextBytes(cell));
      sheet.cells.push_back(std::move(cell));
      field.clear();
    }
    ++column;
  };
  auto endRecord = [&] {
    endField();
    ++row;
    column = 0;
    checkStop(stop);
  };
  size_t i = 0;
  bool pending = false;  // something on the current record not yet stored
  while (i < content.size()) {
    char c = content[i];
    if (c == '"' && field.empty()) {
      const uint32_t startLine = line;
      ++i;
      for (;;) {
        if (i >= content.size())
          throw BadFile("quoted field starting on line " + std::to_string(startLine) + " has no closing quote");
        if (content[i] == '"') {
          if (i + 1 < content.size() && content[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (content[i] == '\n') ++line;
        field += content[i++];
      }
      pending = true;
      continue;
    }
    if (c == ',') {
      endField();
      pending = true;
    } else if (c == '\n' || c == '\r') {
      if (row >= kMaxRows) throw BadFile("more lines than a sheet has rows");
      endRecord();
      if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
      ++line;
      pending = false;
    } else {
      field += c;
      pending = true;
    }
    ++i;
  }
  if (pending) {
    if (row >= kMaxRows) throw BadFile("more lines than a sheet has rows");
    endRecord();
  }
  return book;
}

}  // namespace vexa::files
